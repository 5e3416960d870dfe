#pragma once

#include "modules/KD_core/ui/FloatPrecisionComponents.h"
#include "modules/KD_core/ui/KDSliderValueLabel.h"

#include <functional>

// The value read-out behaviour shared by the knobs and the faders: a hover
// timer, a read-out shown while the control is pressed or dragged, hidden on
// release (after a delay when Alt is held, so an Alt-click reset can be read),
// and Ctrl+Command presses that show the value without moving the control.
// The read-out label is owned by the parent the control shares with it; the
// subclass decides how it shows and what the hover timer does.
template <typename SliderBase>
class ValuePopupSlider : public SliderBase, public juce::Timer
{
public:
    ValuePopupSlider (juce::Slider::SliderStyle style) : SliderBase (style, juce::Slider::NoTextBox) {}

    virtual void positionValueLabel();
    virtual void updateValueLabel();

    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;

    std::function<void()> additionalOnMouseDown = [] {};
    float valueLabelXFactor = 0.0f;
    float valueLabelYFactor = 0.0f;
    KDSliderValueLabel* valueLabel = nullptr;

    static constexpr int hoverDelayMs = 1000;

protected:
    // Makes the read-out visible (when read-outs are allowed at all).
    virtual void showLabel() = 0;
    void startTimedHide();
    // A value change keeps a pending timed hide from hiding a read-out in use.
    void refreshLabelAfterValueChange();
};

extern template class ValuePopupSlider<FloatPrecisionRotarySlider>;
extern template class ValuePopupSlider<FloatPrecisionHorizontalSlider>;
