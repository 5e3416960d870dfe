// JUCE's X declarations (its display singleton and locking helper) come with
// its Xlib headers; this is JUCE's documented switch for code that needs them.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include "app/X11EventQueueWatch.h"

#include <juce_events/native/juce_linux_EventLoopInternal.h>

namespace kd
{
X11EventQueueWatch::X11EventQueueWatch (juce::Component& topLevelWindow)
    : refreshTick (&topLevelWindow, [this]
                   {
                       // Posting only when something waits: the usual tick costs a
                       // look at one counter.
                       if (queuedEvents() > 0)
                           triggerAsyncUpdate();
                   })
{
}

X11EventQueueWatch::~X11EventQueueWatch()
{
    cancelPendingUpdate();
}

int X11EventQueueWatch::queuedEvents()
{
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    if (windowSystem == nullptr || windowSystem->getDisplay() == nullptr)
        return 0;

    juce::XWindowSystemUtilities::ScopedXLock lock;
    return QLength (windowSystem->getDisplay());
}

void X11EventQueueWatch::dispatchQueuedEvents()
{
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    if (windowSystem == nullptr || windowSystem->getDisplay() == nullptr)
        return;

    // The same handler JUCE runs when the socket is readable: it takes events
    // until Xlib has none, queued or on the socket.
    juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd (ConnectionNumber (windowSystem->getDisplay()));
}

void X11EventQueueWatch::handleAsyncUpdate()
{
    // Outside the refresh tick: dispatching may close or rebuild the window
    // whose tick this came from.
    dispatchQueuedEvents();
}
} // namespace kd
