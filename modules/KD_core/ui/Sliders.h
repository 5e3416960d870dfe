#pragma once

#include "modules/KD_core/ui/ImageAssets.h"
#include "modules/KD_core/ui/ValuePopupSlider.h"

#include <functional>

// A horizontal slider that drives a value read-out like KDPopupLabelKnob. The
// differences: after a hover of a second the read-out is re-placed, refreshed
// and shown even when it already shows, and brought to the front; there is no
// onValueChangeExtra.
class PopupLabelSlider : public ValuePopupSlider<FloatPrecisionHorizontalSlider>
{
public:
    PopupLabelSlider();

    void timerCallback() override;
    void setValueChangeLambda();

    juce::SharedResourcePointer<KDColors> palette;

    // Whether read-outs may show at all; follows the "dont-show-value-popups" setting.
    static inline bool showValuePopups = true;

protected:
    // Shows the read-out in front of its siblings.
    void showLabel() override;
};

// The product's level faders: a square handle picture that slides along the
// width over the background artwork, with another picture under the mouse.
class HorizontalFader : public PopupLabelSlider
{
public:
    HorizontalFader();

    void paint (juce::Graphics& g) override;
    void positionValueLabel() override;

    // The handle's square in the fader's coordinates.
    juce::Rectangle<float> handleArea();
    // The x of the handle's centre used to place the read-out (handle width 0.75 h).
    float labelAnchorX();

    juce::Image handleImage;
    juce::Image hoverHandleImage;
};
