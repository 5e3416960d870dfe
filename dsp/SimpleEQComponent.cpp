/*
 * Builds the EQ editor from tables: one table gives each knob its text, property and range, and
 * three row tables give each column its knobs. The constructor walks the first to create and bind
 * the rows, and resized() uses the others to place them. The tables are tied together only by
 * position, so inserting or moving a knob means changing all of them together.
 */
#include "dsp/SimpleEQComponent.h"

#include "identifiers/Identifiers.h"

namespace kd
{
namespace
{
    struct SliderSpec
    {
        const char* text;
        const juce::Identifier* property;
        double start, end, step;
        double centre; // 0: linear
        double doubleClickValue;
    };

    // in band order; within a band: frequency, gain (shelves and peaks), Q
    const SliderSpec& sliderSpec (size_t i)
    {
        using namespace kd::ids;
        static const SliderSpec specs[SimpleEQComponent::numSliderRows] = {
            { "Low Cut Freq", &lowCutFreq, 0.0, 500.0, 1.0, 150.0, 0.0 },
            { "Low Cut Q", &lowCutQ, 0.3, 3.0, 0.01, 1.0, 1.0 },
            { "Low Shelf Freq", &lowShelfFreq, 20.0, 1000.0, 1.0, 250.0, 200.0 },
            { "Low Shelf Gain", &lowShelfGain, -12.0, 12.0, 0.1, 0.0, 0.0 },
            { "Low Shelf Q", &lowShelfQ, 0.18, 5.65, 0.01, 1.0, 1.0 },
            { "Low Mid Peak Freq", &lowMidPeakFreq, 20.0, 20000.0, 1.0, 1000.0, 500.0 },
            { "Low Mid Peak Gain", &lowMidPeakGain, -12.0, 12.0, 0.1, 0.0, 0.0 },
            { "Low Mid Peak Q", &lowMidPeakQ, 0.025, 40.0, 0.01, 1.0, 1.0 },
            { "Mid Mid Peak Freq", &midMidPeakFreq, 20.0, 20000.0, 1.0, 1000.0, 1000.0 },
            { "Mid Mid Peak Gain", &midMidPeakGain, -12.0, 12.0, 0.1, 0.0, 0.0 },
            { "Mid Mid Peak Q", &midMidPeakQ, 0.025, 40.0, 0.01, 1.0, 1.0 },
            { "High Mid Peak Freq", &highMidPeakFreq, 20.0, 20000.0, 1.0, 1000.0, 4000.0 },
            { "High Mid Peak Gain", &highMidPeakGain, -12.0, 12.0, 0.1, 0.0, 0.0 },
            { "High Mid Peak Q", &highMidPeakQ, 0.025, 40.0, 0.01, 1.0, 1.0 },
            { "High Shelf Freq", &highShelfFreq, 1000.0, 22000.0, 1.0, 5000.0, 8000.0 },
            { "High Shelf Gain", &highShelfGain, -12.0, 12.0, 0.1, 0.0, 0.0 },
            { "High Shelf Q", &highShelfQ, 0.18, 5.65, 0.01, 1.0, 1.0 },
            { "High Cut Freq", &highCutFreq, 1000.0, 22000.0, 1.0, 10000.0, 22000.0 },
            { "High Cut Q", &highCutQ, 0.3, 3.0, 0.01, 1.0, 1.0 },
        };
        return specs[i];
    }

