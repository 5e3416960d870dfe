#pragma once

#include <juce_events/juce_events.h>

#include <functional>

// Opens a folder, file or web address with the desktop's handler: "xdg-open" is
// started directly with the target as its one argument, never through a shell,
// so quotes, ";" or "$(...)" in a path are only characters of the path.
namespace kd
{
// Starts the program in arguments[0] with the rest as its arguments. Returns
// false when it could not be started; otherwise calls onExit with its exit code
// on the message thread once it has finished.
using ProcessLauncher = std::function<bool (const juce::StringArray& arguments, std::function<void (int exitCode)> onExit)>;

// The launcher used by openWithSystem; tests replace it. Message thread.
ProcessLauncher& systemLauncher();

// The launcher that runs the program without a shell and waits for it on a
// background thread for as long as it runs, so every child is reaped and its
// real exit code is reported (a signal counts as 128 + its number).
ProcessLauncher makeDefaultLauncher();

// Opens target (a path or URL) through systemLauncher. When the handler cannot
// be started or reports a failure, onFailure is called (message thread) with a
// sentence for the user. Returns whether it was started.
bool openWithSystem (const juce::String& target, std::function<void (const juce::String&)> onFailure);
} // namespace kd
