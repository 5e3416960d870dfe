/*
 * Shows a slider's value read-out after a hover and draws the fader's sliding handle. The timer
 * places the read-out, refreshes its text and then shows it, while value changes go through
 * onValueChange.
 */
#include "modules/KD_core/ui/Sliders.h"

#include <cmath>

PopupLabelSlider::PopupLabelSlider() : ValuePopupSlider (juce::Slider::LinearHorizontal)
{
    setValueChangeLambda();
}

void PopupLabelSlider::setValueChangeLambda()
{
    onValueChange = [this] { refreshLabelAfterValueChange(); };
}

void PopupLabelSlider::showLabel()
{
    // Does not test valueLabel, so callers must; timerCallback does.
    valueLabel->setVisible (showValuePopups);
    valueLabel->toFront (false);
}

void PopupLabelSlider::timerCallback()
{
    // Makes the timer fire once per start.
    stopTimer();
    if (valueLabel == nullptr)
        return;
    positionValueLabel();
    updateValueLabel();
    showLabel();
}

HorizontalFader::HorizontalFader() : handleImage (getOrvixImage ("FaderHandle")), hoverHandleImage (getOrvixImage ("FaderHoverHandle"))
{
}

juce::Rectangle<float> HorizontalFader::handleArea()
{
    const auto p = (float) valueToProportionOfLength (getValue());
    const auto w = floatBounds.getWidth(), h = floatBounds.getHeight();
    // The handle travels the width less its own size: at 200 x 20, it starts at x 0, 90 and 180
    // for proportions 0, 0.5 and 1.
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
    // Adding getX() turns the anchor into the parent's coordinates.
    kd::placeValueLabel (*valueLabel, (float) getX() + labelAnchorX() + valueLabelXFactor * floatBounds.getWidth(), getY(),
                         floatBounds.getHeight(), valueLabelYFactor);
}

void HorizontalFader::paint (juce::Graphics& g)
{
    const auto& image = isMouseOverOrDragging (false) ? hoverHandleImage : handleImage;
    if (image.isValid())
        g.drawImage (image, handleArea(), juce::RectanglePlacement::stretchToFit, false);
}
