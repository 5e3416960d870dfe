/*
 * Opens the modules' editors and checks that their controls and the module's property tree stay
 * bound in both directions. For the slider-row editors one shared helper moves a control, reads
 * the property, then changes the property and reads the control. The tests go on to read the
 * module's gains or band settings, so the path is followed from the control through the tree to
 * the value the audio code uses. Layout is checked in exact pixels. The later gain checks rely on
 * the values the sweep leaves behind.
 */
#include "CabTestHelpers.h"
#include "dsp/AmpProcessor.h"
#include "dsp/CabProcessor.h"
#include "dsp/ModuleEditors.h"
#include "dsp/SimpleEQComponent.h"
#include "dsp/SimpleEQProcessor.h"
#include "dsp/VEXA1Processor.h"
#include "identifiers/Identifiers.h"

#include <gtest/gtest.h>

namespace
{
// One expected row, listed in the order the editor shows them, as the position in the list is the
// index used for both label and slider. The range and the double-click value are compared exactly.
struct RowExpectation
{
    const char* label;
    juce::Identifier property;
    double start, end, doubleClick;
};

// N is part of the editor's type, so an editor with another number of rows fails the cast. The
// sweep leaves every listed property at its row's start value. A failed ASSERT leaves this helper
// only, and the calling test carries on after it.
template <size_t N>
void checkRows (KalderProcessorModuleBase& module, const std::vector<RowExpectation>& rows)
{
    ASSERT_TRUE (module.hasEditor());
    // The editor is owned here and is destroyed on return, before the module it belongs to, as
    // JUCE requires.
    std::unique_ptr<juce::AudioProcessorEditor> editor (module.createEditor());
    auto* rowsEditor = dynamic_cast<SliderRowsEditor<N>*> (editor.get());
    ASSERT_NE (rowsEditor, nullptr);
    EXPECT_EQ (editor->getWidth(), 400);
    EXPECT_EQ (editor->getHeight(), 300);

    // A ValueTree is a handle to shared data, so this copy sees what the controls write, and
    // writing to it reaches the module.
    auto tree = module.getModuleTree();

    for (size_t i = 0; i < rows.size(); ++i)
    {
        const auto& row = rows[i];
        SCOPED_TRACE (row.label);
        auto& slider = rowsEditor->getSlider (i);
        EXPECT_EQ (rowsEditor->getLabel (i).getText(), row.label);
        EXPECT_EQ (slider.getMinimum(), row.start);
        EXPECT_EQ (slider.getMaximum(), row.end);
        EXPECT_EQ (slider.getDoubleClickReturnValue(), row.doubleClick);

        // the control writes the property at once...
        slider.setValue (row.end, juce::sendNotificationSync);
        EXPECT_DOUBLE_EQ ((double) tree[row.property], row.end);

        // ...past its end it stops at the end...
        slider.setValue (row.end + 1.0, juce::sendNotificationSync);
        EXPECT_DOUBLE_EQ ((double) tree[row.property], row.end);

        // ...and a property changed elsewhere is what the control shows
        tree.setProperty (row.property, row.start, nullptr);
        EXPECT_DOUBLE_EQ (slider.getValue(), row.start);
    }

    // rows stacked in the middle, the same before and after a resize
    auto& first = rowsEditor->getLabel (0);
    // A row is a label above a slider, each 40 pixels high, hence two boxes per row. Three rows
    // take 240 pixels and start at y = 30 in a 300 pixel editor, or at 40 after the resize to 320.
    // The 200 pixel column is centred: x is 100 at width 400 and 110 at width 420.
    const auto n = (int) rows.size() * 2;
    EXPECT_EQ (first.getBounds(), juce::Rectangle<int> (100, (300 - 40 * n) / 2, 200, 40));
    editor->setSize (420, 320);
    EXPECT_EQ (first.getBounds(), juce::Rectangle<int> (110, (320 - 40 * n) / 2, 200, 40));
    EXPECT_EQ (rowsEditor->getSlider (0).getY(), first.getBottom());
}
} // namespace

TEST (ModuleEditors, AmpRowsAreBoundToTheAmpTree)
{
    AmpProcessor amp;
    checkRows<3> (amp, { { "Clipper Input", kd::ids::ampClipperIn, -6.0, 6.0, -3.0 },
                         { "Clipper Output", kd::ids::ampClipperOut, -6.0, 6.0, 3.0 },
                         { "Amp Output", kd::ids::ampDspOut, -6.0, 6.0, 0.0 } });
}

TEST (ModuleEditors, SaturationRowsAreBoundToItsTreeAndReachItsGains)
{
    VEXA1Processor vexa (cabtest::makeNetworkJson (1));
    // The amount's default is a float, and 0.4f widened to double is not the double 0.4. The cast
    // keeps the exact comparison valid.
    checkRows<3> (vexa, { { "Drive", kd::ids::vexaDrive, 0.0, 30.0, 20.0 },
                          { "Amount", kd::ids::vexaAmount, 0.0, 1.0, (double) 0.4f },
                          { "Out Boost", kd::ids::vexaOutBoost, -6.0, 6.0, 0.0 } });

    // after the sweep: drive 0, amount 0, out boost -6
    EXPECT_FLOAT_EQ (vexa.getInputGain(), 1.0f);
    // The output gain is the out boost minus the drive: -6 - 0 = -6 dB, or 10^-0.3, about 0.501.
    EXPECT_NEAR (vexa.getOutputGain(), std::pow (10.0f, -0.3f), 1.0e-6f);
    EXPECT_FLOAT_EQ (vexa.getAmount(), 0.0f);
}

