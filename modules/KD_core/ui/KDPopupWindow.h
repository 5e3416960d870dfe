#pragma once

#include "modules/KD_core/ui/FloatPrecisionComponents.h"
#include "modules/KD_core/ui/FontSets.h"
#include "modules/KD_core/ui/Labels.h"
#include "modules/KD_core/ui/MessageLabel.h"
#include "modules/KD_core/ui/Palettes.h"
#include "modules/KD_core/ui/PopupButtons.h"
#include "modules/KD_core/ui/TooltipTexts.h"

#include <functional>

// A dark, semi-transparent layer that dims what lies under a popup and reports
// every press on it; the press goes nowhere else.
class IlvaraBackgroundVeil : public FloatPrecisionComponent
{
public:
    IlvaraBackgroundVeil() = default;

    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics& g) override;

    std::function<void()> callbackOnMouseDown = [] {};
    bool roundedCorners = false;
    bool fixedCornerSize = false;
    float cornerSizeFactor = 0.0f; // of the shorter side, when not fixed
    float cornerSize = 1.0f;
    float alpha = 0.8f;
};

// Base of every in-window popup: a dark rounded card with a soft shadow and the
// logo, a round close button in its top-right corner, and standard element
// sizes for the subclasses' layouts (recomputed on every resize).
//
// Open and close: the owner shows the popup and then calls onWindowOpen; the
// popup closes itself only through its close button (or an equivalent): it
// hides, then calls onWindowClose. Message thread only.
class KDPopupWindow : public FloatPrecisionComponent
{
public:
    KDPopupWindow();
    ~KDPopupWindow() override;

    virtual void addComponents() {}
    virtual void layoutComponents() {}
    virtual void layoutQuitButton();

    void paint (juce::Graphics& g) override;
    void resized() override;

    // Takes ownership; the button closes the popup and carries the "Close" texts.
    void setQuitButton (FloatPrecisionTextButton* newButton);

    // Hides the popup, then calls onWindowClose.
    void closeWindow();

    // What the Escape key does while this popup is the top one: by default
    // what its close button does, when it shows one. Returns false when the
    // key does nothing here (no visible way out that Escape may take).
    virtual bool escapePressed();

    // The height that sizes are taken from: the parent's, or the popup's own
    // while it has no parent.
    float referenceHeight() const;

    std::function<void()> onWindowClose = [] {};
    std::function<void()> onWindowOpen = [] {};
    juce::SharedResourcePointer<KDTooltipTexts> tooltipTexts;
    juce::SharedResourcePointer<KDPopupColors> popupColors;
    juce::SharedResourcePointer<KDPopupFonts> popupFonts;
    float margin = 1.0f;
    float cornerSize = 1.0f;
    float buttonHeight = 1.0f;
    float buttonWidth = 1.0f;
    juce::Rectangle<float> contentArea { 0.0f, 0.0f, 1.0f, 1.0f };
    bool drawShadow = true;
    bool drawLogo = true;
    bool smallLogo = false;
    std::unique_ptr<FloatPrecisionTextButton> quitButton;
    IlvaraBackgroundVeil veil; // for subclasses; not added by the base
    juce::Image logo; // decoded when first drawn
};

// A message with an "OK" button that closes the popup.
//
// Its owner places it with placeCentred at its usual size: a message of one
// line sits as a single label over the button, with the font 0.12 of the usual
// height. A longer message is wrapped into lines at that font, and the card
// grows to hold them: taller first, up to the area it is shown in, then wider,
// and only when the area is full does the font get smaller.
class UnidialInfoPopupWindow : public KDPopupWindow
{
public:
    explicit UnidialInfoPopupWindow (juce::StringRef message);

    void layoutComponents() override;
    bool escapePressed() override; // as "OK"

    // Places the card centred in area (the owner's coordinates) at width x
    // height, or as much larger as the message needs (see above).
    void placeCentred (juce::Rectangle<float> area, float width, float height);

    // The card's height that the message needs at this width and font height.
    float getHeightNeeded (float width, float fontHeight) const;

    // The usual height and the message's font height of the last placeCentred;
    // 0 when the card was placed otherwise (then both follow its height).
    float usualHeight = 0.0f;
    float messageFontHeight = 0.0f;

    juce::SharedResourcePointer<OrvixFonts> orvixFonts;
    juce::SharedResourcePointer<OrvixTooltipTexts> orvixTooltipTexts;
    MessageLabel messageLabel { "_label", "" };
    KDPopupButton okButton { "OK", 1 };

private:
    static constexpr float fontShare = 0.12f;        // of the usual height
    static constexpr float textWidthShare = 0.88f;   // of the card's width, for wrapped lines
    static constexpr float textTopShare = 0.08f;     // of the usual height, above wrapped lines
    static constexpr float buttonCentreShare = 0.3f; // of the usual height, from the card's bottom
    static constexpr float buttonGapShare = 0.05f;   // of the usual height, between the lines and the button
    static constexpr float smallestFontShare = 0.5f; // of the usual font height

    float getButtonHeight() const { return 0.052f * referenceHeight(); }
};
