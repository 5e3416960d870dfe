/*
 * Builds small settings windows in which each slider is tied to one property of a module's
 * settings tree. The derived editors supply only a table of row specs, and the shared template
 * turns each spec into a label and a bound slider, so no listener code is needed here. Slider
 * moves go straight into the tree, which the editor shares with the module. Layout is worked out
 * again from the window size on every resize.
 */
#include "dsp/ModuleEditors.h"

#include "dsp/ModuleValueRanges.h"
#include "identifiers/Identifiers.h"

KalderProcessorModuleEditorBase::KalderProcessorModuleEditorBase (KalderProcessorModuleBase& module)
    : juce::AudioProcessorEditor (module),
      moduleProcessor (&module),
      moduleTree (module.getModuleTree())
{
}

void KalderProcessorModuleEditorBase::bindToProperty (juce::Value& value, const juce::Identifier& property)
{
    // The null undo manager means that slider moves are written without an undo step.
    value.referTo (moduleTree.getPropertyAsValue (property, nullptr, false));
}

//==============================================================================
template <size_t NumRows>
SliderRowsEditor<NumRows>::SliderRowsEditor (KalderProcessorModuleBase& module, const std::array<RowSpec, NumRows>& specs)
    : KalderProcessorModuleEditorBase (module)
{
    for (size_t i = 0; i < NumRows; ++i)
    {
        auto& row = rows[i];
        const auto& spec = specs[i];

        row.label.setText (spec.text, juce::dontSendNotification);
        addAndMakeVisible (row.label);

        addAndMakeVisible (row.slider);
        row.slider.setSliderStyle (juce::Slider::LinearHorizontal);
        row.slider.setTextBoxStyle (juce::Slider::TextBoxRight, false, 50, 20);
        // The range is set before the binding below, so the slider already has the row's limits
        // when it takes on the property's value.
        row.slider.setNormalisableRange (spec.range);
        // A single click with alt held resets the slider too, not just a double-click.
        row.slider.setDoubleClickReturnValue (true, spec.doubleClickValue, juce::ModifierKeys::altModifier);
        bindToProperty (row.slider.getValueObject(), *spec.property);

        // The components keep only a reference to the look-and-feel, which this editor owns.
        row.label.setLookAndFeel (&lookAndFeel);
        row.slider.setLookAndFeel (&lookAndFeel);
    }

    // This calls resized() at once, so the rows must be set up by now.
    setSize (400, 300);
    setResizable (true, true);
}

template <size_t NumRows>
SliderRowsEditor<NumRows>::~SliderRowsEditor()
{
    // the look-and-feel is destroyed before the rows: let go of it first
    for (auto& row : rows)
    {
        row.label.setLookAndFeel (nullptr);
        row.slider.setLookAndFeel (nullptr);
    }
}

template <size_t NumRows>
void SliderRowsEditor<NumRows>::paint (juce::Graphics& g)
{
    // The colour comes from the editor's own look-and-feel, not from the member given to the rows.
    g.fillAll (getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId));
}

template <size_t NumRows>
void SliderRowsEditor<NumRows>::resized()
{
    // Only the rows are stacked: the resize corner stays in its corner, so the
    // layout is the same before and after the first resize.
    constexpr int rowWidth = 200, rowHeight = 40;
    const auto n = (int) NumRows * 2;
    const auto x = (getWidth() - rowWidth) / 2;
    // Three rows make six strips: at 400 x 300, x is 100 and top is (300 - 240) / 2 = 30. Below a
    // height of 240 top turns negative and the outer strips are cut off.
    const auto top = (getHeight() - rowHeight * n) / 2;

    for (size_t i = 0; i < NumRows; ++i)
    {
        rows[i].label.setBounds (x, top + rowHeight * (int) (2 * i), rowWidth, rowHeight);
        rows[i].slider.setBounds (x, top + rowHeight * (int) (2 * i + 1), rowWidth, rowHeight);
    }
}

// The template's members are defined in this file, so an editor with another row count needs its
// own line here.
template class SliderRowsEditor<1>;
template class SliderRowsEditor<3>;

//==============================================================================
// Each row's range is the one its module holds the value to.
static juce::NormalisableRange<double> linearRange (kd::ModuleValueRange range, double step)
{
    // The range's lowest is left out, so a slider stops at start even where the module takes less.
    return { range.start, range.end, step };
}

AmpProcessorEditor::AmpProcessorEditor (KalderProcessorModuleBase& module)
    : SliderRowsEditor<3> (module, { {
          { "Clipper Input", &kd::ids::ampClipperIn, linearRange (kd::moduleRanges::ampClipperIn, (double) 0.1f), -3.0 },
          { "Clipper Output", &kd::ids::ampClipperOut, linearRange (kd::moduleRanges::ampClipperOut, (double) 0.1f), 3.0 },
          { "Amp Output", &kd::ids::ampDspOut, linearRange (kd::moduleRanges::ampDspOut, (double) 0.1f), 0.0 },
      } })
{
}

VEXAProcessorEditor::VEXAProcessorEditor (KalderProcessorModuleBase& module)
    : SliderRowsEditor<3> (module, { {
          { "Drive", &kd::ids::vexaDrive, linearRange (kd::moduleRanges::vexaDrive, 0.01), 20.0 },
          { "Amount", &kd::ids::vexaAmount, linearRange (kd::moduleRanges::vexaAmount, 0.01), (double) 0.4f },
          { "Out Boost", &kd::ids::vexaOutBoost, linearRange (kd::moduleRanges::vexaOutBoost, 0.1), 0.0 },
      } })
{
}

CabProcessorEditor::CabProcessorEditor (KalderProcessorModuleBase& module)
    : SliderRowsEditor<1> (module, { {
          { "Convolution Out", &kd::ids::convolutionOut, linearRange (kd::moduleRanges::convolutionOut, 0.1), 5.0 },
      } })
{
}
