// Before Xlib's macros (None, Bool, Status) can meet the test framework.
#include <gtest/gtest.h>

// JUCE's display singleton and its lock, as the watch uses them.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include "app/X11EventQueueWatch.h"
#include "common/MessageLoop.h"

namespace
{
// A bare top-level window that counts the close requests it is given.
struct CountingWindow : juce::DocumentWindow
{
    CountingWindow() : DocumentWindow ("queue watch", juce::Colours::black, DocumentWindow::closeButton)
    {
        setUsingNativeTitleBar (true);
        setBounds (40, 40, 200, 120);
        setVisible (true);
    }

    void closeButtonPressed() override { ++closeRequests; }

    int closeRequests = 0;
};

// Sends the window manager's close request to the window from a connection of
// its own, as a window manager does, and waits until the server has taken it.
void sendCloseRequest (juce::Component& window)
{
    auto* display = XOpenDisplay (nullptr);
    ASSERT_NE (display, nullptr);

    XEvent event {};
    event.xclient.type = ClientMessage;
    event.xclient.window = (::Window) (juce::pointer_sized_uint) window.getWindowHandle();
    event.xclient.message_type = XInternAtom (display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = (long) XInternAtom (display, "WM_DELETE_WINDOW", False);
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent (display, event.xclient.window, False, NoEventMask, &event);
    XSync (display, False);
    XCloseDisplay (display);
}

// What JUCE's wait for a paint's completion does to the connection: everything
// the server has sent is read into Xlib's queue, so the socket is empty.
void readEverythingIntoTheQueue()
{
    auto* windowSystem = juce::XWindowSystem::getInstance();
    juce::XWindowSystemUtilities::ScopedXLock lock;
    XSync (windowSystem->getDisplay(), False);
}

// A close request that an idle window's own calls read into the queue reaches
// the window on the next refresh tick, not only when another event comes.
TEST (X11EventQueueWatch, AnEventLeftInTheQueueIsDispatched)
{
    CountingWindow window;
    const kd::X11EventQueueWatch watch (window);
    kd::test::pumpMessagesFor (500); // mapped, exposed, painted: idle from here

    sendCloseRequest (window);
    readEverythingIntoTheQueue();
    ASSERT_GT (kd::X11EventQueueWatch::queuedEvents(), 0);

    EXPECT_TRUE (kd::test::pumpMessagesUntil ([&] { return window.closeRequests == 1; }, 30000));
    EXPECT_EQ (kd::X11EventQueueWatch::queuedEvents(), 0);
}
} // namespace
