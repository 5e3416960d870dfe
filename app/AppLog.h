#pragma once

#include <juce_core/juce_core.h>

#include <memory>

/*  The application's log: JUCE's logger writes its diagnostics (device errors,
    state loading, impulse-response loads) into a file in the product folder,
    so that the terminal that started the program stays quiet. */
namespace kd::storage
{
// "Orvix - ZEV T_Amber 100.log" in the product folder.
juce::File getLogFile();

// Kept below this size: at each start the file is cut to its newest part.
inline constexpr juce::int64 maxLogBytes = 256 * 1024;

// A file logger on getLogFile() that starts its run with a line naming the
// program and its version; null when that file cannot be written. Install it
// with juce::Logger::setCurrentLogger and remove it before it goes. Writes are serialised, so any thread may log (the
// audio thread never does). Message thread.
std::unique_ptr<juce::FileLogger> openLog (const juce::String& programAndVersion);
} // namespace kd::storage
