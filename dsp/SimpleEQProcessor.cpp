#include "dsp/SimpleEQProcessor.h"

#include "processor/Identifiers.h"

namespace kd
{
SimpleEQProcessor::SimpleEQProcessor()
    : KalderProcessorModuleBase ("SimpleEQ", 0,
                                 BusesProperties()
                                     .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                     .withOutput ("Output", juce::AudioChannelSet::stereo(), true))
{
    using namespace kd::ids;
    const std::pair<const juce::Identifier*, double> numeric[] = {
        { &lowCutFreq, 0.0 },        { &lowCutQ, 1.0 },
        { &lowShelfFreq, 200.0 },    { &lowShelfGain, 0.0 },    { &lowShelfQ, 1.0 },
        { &lowMidPeakFreq, 500.0 },  { &lowMidPeakGain, 0.0 },  { &lowMidPeakQ, 1.0 },
        { &midMidPeakFreq, 1000.0 }, { &midMidPeakGain, 0.0 },  { &midMidPeakQ, 1.0 },
        { &highMidPeakFreq, 4000.0 }, { &highMidPeakGain, 0.0 }, { &highMidPeakQ, 1.0 },
        { &highShelfFreq, 8000.0 },  { &highShelfGain, 0.0 },   { &highShelfQ, 1.0 },
        { &highCutFreq, 22000.0 },   { &highCutQ, 1.0 },
    };

    for (const auto& [id, value] : numeric)
        moduleTree.setProperty (*id, value, nullptr);

    for (const auto* id : { &lowCutOn, &lowShelfOn, &lowMidPeakOn, &midMidPeakOn, &highMidPeakOn, &highShelfOn, &highCutOn })
        moduleTree.setProperty (*id, true, nullptr);
}

void SimpleEQProcessor::prepareToPlay (double newSampleRate, int)
{
    sampleRate = newSampleRate;
}

void SimpleEQProcessor::processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&)
{
    // Bypassed or not, the block passes unchanged until the bands exist.
}
} // namespace kd
