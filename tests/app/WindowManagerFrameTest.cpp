// Before Xlib's macros (None, Bool, Status) can meet the test framework.
#include <gtest/gtest.h>

#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include "app/WindowManagerFrame.h"
#include "common/MessageLoop.h"

#include <X11/Xatom.h>

namespace
{
struct PlainWindow : juce::DocumentWindow
{
    PlainWindow() : DocumentWindow ("frame", juce::Colours::black, DocumentWindow::closeButton)
    {
        setUsingNativeTitleBar (true);
        setBounds (100, 100, 400, 300);
        setVisible (true);
    }

    void closeButtonPressed() override {}
};

// What a window manager does to a window, from a connection of its own: a
// frame of its making, the window put in it below a title bar of 20 pixels.
struct StandInFrame
{
    explicit StandInFrame (juce::Component& window)
        : display (XOpenDisplay (nullptr)),
          client ((::Window) (juce::pointer_sized_uint) window.getWindowHandle())
    {
        const auto root = DefaultRootWindow (display);
        frame = XCreateSimpleWindow (display, root, 99, 80, 402, 321, 0, 0, 0);
        XMapWindow (display, frame);
        XReparentWindow (display, client, frame, 1, 20);
        XSync (display, False);
    }

    ~StandInFrame()
    {
        XReparentWindow (display, client, DefaultRootWindow (display), 100, 100);
        XDestroyWindow (display, frame);
        XSync (display, False);
        XCloseDisplay (display);
    }

    void placeFrame (juce::Rectangle<int> area)
    {
        XMoveResizeWindow (display, frame, area.getX(), area.getY(), (unsigned int) area.getWidth(), (unsigned int) area.getHeight());
        XSync (display, False);
    }

    void shade()
    {
        const auto shaded = (long) XInternAtom (display, "_NET_WM_STATE_SHADED", False);
        XChangeProperty (display, client, XInternAtom (display, "_NET_WM_STATE", False), XA_ATOM, 32, PropModeReplace,
                         reinterpret_cast<const unsigned char*> (&shaded), 1);
        XSync (display, False);
    }

    Display* display;
    ::Window client, frame = 0;
};

// The window is 400 x 300; in its frame its corner is 1 and 20 pixels in.
TEST (WindowManagerFrame, APositionCountsOnlyWhileTheFrameHoldsTheWindow)
{
    struct Case
    {
        const char* what;
        bool framed;
        juce::Rectangle<int> frame;
        bool shaded;
        bool held;
    };

    const Case cases[] = {
        { "no window manager", false, {}, false, true },
        { "the frame around the window", true, { 99, 80, 402, 321 }, false, true },
        { "a frame a pointer's step behind a resize", true, { 99, 80, 380, 290 }, false, true },
        { "Openbox's slide starting at the bottom of the screen", true, { 989, 1920, 64, 20 }, false, false },
        { "the slide half way: a title bar above the window", true, { 200, 50, 300, 20 }, false, false },
        { "a shaded window: the title bar only", true, { 99, 80, 402, 20 }, true, true },
    };

    for (const auto& c : cases)
    {
        PlainWindow window;
        kd::test::pumpMessagesFor (200);
        ASSERT_NE (window.getPeer(), nullptr);

        std::optional<StandInFrame> frame;
        if (c.framed)
        {
            frame.emplace (window);
            frame->placeFrame (c.frame);
            if (c.shaded)
                frame->shade();
        }
        kd::test::pumpMessagesFor (100);

        EXPECT_EQ (kd::isHeldByWindowManagerFrame (*window.getPeer()), c.held) << c.what;
    }
}
} // namespace
