#pragma once

#include "dsp/KalderProcessorModuleBase.h"
#include "dsp/UnidialAmpDSP.h"

/*  The graph module of the neural amp ("Amp", factory id 2): one amp DSP per
    audio channel, both given the same settings. The processor core calls
    setKnob and setPerformanceMode on leftDSP and rightDSP directly. Bypass
    switches hard (no crossfade). */
class AmpProcessor : public KalderProcessorModuleBase
{
public:
    AmpProcessor();
    ~AmpProcessor() override = default;

    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override { reset(); }
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) override;
    using juce::AudioProcessor::processBlock;
    void reset() override;
    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier& property) override;
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }

    // Message thread: clipper input and output gains (dB) of both DSPs, also
    // written into the module tree. Values are held to the editor's ranges
    // (kd::moduleRanges); a value that is not a number keeps the current one.
    void setClipperIOParams (float inDB, float outDB);

    // Message thread: 0 pedal off, 1 pedal on; anything else is refused.
    void setPedalChoice (int choice);

    UnidialAmpDSP<> leftDSP;
    UnidialAmpDSP<> rightDSP;

private:
    // Message thread: the amp output gain (dB) of both DSPs, bounded like the
    // clipper pair and written back into the module tree when it was bounded.
    void setOutputGain (float outDB);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AmpProcessor)
};
