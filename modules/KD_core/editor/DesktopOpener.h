#pragma once

#include <juce_events/juce_events.h>

#include <functional>

namespace kd
{
// Opens a web address or a file with the desktop's handler: runs "xdg-open"
// with the target as its single argument, without a shell, so quotes, "$",
// backquotes, "&" and ";" in it stay plain characters. The child is reaped in
// the background. Returns false when the program could not be started (the
// failure is logged). Message thread.
bool openWithDesktop (const juce::String& target);

// The program run by openWithDesktop; tests point it elsewhere.
void setDesktopOpenerProgram (const juce::String& programName);
} // namespace kd
