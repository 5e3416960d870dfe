#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

namespace kd
{
/*  Whether the window manager's frame around a top-level window holds the
    window: the outermost window the manager put it in (its frame, a child of
    the root) covers the middle of the window on the screen.

    While a window manager animates a window (Openbox slides and shrinks the
    frame from the bottom of the screen when a window is restored) the frame
    is somewhere on its way and smaller than the window: a position read then
    is not where the window is. A window with no frame (no window manager) and
    a shaded one (folded into its title bar on purpose) count as held, and so
    does any window when there is no display. Message thread only. */
bool isHeldByWindowManagerFrame (juce::ComponentPeer& peer);

/*  Whether the window manager's frame holds the window (as above) and the
    window is where JUCE last read it to be: peer's bounds, in JUCE's logical
    coordinates. A position JUCE read a moment ago while the frame was on its
    way (a restore's slide) can look held when the frame arrives before the
    check: the window is then somewhere else than JUCE believes. Returns the
    window's position on the screen now, in logical coordinates, when it is
    held; nothing while the frame is away. Message thread only. */
std::optional<juce::Point<int>> getPositionHeldByWindowManagerFrame (juce::ComponentPeer& peer);

/*  A window and the window manager's frame around it as the display has
    them now, in JUCE's logical coordinates: the frame is the outermost window
    the manager put the window in (a child of the root). The display's word,
    not JUCE's: JUCE keeps the position it last read (or last asked for) and
    the frame's extents it first read. The frame is the window itself when
    there is none. Nothing while the frame is away (see above) or without a
    display. Message thread only. */
struct WindowInFrame
{
    juce::Rectangle<int> window, frame;
    juce::BorderSize<int> getFrameSize() const;
};
std::optional<WindowInFrame> getWindowInFrameOnScreen (juce::ComponentPeer& peer);

/*  The part of the screen the window manager leaves to windows on the current
    desktop (_NET_WORKAREA: the screen less its panels and docks), in JUCE's
    logical coordinates; nothing without a window manager that says. JUCE's
    displays give the whole monitor as their user area on Linux. Message
    thread only. */
std::optional<juce::Rectangle<int>> getWindowManagerWorkArea();
} // namespace kd
