#pragma once

#include "dsp/ModuleEditors.h"

#include <array>

namespace kd
{
/*  Developer editor of the seven-band EQ: a rotary knob per frequency, gain
    and Q setting and an "On" toggle per band, bound to the module's tree, in
    a grid of seven columns (low cut to high cut). Message thread only. */
class SimpleEQComponent : public KalderProcessorModuleEditorBase
{
public:
    static constexpr size_t numSliderRows = 19;
    static constexpr size_t numToggleRows = 7;

    explicit SimpleEQComponent (KalderProcessorModuleBase& module);
    ~SimpleEQComponent() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    juce::Slider& getSlider (size_t row) { return sliderRows[row].slider; }
    juce::Label& getSliderLabel (size_t row) { return sliderRows[row].label; }
    juce::ToggleButton& getToggle (size_t band) { return toggleRows[band].toggle; }

private:
    void addSliderRow (juce::Label& label, juce::Slider& slider, const juce::String& text,
                       juce::NormalisableRange<double> range, const juce::Identifier& property, double doubleClickValue);
    void addToggleRow (juce::Label& label, juce::ToggleButton& toggle, const juce::Identifier& property);

    struct SliderRow
    {
        juce::Label label;
        juce::Slider slider;
    };

    struct ToggleRow
    {
        juce::Label label;
        juce::ToggleButton toggle;
    };

    std::array<SliderRow, numSliderRows> sliderRows;
    std::array<ToggleRow, numToggleRows> toggleRows;
    juce::LookAndFeel_V4 lookAndFeel;
};
} // namespace kd
