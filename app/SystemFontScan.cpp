#include "app/SystemFontScan.h"

#include <juce_graphics/juce_graphics.h>

#include <thread>

namespace kd
{
namespace
{
// A program ended by exit() from inside a library (Xlib's default end when the
// display goes) destroys this while the scan may still run: it waits for the
// scan rather than end the process by std::terminate.
struct ScanThread
{
    ~ScanThread()
    {
        if (thread.joinable())
            thread.join();
    }

    std::thread thread;
};

std::thread& scanThread()
{
    static ScanThread scan;
    return scan.thread;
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
