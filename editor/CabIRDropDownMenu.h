/*
 * Builds and draws the cabinet choices as a column of icon rows with a logo to the right. The
 * menu's constructor creates the rows, gives them tooltips and a common radio group, and adds all
 * but "No cab" as children. Its resized places the column and stores the gap that
 * paintOverChildren later fills with separator lines, so layout has to come before painting. The
 * rows build their shapes in their own resized and only fill them when painting.
 */
#pragma once

#include "modules/KD_core/ui/FontSets.h"
#include "modules/KD_core/ui/KDImageAssetComponent.h"
#include "modules/KD_core/ui/Palettes.h"
#include "modules/KD_core/ui/TooltipTexts.h"

#include <BinaryData.h>

#include <memory>

// One row of the cabinet menu: an icon drawing (a brighter one under the mouse
// or while pressed) and a text, white while the row is the chosen one. Rows of
// one menu form a radio group. Message thread.
template <typename Colors>
class CabIrMenuTextButton : public FloatPrecisionTextButton
{
public:
    CabIrMenuTextButton (const juce::String& labelText, const juce::String& iconResource, const juce::String& hoverIconResource,
                         bool shouldShortenHighlight, bool shouldUseWidthFactor, float widthFactorToUse)
        : buttonText (labelText),
          icon (kd::loadEmbeddedDrawable (iconResource)),
          hoverIcon (kd::loadEmbeddedDrawable (hoverIconResource)),
          shortHighlight (shouldShortenHighlight),
          useWidthFactor (shouldUseWidthFactor),
          widthFactor (widthFactorToUse)
    {
        // Three colours are copied here once, while the pressed colour is looked up in the palette
        // at every paint.
        const auto& c = *colors;
        backgroundColour = c[3];
        highlightColour = c[10];
        textColour = c[65];
        setButtonText (labelText);
    }

    void resized() override
    {
        // cornerSize goes into the paths here, not in paintButton, so a new value shows only after
        // the next resized.
        background.clear();
        background.addRoundedRectangle (floatBounds, cornerSize);
        auto shortened = floatBounds;
        // Only the highlight is shortened: on a row 200 wide it covers 180, while the background
        // keeps the full width.
        if (shortHighlight)
            shortened.setWidth (juce::jmax (0.0f, 0.9f * floatBounds.getWidth()));
        highlight.clear();
        highlight.addRoundedRectangle (shortened, cornerSize);
    }

    void paintButton (juce::Graphics& g, bool highlighted, bool down) override
    {
        g.setColour (backgroundColour);
        g.fillPath (background);
        // A pressed row is usually under the mouse too, so down is tested first to let its colour
        // win.
        if (down)
        {
            g.setColour ((*colors)[9].withAlpha (0.8f));
            g.fillPath (highlight);
        }
        else if (highlighted)
        {
            g.setColour (highlightColour.withAlpha (0.8f));
            g.fillPath (highlight);
        }

        const auto x = floatBounds.getX(), y = floatBounds.getY(), h = floatBounds.getHeight();
        // c is the width that icon and text share. With a factor of 0.48, a row 400 wide and 40
        // high gives c = 192 and m = 16.32; the icon is 30 wide, and the text starts 62.64 from
        // the left and has 129.36 left.
        const auto c = floatBounds.getWidth() * (useWidthFactor ? widthFactor : 1.0f);
        const auto m = 0.085f * c;
        const auto iconSize = 0.75f * h;
        const auto iconHeight = iconSize * 0.9318181818f;
        // Without a drawing only the icon is skipped; the text keeps its place, as iconSize comes
        // from the row height.
        if (auto* drawable = (highlighted || down) ? hoverIcon.get() : icon.get())
            drawable->drawWithin (g, { x + m, y + (h - iconHeight) / 2.0f, iconSize, iconHeight }, juce::RectanglePlacement::stretchToFit,
                                  1.0f);

        g.setFont ((*fonts)[2].withHeight (0.45f * h));
        g.setColour (getToggleState() ? juce::Colours::white : textColour.withAlpha (0.5f));
        g.drawText (buttonText, juce::Rectangle<float> (x + 2.0f * m + iconSize, y, juce::jmax (0.0f, c - 2.0f * m - iconSize), h),
                    juce::Justification::centredLeft, true);
    }

