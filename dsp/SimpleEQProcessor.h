#pragma once

#include "dsp/KalderProcessorModuleBase.h"

namespace kd
{
/*  Seven-band EQ module ("SimpleEQ", factory id 4): low cut, low shelf, three
    peaks, high shelf, high cut, set by 26 properties of its tree. Registered
    with the processor but never placed in the product's chain; a saved graph
    may name it. This version keeps its settings and passes the signal
    through. Bypass skips the block (no crossfade). */
class SimpleEQProcessor : public KalderProcessorModuleBase
{
public:
    SimpleEQProcessor();
    ~SimpleEQProcessor() override = default;

    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) override;
    using juce::AudioProcessor::processBlock;
    void reset() override {}

private:
    double sampleRate = 44100.0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SimpleEQProcessor)
};
} // namespace kd
