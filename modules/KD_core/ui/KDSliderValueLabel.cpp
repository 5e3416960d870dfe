/*
 * Turns a control's value into short text and paints it in a rounded box that floats above the
 * control. setValue stores the text and repaints, placeValueLabel sets the box's rectangle, and
 * paint derives its proportions from that rectangle's height. The suffix joins the text only while
 * painting.
 */
#include "modules/KD_core/ui/KDSliderValueLabel.h"

#include <cfloat>
#include <cmath>

juce::String kd::formatFlooredValue (float value, float scale, int decimals, bool stripTrailingZero)
{
    const auto places = juce::jmax (0, decimals);
    const auto p = std::pow (10.0, (double) places);
    const auto scaled = (double) value * (double) scale * p;
    // The float value carries a representation error of up to half an ulp; a
    // tolerance of four float ulps keeps it from flooring a whole step down.
    const auto tolerance = std::abs (scaled) * 4.0 * (double) FLT_EPSILON;
    // At 2 decimals -81.80000305 scales to -8180.000305; the tolerance of about 0.004 lifts it
    // above -8180, so the floor gives -8180 and not -8181.
    auto text = juce::String (std::floor (scaled + tolerance) / p, places, false);

    if (stripTrailingZero && text.endsWithChar ('0'))
        text = text.dropLastCharacters (1);
    return text;
}

KDSliderValueLabel::KDSliderValueLabel (juce::Colour textColourToUse, juce::Colour backgroundColourToUse, juce::Colour accentColourToUse,
                                        float fontHeightFactorToUse)
    : fontHeightFactor (fontHeightFactorToUse),
      textColour (textColourToUse),
      backgroundColour (backgroundColourToUse),
      accentColour (accentColourToUse)
{
}

void KDSliderValueLabel::setValue (float value)
{
    // A formatter gets the raw value; scale and stripTrailingZero then have no effect.
    text = formatter ? formatter (value, decimals) : kd::formatFlooredValue (value, scale, decimals, stripTrailingZero);
    repaint();
}

void KDSliderValueLabel::hide()
{
    // The timer repeats until stopped; left running, it would hide a label that was shown again
    // later.
    stopTimer();
    pendingHide = false;
    setVisible (false);
}

void KDSliderValueLabel::paint (juce::Graphics& g)
{
    const auto r = floatBounds;
    const auto h = r.getHeight();
    const auto c = 0.18f * h;

    g.setColour (backgroundColour);
    g.fillRoundedRectangle (r, 1.6f * c);

    if (drawOutline)
    {
        const auto inset = [&r] (float amount)
        {
            return juce::Rectangle<float> (r.getX() + amount, r.getY() + amount, juce::jmax (0.0f, r.getWidth() - 2.0f * amount),
                                           juce::jmax (0.0f, r.getHeight() - 2.0f * amount));
        };
        // The accent fill is covered again from 0.15 h inwards, which leaves a ring 0.09 h thick,
        // 1.8 px at a height of 20.
        g.setColour (accentColour);
        g.fillRoundedRectangle (inset (0.06f * h), 1.2f * c);
        g.setColour (backgroundColour);
        g.fillRoundedRectangle (inset (0.15f * h), c);
    }

    g.setColour (textColour);
    g.setFont ((*fonts)[0].withHeight (fontHeightFactor * h));
    g.drawText (text + suffix, r, juce::Justification::centred, true);
}

void kd::placeValueLabel (KDSliderValueLabel& label, float centreX, int y, float controlHeight, float lift)
{
    const auto x = centreX - label.popupWidth / 2.0f;
    // With y 200, control height 100, lift 0.12, gap 1 and popup height 20 the top is 167.
    const auto top = (float) y - lift * controlHeight - label.gap - label.popupHeight;
    label.setFloatBounds (x, top, label.popupWidth, label.popupHeight);
}
