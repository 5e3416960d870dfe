/*
 * Each class here is a JUCE widget that can be placed on a fractional rectangle. It hands its own
 * juce::Component part to the positioner, which keeps that pointer as owner. A call to
 * setFloatBounds then sets the widget's integer bounds, stores the exact offset and size in
 * floatBounds, and runs the widget's resized(). Code in resized() and paint can read floatBounds,
 * since it is written before the bounds change. The classes differ in their constructor defaults,
 * in the mouse filter, and in the label's extra overloads that tie the font to the height.
 */
#pragma once

#include "modules/KD_core/ui/FloatPrecisionPositioner.h"

// The widget bases of the toolkit: a JUCE widget plus the float positioner.
// Toggle buttons and sliders drop mouse events while Ctrl and Command are both
// held (kd::isCtrlAndCommandHeld); every other event reaches JUCE unchanged.

class FloatPrecisionComponent : public juce::Component, public FloatPrecisionPositioner
{
public:
    // The JUCE widget is listed as the first base, so it is fully constructed before the
    // positioner receives a reference to it. Keep that order in every class of this kind.
    FloatPrecisionComponent() : FloatPrecisionPositioner (static_cast<juce::Component&> (*this)) {}
    explicit FloatPrecisionComponent (const juce::String& nameOfComponent)
        : juce::Component (nameOfComponent), FloatPrecisionPositioner (static_cast<juce::Component&> (*this))
    {
    }
};

class FloatPrecisionTextButton : public juce::TextButton, public FloatPrecisionPositioner
{
public:
    FloatPrecisionTextButton() : FloatPrecisionPositioner (static_cast<juce::Component&> (*this))
    {
        setWantsKeyboardFocus (true);
    }
};

// The three overrides apply the same test to press, drag and release, each to the modifiers of its
// own event.
class FloatPrecisionToggleButton : public juce::ToggleButton, public FloatPrecisionPositioner
{
public:
    FloatPrecisionToggleButton() : FloatPrecisionPositioner (static_cast<juce::Component&> (*this)) {}
    explicit FloatPrecisionToggleButton (const juce::String& buttonText)
        : juce::ToggleButton (buttonText), FloatPrecisionPositioner (static_cast<juce::Component&> (*this))
    {
    }

    void mouseDown (const juce::MouseEvent& e) override
    {
        // Worked example with JUCE's raw flags: left button 16, Ctrl 2 and Command 8 give 26, and
        // 26 & 10 is 10, so the press is dropped. With Ctrl alone the flags are 18, 18 & 10 is 2,
        // and the press goes on to juce::Button.
        if (! kd::isCtrlAndCommandHeld (e.mods))
            juce::Button::mouseDown (e);
    }
    void mouseDrag (const juce::MouseEvent& e) override
    {
        if (! kd::isCtrlAndCommandHeld (e.mods))
            juce::Button::mouseDrag (e);
    }
    void mouseUp (const juce::MouseEvent& e) override
    {
        if (! kd::isCtrlAndCommandHeld (e.mods))
            juce::Button::mouseUp (e);
    }
};

// The two five-argument overloads would hide the positioner's functions of the same names, so the
// using declarations bring the plain versions back. Those plain versions leave the font as it is.
class FloatPrecisionLabel : public juce::Label, public FloatPrecisionPositioner
{
public:
    FloatPrecisionLabel (const juce::String& nameOfComponent = {}, const juce::String& labelText = {})
        : juce::Label (nameOfComponent, labelText), FloatPrecisionPositioner (static_cast<juce::Component&> (*this))
    {
        // Only the horizontal flag is set here, so the text is not centred vertically as it would
        // be with JUCE's centredLeft.
        setJustificationType (juce::Justification::left);
    }

    using FloatPrecisionPositioner::setFloatBounds;
    using FloatPrecisionPositioner::setFloatBoundsFromCentre;

    // Places the label and sets its font to the placed height.
    void setFloatBounds (const juce::Font& fontToUse, float x, float y, float width, float height)
    {
        // Placement runs resized() before the font below is set, so code in resized() still sees
        // the earlier font.
        FloatPrecisionPositioner::setFloatBounds (x, y, width, height);
        // The font takes the exact height, not the rounded one. With y 10.25 and height 17.5 the
        // integer bounds run from 10 to 28, which is 18 pixels, while the font height is 17.5.
        setFont (fontToUse.withHeight (height));
    }
    void setFloatBoundsFromCentre (const juce::Font& fontToUse, float centreX, float centreY, float width, float height)
    {
        // The centre is turned into a corner first: centreX 50 and width 25 give x 37.5, so the
        // integer bounds run from 37 to 63 and floatBounds.x is 0.5.
        FloatPrecisionPositioner::setFloatBoundsFromCentre (centreX, centreY, width, height);
        setFont (fontToUse.withHeight (height));
    }
};

