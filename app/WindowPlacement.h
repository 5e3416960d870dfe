#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace kd
{
/*  Where a window's outer rectangle (the window with the window manager's
    frame around it) goes so that all of it lies in one of the screen areas:
    the area it overlaps most, or the nearest one when it overlaps none (a
    position saved on a monitor that is no longer there). It moves as little
    as it can. Larger than the area, it comes back cut to the area's size with
    its top-left corner, and so its title bar, at the area's; the caller makes
    the window as small as its limits allow. No areas: the rectangle as it is. */
juce::Rectangle<int> placeWithinScreenAreas (juce::Rectangle<int> outer, const std::vector<juce::Rectangle<int>>& areas);

/*  The screen areas a window may use, in JUCE's logical coordinates: each of
    JUCE's displays less what the window manager keeps for its panels and
    docks (its work area). Main display first. Message thread only. */
std::vector<juce::Rectangle<int>> getUsableScreenAreas();
} // namespace kd
