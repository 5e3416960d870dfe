#pragma once

#include "modules/KD_core/tools/MetronomeEngine.h"
#include "modules/KD_core/tools/RecordingEngine.h"
#include "modules/KD_core/tools/TunerAnalyser.h"
#include "processor/NewsRequest.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

#include <atomic>
#include <future>
#include <memory>
#include <vector>

using ParameterVector = std::vector<std::unique_ptr<juce::RangedAudioParameter>>;

/*  The maker's product-independent processor base: stereo "Input"/"Output"
    buses, the "GuiState" tree with the channel configuration, the
    "DSP-Quality" parameter, the practice tools' engines and the processing
    spec.

    The bus layout and the parameters are made by static builders, so nothing
    virtual runs before the derived classes exist.

    Threads: construction, numChannelsChanged, updateChannelConfig and every
    write to "GuiState" on the message thread; computeChannelConfig also on
    the audio thread, where it reads an atomic mirror of "monoInputMode". */
class KalderProcessorBase : public juce::AudioProcessor,
                            private juce::ValueTree::Listener
{
public:
    explicit KalderProcessorBase (juce::AudioProcessorValueTreeState& parameterState);
    ~KalderProcessorBase() override;

    const juce::String getName() const override { return "Orvix - ZEV T_Amber 100"; }
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return true; }
    bool isMidiEffect() const override { return false; }
    bool hasEditor() const override { return true; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void releaseResources() override {}

    bool isBusesLayoutSupported (const BusesLayout& layout) const override;
    void numChannelsChanged() override;

    // 0 "Mono", 1 "Stereo", 2 "Mono to Stereo". Any thread.
    int computeChannelConfig() const noexcept;
    // Writes computeChannelConfig into "channelConfig". Message thread.
    void updateChannelConfig();
    static juce::String getChannelConfigName (int config);

    static BusesProperties getBusesProperties();
    static ParameterVector createParameters();

    static void addFloatParameter (ParameterVector& params, const juce::ParameterID& id,
                                   juce::NormalisableRange<float> range, float defaultValue);
    static void addBoolParameter (ParameterVector& params, const juce::ParameterID& id, bool defaultValue);
    static void addAndConnectBoolParameterWithCustomNames (ParameterVector& params, const juce::ParameterID& id,
                                                           juce::StringRef name, bool defaultValue,
                                                           const juce::String& label, const juce::String& onText,
                                                           const juce::String& offText);
    static juce::String makeNameFromId (const juce::ParameterID& id);

    juce::ValueTree& getGuiState() noexcept { return guiState; }

    juce::AudioProcessorValueTreeState* apvtsPtr;
    RecordingEngine recorder;
    MetronomeEngine metronome;
    TunerAnalyser tuner;

    // The news document fetch; the editor starts it and reads its result.
    NewsRequest newsRequest;

protected:
    juce::ValueTree guiState { "GuiState" };
    juce::dsp::ProcessSpec processSpec { 44100.0, 128, 2 };
    juce::AudioParameterChoice* dspQualityParam = nullptr;

private:
    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier& property) override;
    void refreshMonoInputMirror();

    std::atomic<bool> monoInputMirror { true }; // "monoInputMode" for the audio thread

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KalderProcessorBase)
};
