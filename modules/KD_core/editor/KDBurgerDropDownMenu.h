#pragma once

#include "modules/KD_core/ui/FloatPrecisionComponents.h"
#include "modules/KD_core/ui/FontSets.h"
#include "modules/KD_core/ui/Palettes.h"
#include "modules/KD_core/ui/TooltipTexts.h"

#include <vector>

// One item of the burger menu: a text, an optional news dot at its left and an
// optional icon at its right; its shape rounds the top or bottom corners.
class KDMenuTextButton : public FloatPrecisionTextButton
{
public:
    explicit KDMenuTextButton (const juce::String& text);

    void resized() override;
    void paintButton (juce::Graphics& g, bool highlighted, bool down) override;

    juce::SharedResourcePointer<KDFonts> fonts;
    juce::SharedResourcePointer<KDColors> colours;
    float cornerSize = 1.0f;
    float iconCentreX = 1.0f;
    bool showDot = false;
    bool hasIcon = false;
    juce::Image icon;
    bool roundTop = false, roundBottom = false;
    juce::Path shape;
    juce::String text;
};

// The drop-down list of the editor's general entries. The editor base wires the
// items' onClick and places the menu; the product sets the news dot.
class KDBurgerDropDownMenu : public FloatPrecisionComponent
{
public:
    KDBurgerDropDownMenu (bool isStandalone, bool hasGateWindow);

    // Top to bottom: Settings, Gate (with the gate window), User Manual, About,
    // See Our Products.
    std::vector<KDMenuTextButton*> getMenuItems();

    void paint (juce::Graphics& g) override;
    void resized() override;

    KDMenuTextButton settingsItem { "Settings" };
    KDMenuTextButton gateItem { "Gate" };
    KDMenuTextButton seeOurProductsItem { "See Our Products" };
    KDMenuTextButton userManualItem { "User Manual" };
    KDMenuTextButton aboutItem { "About" };

    const bool isStandalone, hasGateWindow;
    juce::SharedResourcePointer<KDFonts> fonts;
    juce::SharedResourcePointer<KDColors> colours;
    juce::SharedResourcePointer<KDTooltipTexts> tooltipTexts;
    float margin = 1.0f;
    float cornerSize = 1.0f;
};
