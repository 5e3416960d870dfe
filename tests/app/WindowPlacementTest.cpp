#include "app/WindowPlacement.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace
{
using Rect = juce::Rectangle<int>;

// A window's outer rectangle (with its frame) brought onto the screens: on a
// smaller screen than the one it was saved on, on a screen with a panel, on
// a second monitor that is gone, and larger than the screen.
TEST (WindowPlacement, AWindowSavedElsewhereComesWhollyOntoAScreen)
{
    const Rect hd { 0, 0, 1280, 720 }, netbook { 0, 0, 1024, 600 };
    const Rect withPanel { 0, 0, 1280, 694 }; // a task bar of 26 px at the bottom
    const std::vector<Rect> twoMonitors { { 0, 0, 1280, 720 }, { 1280, 0, 1920, 1080 } };
    const Rect window { 0, 0, 1010, 764 }; // 1000 x 737 and a frame of 5 + 22 rows, 5 + 5 columns
    const Rect small { 0, 0, 760, 594 };
    const Rect tall { 0, 0, 910, 672 }; // at 100,100 its bottom 52 px below 720

    struct Case
    {
        const char* what;
        std::vector<Rect> screens;
        Rect outer;
        Rect placed;
    };

    const Case cases[] = {
        { "saved at 1500,800 on 1920x1080, started on 1280x720", { hd }, small.withPosition (1500, 800), small.withPosition (520, 126) },
        { "saved at 100,100: its bottom below 720", { hd }, tall.withPosition (100, 100), tall.withPosition (100, 48) },
        { "saved above and left of the screen", { hd }, small.withPosition (-400, -300), small.withPosition (0, 0) },
        { "already on the screen: left where it is", { hd }, small.withPosition (300, 50), small.withPosition (300, 50) },
        { "touching the corner: left where it is", { hd }, small.withPosition (520, 126), small.withPosition (520, 126) },
        { "1024x600: pulled in from the bottom right", { netbook }, small.withPosition (1500, 800), small.withPosition (264, 6) },
        { "1024x600: pulled up from 100,100", { netbook }, small.withPosition (100, 100), small.withPosition (100, 6) },
        { "a panel at the bottom: above it", { withPanel }, small.withPosition (100, 200), small.withPosition (100, 100) },
        { "taller than the screen: title bar at the top, cut to the screen", { netbook }, window.withPosition (200, 300),
          Rect (14, 0, 1010, 600) },
        { "wider and taller: at the corner", { Rect (0, 0, 800, 600) }, window.withPosition (-50, 400), Rect (0, 0, 800, 600) },
        { "on the second monitor: stays there", twoMonitors, small.withPosition (2000, 300), small.withPosition (2000, 300) },
        { "across both monitors: onto the one it covers most", twoMonitors, small.withPosition (1000, 100),
          small.withPosition (1280, 100) },
        { "saved on a monitor right of the second: onto the second", twoMonitors, small.withPosition (3400, 200),
          small.withPosition (2440, 200) },
        { "below the first monitor only: onto the first", twoMonitors, small.withPosition (200, 900), small.withPosition (200, 126) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto placed = kd::placeWithinScreenAreas (c.outer, c.screens);
        EXPECT_EQ (placed, c.placed) << placed.toString();

        // Wholly on one screen, and placed again it stays.
        EXPECT_TRUE (std::any_of (c.screens.begin(), c.screens.end(), [&] (const Rect& s) { return s.contains (placed); }));
        EXPECT_EQ (kd::placeWithinScreenAreas (placed, c.screens), placed);
    }

    // No screen known: nothing to go by.
    EXPECT_EQ (kd::placeWithinScreenAreas (small.withPosition (5000, 5000), {}), small.withPosition (5000, 5000));
}
} // namespace
