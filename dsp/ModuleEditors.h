#pragma once

#include "dsp/KalderProcessorModuleBase.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>

/*  The modules' plain developer editors: JUCE widgets bound straight to
    properties of the module's settings tree. Moving a control writes the
    property at once; the module applies it in its tree handler. A property
    changed elsewhere reaches the control on a later message-loop turn.

    The product's own window never shows these; a host may ask a module for
    one. Message thread only. */
class KalderProcessorModuleEditorBase : public juce::AudioProcessorEditor
{
public:
    explicit KalderProcessorModuleEditorBase (KalderProcessorModuleBase& module);
    ~KalderProcessorModuleEditorBase() override = default;

    void resized() override {}

protected:
    // Binds `value` to `property` of the module tree, with asynchronous updates.
    void bindToProperty (juce::Value& value, const juce::Identifier& property);

    KalderProcessorModuleBase* moduleProcessor;
    juce::ValueTree moduleTree; // shares the module's tree
};

/*  An editor of labelled horizontal sliders, stacked as centred rows of
    200 x 40 pixels: the amp, saturation and cabinet editors. */
template <size_t NumRows>
class SliderRowsEditor : public KalderProcessorModuleEditorBase
{
public:
    struct RowSpec
    {
        const char* text;
        const juce::Identifier* property;
        juce::NormalisableRange<double> range;
        double doubleClickValue;
    };

    SliderRowsEditor (KalderProcessorModuleBase& module, const std::array<RowSpec, NumRows>& specs);
    ~SliderRowsEditor() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    juce::Label& getLabel (size_t row) { return rows[row].label; }
    juce::Slider& getSlider (size_t row) { return rows[row].slider; }

private:
    struct Row
    {
        juce::Label label;
        juce::Slider slider;
    };

    std::array<Row, NumRows> rows;
    juce::LookAndFeel_V4 lookAndFeel;
};

class AmpProcessorEditor : public SliderRowsEditor<3>
{
public:
    explicit AmpProcessorEditor (KalderProcessorModuleBase& module);
};

class VEXAProcessorEditor : public SliderRowsEditor<3>
{
public:
    explicit VEXAProcessorEditor (KalderProcessorModuleBase& module);
};

class CabProcessorEditor : public SliderRowsEditor<1>
{
public:
    explicit CabProcessorEditor (KalderProcessorModuleBase& module);
};
