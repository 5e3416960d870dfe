#pragma once

#include "dsp/IRConvolver.h"
#include "dsp/ImpulseResponse.h"
#include "dsp/IrShapingEq.h"
#include "dsp/KalderProcessorModuleBase.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <atomic>

/*  The speaker-cabinet module ("Cab", factory id 5). Choices, as the
    processor's "cabIrValue": 0 first built-in cabinet, 1 no cabinet (the
    module bypasses itself), 2 the user's impulse response, 3 second built-in
    cabinet. Each output channel is convolved with the first channel of the
    chosen response; the output trim ("convolutionOut", dB) and the rate
    compensation 1 / sqrt (rate / 96000) follow.

    Selecting: setSelectedIR may run on the audio thread (with loadNow false).
    It then only stores the choice, the bypass and the gain; the convolvers get
    their copies of the response on the message thread, from a 20 ms timer or
    the next prepareToPlay. So the audio thread never logs, copies or
    allocates for a selection. With loadNow (message thread only) the copies
    are made at once. Each slot is replaced whole on
    the message thread: a response that cannot be read leaves the slot as it
    was, and the caller's buffers are never changed.

    Threads: construction, setExternalImpulseResponse, setTrim, the tree
    handler and the timer on the message thread; processBlock on the audio
    thread; setSelectedIR on either. */
class CabProcessor : public KalderProcessorModuleBase,
                     private juce::Timer
{
public:
    CabProcessor (const void* firstData, int firstSize, const void* secondData, int secondSize,
                  bool manualPrepareBuiltIn, double firstRate, double secondRate, bool manualPrepareCustom);
    ~CabProcessor() override;

    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override { reset(); }
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) override;
    using juce::AudioProcessor::processBlock;
    void reset() override;
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }
    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier& property) override;

    void setSelectedIR (int choice, bool loadNow);
    void setExternalImpulseResponse (juce::AudioBuffer<float>& irBuffer, double sampleRate); // message thread
    // Forgets the user's response (message thread). A choice of 2 then selects
    // nothing new: the caller picks another cabinet.
    void clearExternalImpulseResponse();
    void setTrim (float dB);                                                                  // message thread

    /** Message thread: gives the convolvers the response of a selection made
        elsewhere and tells the bypass parameter's listeners of its change. */
    void applyPendingSelection();

    /** Message thread: the owner calls applyPendingSelection from a timer of
        its own from now on, so the cabinet's 20 ms timer stops. */
    void leaveSelectionToOwner() { stopTimer(); }

    // Readers: the slot getters on the message thread only.
    int getSelectedIR() const noexcept { return selectedIR.load(); }
    float getTrimGain() const noexcept { return trimGain.load(); }
    float getCompensationGain() const noexcept { return compensationGain.load (std::memory_order_relaxed); }
    const kd::ImpulseResponse& getFirstIR() const noexcept { return firstIR; }
    const kd::ImpulseResponse& getSecondIR() const noexcept { return secondIR; }
    const kd::ImpulseResponse& getCustomIR() const noexcept { return customIR; }
    const kd::IRConvolver& getLeftConvolver() const noexcept { return leftConvolver; }
    const kd::IRConvolver& getRightConvolver() const noexcept { return rightConvolver; }


    // The longest response accepted from embedded data, in samples.
    static constexpr juce::int64 maxImpulseResponseSamples = 192000 * 16;

    bool initializeIR (kd::ImpulseResponse& slot, const void* data, int size, bool manual, bool noTrim, double sampleRate);
    bool initializeIRFromBuffer (kd::ImpulseResponse& slot, const juce::AudioBuffer<float>& buffer, bool manual, bool noTrim, double sampleRate);
    kd::ImpulseResponse prepareIR (juce::AudioBuffer<float>& buffer, bool manual, bool noTrim, double sampleRate);

private:
    void timerCallback() override { applyPendingSelection(); }
    void updateCompensationGain() noexcept;

    kd::IRConvolver leftConvolver, rightConvolver;
    IrShapingEq irShapingEq;
    juce::AudioFormatManager formatManager;
    kd::ImpulseResponse firstIR, secondIR, customIR;

    std::atomic<float> trimGain { 1.0f };
    float trimDb = 0.0f; // message thread: the trim that plays, in dB
    std::atomic<float> compensationGain { 1.0f };
    bool secondIRAvailable = true;
    const bool manualPrepareBuiltIn, manualPrepareCustom;
    std::atomic<int> selectedIR { 0 };
    std::atomic<bool> selectionPending { false };
    std::atomic<bool> bypassAnnouncementPending { false }; // a bypass change its listeners have not heard yet
    double currentSampleRate = 44100.0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CabProcessor)
};
