#pragma once

#include "modules/KD_core/ui/KDImageAssetComponent.h"
#include "modules/KD_core/ui/KnobFrameStrip.h"
#include "modules/KD_core/ui/ValuePopupSlider.h"

#include <functional>

// A rotary slider that drives a value read-out: the read-out shows after a
// hover of a second, shows the value while the knob is pressed or dragged and
// hides on release (after 400 ms when Alt is held, so an Alt-click reset can be
// read). The label is owned by the parent the knob shares with it.
class KDPopupLabelKnob : public ValuePopupSlider<FloatPrecisionRotarySlider>
{
public:
    KDPopupLabelKnob();

    void timerCallback() override;
    void setValueChangeLambda();

    std::function<void()> onValueChangeExtra = [] {};

    // Whether read-outs may show at all; follows the "dont-show-value-popups" setting.
    static inline bool showValuePopups = true;

protected:
    void showLabel() override;
};

// The amplifier's gain knob, painted from a film strip of pre-rendered frames
// (frameBaseName + three-digit index + "_png", 0 to lastFrameIndex), each
// decoded when first needed and kept only at the size it is drawn at (see
// KnobFrameStrip). Pictures appended as source images replace the strip.
class MainKnob : public KDPopupLabelKnob, public KDImageAssetComponent
{
public:
    MainKnob (const juce::String& frameBaseName, int lastFrameIndex);

    void paint (juce::Graphics& g) override;
    bool keyPressed (const juce::KeyPress& key) override;

    // The frame shown for the current value.
    int currentFrame();

    const int lastFrameIndex;
    KnobFrameStrip frames;
};
