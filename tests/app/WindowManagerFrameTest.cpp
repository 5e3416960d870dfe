// Before Xlib's macros (None, Bool, Status) can meet the test framework.
#include <gtest/gtest.h>

#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include "app/KalderStandaloneFilterWindow.h"
#include "app/WindowManagerFrame.h"
#include "common/MessageLoop.h"

#include <X11/Xatom.h>

#include <algorithm>
#include <vector>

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
    // announced: the frame's extents are on the window (_NET_FRAME_EXTENTS)
    // before it goes in, as a window manager puts them; the window then asks
    // for its frame's position when it moves, and gets the frame put there.
    // That frame has a border of a pixel round it, as Fluxbox's has: X counts
    // it outside the frame's own size and position.
    explicit StandInFrame (juce::Component& window, bool announced = false)
        : display (XOpenDisplay (nullptr)),
          client ((::Window) (juce::pointer_sized_uint) window.getWindowHandle()),
          extentsAnnounced (announced),
          border (announced ? 1 : 0)
    {
        const auto root = DefaultRootWindow (display);
        if (announced)
        {
            const long extents[] = { 1 + border, 1 + border, 20 + border, 1 + border }; // left, right, top, bottom
            XChangeProperty (display, client, XInternAtom (display, "_NET_FRAME_EXTENTS", False), XA_CARDINAL, 32,
                             PropModeReplace, reinterpret_cast<const unsigned char*> (extents), 4);
        }
        frame = XCreateSimpleWindow (display, root, 99, 80, 402, 321, (unsigned int) border, 0, 0);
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

    // From here on, the window's own requests to move or resize come here, as
    // they go to a window manager: call serveRequests to carry them out.
    void redirectRequests()
    {
        XSelectInput (display, frame, SubstructureRedirectMask);
        XSync (display, False);
    }

    // Does what the window asked: its frame moved so that the window lies at
    // the position it asked for on the screen (or, announced, the frame at the
    // position asked for), both resized, and the notice a window manager
    // sends. olderLast: the requests waiting are carried out newest first, as
    // a busy window manager ends up doing when the window's older bounds are
    // sent again after the newer ones.
    void serveRequests (bool olderLast = false)
    {
        std::vector<XConfigureRequestEvent> requests;
        while (XPending (display) > 0)
        {
            XEvent event;
            XNextEvent (display, &event);
            if (event.type == ConfigureRequest)
                requests.push_back (event.xconfigurerequest);
        }
        if (olderLast)
            std::reverse (requests.begin(), requests.end());

        const auto left = extentsAnnounced ? 1 + border : 0, top = extentsAnnounced ? 20 + border : 0;
        for (const auto& request : requests)
        {
            XWindowAttributes frameNow, clientNow;
            XGetWindowAttributes (display, frame, &frameNow);
            XGetWindowAttributes (display, client, &clientNow);
            const auto x = (request.value_mask & CWX) != 0 ? request.x + left : frameNow.x + border + 1;
            const auto y = (request.value_mask & CWY) != 0 ? request.y + top : frameNow.y + border + 20;
            const auto w = (request.value_mask & CWWidth) != 0 ? request.width : clientNow.width;
            const auto h = (request.value_mask & CWHeight) != 0 ? request.height : clientNow.height;
            XMoveResizeWindow (display, frame, x - border - 1, y - border - 20, (unsigned int) w + 2, (unsigned int) h + 21);
            XResizeWindow (display, client, (unsigned int) w, (unsigned int) h);

            XEvent notice {};
            notice.xconfigure.type = ConfigureNotify;
            notice.xconfigure.send_event = True;
            notice.xconfigure.display = display;
            notice.xconfigure.event = notice.xconfigure.window = client;
            notice.xconfigure.x = x;
            notice.xconfigure.y = y;
            notice.xconfigure.width = w;
            notice.xconfigure.height = h;
            XSendEvent (display, client, False, StructureNotifyMask, &notice);
            XSync (display, False);
        }
    }

    // The notice a window manager sends a window it configured, here with the
    // window's size and place as they are: the window reads its position anew.
    void sendConfigureNotice()
    {
        XEvent notice {};
        notice.xconfigure.type = ConfigureNotify;
        notice.xconfigure.send_event = True;
        notice.xconfigure.display = display;
        notice.xconfigure.event = notice.xconfigure.window = client;
        XSendEvent (display, client, False, StructureNotifyMask, &notice);
        XSync (display, False);
    }

    void shade()
    {
        const auto shaded = (long) XInternAtom (display, "_NET_WM_STATE_SHADED", False);
        XChangeProperty (display, client, XInternAtom (display, "_NET_WM_STATE", False), XA_ATOM, 32, PropModeReplace,
                         reinterpret_cast<const unsigned char*> (&shaded), 1);
        XSync (display, False);
    }

    juce::Rectangle<int> frameOnScreen()
    {
        XWindowAttributes attributes;
        XGetWindowAttributes (display, frame, &attributes);
        return { attributes.x, attributes.y, attributes.width + 2 * attributes.border_width, attributes.height + 2 * attributes.border_width };
    }

    Display* display;
    ::Window client, frame = 0;
    bool extentsAnnounced;
    int border;
};

