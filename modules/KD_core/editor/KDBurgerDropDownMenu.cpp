/*
 * Draws the burger menu and its items. getMenuItems decides which items take part and in what
 * order; the constructor, the layout and the divider count all follow that list, so an item left
 * out of it is neither shown nor placed. On a resize the menu divides its height equally and
 * passes each item its corner radius and bounds, from which the item rebuilds its highlight shape.
 */
#include "modules/KD_core/editor/KDBurgerDropDownMenu.h"

#include "modules/KD_core/ui/ImageAssets.h"

KDMenuTextButton::KDMenuTextButton (const juce::String& textToShow) : text (textToShow)
{
    setButtonText (textToShow);
}

void KDMenuTextButton::resized()
{
    const auto r = floatBounds;
    // A path accumulates, so the old outline has to go first. The corner size and rounding flags
    // are read only here; changing them later has no effect on the highlight until the next
    // resized().
    shape.clear();
    shape.addRoundedRectangle (r.getX(), r.getY(), r.getWidth(), r.getHeight(), cornerSize, cornerSize,
                               roundTop, roundTop, roundBottom, roundBottom);
    iconCentreX = r.getX() + 0.9f * r.getWidth();
}

void KDMenuTextButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    const auto r = floatBounds;
    const auto x = r.getX(), y = r.getY(), w = r.getWidth(), h = r.getHeight();

    if (down || highlighted)
    {
        g.setColour ((*colours)[down ? 32 : 33].withAlpha (0.8f));
        g.fillPath (shape);
    }

    g.setColour ((*colours)[4]);
    g.setFont ((*fonts)[2].withHeight (0.45f * h));
    // Dot, text and icon have separate columns. In an item of 200 by 40 the dot spans 5.6 to 14.8,
    // the text 20 to 160 and the icon 171.5 to 188.5.
    g.drawText (text, juce::Rectangle<float> (x + 0.1f * w, y, 0.7f * w, h).toNearestInt(),
                juce::Justification::centredLeft, true);

    if (showDot)
    {
        const auto d = 0.23f * h;
        g.setColour ((*colours)[34]);
        g.fillEllipse (x + 0.028f * w, y + 0.5f * (h - d), d, d);
    }

    // An image that failed to load leaves the item without an icon instead of drawing an invalid
    // one.
    if (hasIcon && icon.isValid())
    {
        const auto side = 0.425f * h;
        g.drawImage (icon, { iconCentreX - 0.5f * side, y + 0.5f * (h - side), side, side },
                     juce::RectanglePlacement::centred);
    }
}

//==============================================================================
KDBurgerDropDownMenu::KDBurgerDropDownMenu (bool standalone, bool withGate)
    : isStandalone (standalone), hasGateWindow (withGate)
{
    if (isStandalone)
        tooltipTexts->settings.applyTo (settingsItem);
    if (hasGateWindow)
        tooltipTexts->gateSettings.applyTo (gateItem);
    tooltipTexts->seeOurProducts.applyTo (seeOurProductsItem);
    tooltipTexts->userManual.applyTo (userManualItem);
    tooltipTexts->about.applyTo (aboutItem);

    for (auto* item : getMenuItems())
        addAndMakeVisible (item);

    // The rounded items must be the first and last of getMenuItems(), or the highlight would not
    // fit the card's corners.
    settingsItem.roundTop = true;
    seeOurProductsItem.hasIcon = true;
    seeOurProductsItem.icon = getKDCoreImage ("MainMenu");
    seeOurProductsItem.roundBottom = true;
}

std::vector<KDMenuTextButton*> KDBurgerDropDownMenu::getMenuItems()
{
    std::vector<KDMenuTextButton*> items { &settingsItem };
    if (hasGateWindow)
        items.push_back (&gateItem);
    items.push_back (&userManualItem);
    items.push_back (&aboutItem);
    items.push_back (&seeOurProductsItem);
    return items;
}

void KDBurgerDropDownMenu::resized()
{
    const auto x = floatBounds.getX(), y = floatBounds.getY(), w = floatBounds.getWidth(), h = floatBounds.getHeight();
    const auto items = getMenuItems();
    const auto n = (float) items.size();

    // With h = 500 the margin is 10 and the radius 12; five items are then 96 high each, four are
    // 120.
    margin = 0.02f * h;
    cornerSize = 0.025f * (h - 2.0f * margin);

    const auto itemHeight = (h - 2.0f * margin) / n;
    for (size_t i = 0; i < items.size(); ++i)
    {
        // Set before the bounds, because the item's resized() builds its shape from it.
        items[i]->cornerSize = cornerSize;
        items[i]->setFloatBounds (x + margin, y + margin + (float) i * itemHeight, w - 2.0f * margin, itemHeight);
    }
}

void KDBurgerDropDownMenu::paint (juce::Graphics& g)
{
    const auto x = floatBounds.getX(), y = floatBounds.getY(), w = floatBounds.getWidth(), h = floatBounds.getHeight();
    const auto n = (int) getMenuItems().size();

    // Four faint layers, each inset by a fifth of the margin more than the last, overlap into a
    // soft shadow that darkens inwards. The last inset is 0.6 of the margin, so all four show
    // around the card.
    const auto s = 0.2f * margin;
    g.setColour (juce::Colours::black.withAlpha (0.05f));
    for (int k = 0; k < 4; ++k)
    {
        const auto inset = (float) k * s;
        cornerSize = (h - 2.0f * inset) * 0.015f;
        g.fillRoundedRectangle (x + inset, y + inset, w - 2.0f * inset, h - 2.0f * inset, cornerSize);
    }

    g.setColour ((*colours)[1]);
    g.fillRoundedRectangle (x + margin, y + margin, w - 2.0f * margin, h - 2.0f * margin, cornerSize);

    g.setColour ((*colours)[6]);
    const auto thickness = 0.007f * h;
    for (int i = 1; i < n; ++i)
    {
        // The same division as in resized(), so each line is centred on the edge between two
        // items; starting at 1 leaves none above the first.
        const auto cy = y + margin + (float) i * (h - 2.0f * margin) / (float) n;
        g.fillRoundedRectangle (x + 0.1f * w, cy - 0.5f * thickness, 0.8f * w, thickness, cornerSize);
    }
}
