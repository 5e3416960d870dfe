/*
 * Paints the popups' close disc and text button in proportion to floatBounds. The text button
 * takes its five colours from the shared palette once, in its constructor, and each paint picks
 * among them by enabled, hover and pressed state.
 */
#include "modules/KD_core/ui/PopupButtons.h"

void PopupQuitButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    const auto& c = *popupColors;
    g.setColour (down ? c[7] : highlighted ? c[8] : c[9]);
    g.fillEllipse (floatBounds);

    const auto x = floatBounds.getX(), y = floatBounds.getY(), w = floatBounds.getWidth(), h = floatBounds.getHeight();
    g.setColour (juce::Colours::white);
    g.drawLine (x + 0.31f * w, y + 0.31f * h, x + 0.69f * w, y + 0.69f * h, 1.0f);
    g.drawLine (x + 0.31f * w, y + 0.69f * h, x + 0.69f * w, y + 0.31f * h, 1.0f);
}

KDPopupButton::KDPopupButton (const juce::String& faceText, int colourScheme) : buttonText (faceText), style (colourScheme)
{
    setName (faceText);
    // Scheme 2 reads entries 20 to 24; scheme 3 would run to 29, past the palette's 27 entries,
    // and its operator[] does not check the index.
    if (juce::isPositiveAndBelow (colourScheme, 3))
        for (size_t i = 0; i < colours.size(); ++i)
            colours[i] = (*popupColors)[10 + 5 * (size_t) colourScheme + i];
    else
        colours.fill (juce::Colours::transparentBlack);
}

void KDPopupButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    const auto x = floatBounds.getX(), y = floatBounds.getY(), w = floatBounds.getWidth(), h = floatBounds.getHeight();
    const auto lip = 0.03f * h;
    const auto corner = 0.06f * h;

    // The face is one lip shorter than the button, so it stays inside when pressed: at h = 100 it
    // spans 0 to 97 raised and 3 to 100 down.
    faceArea = { x, y + (down ? lip : 0.0f), w, h - lip };

    // Drawn before the face, which hides all but the lowest lip of this strip and the parts
    // outside its rounded corners.
    g.setColour (juce::Colours::black);
    g.fillRoundedRectangle ({ x, y + h - 4.0f * lip, w, 4.0f * lip }, corner);

    g.setColour (! isEnabled() ? colours[2] : (highlighted || down) ? colours[0] : colours[1]);
    g.fillRoundedRectangle (faceArea, corner);

    g.setColour (isEnabled() ? colours[3] : colours[4]);
    g.setFont ((*popupFonts)[1].withHeight (0.45f * h));
    g.drawText (buttonText.toUpperCase(), faceArea, juce::Justification::centred, true);
}