// The part of the screen a window manager leaves to windows (_NET_WORKAREA),
// set on the root while it lives.
struct StandInWorkArea
{
    explicit StandInWorkArea (juce::Rectangle<int> area) : display (XOpenDisplay (nullptr))
    {
        const long values[] = { area.getX(), area.getY(), area.getWidth(), area.getHeight() };
        XChangeProperty (display, DefaultRootWindow (display), XInternAtom (display, "_NET_WORKAREA", False), XA_CARDINAL, 32,
                         PropModeReplace, reinterpret_cast<const unsigned char*> (values), 4);
        XSync (display, False);
    }

    ~StandInWorkArea()
    {
        XDeleteProperty (display, DefaultRootWindow (display), XInternAtom (display, "_NET_WORKAREA", False));
        XSync (display, False);
        XCloseDisplay (display);
    }

    Display* display;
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

// The main window, whose position JUCE reads when the window manager says it
// configured it. A hook runs between that read and the window's own look at
// its frame, as the window manager's work goes on meanwhile on a busy machine.
struct LateLookWindow : juce::KalderStandaloneFilterWindow
{
    explicit LateLookWindow (juce::PropertySet& settings)
        : KalderStandaloneFilterWindow ("frame", juce::Colours::black, &settings, false)
    {
    }

    void moved() override
    {
        if (auto hook = std::exchange (beforeLook, nullptr))
            hook();
        KalderStandaloneFilterWindow::moved();
    }