    // slider rows of each band's frequency, gain (-1: none) and Q knobs
    constexpr int frequencyRow[7] = { 0, 2, 5, 8, 11, 14, 17 };
    // The cuts have no gain, so they take two rows instead of three: 2 + 5 * 3 + 2 = 19 rows. The
    // low shelf, for instance, owns rows 2, 3 and 4, and the high cut rows 17 and 18.
    constexpr int gainRow[7] = { -1, 3, 6, 9, 12, 15, -1 };
    constexpr int qRow[7] = { 1, 4, 7, 10, 13, 16, 18 };
} // namespace

SimpleEQComponent::SimpleEQComponent (KalderProcessorModuleBase& module)
    : KalderProcessorModuleEditorBase (module)
{
    for (size_t i = 0; i < numSliderRows; ++i)
    {
        const auto& spec = sliderSpec (i);
        juce::NormalisableRange<double> range (spec.start, spec.end, spec.step);

        // The skew puts the centre value at half the knob's travel: Low Cut Freq reaches 150 Hz
        // there instead of 250. Gain rows pass 0 and stay linear, which already puts 0 dB in the
        // middle of -12 to 12.
        if (spec.centre > 0.0)
            range.setSkewForCentre (spec.centre);

        addSliderRow (sliderRows[i].label, sliderRows[i].slider, spec.text, range, *spec.property, spec.doubleClickValue);
    }

    using namespace kd::ids;
    // Same band order as the columns, because resized() places toggle k in column k.
    const juce::Identifier* onProperties[numToggleRows] = { &lowCutOn, &lowShelfOn, &lowMidPeakOn, &midMidPeakOn,
                                                             &highMidPeakOn, &highShelfOn, &highCutOn };

    for (size_t band = 0; band < numToggleRows; ++band)
        addToggleRow (toggleRows[band].label, toggleRows[band].toggle, *onProperties[band]);

    // A change of size calls resized() at once, so the rows get their first bounds here.
    setSize (1000, 550);
}

// Members are destroyed in reverse order of declaration and lookAndFeel is declared last, so the
// widgets would briefly hold a dangling pointer to it.
SimpleEQComponent::~SimpleEQComponent()
{
    // the look-and-feel is destroyed before the rows: let go of it first
    for (auto& row : sliderRows)
    {
        row.label.setLookAndFeel (nullptr);
        row.slider.setLookAndFeel (nullptr);
    }

    for (auto& row : toggleRows)
    {
        row.label.setLookAndFeel (nullptr);
        row.toggle.setLookAndFeel (nullptr);
    }
}

void SimpleEQComponent::addSliderRow (juce::Label& label, juce::Slider& slider, const juce::String& text,
                                      juce::NormalisableRange<double> range, const juce::Identifier& property,
                                      double doubleClickValue)
{
    label.setText (text, juce::dontSendNotification);
    addAndMakeVisible (label);

    addAndMakeVisible (slider);
    slider.setSliderStyle (juce::Slider::RotaryVerticalDrag);
    slider.setTextBoxStyle (juce::Slider::TextBoxBelow, false, 50, 20);
    // Set before the binding: a new slider spans 0 to 10, and a bound 1000 Hz would be limited to
    // that.
    slider.setNormalisableRange (range);
    // An alt-click resets the knob as a double-click does.
    slider.setDoubleClickReturnValue (true, doubleClickValue, juce::ModifierKeys::altModifier);
    bindToProperty (slider.getValueObject(), property);
    // The label sits above the knob and follows it, which is why resized() never places labels.
    label.attachToComponent (&slider, false);

    label.setLookAndFeel (&lookAndFeel);
    slider.setLookAndFeel (&lookAndFeel);
}

void SimpleEQComponent::addToggleRow (juce::Label& label, juce::ToggleButton& toggle, const juce::Identifier& property)
{
    addAndMakeVisible (label);
    label.setText ("On", juce::dontSendNotification);
    label.setJustificationType (juce::Justification::left);
    label.attachToComponent (&toggle, true);

    addAndMakeVisible (toggle);
    toggle.setClickingTogglesState (true);
    bindToProperty (toggle.getToggleStateValue(), property);

    label.setLookAndFeel (&lookAndFeel);
    toggle.setLookAndFeel (&lookAndFeel);
}

void SimpleEQComponent::paint (juce::Graphics& g)
{
    // Asks for the editor's own look-and-feel; the member lookAndFeel is given to the row widgets
    // only.
    g.fillAll (getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId));
}

// At 1000 x 550, c is 125, top is 61 and h / 3 is 183. The gain knobs then start at y = 61, the
// toggles at 179, the frequency knobs at 244 and the Q knobs at 427, ending at 528.
void SimpleEQComponent::resized()
{
    const auto bounds = getLocalBounds();
    const auto x = bounds.getX(), y = bounds.getY(), w = bounds.getWidth(), h = bounds.getHeight();
    const auto c = w / 8;
    const auto top = y + h / 9;
    // Seven columns in eight column widths leave about half a column free on either side: column 0
    // starts at 62 and column 6 at 812.
    const auto left = [&] (int k) { return x + w / 16 + k * c; };

    for (int k = 0; k < 7; ++k)
    {
        // The cuts leave the top place of their column empty.
        if (gainRow[k] >= 0)
            sliderRows[(size_t) gainRow[k]].slider.setBounds (left (k), top, c - 10, c - 10);

        toggleRows[(size_t) k].toggle.setBounds (x + (k + 1) * c - 20, top + h / 3 - 65, c - 20, 50);
        sliderRows[(size_t) frequencyRow[k]].slider.setBounds (left (k), top + h / 3, c - 20, c - 20);
        sliderRows[(size_t) qRow[k]].slider.setBounds (left (k), top + 2 * (h / 3), c - 24, c - 24);
    }
}
} // namespace kd
