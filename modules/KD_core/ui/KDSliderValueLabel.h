#pragma once

#include "modules/KD_core/ui/FloatPrecisionComponents.h"
#include "modules/KD_core/ui/FontSets.h"
#include "modules/KD_core/ui/Palettes.h"

#include <functional>

namespace kd
{
// value x scale floored to `decimals` places (not rounded: -3.25 at one decimal
// reads -3.3, 7.39 reads 7.3), as text without scientific notation. The floor
// allows a few float ulps so that a value stored as -81.80000305 still reads
// -81.80; one trailing "0" is dropped when stripTrailingZero is set.
juce::String formatFlooredValue (float value, float scale, int decimals, bool stripTrailingZero);
} // namespace kd

// The rounded value read-out of the knob, the faders and the gate slider.
// Message thread only.
class KDSliderValueLabel : public FloatPrecisionComponent, public juce::Timer
{
public:
    KDSliderValueLabel (juce::Colour textColour, juce::Colour backgroundColour, juce::Colour accentColour, float fontHeightFactor);

    void paint (juce::Graphics& g) override;
    virtual void setValue (float value);
    virtual void hide();
    void timerCallback() override { hide(); }

    std::function<juce::String (float value, int decimals)> formatter;
    juce::String text;
    juce::String suffix;
    bool pendingHide = false;
    bool drawOutline = true;
    float popupWidth = 1.0f, popupHeight = 1.0f;
    float gap = 1.0f;
    float scale = 1.0f;
    bool stripTrailingZero = true;
    int decimals = 2;
    float fontHeightFactor;
    juce::SharedResourcePointer<KDFonts> fonts;
    juce::SharedResourcePointer<KDColors> palette;
    juce::Colour textColour, backgroundColour, accentColour;

    static constexpr int hideDelayMs = 400; // the timed hide after Alt-clicks and double-clicks
};

namespace kd
{
// The label's float rectangle above a control at integer position (x, y):
// centred on centreX (parent coordinates), its bottom edge lift x controlHeight
// + gap above the control's top.
void placeValueLabel (KDSliderValueLabel& label, float centreX, int y, float controlHeight, float lift);
} // namespace kd