    std::function<void()> beforeLook;
};

// Openbox restores a minimised window by sliding its frame, the height of a
// title bar, in from the bottom of the screen. A busy program reads its
// position from a notice of that time, at the start of the slide, and looks
// at the frame only once the slide is over and the frame holds the window at
// home again: the window must keep its place, not take the one read (JUCE
// sends it back to the display with its next paint after a pause).
TEST (WindowManagerFrame, APositionReadDuringARestoreSlideIsPutRightWhenTheFrameArrivesFirst)
{
    juce::PropertySet settings;
    LateLookWindow window (settings);
    window.setUsingNativeTitleBar (true);
    window.setTopLeftPosition (100, 100);
    window.setVisible (true);
    kd::test::pumpMessagesFor (300);
    ASSERT_NE (window.getPeer(), nullptr);

    const auto size = window.getScreenBounds();
    const juce::Rectangle<int> home { 99, 80, size.getWidth() + 2, size.getHeight() + 21 };
    StandInFrame frame (window);
    frame.placeFrame (home);
    frame.redirectRequests();
    kd::test::pumpMessagesUntil ([&]
                                 {
                                     frame.serveRequests();
                                     return false;
                                 },
                                 300);
    ASSERT_EQ (window.getPosition(), juce::Point<int> (100, 100));

    // The slide begins at the bottom of the screen; the window reads its
    // position there, and by the time it looks, the frame is home.
    frame.placeFrame ({ 600, 1000, 64, 20 });
    window.beforeLook = [&] { frame.placeFrame (home); };
    frame.sendConfigureNotice();

    const auto settled = kd::test::pumpMessagesUntil ([&]
                                                      {
                                                          frame.serveRequests();
                                                          return window.beforeLook == nullptr && window.getPosition() == juce::Point<int> (100, 100);
                                                      },
                                                      2000);
    EXPECT_EQ (window.beforeLook, nullptr) << "the notice was not read";
    EXPECT_TRUE (settled) << "the window takes itself to be at " << window.getPosition().toString();
    window.setVisible (false);
}

// A position stored on a larger screen: once framed, the window shrinks to
// the work area and moves into it, two requests. A busy window manager that
// carries out the older one last (the window's older bounds sent again) has
// left the window where it was, its frame over the work area's edge: the
// window asks again until the display shows it in its place.
TEST (WindowManagerFrame, APlacementTheWindowManagerUndoesIsAskedForAgain)
{
    const auto screen = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea;
    juce::PropertySet settings;
    settings.setValue ("windowX", screen.getRight() + 300);
    settings.setValue ("windowY", screen.getBottom() + 200);
    const auto shownHeight = [&]
    {
        juce::KalderStandaloneFilterWindow window ("frame", juce::Colours::black, &settings, false);
        window.switchToNativeTitleBar();
        return window.getHeight();
    }();

    // Shorter than the window in its frame: it has to shrink.
    const juce::Rectangle<int> area { 0, 0, screen.getWidth(), shownHeight };
    StandInWorkArea workArea (area);

    for (const auto olderLast : { false, true })
    {
        SCOPED_TRACE (olderLast ? "the older request carried out last" : "the requests in order");
        juce::KalderStandaloneFilterWindow placed ("frame", juce::Colours::black, &settings, false);
        placed.switchToNativeTitleBar();
        placed.setVisible (true);
        kd::test::pumpMessagesFor (300);
        ASSERT_NE (placed.getPeer(), nullptr);

        StandInFrame frame (placed, true);
        frame.placeFrame ({ 99, 80, placed.getWidth() + 2, placed.getHeight() + 21 });
        frame.redirectRequests();
        auto inArea = [&]
        {
            frame.serveRequests (olderLast);
            return area.contains (frame.frameOnScreen());
        };
        EXPECT_TRUE (kd::test::pumpMessagesUntil (inArea, 5000)) << "the frame is at " << frame.frameOnScreen().toString();

        // And stays there once the window manager has caught up.
        kd::test::pumpMessagesUntil ([&] { return ! inArea(); }, 500);
        EXPECT_TRUE (area.contains (frame.frameOnScreen())) << "the frame is at " << frame.frameOnScreen().toString();
        placed.setVisible (false);
    }
}

// The switch to the window manager's title bar, before the window is first
// shown: JUCE used to show the window there and then, empty and at the size
// it has with JUCE's own frame, until the content's size followed. It stays
// unshown now, at the content's size, and shows at that size.
TEST (NativeTitleBar, TheWindowFirstShowsAtTheContentsSize)
{
    juce::PropertySet settings;
    juce::KalderStandaloneFilterWindow window ("frame", juce::Colours::black, &settings, false);
    const auto content = window.getContentComponent()->getLocalBounds();
    const auto display = XOpenDisplay (nullptr);
    ASSERT_NE (display, nullptr);

    auto shown = [&] (juce::Rectangle<int>& size)
    {
        XWindowAttributes attributes;
        XSync (display, False);
        if (window.getPeer() == nullptr
            || XGetWindowAttributes (display, (::Window) (juce::pointer_sized_uint) window.getWindowHandle(), &attributes) == 0)
            return false;
        size = { attributes.width, attributes.height };
        return attributes.map_state != IsUnmapped;
    };

    window.switchToNativeTitleBar();
    kd::test::pumpMessagesFor (100);
    juce::Rectangle<int> size;
    EXPECT_FALSE (shown (size)) << "shown at " << size.toString();
    EXPECT_EQ (window.getContentComponent()->getLocalBounds(), content);

    window.setVisible (true);
    EXPECT_TRUE (kd::test::pumpMessagesUntil ([&] { return shown (size); }, 5000));
    EXPECT_EQ (size, content);
    window.setVisible (false);
    XCloseDisplay (display);
}
} // namespace
