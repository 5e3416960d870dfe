#pragma once

#include "processor/OrvixProcessorBase.h"
#include "processor/ParameterListener.h"

namespace kd::params
{
static const juce::ParameterID pedal { "Pedal", 1 }; // bool: pedal variant of the amp models
}

/*  The product's processor: the family processor with the cabinet module and
    its two built-in impulse responses, the gain knob and pedal parameters,
    the product's module settings, the reported latency and the editor. */
class OrvixProcessor : public OrvixProcessorBase
{
public:
    OrvixProcessor();
    ~OrvixProcessor() override;

    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    juce::AudioProcessorEditor* createEditor() override;

    // Makes the product's window for a processor. The processor library has no
    // window code of its own, so the program that has the product editor
    // registers it at start-up; without one the processor offers JUCE's generic
    // editor. Message thread.
    using EditorFactory = juce::AudioProcessorEditor* (*) (OrvixProcessorBase&);
    static void setEditorFactory (EditorFactory factory) noexcept;

    static ParameterVector createParameters();
    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();
    static ModuleConstructorMap getModuleConstructors();
    static std::unique_ptr<juce::AudioProcessor> createCabProcessor();

    int getLatencyForSampleRate() const override;
    void initializeModules() override;

private:
    juce::AudioParameterBool* pedalParam = nullptr;
    std::unique_ptr<ParameterListener> pedalListener;

    JUCE_DECLARE_WEAK_REFERENCEABLE (OrvixProcessor)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OrvixProcessor)
};
