#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Places a component on a fractional rectangle. The component's integer bounds
// are the smallest whole-pixel rectangle that holds the float rectangle;
// floatBounds keeps the sub-pixel offset inside those bounds plus the exact size,
// so paint code draws at the exact position and edges do not jitter while the
// window is resized. Message thread only.
class FloatPrecisionPositioner
{
public:
    explicit FloatPrecisionPositioner (juce::Component& ownerToPlace) noexcept : owner (&ownerToPlace) {}

    // Top-left corner (x, y) in the parent's coordinates. Non-finite values,
    // negative sizes and coordinates too large for an int are ignored.
    void setFloatBounds (float x, float y, float width, float height);
    void setFloatBoundsFromCentre (float centreX, float centreY, float width, float height);

    // x, y: the sub-pixel offset inside the integer bounds, in [-1, 1];
    // width, height: the exact size. All 0 until the first placement.
    juce::Rectangle<float> floatBounds;
    juce::Component* owner;

    // Largest coordinate we place at; beyond it the int conversion is not defined.
    static constexpr float maxCoordinate = 1.0e7f;
};

namespace kd
{
// Toggle buttons and sliders of the toolkit drop mouse events while Ctrl and
// Command are both held. JUCE's raw flags 2 (Ctrl) and 8 (Command on macOS)
// are tested: on Linux Command is Ctrl and bit 8 is never set by the system,
// so Ctrl alone never blocks anything here.
inline bool isCtrlAndCommandHeld (const juce::ModifierKeys& mods) noexcept
{
    constexpr int ctrlBit = 2, commandBit = 8;
    return (mods.getRawFlags() & (ctrlBit | commandBit)) == (ctrlBit | commandBit);
}

// Ctrl alone, raw flag 2: the product's picture switches ignore such a press.
inline bool isCtrlHeld (const juce::ModifierKeys& mods) noexcept
{
    return (mods.getRawFlags() & 2) != 0;
}
} // namespace kd
