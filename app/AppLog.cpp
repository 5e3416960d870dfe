#include "app/AppLog.h"

#include "app/AppStorage.h"
#include "identifiers/SettingsKeys.h"

namespace kd::storage
{
juce::File getLogFile()
{
    return getProductFolder().getChildFile (settings::productTitle + ".log");
}

std::unique_ptr<juce::FileLogger> openLog (const juce::String& programAndVersion)
{
    // A folder that cannot be written to (read-only, full) would swallow every
    // line: the messages then stay on the terminal.
    if (const auto file = getLogFile(); ! file.getParentDirectory().createDirectory().wasOk() || ! juce::FileOutputStream (file).openedOk())
        return nullptr;

    return std::make_unique<juce::FileLogger> (getLogFile(), programAndVersion, maxLogBytes);
}
} // namespace kd::storage
