#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>

// The shared colour palettes. Each is built once while anything holds it
// through a juce::SharedResourcePointer member and is read-only afterwards;
// widgets refer to entries by position. Every colour is opaque.

template <size_t numEntries>
struct KDPalette
{
    static constexpr size_t size = numEntries;
    const juce::Colour& operator[] (size_t index) const noexcept { return entries[index]; }

    std::array<juce::Colour, numEntries> entries;
};

struct OrvixColors : KDPalette<78>
{
    OrvixColors();
};

struct KDColors : KDPalette<46>
{
    KDColors();
};

// Entry roles: 0 popup background; 3, 4, 5 text field text, background and
// selection; 7, 8, 9 quit button pressed, over, normal; 10-14, 15-19 and 20-24
// the three popup-button schemes (face over or down, face, face disabled, text,
// text disabled); 25 the recording popups' message text.
struct KDPopupColors : KDPalette<27>
{
    KDPopupColors();
};
