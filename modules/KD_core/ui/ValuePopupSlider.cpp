/*
 * Turns mouse events on a slider into showing, moving and hiding a read-out label that the slider
 * only points to. A press shows the label, drags refresh it, and release hides it at once or, with
 * Alt, through the label's own timer. The slider's own timer is separate and covers hovering only.
 */
#include "modules/KD_core/ui/ValuePopupSlider.h"

template <typename SliderBase>
void ValuePopupSlider<SliderBase>::positionValueLabel()
{
    if (valueLabel == nullptr)
        return;
    // With x 40, width 60 and an X factor of 0.5, the label is placed at x 70.
    kd::placeValueLabel (*valueLabel, (float) this->getX() + valueLabelXFactor * this->floatBounds.getWidth(), this->getY(),
                         this->floatBounds.getHeight(), valueLabelYFactor);
}

template <typename SliderBase>
void ValuePopupSlider<SliderBase>::updateValueLabel()
{
    if (valueLabel == nullptr)
        return;
    valueLabel->setValue ((float) this->getValue());
    // A hidden label gets its value but no position, so handlers call showLabel() before
    // updateValueLabel().
    if (valueLabel->isVisible())
        positionValueLabel();
}

// Does not test valueLabel, so callers must do so first.
template <typename SliderBase>
void ValuePopupSlider<SliderBase>::startTimedHide()
{
    valueLabel->startTimer (KDSliderValueLabel::hideDelayMs);
    valueLabel->pendingHide = true;
}

template <typename SliderBase>
void ValuePopupSlider<SliderBase>::refreshLabelAfterValueChange()
{
    if (valueLabel == nullptr)
        return;
    updateValueLabel();
    // Cancels a hide begun by startTimedHide(); mouseDown therefore starts its own only after the
    // value has been handled.
    valueLabel->stopTimer();
    valueLabel->pendingHide = false;
}

template <typename SliderBase>
void ValuePopupSlider<SliderBase>::mouseEnter (const juce::MouseEvent& e)
{
    startTimer (hoverDelayMs);
    juce::Slider::mouseEnter (e);
}

template <typename SliderBase>
void ValuePopupSlider<SliderBase>::mouseExit (const juce::MouseEvent& e)
{
    stopTimer();
    // With a timed hide pending, the label stays up after the pointer leaves.
    if (valueLabel != nullptr && ! valueLabel->pendingHide)
        valueLabel->setVisible (false);
    juce::Slider::mouseExit (e);
}

template <typename SliderBase>
void ValuePopupSlider<SliderBase>::mouseDown (const juce::MouseEvent& e)
{
    stopTimer();
    if (additionalOnMouseDown)
        additionalOnMouseDown();
    if (! kd::isCtrlAndCommandHeld (e.mods))
        juce::Slider::mouseDown (e);

    if (valueLabel != nullptr && this->isEnabled())
    {
        showLabel();
        updateValueLabel();
        if (e.mods.isAltDown())
            startTimedHide();
    }
}

template <typename SliderBase>
void ValuePopupSlider<SliderBase>::mouseDrag (const juce::MouseEvent& e)
{
    if (! kd::isCtrlAndCommandHeld (e.mods))
        juce::Slider::mouseDrag (e);
    if (valueLabel != nullptr && this->isEnabled())
        updateValueLabel();
}

template <typename SliderBase>
void ValuePopupSlider<SliderBase>::mouseUp (const juce::MouseEvent& e)
{
    // The base slider never saw this press, so it gets no release; the label stays until
    // mouseExit.
    if (kd::isCtrlAndCommandHeld (e.mods))
        return;
    juce::Slider::mouseUp (e);

    if (valueLabel != nullptr && this->isEnabled())
    {
        if (e.mods.isAltDown())
            startTimedHide();
        else
            valueLabel->setVisible (false);
    }
}

template <typename SliderBase>
void ValuePopupSlider<SliderBase>::mouseDoubleClick (const juce::MouseEvent& e)
{
    if (! kd::isCtrlAndCommandHeld (e.mods))
        juce::Slider::mouseDoubleClick (e);
    if (valueLabel != nullptr && this->isEnabled())
    {
        showLabel();
        updateValueLabel();
        startTimedHide();
    }
}

// The member bodies live here, so another base needs its own line here and in the header.
template class ValuePopupSlider<FloatPrecisionRotarySlider>;
template class ValuePopupSlider<FloatPrecisionHorizontalSlider>;
