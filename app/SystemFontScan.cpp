#include "app/SystemFontScan.h"

#include <juce_graphics/juce_graphics.h>

#include <thread>

namespace kd
{
namespace
{
std::thread& scanThread()
{
    static std::thread thread;
    return thread;
}
} // namespace

void startSystemFontScan()
{
    auto& thread = scanThread();
    if (thread.joinable())
        return;

    try
    {
        // Asking for the family names builds the list; the names themselves are not needed.
        thread = std::thread ([] { juce::Font::findAllTypefaceNames(); });
    }
    catch (const std::system_error&)
    {
        // No thread to be had: the first typeface scans on the message thread, as JUCE does.
    }
}

void waitForSystemFontScan()
{
    if (auto& thread = scanThread(); thread.joinable())
        thread.join();
}
} // namespace kd
