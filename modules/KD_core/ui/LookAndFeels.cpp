/*
 * Computes the text shortening and the menu proportions that the look-and-feel classes draw with.
 */
#include "modules/KD_core/ui/LookAndFeels.h"

void fitTextWithEllipsis (juce::String& text, const juce::Font& font, float maxWidth)
{
    if (font.getStringWidthFloat (text) <= maxWidth)
        return;

    const auto original = text;
    const int length = original.length();
    juce::String candidate;
    for (int k = 1, j = -1;; ++k, --j)
    {
        // Each try cuts from the untouched original: abcdefghij becomes abcd...ghij, then
        // abc...hij.
        const int headLength = juce::jmax (0, length / 2 + j);
        const int tailStart = juce::jmin (length, length / 2 + k);
        candidate = original.substring (0, headLength) + "..." + original.substring (tailStart);
        if (font.getStringWidthFloat (candidate) <= maxWidth || (headLength == 0 && tailStart >= length))
            break;
    }
    text = candidate;
}

kd::MenuGeometry kd::menuGeometryFor (float editorWidth)
{
    MenuGeometry m;
    m.preferredWidth = 0.37f * editorWidth;
    const auto allowed = 0.9f * editorWidth;
    // An editor width of 1000 gives 370; 600 gives 300 and a scale of 1.35; 300 gives 270 and
    // 2.43.
    m.menuWidth = allowed < 300.0f ? allowed : juce::jmax (m.preferredWidth, 300.0f);
    // Before the editor reports a size both widths are 0: keep the scale at 1
    // rather than 0/0, which would reach the item heights as NaN.
    m.menuScale = m.preferredWidth > 0.0f && std::isfinite (m.menuWidth / m.preferredWidth) ? m.menuWidth / m.preferredWidth : 1.0f;
    return m;
}

float kd::chevronFactor (float menuScale)
{
    if (menuScale <= 1.0f)
        return 1.0f;
    if (menuScale > 1.45f)
        return 0.67f;
    // Falls evenly from 1 at a scale of 1 to 0.67 at 1.45; a scale of 1.225 gives 0.835.
    return 1.0f - 0.33f * (menuScale - 1.0f) / 0.45f;
}
