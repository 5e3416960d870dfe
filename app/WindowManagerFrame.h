#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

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
} // namespace kd