class FloatPrecisionComboBox : public juce::ComboBox, public FloatPrecisionPositioner
{
public:
    explicit FloatPrecisionComboBox (const juce::String& nameOfComponent = {})
        : juce::ComboBox (nameOfComponent), FloatPrecisionPositioner (static_cast<juce::Component&> (*this))
    {
    }
};

class FloatPrecisionTextEditor : public juce::TextEditor, public FloatPrecisionPositioner
{
public:
    // A passwordChar of 0 shows the text as typed; any other character is drawn in place of each
    // letter.
    explicit FloatPrecisionTextEditor (const juce::String& nameOfComponent = {}, juce::juce_wchar passwordChar = 0)
        : juce::TextEditor (nameOfComponent, passwordChar), FloatPrecisionPositioner (static_cast<juce::Component&> (*this))
    {
    }
};

// The four slider overrides shared by the slider bases.
#define KD_FLOAT_PRECISION_SLIDER_MOUSE_FILTER                                 \
    void mouseDown (const juce::MouseEvent& e) override                         \
    {                                                                           \
        if (! kd::isCtrlAndCommandHeld (e.mods))                                \
            juce::Slider::mouseDown (e);                                        \
    }                                                                           \
    void mouseDrag (const juce::MouseEvent& e) override                         \
    {                                                                           \
        if (! kd::isCtrlAndCommandHeld (e.mods))                                \
            juce::Slider::mouseDrag (e);                                        \
    }                                                                           \
    void mouseUp (const juce::MouseEvent& e) override                           \
    {                                                                           \
        if (! kd::isCtrlAndCommandHeld (e.mods))                                \
            juce::Slider::mouseUp (e);                                          \
    }                                                                           \
    void mouseDoubleClick (const juce::MouseEvent& e) override                  \
    {                                                                           \
        if (! kd::isCtrlAndCommandHeld (e.mods))                                \
            juce::Slider::mouseDoubleClick (e);                                 \
    }

class FloatPrecisionMinimalSlider : public juce::Slider, public FloatPrecisionPositioner
{
public:
    FloatPrecisionMinimalSlider (juce::Slider::SliderStyle style = juce::Slider::RotaryVerticalDrag,
                                 juce::Slider::TextEntryBoxPosition textBox = juce::Slider::NoTextBox)
        : juce::Slider (style, textBox), FloatPrecisionPositioner (static_cast<juce::Component&> (*this))
    {
        // JUCE's Slider constructor turns keyboard focus off, so it has to be turned on here,
        // after the base is built.
        setWantsKeyboardFocus (true);
    }

    // Wheel moves are not among the filtered events, so they reach juce::Slider whatever keys are
    // held.
    KD_FLOAT_PRECISION_SLIDER_MOUSE_FILTER
};

// Inherits the constructor with its defaults, so without arguments it is a rotary slider with
// vertical drag and no text box.
class FloatPrecisionRotarySlider : public FloatPrecisionMinimalSlider
{
public:
    using FloatPrecisionMinimalSlider::FloatPrecisionMinimalSlider;
};

class FloatPrecisionHorizontalSlider : public juce::Slider, public FloatPrecisionPositioner
{
public:
    FloatPrecisionHorizontalSlider (juce::Slider::SliderStyle style = juce::Slider::LinearHorizontal,
                                    juce::Slider::TextEntryBoxPosition textBox = juce::Slider::NoTextBox)
        : juce::Slider (style, textBox), FloatPrecisionPositioner (static_cast<juce::Component&> (*this))
    {
        setWantsKeyboardFocus (true);
    }

    KD_FLOAT_PRECISION_SLIDER_MOUSE_FILTER
};

class FloatPrecisionVerticalSlider : public juce::Slider, public FloatPrecisionPositioner
{
public:
    FloatPrecisionVerticalSlider (juce::Slider::SliderStyle style = juce::Slider::LinearVertical,
                                  juce::Slider::TextEntryBoxPosition textBox = juce::Slider::NoTextBox)
        : juce::Slider (style, textBox), FloatPrecisionPositioner (static_cast<juce::Component&> (*this))
    {
        setWantsKeyboardFocus (true);
    }

    // The macro calls juce::Slider by name, so it fits only classes derived from it, and it is
    // undefined below to keep it out of files that include this header.
    KD_FLOAT_PRECISION_SLIDER_MOUSE_FILTER
};

#undef KD_FLOAT_PRECISION_SLIDER_MOUSE_FILTER