    // paintButton draws this copy, not the base button's text, so a new label has to be set in
    // both.
    juce::String buttonText;
    std::unique_ptr<juce::Drawable> icon, hoverIcon;
    bool shortHighlight, useWidthFactor;
    float widthFactor;
    float cornerSize = 1.0f;
    juce::Colour backgroundColour, highlightColour, textColour;
    juce::Path background, highlight;

private:
    juce::SharedResourcePointer<OrvixFonts> fonts;
    juce::SharedResourcePointer<Colors> colors;
};

// The upper part of the cabinet list: the built-in cabinets and "Load IR..." in
// a column, with the saturation stage's logo beside them. "No cab" belongs to
// the menu too but is shown as its own list row. Message thread.
template <typename Names, typename Colors>
class CabIRDropDownMenu : public FloatPrecisionComponent
{
public:
    explicit CabIRDropDownMenu (bool hasTwoStockCabs)
        : noCabItem ("No cab", "CAB_off_menu_svg", "CAB_off_menu_hover_svg", false, true, 0.48f),
          loadIrItem ("Load IR...", "CAB_IR_menu_svg", "CAB_IR_menu_hover_svg", true, false, 0.3f),
          twoStockCabs (hasTwoStockCabs)
    {
        juce::Logger::writeToLog ("CabIRDropDownMenu constructor");
        const auto& texts = *tooltipTexts;
        firstCabItem = std::make_unique<CabIrMenuTextButton<Colors>> (texts.cab1.name, "CAB_1_menu_svg", "CAB_1_hover_menu_svg", true,
                                                                      false, 0.3f);
        if (twoStockCabs)
            secondCabItem = std::make_unique<CabIrMenuTextButton<Colors>> (texts.cab2.name, "CAB_2_menu_svg", "CAB_2_hover_menu_svg",
                                                                           true, false, 0.3f);

        texts.cab1.applyTo (*firstCabItem);
        if (secondCabItem != nullptr)
            texts.cab2.applyTo (*secondCabItem);
        texts.noCab.applyTo (noCabItem);
        texts.loadCustomIr.applyTo (loadIrItem);

        // "No cab" is left out on purpose: whoever shows it as a list row has to add it to a
        // parent, and this menu must outlive that use because it owns the item.
        addAndMakeVisible (*firstCabItem);
        if (secondCabItem != nullptr)
            addAndMakeVisible (*secondCabItem);
        addAndMakeVisible (loadIrItem);

        // JUCE switches off the other buttons of a radio group only among children of the same
        // parent, so the group does not link "No cab" to the column while it sits elsewhere.
        for (auto* item : items())
            item->setRadioGroupId (radioGroup, juce::dontSendNotification);

        // If any of these checks fails, logo stays null and paintOverChildren stops after the
        // separators.
        const auto found = findNamedResource ("VEXA_technology_logo_svg");
        if (found.data != nullptr && found.size > 0)
            if (auto xml = juce::parseXML (juce::String::fromUTF8 (found.data, found.size)))
                if (xml->hasTagName ("svg"))
                    logo = juce::Drawable::createFromSVG (*xml);
    }

    // The four items in the order first cabinet, second cabinet, "No cab",
    // "Load IR..." (the second only with two built-in cabinets).
    juce::Array<CabIrMenuTextButton<Colors>*> items()
    {
        // The pointers are borrowed from the menu. Without a second cabinet "No cab" moves from
        // index 2 to 1, so an index is not a fixed choice number.
        juce::Array<CabIrMenuTextButton<Colors>*> all { firstCabItem.get() };
        if (secondCabItem != nullptr)
            all.add (secondCabItem.get());
        all.add (&noCabItem);
        all.add (&loadIrItem);
        return all;
    }

