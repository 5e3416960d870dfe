#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <optional>

namespace kd
{
// What the editor needs to know of the display it is on: the user area in
// logical pixels and the scale of logical to physical pixels.
struct EditorDisplayInfo
{
    juce::Rectangle<int> userArea;
    double scale = 1.0;
};

// Answers for a rectangle in screen coordinates; nothing when there is no
// display at all (no X server, a headless run). Message thread.
using EditorDisplayQuery = std::function<std::optional<EditorDisplayInfo> (juce::Rectangle<int> screenBounds)>;

// The display JUCE's display list gives for the rectangle.
std::optional<EditorDisplayInfo> queryDesktopDisplay (juce::Rectangle<int> screenBounds);
} // namespace kd
