#pragma once

#include "modules/KD_core/ui/ImageAssets.h"
#include "modules/KD_core/ui/KDSliderValueLabel.h"

#include <functional>

// A horizontal slider that drives a value read-out like KDPopupLabelKnob. The
// differences: after a hover of a second the read-out is re-placed, refreshed
// and shown even when it already shows, and brought to the front; there is no
// onValueChangeExtra.
class PopupLabelSlider : public FloatPrecisionHorizontalSlider, public juce::Timer
{
public:
    PopupLabelSlider();

    virtual void positionValueLabel();
    void timerCallback() override;
    virtual void updateValueLabel();
    void setValueChangeLambda();

    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;

    std::function<void()> additionalOnMouseDown = [] {};
    float valueLabelXFactor = 0.0f;
    float valueLabelYFactor = 0.0f;
    juce::SharedResourcePointer<KDColors> palette;
    KDSliderValueLabel* valueLabel = nullptr;

    // Whether read-outs may show at all; follows the "dont-show-value-popups" setting.
    static inline bool showValuePopups = true;

    static constexpr int hoverDelayMs = 1000;

protected:
    void showLabelInFront();
    void startTimedHide();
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
