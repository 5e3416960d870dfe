#include "modules/KD_core/ui/MessageLabel.h"

namespace kd
{
namespace
{
// The longest start of word (at least one character) that fits in width:
// up to and including the last '/' that fits, else as many characters as fit.
int breakIndex (const juce::String& word, const juce::Font& font, float width)
{
    int fitting = 1;
    while (fitting < word.length() && font.getStringWidthFloat (word.substring (0, fitting + 1)) <= width)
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
            if (font.getStringWidthFloat (candidate) <= width)
            {
                line = candidate;
                continue;
            }

            // A word too long for any line (a path) starts on this one when a
            // part of it up to a '/' fits after what the line holds.
            if (line.isNotEmpty() && font.getStringWidthFloat (word) > width)
            {
                const auto room = width - font.getStringWidthFloat (line + " ");
                const auto slash = room > 0.0f ? breakIndex (word, font, room) : 0;
                if (slash > 0 && word[slash - 1] == '/' && font.getStringWidthFloat (word.substring (0, slash)) <= room)
                {
                    line += " " + word.substring (0, slash);
                    word = word.substring (slash);
                }
            }

            if (line.isNotEmpty())
                lines.add (line);
            line = {};

            while (font.getStringWidthFloat (word) > width && word.length() > 1)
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
        if (getFont().getStringWidthFloat (line) > width)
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
        g.drawText (line, juce::Rectangle<float> (area.getX(), y, area.getWidth(), lineHeight), juce::Justification::centred, false);
        y += lineHeight;
    }
}
