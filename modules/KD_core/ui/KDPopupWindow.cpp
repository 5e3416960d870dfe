/*
 * Lays out and paints the popup card, its dimming veil and its close button, and sizes the message
 * popup to its text. Closing runs through closeWindow, which the close and OK buttons call from
 * onClick; Escape triggers those same handlers. A resize computes the standard sizes first, then
 * lets the subclass place its elements, then places the veil and the close button. placeCentred
 * works out the message card's size and font, which layoutComponents then uses.
 */
#include "modules/KD_core/ui/KDPopupWindow.h"
#include "modules/KD_core/ui/ImageAssets.h"

void IlvaraBackgroundVeil::mouseDown (const juce::MouseEvent&)
{
    // Calling an empty std::function would throw.
    if (callbackOnMouseDown)
        callbackOnMouseDown();
}

void IlvaraBackgroundVeil::paint (juce::Graphics& g)
{
    g.setColour (juce::Colours::black.withAlpha (alpha));
    if (! roundedCorners)
    {
        g.fillRect (floatBounds);
        return;
    }

    // Recomputed at each paint unless fixed: 400 x 200 with a factor of 0.025 gives a radius of 5.
    if (! fixedCornerSize)
        cornerSize = juce::jmin (floatBounds.getWidth(), floatBounds.getHeight()) * cornerSizeFactor;
    g.fillRoundedRectangle (floatBounds, cornerSize);
}

KDPopupWindow::KDPopupWindow()
{
    veil.roundedCorners = true;
    veil.cornerSizeFactor = 0.025f;
    veil.cornerSize = 1.0f;
    veil.alpha = 0.8f;

    setQuitButton (new PopupQuitButton());
    // With the size fixed, the veil's paint keeps the cornerSize that resized() copies over from
    // the card.
    veil.fixedCornerSize = true;
}

KDPopupWindow::~KDPopupWindow() = default;

void KDPopupWindow::setQuitButton (FloatPrecisionTextButton* newButton)
{
    // The old button leaves the component tree before reset deletes it. A null newButton leaves
    // the popup without a close button.
    if (quitButton != nullptr)
        removeChildComponent (quitButton.get());
    quitButton.reset (newButton);
    if (quitButton == nullptr)
        return;

    // Replaces any onClick the button arrived with.
    quitButton->onClick = [this] { closeWindow(); };
    addAndMakeVisible (*quitButton);
    tooltipTexts->close.applyTo (*quitButton);
}

void KDPopupWindow::closeWindow()
{
    // Hidden first, so the owner's callback already finds the popup closed.
    setVisible (false);
    if (onWindowClose)
        onWindowClose();
}

bool KDPopupWindow::escapePressed()
{
    if (quitButton == nullptr || ! quitButton->isVisible() || ! quitButton->isEnabled() || ! quitButton->onClick)
        return false;
    // Goes through onClick rather than closeWindow, so a handler set later on the button also
    // applies to Escape.
    quitButton->onClick();
    return true;
}

float KDPopupWindow::referenceHeight() const
{
    if (auto* parent = getParentComponent())
        return (float) parent->getHeight();
    return floatBounds.getHeight();
}

void KDPopupWindow::resized()
{
    const auto x = floatBounds.getX(), y = floatBounds.getY(), w = floatBounds.getWidth(), h = floatBounds.getHeight();

    // A height of 500 gives a margin of 5 and a corner of 7.35. The button size follows the parent
    // instead: a parent 1000 high gives 52 x 260.
    margin = 0.01f * h;
    cornerSize = 0.015f * (h - 2.0f * margin);
    buttonHeight = 0.052f * referenceHeight();
    buttonWidth = 5.0f * buttonHeight;

    // Runs after the sizes above, because subclass layouts read buttonWidth and buttonHeight.
    layoutComponents();

    veil.cornerSize = cornerSize;
    veil.setFloatBounds (x + margin, y + margin, w - 2.0f * margin, h - 2.0f * margin);

    layoutQuitButton();
}

void KDPopupWindow::layoutQuitButton()
{
    if (quitButton == nullptr)
        return;

    const auto x = floatBounds.getX(), y = floatBounds.getY(), w = floatBounds.getWidth(), h = floatBounds.getHeight();
    const auto side = getParentComponent() != nullptr ? 0.023f * (float) getParentComponent()->getHeight() : 0.06f * h;
    // The gap to the right edge equals the gap at the top, 0.75 of the side: a side of 23 leaves
    // 17.25 on both.
    quitButton->setFloatBounds (x + w - 1.75f * side, y + 0.75f * side, side, side);
}