    // The items laid out in the column: the cabinets, then "Load IR...".
    juce::Array<CabIrMenuTextButton<Colors>*> columnItems()
    {
        auto all = items();
        all.removeFirstMatchingValue (&noCabItem);
        return all;
    }

    // The rest of the width, a little over half, is room for the logo: of 460, the column takes
    // 220.
    float itemWidth() const noexcept { return 0.47826087f * floatBounds.getWidth(); }

    void resized() override
    {
        const auto x = floatBounds.getX(), y = floatBounds.getY(), h = floatBounds.getHeight();
        gap = 0.007f * h;
        const auto column = columnItems();
        const auto n = (float) column.size();
        for (int i = 0; i < column.size(); ++i)
        {
            auto* item = column.getUnchecked (i);
            // Set before the bounds, because the item's resized builds its paths from it.
            item->cornerSize = cornerSize;
            // With h = 300, three rows and a margin of 1, gap is 2.1 and the rows start at 1,
            // 103.1 and 205.2.
            item->setFloatBounds (x + margin, y + margin + (float) i * (h / n + gap), itemWidth(), h / n);
        }
    }

    void paint (juce::Graphics& g) override
    {
        // The same palette entry as the rows' background, so rows and menu look like one surface.
        g.setColour ((*colors)[3]);
        g.fillRoundedRectangle (floatBounds, cornerSize);
    }

    void paintOverChildren (juce::Graphics& g) override
    {
        if (getWidth() < 1 || getHeight() < 1)
            return;

        const auto x = floatBounds.getX(), y = floatBounds.getY(), h = floatBounds.getHeight();
        const auto w = itemWidth();
        const auto n = (float) columnItems().size();
        g.setColour ((*colors)[68]);
        // Starts where the first row ends and is as thick as the gap. Two rows have one gap, hence
        // the test for a second line.
        g.fillRoundedRectangle (x + 0.1f * w, y + margin + h / n, 0.8f * w, gap, cornerSize);
        if (n > 2.0f)
            g.fillRoundedRectangle (x + 0.1f * w, y + margin + 2.0f * h / n + gap, 0.8f * w, gap, cornerSize);

        if (logo == nullptr)
            return;
        const auto k1 = twoStockCabs ? 1.2f : 1.0f, k2 = twoStockCabs ? 1.0f : 0.8f, k3 = twoStockCabs ? 1.1f : 1.2f;
        const auto a = 0.25f * h * k1;
        // The logo takes a share of the width beside the column. For 460 x 300 with two cabinets,
        // a = 90 and b = 135, giving a logo 135 x 50 placed at (242, 90). In a menu too narrow for
        // its height b is not positive and no logo is drawn.
        const auto b = (floatBounds.getWidth() - w - a) * 0.9f * k2;
        if (b <= 0.0f)
            return;
        const juce::Rectangle<float> area (x + w * k3, y + a * k2, b, 0.37055838f * b);
        logo->drawWithin (g, area, juce::RectanglePlacement::stretchToFit, selectedChoice == 1 ? 0.1f : 1.0f);
    }

    std::unique_ptr<CabIrMenuTextButton<Colors>> firstCabItem, secondCabItem;
    CabIrMenuTextButton<Colors> noCabItem, loadIrItem;
    // A plain field: whoever changes it must also repaint, as 1 fades the logo to a tenth.
    int selectedChoice = 0;
    std::unique_ptr<juce::Drawable> logo;
    float margin = 1.0f;
    float cornerSize = 1.0f;
    bool twoStockCabs;
    float gap = 0.0f;

    static constexpr int radioGroup = 666;

private:
    juce::SharedResourcePointer<OrvixFonts> fonts;
    juce::SharedResourcePointer<Colors> colors;
    juce::SharedResourcePointer<OrvixModelTooltipTexts> tooltipTexts;
};
