#pragma once

#include "modules/KD_core/ui/FloatPrecisionComponents.h"

#include <optional>

namespace kd
{
// Rules shared by the product's picture switches (power and pedal). A press
// runs the switch's hook first and is ignored by the button while Ctrl is held.
// Once the gesture is a drag, the switch follows the half of the button the
// mouse is in (upper half: on). A release after a drag, or with Ctrl held, does
// not toggle again.

// The state a drag sets, or nothing while the gesture still counts as a click.
inline std::optional<bool> switchStateForDrag (const juce::Rectangle<float>& floatBounds, const juce::MouseEvent& e)
{
    if (e.mouseWasClicked())
        return {};
    return floatBounds.getY() + 0.5f * floatBounds.getHeight() > (float) e.getPosition().y;
}

inline bool switchIgnoresRelease (const juce::MouseEvent& e)
{
    return e.mouseWasDraggedSinceMouseDown() || isCtrlHeld (e.mods);
}
} // namespace kd

// Members of a picture switch class derived from juce::Button.
#define KD_SWITCH_MOUSE_RULES                                                                                  \
    void mouseDown (const juce::MouseEvent& e) override                                                         \
    {                                                                                                           \
        if (additionalOnMouseDown)                                                                              \
            additionalOnMouseDown();                                                                            \
        if (! kd::isCtrlHeld (e.mods))                                                                          \
            juce::Button::mouseDown (e);                                                                        \
    }                                                                                                           \
    void mouseDrag (const juce::MouseEvent& e) override                                                         \
    {                                                                                                           \
        if (const auto state = kd::switchStateForDrag (this->floatBounds, e))                                   \
            this->setToggleState (*state, juce::sendNotification);                                              \
    }                                                                                                           \
    void mouseUp (const juce::MouseEvent& e) override                                                           \
    {                                                                                                           \
        if (! kd::switchIgnoresRelease (e))                                                                     \
            juce::Button::mouseUp (e);                                                                          \
        else /* the press left the button down: let it rest without a click */                                 \
            this->setState (this->isMouseOver() ? juce::Button::buttonOver : juce::Button::buttonNormal);     \
    }