void KDPopupWindow::paint (juce::Graphics& g)
{
    const auto x = floatBounds.getX(), y = floatBounds.getY(), w = floatBounds.getWidth(), h = floatBounds.getHeight();
    const auto m = margin;

    if (drawShadow)
    {
        g.setColour (juce::Colours::black.withAlpha (0.05f));
        const auto s = 0.2f * m;
        // Four faint layers overlap, so the shadow darkens towards the card. With a margin of 5
        // the insets are 0, 1, 2 and 3, all outside the card's edge.
        for (int k = 0; k < 4; ++k)
        {
            const auto inset = (float) k * s;
            g.fillRoundedRectangle ({ x + inset, y + inset, w - 2.0f * inset, h - 2.0f * inset }, 0.015f * (h - 2.0f * inset));
        }
    }

    // Updated here and not in resized(), so it holds the area of the last paint.
    contentArea = { x + m, y + m, w - 2.0f * m, h - 2.0f * m };
    g.setColour ((*popupColors)[0]);
    g.fillRoundedRectangle (contentArea, cornerSize);

    // Decoded at the first paint that shows it: it is 940 x 1023 (4 MB decoded),
    // and most popups are made with the editor and never opened, or show no logo.
    if (drawLogo && logo.isNull())
        logo = getKDCoreImage ("SettingsLogo");

    if (drawLogo && logo.isValid())
    {
        // A reference height of 1000 gives a logo 262.2 wide, or about 233.4 when small; the
        // factor 1.088 below keeps the picture's proportions.
        const auto logoWidth = referenceHeight() * 0.69f * 0.38f * (smallLogo ? 0.89f : 1.0f);
        g.drawImage (logo, { x + m, y + m, logoWidth, 1.088f * logoWidth }, juce::RectanglePlacement::stretchToFit);
    }
}

UnidialInfoPopupWindow::UnidialInfoPopupWindow (juce::StringRef message)
{
    drawLogo = false;
    // The close button is hidden, not removed, so the base escapePressed would refuse the key; the
    // override uses OK instead.
    quitButton->setVisible (false);

    messageLabel.setText (juce::String (message), juce::dontSendNotification);
    addAndMakeVisible (messageLabel);
    addAndMakeVisible (okButton);
    okButton.onClick = [this] { closeWindow(); };
}

void UnidialInfoPopupWindow::layoutComponents()
{
    const auto x = floatBounds.getX(), y = floatBounds.getY(), w = floatBounds.getWidth(), h = floatBounds.getHeight();
    // Spacing follows the usual height, not the grown card, so a taller card gives its extra room
    // to the text.
    const auto usual = usualHeight > 0.0f ? usualHeight : h;
    const auto font = (*orvixFonts)[1].withHeight (messageFontHeight > 0.0f ? messageFontHeight : fontShare * usual);

    const auto buttonCentreY = y + h - buttonCentreShare * usual;
    okButton.setFloatBoundsFromCentre (x + 0.5f * w, buttonCentreY, buttonWidth, buttonHeight);

    messageLabel.setFont (font);
    if (kd::wrapText (messageLabel.getText(), font, textWidthShare * w).size() <= 1)
    {
        // One line: centred at 0.3 of the usual height, the card's width wide.
        messageLabel.setFloatBoundsFromCentre (x + 0.5f * w, y + 0.3f * usual, w, font.getHeight());
        return;
    }

    // Lines: between the card's top and the button, the block centred there.
    const auto top = y + textTopShare * usual;
    const auto bottom = buttonCentreY - 0.5f * buttonHeight - buttonGapShare * usual;
    // The floor of 0 keeps a very low card from giving the label a negative height.
    messageLabel.setFloatBounds (x + 0.5f * (1.0f - textWidthShare) * w, top, textWidthShare * w, juce::jmax (0.0f, bottom - top));
}

bool UnidialInfoPopupWindow::escapePressed()
{
    if (! okButton.onClick)
        return false;
    okButton.onClick();
    return true;
}

float UnidialInfoPopupWindow::getHeightNeeded (float width, float fontHeight) const
{
    const auto usual = usualHeight;
    const auto lines = kd::wrapText (messageLabel.getText(), (*orvixFonts)[1].withHeight (fontHeight), textWidthShare * width).size();
    // This is 0 until placeCentred has set usualHeight.
    if (lines <= 1)
        return usual;

    // Mirrors the spacing in layoutComponents, so change both together. For a usual height of 200,
    // font 24 and a button 52 high, three lines need 86 + 72 + 26 = 184 and the card stays at 200;
    // four need 208.
    return juce::jmax (usual, (textTopShare + buttonGapShare + buttonCentreShare) * usual + (float) lines * fontHeight
                                  + 0.5f * getButtonHeight());
}

void UnidialInfoPopupWindow::placeCentred (juce::Rectangle<float> area, float width, float height)
{
    // Set before getHeightNeeded, which reads it.
    usualHeight = height;
    const auto usualFont = fontShare * height;
    auto fontHeight = usualFont;
    auto w = juce::jmin (width, area.getWidth());
    auto h = getHeightNeeded (w, fontHeight);

    // Taller, then wider in steps, then a smaller font.
    while (h > area.getHeight())
    {
        // Each pass widens by a tenth of the area until it is full, then shrinks the font by 8%
        // down to half its usual height. Both limits are reached exactly, so the loop ends even
        // when the text still doesn't fit.
        if (w < area.getWidth())
            w = juce::jmin (area.getWidth(), w + 0.1f * area.getWidth());
        else if (fontHeight > smallestFontShare * usualFont)
            fontHeight = juce::jmax (smallestFontShare * usualFont, 0.92f * fontHeight);
        else
            break;
        h = getHeightNeeded (w, fontHeight);
    }

    // Stored before the bounds are set, so that the layout for the new size uses this font.
    messageFontHeight = fontHeight;
    // A need of 340 in an area 300 high is cut to 300, but never below the height asked for: an
    // area of 150 with height 200 still allows 200.
    h = juce::jmin (h, juce::jmax (height, area.getHeight()));
    setFloatBoundsFromCentre (area.getCentreX(), area.getCentreY(), w, h);
}
