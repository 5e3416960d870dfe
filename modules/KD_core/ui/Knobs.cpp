/*
 * Drives a knob's value read-out and paints the gain knob from pre-rendered frames. Value changes
 * refresh the read-out through the onValueChange lambda, while the timer shows or hides it around
 * a hover. The current value picks the frame, which is requested at device-pixel size, and handled
 * keys set the value with a synchronous notification, so the lambda runs at once.
 */
#include "modules/KD_core/ui/Knobs.h"

#include <cmath>

KDPopupLabelKnob::KDPopupLabelKnob() : ValuePopupSlider (juce::Slider::RotaryVerticalDrag)
{
    valueLabelXFactor = 0.44f;
    valueLabelYFactor = 0.12f;
    setValueChangeLambda();
}

void KDPopupLabelKnob::setValueChangeLambda()
{
    // This occupies the slider's onValueChange slot; assigning to it elsewhere would cut off the
    // read-out, so further reactions belong in onValueChangeExtra.
    onValueChange = [this]
    {
        refreshLabelAfterValueChange();
        if (onValueChangeExtra)
            onValueChangeExtra();
    };
}

void KDPopupLabelKnob::showLabel()
{
    valueLabel->setVisible (showValuePopups);
}

void KDPopupLabelKnob::timerCallback()
{
    stopTimer();
    if (valueLabel == nullptr)
        return;

    // A hover over a knob whose read-out already shows hides it once the mouse has left.
    if (valueLabel->isVisible())
    {
        if (! (isMouseOverOrDragging (true)))
            valueLabel->setVisible (false);
        return;
    }
    // Place and text come first, so that the label does not appear with stale ones.
    positionValueLabel();
    updateValueLabel();
    showLabel();
}

MainKnob::MainKnob (const juce::String& frameBaseName, int lastFrame) : lastFrameIndex (lastFrame), frames (frameBaseName, lastFrame)
{
}

int MainKnob::currentFrame()
{
    const auto proportion = valueToProportionOfLength (getValue());
    const auto frame = (double) lastFrameIndex * proportion;
    // Truncates: with lastFrameIndex 126, a proportion of 0.5 gives 63 and 0.999 gives 125. For -1
    // frameAt returns an invalid image and paint draws nothing.
    return std::isfinite (frame) ? (int) frame : -1;
}

void MainKnob::paint (juce::Graphics& g)
{
    if (! sourceImages.isEmpty())
    {
        drawAssetImage (g, currentFrame(), floatBounds);
        return;
    }

    // The frame at the size of the knob in device pixels, drawn 1:1.
    const auto scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    const auto width = juce::roundToInt (floatBounds.getWidth() * scale);
    const auto height = juce::roundToInt (floatBounds.getHeight() * scale);
    const auto frame = frames.frameAt (currentFrame(), width, height);
    if (frame.isValid())
        g.drawImage (frame, floatBounds);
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
        // An interval of 0 means a continuous range, with no step to move by.
        if (getInterval() == 0.0)
            return false;
        newValue = getValue() + (code == juce::KeyPress::pageUpKey ? getInterval() : -getInterval());
    }
    else
        return false;

    setValue (newValue, juce::sendNotificationSync);
    return true;
}
