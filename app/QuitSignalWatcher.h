#pragma once

#include <juce_events/juce_events.h>

#include <functional>

namespace kd
{
/*  Turns SIGTERM, SIGINT (Ctrl-C) and SIGHUP into a quit request on the message
    thread, so that these ways out save the state like the close button does.

    The handler only writes one byte into a pipe (async-signal-safe); the message
    loop watches the pipe's read end and calls onQuitRequested. Construct and
    destroy on the message thread, after the message manager exists; the old
    handlers are restored on destruction. Only one watcher may exist at a time. */
class QuitSignalWatcher
{
public:
    explicit QuitSignalWatcher (std::function<void()> onQuitRequested);
    ~QuitSignalWatcher();

    bool isWatching() const noexcept { return watching; }

private:
    void drainAndNotify();

    std::function<void()> onQuit;
    bool watching = false;

    JUCE_DECLARE_NON_COPYABLE (QuitSignalWatcher)
};
} // namespace kd
