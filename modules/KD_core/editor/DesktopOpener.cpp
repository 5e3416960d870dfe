#include "modules/KD_core/editor/DesktopOpener.h"

#include "modules/KD_core/tools/ExternalOpener.h"

namespace kd
{
bool openWithDesktop (const juce::String& target)
{
    // xdg-open would read a leading "-" as an option; our targets are absolute
    // paths and web addresses.
    if (target.isEmpty() || target.startsWithChar ('-'))
    {
        juce::Logger::writeToLog ("Refused to open \"" + target + "\"");
        return false;
    }

    return openWithSystem (target, nullptr);
}
} // namespace kd
