#include "app/AppLog.h"

#include "app/AppStorage.h"
#include "processor/SettingsKeys.h"

namespace kd::storage
{
juce::File getLogFile()
{
    return getProductFolder().getChildFile (settings::productTitle + ".log");
}

std::unique_ptr<juce::FileLogger> openLog (const juce::String& programAndVersion)
{
    return std::make_unique<juce::FileLogger> (getLogFile(), programAndVersion, maxLogBytes);
}
} // namespace kd::storage
