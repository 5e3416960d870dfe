#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>

// The shared font sets, made from the embedded font files through FreeType.
// Each entry has its own typeface and JUCE's default height (14); users set the
// height they need with withHeight. Shared and read-only like the palettes.

namespace kd
{
// A font whose typeface is made from the embedded font file of that resource
// name. When the resource is missing, JUCE's default font, with a log line.
juce::Font loadEmbeddedFont (const char* resourceName);

// Whether FreeType can open the bytes as a font face.
bool isLoadableFont (const void* data, size_t size);

// A font with its own typeface made from font-file bytes; JUCE's default font
// when the bytes are not a usable font.
juce::Font fontFromData (const void* data, size_t size);
} // namespace kd

template <size_t numEntries>
struct KDFontSet
{
    static constexpr size_t size = numEntries;
    const juce::Font& operator[] (size_t index) const noexcept { return entries[index]; }

    std::array<juce::Font, numEntries> entries;
};

// 0 Bold, 1 Medium, 2 Regular, 3 Light, 4 tuner display, 5 Light underlined,
// 6-8 Bold/Regular/Light with kerning 0.4, 9-11 with 0.1, 12-14 with 0.05.
struct OrvixFonts : KDFontSet<15>
{
    OrvixFonts();
};

// 0 Bold, 1 Medium, 2 Regular, 3 Light, 4 Light underlined, 5 Light.
struct KDFonts : KDFontSet<6>
{
    KDFonts();
};

// 0 Light, 1 Medium.
struct KDPopupFonts : KDFontSet<2>
{
    KDPopupFonts();
};
