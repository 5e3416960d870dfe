#pragma once

#include "dsp/KalderProcessorModuleBase.h"
#include "dsp/TptStateVariableFilter.h"
#include "dsp/VEXACore.h"

#include <atomic>
#include <memory>
#include <string>

/*  The saturation stage ("VEXA1", factory id 3), last module of the chain:
    an input gain (drive), one dense-network core per channel (left on channel
    0, right on channel 1) blended in by the amount, an output gain that
    takes the drive back out and adds the out boost, and on the cores'
    channels a 5 Hz high-pass: the network's state does not swing evenly about
    zero, so a loud passage puts an offset into the output that follows its
    level (about -35 dB of a full-scale signal), and the cabinet's response
    ahead of the stage lets nothing remove it. Further channels get the gains
    only. When the network cannot be loaded the stage passes the signal
    through untouched.

    Threads: setters and the tree handler on the message thread; processBlock
    on the audio thread, which reads the gains atomically. */
class VEXA1Processor : public KalderProcessorModuleBase,
                       public juce::ReferenceCountedObject
{
public:
    VEXA1Processor();                                              // the embedded network
    explicit VEXA1Processor (const std::string& networkJsonText); // a network given as text
    ~VEXA1Processor() override;

    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void releaseResources() override { reset(); }
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) override;
    using juce::AudioProcessor::processBlock;
    void reset() override;
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }
    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier& property) override;

    // Drive (input gain) and boost of the output over the undriven level, in dB.
    void setTrimDB (float driveDb, float outBoostDb);
    // Share of the core's state in the output, 0 to 1.
    void setAmount (float amount);

    float getInputGain() const noexcept { return inputGain.load(); }
    float getOutputGain() const noexcept { return outputGain.load(); }
    float getAmount() const noexcept { return leftCore->getAmount(); }
    bool isNetworkLoaded() const noexcept { return leftCore->isNetworkLoaded() && rightCore->isNetworkLoaded(); }
    const VEXACore& getLeftCore() const noexcept { return *leftCore; }
    const VEXACore& getRightCore() const noexcept { return *rightCore; }

private:
    static BusesProperties buses()
    {
        return BusesProperties()
            .withInput ("Input", juce::AudioChannelSet::stereo(), true)
            .withOutput ("Output", juce::AudioChannelSet::stereo(), true);
    }

    void writeDefaults();
    void processCores (juce::AudioBuffer<float>& buffer) noexcept;

    std::unique_ptr<VEXACore> leftCore, rightCore;
    kd::TptStateVariableFilter dcFilter; // one state per core
    std::atomic<float> inputGain { 1.0f };
    std::atomic<float> outputGain { 1.0f };
    // Message thread: the values that play (the gains above are made from them).
    float currentDriveDb = 0.0f, currentOutBoostDb = 0.0f, currentAmount = 0.4f;

    JUCE_DECLARE_WEAK_REFERENCEABLE (VEXA1Processor)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VEXA1Processor)
};
