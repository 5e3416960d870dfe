/*
 * Shows the noise gate's settings: an on/off pair of ticks, a threshold slider over a level meter,
 * and a dot that resets the threshold. Attachments tie onTick and the slider to the processor's
 * parameters when those exist. onTick is the single source of the enabled state, which
 * updateGateEnabledState passes on to the slider, its label and the meter. The slider and the
 * reset dot hold plain pointers to a value label and a tooltip that the settings component owns,
 * so the constructor connects them and resized() places them.
 */
#include "modules/KD_core/editor/KDGateSettingsComponent.h"

#include <cmath>

GateHorizontalSlider::GateHorizontalSlider() = default;

// The thumb is b wide and stays wholly inside the slider, so its centre travels from b / 2 to
// width - b / 2. At 200 by 20, b is 11 and the centre runs from 5.5 to 194.5, passing 100 at half
// way.
float GateHorizontalSlider::getMarkerCentreX()
{
    const auto r = floatBounds;
    const auto b = 0.55f * r.getHeight();
    const auto p = (float) valueToProportionOfLength (getValue());
    return r.getX() + 0.5f * b + (r.getWidth() - b) * p;
}

void GateHorizontalSlider::paint (juce::Graphics& g)
{
    const auto r = floatBounds;
    const auto b = 0.55f * r.getHeight();
    const auto cx = getMarkerCentreX();
    const auto cy = r.getY() + 0.5f * r.getHeight();
    // Half the thumb's height: the triangle is 0.85 as high as it is wide, and its tip points down
    // at the meter.
    const auto d = 0.5f * 0.85f * b;

    thumb.clear();
    thumb.addTriangle (cx - 0.5f * b, cy - d, cx + 0.5f * b, cy - d, cx, cy + d);
    g.setColour ((*colours)[isEnabled() ? 15 : 16]);
    g.fillPath (thumb);
}

void GateHorizontalSlider::positionValueLabel()
{
    // There is no label until the settings component connects one, and none again once its
    // destructor has run.
    if (valueLabel == nullptr)
        return;

    const auto r = floatBounds;
    const auto h = r.getHeight();
    const auto p = (float) valueToProportionOfLength (getValue());
    // The slider's own position is added because the label is its sibling and is placed in the
    // parent's coordinates.
    const auto cx = (float) getX() + r.getX() + 0.15f * h + p * (r.getWidth() - 0.3f * h);
    const auto cy = (float) getY() + r.getY() + 0.2f * h - valueLabel->gap;
    valueLabel->setFloatBoundsFromCentre (cx, cy, valueLabel->popupWidth, valueLabel->popupHeight);
}

//==============================================================================
KDGateLevelMeter::KDGateLevelMeter (bool shouldDrawBackground) : drawBackground (shouldDrawBackground)
{
    setInterceptsMouseClicks (false, false);
}

// Maps a linear level to a bar length on a decibel scale. Level 1 is 0 dB and gives (0 + 60) *
// 0.96 / 60 = 0.96; 0.001 is -60 dB and gives 0. The bar is full from +2.5 dB.
float KDGateLevelMeter::barFraction (float level) noexcept
{
    // The logarithm needs a positive level, and a NaN or infinite one must not reach the drawing
    // code as a width.
    if (! std::isfinite (level) || level <= 0.0f)
        return 0.0f;

    const auto v = (juce::jmax (20.0f * std::log10 (level), -100.0f) + 60.0f) * 0.96f;
    return juce::jlimit (0.0f, 1.0f, v / 60.0f);
}

void KDGateLevelMeter::resized()
{
    const auto x = floatBounds.getX(), y = floatBounds.getY(), w = floatBounds.getWidth(), h = floatBounds.getHeight();
    // The bar takes 0.908 of the width, leaving a gap and the overload block at the right. With w
    // = 300 the bar ends at 272.4 and the block spans 288 to 300. paint() repeats this formula, so
    // change both together.
    const auto L = w - 0.04f * w - 1.3f * 0.04f * w;
    const auto colour = (*colours)[17];

    // A radial gradient centred at 0.17 L and reaching 0.83 L. It is clear at both ends and
    // strongest half way, so the glow peaks in the middle of the bar and the strip filled in
    // paint() shows no edge.
    gradient = juce::ColourGradient (colour.withAlpha (0.0f), x + 0.17f * L, y + 0.55f * h, colour.withAlpha (0.0f),
                                     x + L - 0.17f * L, y + 0.55f * h, true);
    gradient.addColour (0.5, colour.withAlpha (0.65f));
}

