/*
 * Paints the metronome icon at rest or in one of two swing positions, and separates right clicks
 * from the clicks juce::Button handles. The public animating and swingRight are only read here,
 * when painting.
 */
#include "modules/KD_core/tools/MetronomeAnimatedIconButton.h"

MetronomeAnimatedIconButton::MetronomeAnimatedIconButton()
    : SVGToggleButton ("Metronome", "metronome_button_off_svg", "metronome_button_on_svg"),
      activeRightIcon (kd::loadEmbeddedDrawable ("metronome_active_right_svg"))
{
}

void MetronomeAnimatedIconButton::mouseDown (const juce::MouseEvent& e)
{
    // The base class never sees a right press, so it cannot turn it into a normal click.
    // additionalOnMouseDown below runs for either kind.
    if (! e.mods.isRightButtonDown() && ! kd::isCtrlAndCommandHeld (e.mods))
        juce::Button::mouseDown (e);
    if (additionalOnMouseDown)
        additionalOnMouseDown();
}

void MetronomeAnimatedIconButton::mouseUp (const juce::MouseEvent& e)
{
    if (e.mods.isRightButtonDown())
    {
        if (onRightClick)
            onRightClick();
        return;
    }
    if (! kd::isCtrlAndCommandHeld (e.mods))
        juce::Button::mouseUp (e);
}

const juce::Drawable* MetronomeAnimatedIconButton::currentDrawable (bool highlighted, bool down) const
{
    // While animating, hover and press change nothing; the hover drawing serves as the left swing.
    if (animating)
        return swingRight ? activeRightIcon.get() : hoverDrawable.get();
    return (highlighted || down) ? hoverDrawable.get() : normalDrawable.get();
}

void MetronomeAnimatedIconButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    // For a width of 100 the icon gets 91, and the right swing moves it by 9 to end at 100.
    auto area = floatBounds.withWidth (0.91f * floatBounds.getWidth());
    if (animating && swingRight)
        area = area.translated (0.09f * floatBounds.getWidth(), 0.0f);

    if (auto* drawable = currentDrawable (highlighted, down))
        drawable->drawWithin (g, area,
                              juce::RectanglePlacement::xMid | juce::RectanglePlacement::yMid | juce::RectanglePlacement::onlyReduceInSize,
                              1.0f);
}
