#pragma once

#include "dsp/KalderProcessorModuleBase.h"

#include <atomic>

/*  The speaker-cabinet module ("Cab", factory id 5). Choices, as the
    processor's "cabIrValue": 0 first built-in cabinet, 1 no cabinet (the
    module bypasses itself), 2 the user's impulse response, 3 second built-in
    cabinet. This version passes the signal through; it keeps the choice, the
    trim and the sample-rate compensation so that the processor's wiring and
    dispatch work before the convolution exists.

    Threads: setSelectedIR, setExternalImpulseResponse and setTrim on the
    message thread; processBlock on the audio thread. */
class CabProcessor : public KalderProcessorModuleBase
{
public:
    CabProcessor (const void* firstData, int firstSize, const void* secondData, int secondSize,
                  bool manualPrepareBuiltIn, double firstRate, double secondRate, bool manualPrepareCustom);
    ~CabProcessor() override = default;

    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override { reset(); }
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) override;
    using juce::AudioProcessor::processBlock;
    void reset() override {}
    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier& property) override;

    void setSelectedIR (int choice, bool loadNow);
    void setExternalImpulseResponse (juce::AudioBuffer<float>& irBuffer, double sampleRate);
    void setTrim (float dB);

    int getSelectedIR() const noexcept { return selectedIR.load(); }
    float getTrimGain() const noexcept { return trimGain.load(); }
    float getCompensationGain() const noexcept { return compensationGain.load (std::memory_order_relaxed); }

private:
    void updateCompensationGain();

    std::atomic<float> trimGain { 1.0f };
    std::atomic<float> compensationGain { 1.0f };
    bool manualPrepareBuiltIn, manualPrepareCustom;
    std::atomic<int> selectedIR { 0 };
    double currentSampleRate = 44100.0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CabProcessor)
};