void KDGateLevelMeter::paint (juce::Graphics& g)
{
    const auto x = floatBounds.getX(), y = floatBounds.getY(), w = floatBounds.getWidth(), h = floatBounds.getHeight();
    const auto r = 0.25f * h;
    const auto L = w - 0.04f * w - 1.3f * 0.04f * w;

    if (drawBackground)
    {
        g.setColour ((*colours)[enabled ? 19 : 20]);
        g.fillRoundedRectangle (x, y, L, h, r);
    }

    // A disabled meter shows its background at most, whatever level and over hold.
    if (! enabled)
        return;

    g.setColour ((*colours)[21]);
    g.fillRoundedRectangle (x, y, barFraction (level) * L, h, r);

    if (over)
    {
        g.setColour ((*colours)[22]);
        g.fillRoundedRectangle (x + w - 0.04f * w, y, 0.04f * w, h, r);
    }

    if (drawGradient)
    {
        g.setGradientFill (gradient);
        g.fillRoundedRectangle (x + 0.17f * L, y, L - 0.34f * L, h, r);
    }
}

//==============================================================================
void KDGateDotButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    const auto r = floatBounds;
    g.setColour ((*colours)[down ? 23 : (highlighted ? 24 : 25)]);
    g.fillEllipse (r.reduced (0.15f * r.getHeight()));
}

void KDGateDotButton::mouseEnter (const juce::MouseEvent& e)
{
    if (tooltip != nullptr)
        tooltip->setVisible (true);
    // The base class still needs the event to keep the button's highlighted state.
    FloatPrecisionTextButton::mouseEnter (e);
}

void KDGateDotButton::mouseExit (const juce::MouseEvent& e)
{
    if (tooltip != nullptr)
        tooltip->setVisible (false);
    FloatPrecisionTextButton::mouseExit (e);
}

KDGateButtonTooltip::KDGateButtonTooltip (const juce::String& textToShow) : text (textToShow)
{
    setInterceptsMouseClicks (false, false);
}

void KDGateButtonTooltip::paint (juce::Graphics& g)
{
    g.setColour ((*colours)[10]);
    g.setFont ((*fonts)[0].withHeight (0.8f * floatBounds.getHeight()));
    g.drawText (text, floatBounds, juce::Justification::centred, true);
}

//==============================================================================
KDGateSettingsComponent::KDGateSettingsComponent (juce::AudioProcessorValueTreeState& state)
    : valueLabel ((*colours)[10], juce::Colours::black.withAlpha (0.0f), juce::Colours::black.withAlpha (0.3f), 0.75f)
{
    tooltipTexts->gateOn.applyTo (onTick);
    tooltipTexts->gateOff.applyTo (offTick);
    tooltipTexts->gateThreshold.applyTo (thresholdSlider);
    tooltipTexts->gateReset.applyTo (resetDot);

    for (auto* c : std::initializer_list<juce::Component*> { &titleLabel, &gateLabel, &onLabel, &offLabel, &onTick, &offTick })
        addAndMakeVisible (c);

    for (auto* label : { &titleLabel, &gateLabel, &onLabel, &offLabel, &thresholdLabel })
        label->setColour (juce::Label::textColourId, (*colours)[10]);

    // Without this parameter the ticks are neither grouped, attached nor set, and the enabled
    // state stays as onTick starts.
    if (auto* enable = state.getParameter (gateEnableId.getParamID()))
    {
        for (auto* tick : { &onTick, &offTick })
        {
            tick->setClickingTogglesState (true);
            // A radio group works only among children of one parent, which is why both ticks were
            // added to this component first.
            tick->setRadioGroupId (gateRadioGroup);
        }

        // Only onTick is attached. Choosing offTick reaches the parameter because the radio group
        // then switches onTick off.
        enableAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment> (state, gateEnableId.getParamID(), onTick);

        // When the parameter itself turns onTick off, the radio group does not select the other
        // tick, so that is done here, silently to avoid a further round of callbacks. The handler
        // also runs on hover and press changes, so it must stay harmless when repeated.
        onTick.onStateChange = [this]
        {
            updateGateEnabledState();
            if (! onTick.getToggleState())
                offTick.setToggleState (true, juce::dontSendNotification);
        };

        // Selects the starting tick by hand, since offTick has no attachment to set it.
        const auto on = enable->convertFrom0to1 (enable->getValue()) > 0.5f;
        (on ? onTick : offTick).setToggleState (true, juce::dontSendNotification);
    }

    addAndMakeVisible (thresholdLabel);
    levelMeter.drawGradient = true;
    addAndMakeVisible (levelMeter);
    addAndMakeVisible (thresholdSlider);

    // Only a parameter that exists can be attached; without it the slider stays
    // a plain control.
    if (state.getParameter (gateThresholdId.getParamID()) != nullptr)
        thresholdAttachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (state, gateThresholdId.getParamID(),
                                                                                                      thresholdSlider);

    // Starts hidden, and is added after the slider so that it draws on top of it.
    addChildComponent (valueLabel);
    thresholdSlider.valueLabel = &valueLabel;
    valueLabel.stripTrailingZero = false;
    valueLabel.decimals = 0;

    addAndMakeVisible (resetDot);
    addChildComponent (resetTooltip);
    resetDot.tooltip = &resetTooltip;
    // The attachment sets the double-click value to the parameter's default. Going through the
    // slider with a notification lets the attachment carry the reset to the parameter.
    resetDot.onClick = [this] { thresholdSlider.setValue (thresholdSlider.getDoubleClickReturnValue(), juce::sendNotificationAsync); };

    updateGateEnabledState();
}

