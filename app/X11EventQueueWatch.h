#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace kd
{
/*  Hands JUCE the X events that are already read off the display connection
    but were never dispatched.

    JUCE dispatches X events when the connection's socket becomes readable.
    Some of its own calls (waiting for a paint's completion, a sync) read
    everything the server has sent into Xlib's queue and take out only what
    they wait for; whatever else came with it (a close request from the window
    manager, a click) stays in the queue with the socket empty, so nothing
    wakes the event loop for it until the next event arrives. On an idle window
    that can be never: the window ignores its close button.

    The watch looks at Xlib's queue on each refresh tick of the window it is
    given (JUCE's own per-window refresh timer; it adds no wake-ups) and, when
    events wait there, has JUCE dispatch them. Message thread only. */
class X11EventQueueWatch : private juce::AsyncUpdater
{
public:
    explicit X11EventQueueWatch (juce::Component& topLevelWindow);
    ~X11EventQueueWatch() override;

    // Dispatches whatever waits in the queue now (the tick's work, done at once).
    static void dispatchQueuedEvents();

    // How many events wait in Xlib's queue of JUCE's display connection.
    static int queuedEvents();

private:
    void handleAsyncUpdate() override;

    juce::VBlankAttachment refreshTick;
};
} // namespace kd
