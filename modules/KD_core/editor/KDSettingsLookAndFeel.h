#pragma once

#include "modules/KD_core/ui/FloatPrecisionComponents.h"
#include "modules/KD_core/ui/FontSets.h"
#include "modules/KD_core/ui/Palettes.h"

// The look of the settings pages and the device panel they host: dark grey
// surfaces, light grey Montserrat text, corners as fractions of each widget's
// height. The owning page installs it on itself so that its children inherit it.
class KDSettingsLookAndFeel : public juce::LookAndFeel_V4
{
public:
    KDSettingsLookAndFeel();

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool highlighted, bool down) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool highlighted, bool down) override;
    void drawToggleButton (juce::Graphics&, juce::ToggleButton&, bool highlighted, bool down) override;
    void drawTickBox (juce::Graphics&, juce::Component&, float x, float y, float w, float h, bool ticked,
                      bool isEnabled, bool highlighted, bool down) override;
    void drawPopupMenuBackground (juce::Graphics&, int width, int height) override;
    void drawPopupMenuItem (juce::Graphics&, const juce::Rectangle<int>& area, bool isSeparator, bool isActive,
                            bool isHighlighted, bool isTicked, bool hasSubMenu, const juce::String& text,
                            const juce::String& shortcutKeyText, const juce::Drawable* icon,
                            const juce::Colour* textColour) override;
    juce::Font getPopupMenuFont() override;
    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown, int buttonX, int buttonY,
                       int buttonW, int buttonH, juce::ComboBox&) override;
    juce::Font getComboBoxFont (juce::ComboBox&) override;
    void positionComboBoxText (juce::ComboBox&, juce::Label&) override;
    void drawLabel (juce::Graphics&, juce::Label&) override;
    void drawLevelMeter (juce::Graphics&, int width, int height, float level) override;

    // Bars of the seven-bar level meter lit at level (0 to 1): bar i is lit when
    // i <= roundToInt (7 x level); none when that is negative.
    static int litLevelBars (float level) noexcept;

    juce::SharedResourcePointer<KDFonts> fonts;
    juce::SharedResourcePointer<KDColors> colours;
};

// The tick box of the settings rows: filled when on, outlined when off.
class KDSettingsTickToggleButton : public FloatPrecisionToggleButton
{
public:
    void paintButton (juce::Graphics& g, bool highlighted, bool down) override;

    juce::SharedResourcePointer<KDColors> colours;
};

// A tab of the tabbed settings window: lighter while selected.
class KDSettingsTabButton : public FloatPrecisionToggleButton
{
public:
    void paintButton (juce::Graphics& g, bool highlighted, bool down) override;
    virtual void drawTabText (juce::Graphics&) {}

    juce::SharedResourcePointer<KDFonts> fonts;
    juce::SharedResourcePointer<KDColors> colours;

protected:
    // Draws text centred in a band of 0.28 of the tab height centred at
    // centreFactor of the height.
    void drawBand (juce::Graphics& g, const juce::String& bandText, float centreFactor);
};

class KDInOutTabButton : public KDSettingsTabButton
{
public:
    void drawTabText (juce::Graphics& g) override;
};

class KDPreferencesTabButton : public KDSettingsTabButton
{
public:
    void drawTabText (juce::Graphics& g) override;
};