KDGateSettingsComponent::~KDGateSettingsComponent()
{
    // The attachments refer to the controls and must detach while these still exist, whatever the
    // order of the members.
    enableAttachment.reset();
    thresholdAttachment.reset();
    thresholdSlider.valueLabel = nullptr;
}

void KDGateSettingsComponent::updateGateEnabledState()
{
    const auto enabled = onTick.getToggleState();
    thresholdLabel.setColour (juce::Label::textColourId, (*colours)[enabled ? 10 : 12]);
    thresholdSlider.setEnabled (enabled);
    levelMeter.enabled = enabled;
    // enabled is a plain field, so the meter does not redraw by itself when it changes.
    levelMeter.repaint();
}

void KDGateSettingsComponent::paint (juce::Graphics& g)
{
    const auto x = floatBounds.getX(), y = floatBounds.getY(), w = floatBounds.getWidth(), h = floatBounds.getHeight();
    const auto m = 0.01f * h;
    const juce::Rectangle<float> card { x + m, y + m, w - 2.0f * m, h - 2.0f * m };
    const auto corner = (h - 2.0f * m) * 0.015f;

    g.setColour ((*colours)[1]);
    g.fillRoundedRectangle (card, corner);

    // The outline is at most one pixel thick, and thinner below a height of 100. Shrinking the
    // card by half of it keeps the stroke inside.
    const auto t = juce::jmin (1.0f, 0.01f * h);
    g.setColour ((*metronomeColours)[41]);
    g.drawRoundedRectangle (card.reduced (0.5f * t), corner, t);
}

void KDGateSettingsComponent::resized()
{
    const auto x = floatBounds.getX(), y = floatBounds.getY(), w = floatBounds.getWidth(), h = floatBounds.getHeight();
    // The title is sized from the parent's height instead of this panel's; with P = 500 it is
    // centred 36 below y in a box 54 high. Without a parent the panel's own height serves.
    const auto P = getParentComponent() != nullptr ? (float) getParentComponent()->getHeight() : h;
    const auto cy1 = y + 0.4f * h, cy2 = y + 0.7f * h;
    const auto lh = 0.1f * h, t = 0.09f * h, ow = 0.35f * h;
    const auto& font = (*fonts)[2];

    // Both helpers take a vertical centre and turn it into a top edge, so controls of different
    // heights line up on one row.
    auto place = [] (FloatPrecisionPositioner& c, float left, float cy, float width, float height)
    { c.setFloatBounds (left, cy - 0.5f * height, width, height); };
    auto placeLabel = [&font] (IlvaraLabel& l, float left, float cy, float width, float height)
    { l.setFloatBounds (font, left, cy - 0.5f * height, width, height); };

    titleLabel.setFloatBoundsFromCentre (font, x + 0.5f * w, y + 1.2f * 0.06f * P, 0.5f * w, 1.8f * 0.06f * P);
    placeLabel (gateLabel, x, cy1, 0.38f * w - 0.025f * w, lh);
    place (onTick, x + 0.38f * w, cy1, t, t);
    placeLabel (onLabel, x + 0.38f * w + t + 0.01f * w, cy1, ow, lh);
    // The off pair starts 0.02 w after the on label. With w = 400 and h = 200 the on label spans
    // 174 to 244, the off tick starts at 252 and its label at 274.
    const auto X2 = x + 0.38f * w + t + 0.01f * w + ow + 0.02f * w;
    place (offTick, X2, cy1, t, t);
    placeLabel (offLabel, X2 + t + 0.01f * w, cy1, ow, lh);

    placeLabel (thresholdLabel, x, cy2, 0.38f * w - 0.025f * w, lh);
    place (levelMeter, x + 0.38f * w, cy2, 0.55f * w, 0.024f * h);
    // The slider is centred 0.05 h above the meter so that the thumb points at the bar: with h =
    // 200 its tip ends about 1.8 above the meter's top edge.
    const auto sw = 0.92f * 0.55f * w, sh = 0.125f * h;
    place (thresholdSlider, x + 0.38f * w, cy2 - 0.05f * h, sw, sh);

    const auto v = 0.75f * 0.125f * h;
    // positionValueLabel() reads these sizes, so they have to be set before it is called below.
    valueLabel.popupWidth = 2.0f * v;
    valueLabel.popupHeight = v;
    valueLabel.gap = 0.1f * v;
    if (valueLabel.isVisible())
        thresholdSlider.positionValueLabel();

    const auto dot = 0.05f * h;
    const auto dotCentreX = x + 0.38f * w + 0.5f * sw, dotCentreY = cy2 + 0.6f * sh;
    resetDot.setFloatBoundsFromCentre (dotCentreX, dotCentreY, dot, dot);
    // The tooltip ends 1.1 dots left of the dot's centre, which leaves a gap of 0.6 dot: 6 for a
    // dot of 10.
    const auto tipRight = dotCentreX - 1.1f * dot;
    resetTooltip.setFloatBounds (tipRight - 5.15f * v, dotCentreY - 0.5f * v, 5.15f * v, v);
}
