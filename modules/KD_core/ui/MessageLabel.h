#pragma once

#include "modules/KD_core/ui/Labels.h"

namespace kd
{
// The lines a message takes in width at font: broken at spaces; a word wider
// than the width (a long path) is broken after a '/' where it has one that
// fits, else between characters. Line breaks in the text are kept. Every line
// is at most width wide unless a single character is wider. Characters font
// lacks are measured in the installed font that draws them (FontFallback.h).
juce::StringArray wrapText (const juce::String& text, const juce::Font& font, float width);
} // namespace kd

// A message of several lines: the text wrapped to the label's exact width
// (never squeezed or cut), the lines centred, the block centred in the height.
// Characters its font lacks (a file name in another script) are drawn with an
// installed font that has them.
// Its owner gives it room for getTextHeight (see UnidialInfoPopupWindow).
class MessageLabel : public IlvaraLabel
{
public:
    MessageLabel (const juce::String& nameOfComponent, const juce::String& labelText)
        : IlvaraLabel (nameOfComponent, labelText, juce::Justification::centred)
    {
    }

    void paint (juce::Graphics& g) override;

    // The width the text wraps to: the placed float width, else the integer one.
    float getWrapWidth() const;
    juce::StringArray getLines() const { return kd::wrapText (getText(), getFont(), getWrapWidth()); }
    // The lines' height: one font height each.
    float getTextHeight() const { return (float) getLines().size() * getFont().getHeight(); }
    // Whether every line lies inside the label: as wide as it at most, and all
    // lines within its height (half a pixel of rounding allowed).
    bool textFits() const;
};
