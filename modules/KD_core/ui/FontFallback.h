#pragma once

#include <juce_graphics/juce_graphics.h>

#include <vector>

// Characters a font lacks, drawn with a system font that has them. JUCE 7 on
// Linux draws every character with the one typeface it is given, and its
// missing-glyph box for what that typeface lacks; the embedded fonts cover
// Latin scripts only, so a file name in Arabic, Chinese or with an emoji
// would show as boxes. Fontconfig names the installed font that has a
// character (a sans-serif one where it can choose); only outline fonts are
// taken, the ones JUCE can draw.
//
// The typefaces made from font bytes (kd::fontFromData) are known by their
// character map; any other by the one fontconfig has for its family and
// style; a typeface neither knows is taken to have every character. Fonts
// are looked up once per character and kept. Message thread.

namespace kd
{
// A stretch of text and the font it is drawn with.
struct TextRun
{
    juce::Font font;
    juce::String text;
};

// Records the character map of a typeface made from these font bytes (the
// face FreeType opens first in them). kd::fontFromData calls it.
void registerFontCharacters (const juce::Typeface& typeface, const void* fontData, size_t size);

// Whether font's typeface has a glyph of its own for c.
bool fontHasCharacter (const juce::Font& font, juce::juce_wchar c);

// text split into runs, each drawn with font or, for characters font lacks,
// with an installed font that has them, at font's height. Spaces, joiners and
// variation selectors stay with the run before them. A character no
// installed font has stays with font (and shows as its box).
std::vector<TextRun> splitIntoFontRuns (const juce::String& text, const juce::Font& font);

// The width of text drawn in runs.
float runsWidth (const std::vector<TextRun>& runs);
float textWidthWithFallback (const juce::String& text, const juce::Font& font);

// Adds text as one line of glyphs, in runs, its first at x on baseline y.
void addTextWithFallback (juce::GlyphArrangement& glyphs, const juce::String& text, const juce::Font& font, float x, float y);
} // namespace kd
