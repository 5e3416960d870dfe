#pragma once

#include "modules/KD_core/ui/PowerButton.h"

// Common bases of the toolkit's toggle and text buttons; they keep the
// Ctrl+Command mouse filter of their bases.
class KDTooltipConnectedToggleButton : public FloatPrecisionToggleButton
{
public:
    using FloatPrecisionToggleButton::FloatPrecisionToggleButton;
};

class KDTooltipConnectedTextButton : public FloatPrecisionTextButton
{
public:
    using FloatPrecisionTextButton::FloatPrecisionTextButton;
};

// A toggle drawn from two embedded SVG drawings: the second while the mouse is
// over it or it is pressed, the first otherwise. A missing drawing draws nothing.
class SVGToggleButton : public KDTooltipConnectedToggleButton
{
public:
    SVGToggleButton (const juce::String& buttonName, const juce::String& normalSvgResource, const juce::String& hoverSvgResource)
        : KDTooltipConnectedToggleButton (buttonName),
          normalDrawable (kd::loadEmbeddedDrawable (normalSvgResource)),
          hoverDrawable (kd::loadEmbeddedDrawable (hoverSvgResource))
    {
    }

    void paintButton (juce::Graphics& g, bool highlighted, bool down) override
    {
        if (auto* drawable = (highlighted || down) ? hoverDrawable.get() : normalDrawable.get())
            drawable->drawWithin (g, floatBounds, juce::RectanglePlacement::stretchToFit, 1.0f);
    }

    std::unique_ptr<juce::Drawable> normalDrawable;
    std::unique_ptr<juce::Drawable> hoverDrawable;
};

// The product's menu button with its news dot. A Ctrl-press runs the hook only.
template <typename Colors>
class MenuButton : public SVGToggleButton
{
public:
    MenuButton() : SVGToggleButton ("Menu", "SettingsOff_svg", "SettingsHover_svg") {}

    void mouseDown (const juce::MouseEvent& e) override
    {
        if (additionalOnMouseDown)
            additionalOnMouseDown();
        if (! kd::isCtrlHeld (e.mods))
            juce::Button::mouseDown (e);
    }

    // The press may still have left the button down (it takes the keyboard
    // focus with the mouse held), so a Ctrl release must not click either.
    void mouseUp (const juce::MouseEvent& e) override
    {
        if (kd::isCtrlHeld (e.mods))
            setState (isMouseOver() ? juce::Button::buttonOver : juce::Button::buttonNormal);
        else
            SVGToggleButton::mouseUp (e);
    }

    void paintButton (juce::Graphics& g, bool highlighted, bool down) override
    {
        SVGToggleButton::paintButton (g, highlighted, down);
        if (showNotificationDot)
        {
            const auto d = 0.18f * floatBounds.getHeight();
            g.setColour ((*colors)[76]);
            g.fillEllipse (floatBounds.getX() + 0.7f * d, floatBounds.getY() + 0.7f * d, d, d);
        }
    }

    std::function<void()> additionalOnMouseDown = [] {};
    bool showNotificationDot = false;

private:
    juce::SharedResourcePointer<Colors> colors;
};

// A two-picture toggle switch (image 0 up, shown while on; 1 down, shown while
// off) that flips on click or follows a vertical drag.
template <typename Colors>
class UnidialImageToggleButton : public UnidialToggleButton<Colors>, public KDImageAssetComponent
{
public:
    UnidialImageToggleButton (const juce::Image& upImage, const juce::Image& downImage)
    {
        appendSourceImage (upImage);
        appendSourceImage (downImage);
    }

    UnidialImageToggleButton (const juce::String& upAssetName, const juce::String& downAssetName)
        : UnidialImageToggleButton (getOrvixImage (upAssetName.toRawUTF8()), getOrvixImage (downAssetName.toRawUTF8()))
    {
    }

    KD_SWITCH_MOUSE_RULES

    void paintButton (juce::Graphics& g, bool, bool) override
    {
        drawAssetImage (g, this->getToggleState() ? 0 : 1, this->floatBounds);
    }

    std::function<void()> additionalOnMouseDown = [] {};
};

// The pedal switches of the product face.
template <typename Colors>
class SilverSwitchButton : public UnidialImageToggleButton<Colors>
{
public:
    SilverSwitchButton (const juce::String& upAssetName, const juce::String& downAssetName)
        : UnidialImageToggleButton<Colors> (upAssetName, downAssetName)
    {
    }
};

// A lamp picture: lit while isOn, else the dark picture when drawOffImage, else
// nothing. Presses call onClick when clickable; a lamp that is not clickable
// lets them through to what lies behind it (its picture is much larger than
// the lamp and covers the switches around it).
class PedalLampIndicator : public FloatPrecisionComponent
{
public:
    PedalLampIndicator (bool shouldDrawOffImage, bool isClickable, const juce::String& onAssetName, const juce::String& offAssetName)
        : onImage (getOrvixImage (onAssetName.toRawUTF8())),
          offImage (shouldDrawOffImage ? getOrvixImage (offAssetName.toRawUTF8()) : juce::Image()),
          drawOffImage (shouldDrawOffImage),
          clickable (isClickable)
    {
    }

    bool hitTest (int, int) override { return clickable; }

    void mouseDown (const juce::MouseEvent&) override
    {
        if (clickable && onClick)
            onClick();
    }

    void paint (juce::Graphics& g) override
    {
        const auto& image = isOn ? onImage : offImage;
        if ((isOn || drawOffImage) && image.isValid())
            g.drawImage (image, floatBounds,
                         juce::RectanglePlacement::xMid | juce::RectanglePlacement::yMid | juce::RectanglePlacement::onlyReduceInSize, false);
    }

    std::function<void()> onClick = [] {};
    juce::Image onImage;
    juce::Image offImage;
    bool isOn = false;
    bool drawOffImage;
    bool clickable;
};
