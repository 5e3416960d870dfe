#pragma once

#include "modules/KD_core/ui/FloatPrecisionComponents.h"
#include "modules/KD_core/ui/FontSets.h"
#include "modules/KD_core/ui/Palettes.h"

#include <array>

// The round close button of popups: a red disc with a white cross.
class PopupQuitButton : public FloatPrecisionTextButton
{
public:
    PopupQuitButton() = default;

    void paintButton (juce::Graphics& g, bool highlighted, bool down) override;

private:
    juce::SharedResourcePointer<KDPopupColors> popupColors;
};

// The rounded text button of popups, in colour scheme 0, 1 or 2. Pressed, the
// face sinks over its dark lower lip. Another scheme draws nothing visible but
// still works as a button.
class KDPopupButton : public FloatPrecisionTextButton
{
public:
    KDPopupButton (const juce::String& faceText, int colourScheme);

    void paintButton (juce::Graphics& g, bool highlighted, bool down) override;

    juce::Rectangle<float> faceArea;
    juce::String buttonText;
    // face over or down, face, face disabled, text, text disabled
    std::array<juce::Colour, 5> colours {};
    int style = 0;

private:
    juce::SharedResourcePointer<KDPopupColors> popupColors;
    juce::SharedResourcePointer<KDPopupFonts> popupFonts;
};
