#pragma once

#include "dsp/BypassMixer.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

#include <atomic>
#include <functional>
#include <memory>

/*  Base of every module that the processor's graph hosts: a name, its own
    "bypass" parameter with a cross-faded bypass, an optional link that makes
    the bypass follow another module's, an optional output mute ramp driven by
    a flag owned elsewhere, and a settings tree saved as XML text.

    Threads: construction, prepareToPlay, numChannelsChanged, the state calls
    and every change of moduleTree on the message thread; processWithBypass and
    the reset calls it makes on the audio thread. */
class KalderProcessorModuleBase : public juce::AudioProcessor,
                                  public juce::ValueTree::Listener
{
public:
    KalderProcessorModuleBase (const juce::String& name, int maximumWetLatencyInSamples, const BusesProperties& buses);
    ~KalderProcessorModuleBase() override;

    const juce::String getName() const override { return moduleName; }
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override {}
    bool supportsDoublePrecisionProcessing() const override { return false; }
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    bool isMidiEffect() const override { return false; }
    juce::AudioProcessorParameter* getBypassParameter() const override { return bypassParameter.get(); }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;
    void numChannelsChanged() override;
    bool isBusesLayoutSupported (const BusesLayout& layout) const override;

    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override {}

    using juce::AudioProcessor::processBlock;

    // Audio thread. Runs `process` on the block in place unless the module is
    // muted or bypassed, cross-fades around bypass changes and applies the
    // mute ramp. `process` must be callable.
    void processWithBypass (juce::AudioBuffer<float>& buffer, const std::function<void (juce::AudioBuffer<float>&)>& process);

    kd::BypassMixer<float>& getBypassMixer() noexcept { return bypassMixer; }

    // Message thread: a reference to the settings tree (not a copy), for the module's editor.
    juce::ValueTree getModuleTree() const noexcept { return moduleTree; }

    std::shared_ptr<juce::AudioParameterBool> bypassParameter;

    // Set by the processor on the message thread, only when they change.
    std::weak_ptr<juce::AudioParameterBool> linkedBypassParameter;
    std::atomic<std::atomic<bool>*> muteFlag { nullptr }; // not owned; read each block
    double muteRampSeconds = 0.0;                         // takes effect at the next prepareToPlay

protected:
    juce::String moduleName;
    juce::ValueTree moduleTree;

private:
    kd::BypassMixer<float> bypassMixer;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> muteGain;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KalderProcessorModuleBase)
};
