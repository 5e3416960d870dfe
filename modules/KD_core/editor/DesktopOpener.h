#pragma once

#include <juce_events/juce_events.h>

namespace kd
{
// Opens a web address or a file with the desktop's handler through the
// practice tools' opener (xdg-open with the target as its one argument, no
// shell, the child reaped). A target that xdg-open would read as an option
// (leading "-") or an empty one is refused. Failures are logged. Returns
// whether the handler was started. Message thread.
bool openWithDesktop (const juce::String& target);
} // namespace kd
