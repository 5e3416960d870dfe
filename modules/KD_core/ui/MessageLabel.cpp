#include "modules/KD_core/ui/MessageLabel.h"
#include "modules/KD_core/ui/FontFallback.h"

namespace kd
{
namespace
{
// Characters the font lacks are measured in the font that draws them.
float widthOf (const juce::String& text, const juce::Font& font)
{
    return textWidthWithFallback (text, font);
}

// The longest start of word (at least one character) that fits in width:
// up to and including the last '/' that fits, else as many characters as fit.
int breakIndex (const juce::String& word, const juce::Font& font, float width)
{
    int fitting = 1;
    while (fitting < word.length() && widthOf (word.substring (0, fitting + 1), font) <= width)
        ++fitting;

    const auto slash = word.substring (0, fitting).lastIndexOfChar ('/');
    return slash > 0 ? slash + 1 : fitting;
}
} // namespace

juce::StringArray wrapText (const juce::String& text, const juce::Font& font, float width)
{
    juce::StringArray lines;

    for (const auto& paragraph : juce::StringArray::fromLines (text))
    {
        juce::String line;

        for (auto word : juce::StringArray::fromTokens (paragraph, " ", {}))
        {
            if (word.isEmpty())
                continue;

            const auto candidate = line.isEmpty() ? word : line + " " + word;
            if (widthOf (candidate, font) <= width)
            {
                line = candidate;
                continue;
            }

            // A word too long for any line (a path) starts on this one when a
            // part of it up to a '/' fits after what the line holds.
            if (line.isNotEmpty() && widthOf (word, font) > width)
            {
                const auto room = width - widthOf (line + " ", font);
                const auto slash = room > 0.0f ? breakIndex (word, font, room) : 0;
                if (slash > 0 && word[slash - 1] == '/' && widthOf (word.substring (0, slash), font) <= room)
                {
                    line += " " + word.substring (0, slash);
                    word = word.substring (slash);
                }
            }

            if (line.isNotEmpty())
                lines.add (line);
            line = {};

            while (widthOf (word, font) > width && word.length() > 1)
            {
                const auto cut = breakIndex (word, font, width);
                lines.add (word.substring (0, cut));
                word = word.substring (cut);
            }
            line = word;
        }

        lines.add (line);
    }

    return lines;
}
} // namespace kd

float MessageLabel::getWrapWidth() const
{
    return floatBounds.getWidth() > 0.0f ? floatBounds.getWidth() : (float) getWidth();
}

bool MessageLabel::textFits() const
{
    const auto width = getWrapWidth();
    for (const auto& line : getLines())
        if (kd::textWidthWithFallback (line, getFont()) > width)
            return false;

    const auto height = floatBounds.getHeight() > 0.0f ? floatBounds.getHeight() : (float) getHeight();
    return getTextHeight() <= height + 0.5f;
}

void MessageLabel::paint (juce::Graphics& g)
{
    const auto textFont = getFont();
    const auto lines = getLines();
    const auto lineHeight = textFont.getHeight();
    const auto area = floatBounds.getWidth() > 0.0f ? floatBounds : getLocalBounds().toFloat();

    g.setFont (textFont);
    g.setColour (findColour (juce::Label::textColourId).withMultipliedAlpha (isEnabled() ? 1.0f : 0.5f));

    auto y = area.getCentreY() - 0.5f * lineHeight * (float) lines.size();
    for (const auto& line : lines)
    {
        const auto runs = kd::splitIntoFontRuns (line, textFont);
        if (runs.size() == 1 && runs.front().font.getTypefacePtr() == textFont.getTypefacePtr())
        {
            g.drawText (line, juce::Rectangle<float> (area.getX(), y, area.getWidth(), lineHeight), juce::Justification::centred, false);
        }
        else
        {
            // Characters the font lacks come from the fonts that have them,
            // on the font's baseline.
            juce::GlyphArrangement glyphs;
            kd::addTextWithFallback (glyphs, line, textFont, area.getCentreX() - 0.5f * kd::runsWidth (runs), y + textFont.getAscent());
            glyphs.draw (g);
        }
        y += lineHeight;
    }
}
