#include "modules/KD_core/ui/Sliders.h"

#include <cmath>

PopupLabelSlider::PopupLabelSlider() : FloatPrecisionHorizontalSlider (juce::Slider::LinearHorizontal, juce::Slider::NoTextBox)
{
    setValueChangeLambda();
}

void PopupLabelSlider::setValueChangeLambda()
{
    onValueChange = [this]
    {
        if (valueLabel == nullptr)
            return;
        updateValueLabel();
        valueLabel->stopTimer();
        valueLabel->pendingHide = false;
    };
}

void PopupLabelSlider::positionValueLabel()
{
    if (valueLabel == nullptr)
        return;
    kd::placeValueLabel (*valueLabel, (float) getX() + valueLabelXFactor * floatBounds.getWidth(), getY(), floatBounds.getHeight(),
                         valueLabelYFactor);
}

void PopupLabelSlider::updateValueLabel()
{
    if (valueLabel == nullptr)
        return;
    valueLabel->setValue ((float) getValue());
    if (valueLabel->isVisible())
        positionValueLabel();
}

void PopupLabelSlider::showLabelInFront()
{
    valueLabel->setVisible (showValuePopups);
    valueLabel->toFront (false);
}

void PopupLabelSlider::startTimedHide()
{
    valueLabel->startTimer (KDSliderValueLabel::hideDelayMs);
    valueLabel->pendingHide = true;
}

void PopupLabelSlider::timerCallback()
{
    stopTimer();
    if (valueLabel == nullptr)
        return;
    positionValueLabel();
    updateValueLabel();
    showLabelInFront();
}

void PopupLabelSlider::mouseEnter (const juce::MouseEvent& e)
{
    startTimer (hoverDelayMs);
    juce::Slider::mouseEnter (e);
}

void PopupLabelSlider::mouseExit (const juce::MouseEvent& e)
{
    stopTimer();
    if (valueLabel != nullptr && ! valueLabel->pendingHide)
        valueLabel->setVisible (false);
    juce::Slider::mouseExit (e);
}

void PopupLabelSlider::mouseDown (const juce::MouseEvent& e)
{
    stopTimer();
    if (additionalOnMouseDown)
        additionalOnMouseDown();
    if (! kd::isCtrlAndCommandHeld (e.mods))
        juce::Slider::mouseDown (e);

    if (valueLabel != nullptr && isEnabled())
    {
        showLabelInFront();
        updateValueLabel();
        if (e.mods.isAltDown())
            startTimedHide();
    }
}

void PopupLabelSlider::mouseDrag (const juce::MouseEvent& e)
{
    if (! kd::isCtrlAndCommandHeld (e.mods))
        juce::Slider::mouseDrag (e);
    if (valueLabel != nullptr && isEnabled())
        updateValueLabel();
}

void PopupLabelSlider::mouseUp (const juce::MouseEvent& e)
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

void PopupLabelSlider::mouseDoubleClick (const juce::MouseEvent& e)
{
    if (! kd::isCtrlAndCommandHeld (e.mods))
        juce::Slider::mouseDoubleClick (e);
    if (valueLabel != nullptr && isEnabled())
    {
        showLabelInFront();
        updateValueLabel();
        startTimedHide();
    }
}

HorizontalFader::HorizontalFader() : handleImage (getOrvixImage ("FaderHandle")), hoverHandleImage (getOrvixImage ("FaderHoverHandle"))
{
}

juce::Rectangle<float> HorizontalFader::handleArea()
{
    const auto p = (float) valueToProportionOfLength (getValue());
    const auto w = floatBounds.getWidth(), h = floatBounds.getHeight();
    return { floatBounds.getX() + (w - h) * p, floatBounds.getY(), h, h };
}

float HorizontalFader::labelAnchorX()
{
    const auto p = (float) valueToProportionOfLength (getValue());
    const auto w = floatBounds.getWidth(), h = floatBounds.getHeight();
    return floatBounds.getX() + (w - 0.75f * h) * p + 0.75f * h / 2.0f;
}

void HorizontalFader::positionValueLabel()
{
    if (valueLabel == nullptr)
        return;
    kd::placeValueLabel (*valueLabel, (float) getX() + labelAnchorX() + valueLabelXFactor * floatBounds.getWidth(), getY(),
                         floatBounds.getHeight(), valueLabelYFactor);
}

void HorizontalFader::paint (juce::Graphics& g)
{
    const auto& image = isMouseOverOrDragging (false) ? hoverHandleImage : handleImage;
    if (image.isValid())
        g.drawImage (image, handleArea(), juce::RectanglePlacement::stretchToFit, false);
}