TEST (ModuleEditors, CabinetRowIsBoundToTheTrim)
{
    // Built with null pointers and zero sizes: the trim row has to work without any data behind
    // it.
    CabProcessor cab (nullptr, 0, nullptr, 0, false, 96000.0, 96000.0, false);
    checkRows<1> (cab, { { "Convolution Out", kd::ids::convolutionOut, -12.0, 12.0, 5.0 } });
    // The sweep left the trim at its start of -12 dB, which is 10^-0.6, about 0.251.
    EXPECT_NEAR (cab.getTrimGain(), std::pow (10.0f, -0.6f), 1.0e-6f);
}

TEST (ModuleEditors, EqKnobsAndTogglesAreBoundToTheEqTree)
{
    kd::SimpleEQProcessor eq;
    std::unique_ptr<juce::AudioProcessorEditor> editor (eq.createEditor());
    auto* eqEditor = dynamic_cast<kd::SimpleEQComponent*> (editor.get());
    ASSERT_NE (eqEditor, nullptr);
    EXPECT_EQ (editor->getWidth(), 1000);
    EXPECT_EQ (editor->getHeight(), 550);

    // The centre is the value expected at half the knob's travel. A centre of 0 also means "do not
    // check", so the shelf gain's midpoint is not tested.
    struct Knob { size_t row; const char* label; juce::Identifier property; double start, end, centre, doubleClick; };
    // A sample of the rows, not all of them. The indices fit two rows for a cut and three for each
    // of the five bands between the cuts: 2 + 5 * 3 = 17 is the high cut's frequency.
    const Knob knobs[] = {
        { 0, "Low Cut Freq", kd::ids::lowCutFreq, 0.0, 500.0, 150.0, 0.0 },
        { 3, "Low Shelf Gain", kd::ids::lowShelfGain, -12.0, 12.0, 0.0, 0.0 },
        { 7, "Low Mid Peak Q", kd::ids::lowMidPeakQ, 0.025, 40.0, 1.0, 1.0 },
        { 17, "High Cut Freq", kd::ids::highCutFreq, 1000.0, 22000.0, 10000.0, 22000.0 },
        { 18, "High Cut Q", kd::ids::highCutQ, 0.3, 3.0, 1.0, 1.0 },
    };

    auto tree = eq.getModuleTree();

    for (const auto& k : knobs)
    {
        SCOPED_TRACE (k.label);
        auto& slider = eqEditor->getSlider (k.row);
        EXPECT_EQ (eqEditor->getSliderLabel (k.row).getText(), k.label);
        EXPECT_EQ (slider.getMinimum(), k.start);
        EXPECT_EQ (slider.getMaximum(), k.end);
        EXPECT_EQ (slider.getDoubleClickReturnValue(), k.doubleClick);
        if (k.centre != 0.0)
        {
            // The ranges are skewed: on the low cut, 150 Hz of a 0 to 500 Hz range sits in the
            // middle of the travel.
            EXPECT_NEAR (slider.valueToProportionOfLength (k.centre), 0.5, 1.0e-9);
        }

        slider.setValue (k.end, juce::sendNotificationSync);
        EXPECT_DOUBLE_EQ ((double) tree[k.property], k.end);
    }

    // The loop left the low cut's frequency at its end, 500 Hz, and the band must already hold it
    // without a block being processed.
    EXPECT_NEAR (eq.getBand (0).frequency, 500.0f, 1.0e-3f);

    // "On" writes the band's boolean, which the module takes as its enabled flag
    EXPECT_TRUE (eq.getBand (6).enabled.load());
    // The synchronous notification runs the listeners before the call returns, so the tree and the
    // band can be checked on the next lines.
    eqEditor->getToggle (6).setToggleState (false, juce::sendNotificationSync);
    EXPECT_FALSE ((bool) tree[kd::ids::highCutOn]);
    EXPECT_FALSE (eq.getBand (6).enabled.load());

    // grid at 1000 x 550
    EXPECT_EQ (eqEditor->getSlider (3).getBounds(), juce::Rectangle<int> (187, 61, 115, 115));  // low shelf gain
    // These are whole pixel values, so a change in the grid's spacing or rounding fails here. The
    // low cut's two knobs share x = 62 although their sizes differ.
    EXPECT_EQ (eqEditor->getToggle (0).getBounds(), juce::Rectangle<int> (105, 179, 105, 50));
    EXPECT_EQ (eqEditor->getSlider (0).getBounds(), juce::Rectangle<int> (62, 244, 105, 105));  // low cut freq
    EXPECT_EQ (eqEditor->getSlider (1).getBounds(), juce::Rectangle<int> (62, 427, 101, 101));  // low cut Q
}
