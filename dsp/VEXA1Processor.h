#pragma once

#include "dsp/KalderProcessorModuleBase.h"

#include <atomic>

/*  The saturation stage ("VEXA1", factory id 3), last module of the chain.
    This version passes the signal through; it keeps drive, amount and out
    boost in its tree and as gains, so the processor's dispatch works before
    the saturation network exists.

    Threads: setters and the tree handler on the message thread; processBlock
    on the audio thread, which reads the gains atomically. */
class VEXA1Processor : public KalderProcessorModuleBase,
                       public juce::ReferenceCountedObject
{
public:
    VEXA1Processor();
    ~VEXA1Processor() override;

    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void releaseResources() override { reset(); }
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) override;
    using juce::AudioProcessor::processBlock;
    void reset() override {}
    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier& property) override;

    // Drive (input gain) and boost of the output over the undriven level, in dB.
    void setTrimDB (float driveDb, float outBoostDb);
    // Share of the core's state in the output, 0 to 1.
    void setAmount (float amount);

    float getInputGain() const noexcept { return inputGain.load(); }
    float getOutputGain() const noexcept { return outputGain.load(); }
    float getAmount() const noexcept { return amountValue.load(); }

private:
    std::atomic<float> inputGain { 1.0f };
    std::atomic<float> outputGain { 1.0f };
    std::atomic<float> amountValue { 0.4f };

    JUCE_DECLARE_WEAK_REFERENCEABLE (VEXA1Processor)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VEXA1Processor)
};
