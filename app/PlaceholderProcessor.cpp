// Stand-in product processor until the real one is part of the build: a power
// switch and a soft clipper, with its state in the same binary-wrapped XML form.
#include "app/PluginFactory.h"

namespace
{
// The audio side and the state side meet in the parameter tree: processBlock reads one value of it
// through an atomic pointer, while the two state methods copy or replace the tree as a whole.
class PlaceholderProcessor : public juce::AudioProcessor
{
public:
    PlaceholderProcessor()
        : AudioProcessor (BusesProperties()
                              .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                              .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
          state (*this, nullptr, "PARAMETERS", { std::make_unique<juce::AudioParameterBool> (juce::ParameterID { "Bypass", 2 }, "Power", true) })
    {
        // Looked up once here so that the audio thread needs no search by name; the value belongs
        // to the tree, so the pointer is good for as long as state lives.
        power = state.getRawParameterValue ("Bypass");
    }

    using juce::AudioProcessor::processBlock;

    const juce::String getName() const override { return "Orvix"; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}

    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) override
    {
        juce::ScopedNoDenormals noDenormals;

        // Channels beyond the inputs may hold leftover data. They are cleared before the power
        // check, so the early return leaves them silent too.
        for (auto ch = getTotalNumInputChannels(); ch < buffer.getNumChannels(); ++ch)
            buffer.clear (ch, 0, buffer.getNumSamples());

        // Despite its ID, "Bypass" is on when the sound is processed: 1 runs the clipper, 0
        // returns with the input passed through unchanged.
        if (power->load() < 0.5f)
            return;

        for (auto ch = 0; ch < buffer.getNumChannels(); ++ch)
        {
            auto* samples = buffer.getWritePointer (ch);

            // tanh stays within -1 to 1, so halving it keeps the output within -0.5 to 0.5: a
            // sample of 0.1 becomes about 0.19, and 1.0 about 0.4997.
            for (auto i = 0; i < buffer.getNumSamples(); ++i)
                samples[i] = std::tanh (4.0f * samples[i]) * 0.5f;
        }
    }

    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return true; }
    bool hasEditor() const override { return true; }
    juce::AudioProcessorEditor* createEditor() override { return new juce::GenericAudioProcessorEditor (*this); }

    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}

    void getStateInformation (juce::MemoryBlock& destData) override
    {
        juce::XmlElement xml ("OrvixState");
        // The parent element takes ownership of the raw pointer, hence the release().
        xml.addChildElement (state.copyState().createXml().release());
        copyXmlToBinary (xml, destData);
    }

    void setStateInformation (const void* data, int sizeInBytes) override
    {
        const auto xml = getXmlFromBinary (data, sizeInBytes);

        if (xml == nullptr || ! xml->hasTagName ("OrvixState"))
            return;

        // Without a child of the tree's type the current parameters stay as they are.
        if (auto* params = xml->getChildByName (state.state.getType()))
            state.replaceState (juce::ValueTree::fromXml (*params));
    }

private:
    juce::AudioProcessorValueTreeState state;
    std::atomic<float>* power = nullptr;
};
} // namespace

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new PlaceholderProcessor();
}
