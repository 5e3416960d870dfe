#pragma once

#include "modules/KD_core/ui/PictureButtons.h"

#include <functional>
#include <memory>

// The toolbar's metronome icon: a click opens the popup, a right click starts or
// stops the metronome; while it plays the icon swings on every main beat.
class MetronomeAnimatedIconButton : public SVGToggleButton
{
public:
    MetronomeAnimatedIconButton();

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void paintButton (juce::Graphics& g, bool highlighted, bool down) override;

    // The drawing paintButton shows now (for tests and the owner).
    const juce::Drawable* currentDrawable (bool highlighted, bool down) const;

    std::function<void()> additionalOnMouseDown = [] {};
    std::function<void()> onRightClick = [] {};
    std::unique_ptr<juce::Drawable> activeRightIcon;
    bool swingRight = false;
    bool animating = false;
};
