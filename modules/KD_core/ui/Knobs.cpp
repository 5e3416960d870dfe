#include "modules/KD_core/ui/Knobs.h"

#include <cmath>

KDPopupLabelKnob::KDPopupLabelKnob() : FloatPrecisionRotarySlider (juce::Slider::RotaryVerticalDrag, juce::Slider::NoTextBox)
{
    setValueChangeLambda();
}

void KDPopupLabelKnob::setValueChangeLambda()
{
    onValueChange = [this]
    {
        if (valueLabel != nullptr)
        {
            updateValueLabel();
            valueLabel->stopTimer();
            valueLabel->pendingHide = false;
        }
        if (onValueChangeExtra)
            onValueChangeExtra();
    };
}

void KDPopupLabelKnob::positionValueLabel()
{
    if (valueLabel == nullptr)
        return;
    kd::placeValueLabel (*valueLabel, (float) getX() + valueLabelXFactor * floatBounds.getWidth(), getY(), floatBounds.getHeight(),
                         valueLabelYFactor);
}

void KDPopupLabelKnob::updateValueLabel()
{
    if (valueLabel == nullptr)
        return;
    valueLabel->setValue ((float) getValue());
    if (valueLabel->isVisible())
        positionValueLabel();
}

void KDPopupLabelKnob::showLabel()
{
    valueLabel->setVisible (showValuePopups);
}

void KDPopupLabelKnob::startTimedHide()
{
    valueLabel->startTimer (KDSliderValueLabel::hideDelayMs);
    valueLabel->pendingHide = true;
}

void KDPopupLabelKnob::timerCallback()
{
    stopTimer();
    if (valueLabel == nullptr)
        return;

    if (valueLabel->isVisible())
    {
        if (! (isMouseOverOrDragging (true)))
            valueLabel->setVisible (false);
        return;
    }
    positionValueLabel();
    updateValueLabel();
    showLabel();
}

void KDPopupLabelKnob::mouseEnter (const juce::MouseEvent& e)
{
    startTimer (hoverDelayMs);
    juce::Slider::mouseEnter (e);
}

void KDPopupLabelKnob::mouseExit (const juce::MouseEvent& e)
{
    stopTimer();
    if (valueLabel != nullptr && ! valueLabel->pendingHide)
        valueLabel->setVisible (false);
    juce::Slider::mouseExit (e);
}

void KDPopupLabelKnob::mouseDown (const juce::MouseEvent& e)
{
    stopTimer();
    if (additionalOnMouseDown)
        additionalOnMouseDown();
    if (! kd::isCtrlAndCommandHeld (e.mods))
        juce::Slider::mouseDown (e);

    if (valueLabel != nullptr && isEnabled())
    {
        showLabel();
        updateValueLabel();
        if (e.mods.isAltDown())
            startTimedHide();
    }
}

void KDPopupLabelKnob::mouseDrag (const juce::MouseEvent& e)
{
    if (! kd::isCtrlAndCommandHeld (e.mods))
        juce::Slider::mouseDrag (e);
    if (valueLabel != nullptr && isEnabled())
        updateValueLabel();
}

void KDPopupLabelKnob::mouseUp (const juce::MouseEvent& e)
{
    if (kd::isCtrlAndCommandHeld (e.mods))
        return;
    juce::Slider::mouseUp (e);

    if (valueLabel != nullptr && isEnabled())
    {
        if (e.mods.isAltDown())
            startTimedHide();
        else
            valueLabel->setVisible (false);
    }
}

void KDPopupLabelKnob::mouseDoubleClick (const juce::MouseEvent& e)
{
    if (! kd::isCtrlAndCommandHeld (e.mods))
        juce::Slider::mouseDoubleClick (e);
    if (valueLabel != nullptr && isEnabled())
    {
        showLabel();
        updateValueLabel();
        startTimedHide();
    }
}

MainKnob::MainKnob (const juce::String& frameBaseName, int lastFrame) : lastFrameIndex (lastFrame)
{
    for (int i = 0; i <= lastFrameIndex; ++i)
        appendSourceImage (getKnobFrameImage (frameBaseName.toStdString(), i));
}

int MainKnob::currentFrame()
{
    const auto proportion = valueToProportionOfLength (getValue());
    const auto frame = (double) lastFrameIndex * proportion;
    return std::isfinite (frame) ? (int) frame : -1;
}

void MainKnob::paint (juce::Graphics& g)
{
    drawAssetImage (g, currentFrame(), floatBounds);
}

bool MainKnob::keyPressed (const juce::KeyPress& key)
{
    juce::Slider::keyPressed (key);

    const auto mods = key.getModifiers();
    if (mods.isShiftDown() || mods.isCtrlDown() || mods.isAltDown() || mods.isCommandDown())
        return false;

    double newValue = 0.0;
    const auto code = key.getKeyCode();
    if (code == juce::KeyPress::deleteKey)
        newValue = getDoubleClickReturnValue();
    else if (code == juce::KeyPress::homeKey)
        newValue = getMinimum();
    else if (code == juce::KeyPress::endKey)
        newValue = getMaximum();
    else if (code == juce::KeyPress::pageUpKey || code == juce::KeyPress::pageDownKey)
    {
        if (getInterval() == 0.0)
            return false;
        newValue = getValue() + (code == juce::KeyPress::pageUpKey ? getInterval() : -getInterval());
    }
    else
        return false;

    setValue (newValue, juce::sendNotificationSync);
    return true;
}
