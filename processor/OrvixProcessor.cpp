/*
 * Completes the processor with the amp gain and pedal parameters, a cabinet module and start
 * values for the "GuiState" tree. The module map and the parameters come from static functions,
 * because the base constructor needs them before this object exists. The pedal parameter reaches
 * the amp by two ways: a listener for changes and initializeModules for the current value.
 * initializeModules runs at construction and again, posted to the message thread, after each
 * prepareToPlay.
 */
#include "processor/OrvixProcessor.h"

#include "dsp/AmpProcessor.h"
#include "dsp/CabProcessor.h"
#include "identifiers/Identifiers.h"
#include "identifiers/ParameterIds.h"

#include <BinaryData.h>

#include <atomic>

OrvixProcessor::OrvixProcessor()
    : OrvixProcessorBase (std::make_unique<ModuleConstructorMap> (getModuleConstructors()), createParameterLayout())
{
    // Create the weak-reference master now, on the constructing thread, so
    // that prepareToPlay only copies it.
    juce::WeakReference<OrvixProcessor> self (this);

    OrvixProcessorBase::updateNodeChannelsAndConnections();

    // Null if the parameter is missing or of another type; the listener and the first pedal choice
    // are then left out.
    pedalParam = dynamic_cast<juce::AudioParameterBool*> (apvts.getParameter (kd::params::pedal.getParamID()));

    if (pedalParam != nullptr)
    {
        pedalListener = std::make_unique<ParameterListener> (pedalParam, [this] (float value)
        {
            if (ampProcessor != nullptr)
                ampProcessor->setPedalChoice (value > 0.5f ? 1 : 0);
        });
    }

    // Comes after the lookup above, because it reads pedalParam.
    OrvixProcessor::initializeModules();
}

OrvixProcessor::~OrvixProcessor()
{
    // The listener's function captures this and uses ampProcessor, so it goes before anything else
    // is torn down.
    pedalListener.reset();
    // Empties the weak references, so a call still queued by prepareToPlay finds no processor.
    masterReference.clear();
}

ParameterVector OrvixProcessor::createParameters()
{
    auto params = OrvixProcessorBase::createParameters();
    // The range is 0 to 10 in steps of 0.01 with a skew of 1.02, default 4. The skew puts the
    // middle of the control at about 5.07 instead of 5.
    addFloatParameter (params, kd::params::ampGain, { 0.0f, 10.0f, 0.01f, 1.02f }, 4.0f);
    addAndConnectBoolParameterWithCustomNames (params, kd::params::pedal, "Pedal", true, "Pedal", "On", "Off");
    return params;
}

juce::AudioProcessorValueTreeState::ParameterLayout OrvixProcessor::createParameterLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    for (auto& p : createParameters())
        layout.add (std::move (p));

    return layout;
}

std::unique_ptr<juce::AudioProcessor> OrvixProcessor::createCabProcessor()
{
    // The impulse responses are looked up by name, so the program builds and
    // runs (with empty cabinets) before they are embedded.
    int firstSize = 0, secondSize = 0;
    const auto* first = BinaryData::getNamedResource ("ZEV_T100Orx_IR_Modern_v7_wav", firstSize);
    const auto* second = BinaryData::getNamedResource ("ZEV_T100Orx_IR_Vintage_v7_wav", secondSize);

    // Keeps pointer and size in agreement: no data means 0 bytes.
    if (first == nullptr)
        firstSize = 0;

    if (second == nullptr)
        secondSize = 0;

    return std::make_unique<CabProcessor> (first, firstSize, second, secondSize, false, 96000.0, 96000.0, false);
}

ModuleConstructorMap OrvixProcessor::getModuleConstructors()
{
    auto map = OrvixProcessorBase::getModuleConstructors();
    // Adds or replaces the inherited entry for id 5. Saved graphs name modules by this number, so
    // a new number would leave them without their cabinet.
    map[5] = &OrvixProcessor::createCabProcessor;
    return map;
}

int OrvixProcessor::getLatencyForSampleRate() const
{
    const auto rate = processSpec.sampleRate;
    // Rates are compared with a small tolerance because they are doubles. 96000 gives 12; a rate
    // not listed, such as 32000, gives 0.
    auto near = [rate] (double r) { return std::abs (rate - r) < 0.0001; };

    if (near (44100.0) || near (48000.0))
        return 11;

    if (near (88200.0) || near (96000.0))
        return 12;

    if (near (176400.0) || near (192000.0))
        return 26;

    return 0;
}

void OrvixProcessor::initializeModules()
{
    OrvixProcessorBase::initializeModules();

    // The cast is needed because AudioParameterBool makes getValue private while its base class
    // has it public. The value is 0 or 1, so 0.5 separates off from on.
    if (ampProcessor != nullptr && pedalParam != nullptr)
        ampProcessor->setPedalChoice (static_cast<juce::AudioProcessorParameter*> (pedalParam)->getValue() > 0.5f ? 1 : 0);

    using namespace kd::ids;
    // These writes are repeated with every run, so other values set in the meantime are replaced
    // after the next prepareToPlay.
    guiState.setProperty (ampClipperIn, -4.0, nullptr);
    guiState.setProperty (ampClipperOut, 3.0, nullptr);
    guiState.setProperty (ampDspBypass, false, nullptr);
    guiState.setProperty (convolutionOut, 5.0, nullptr);
    guiState.setProperty (vexaDrive, 1.5, nullptr);
    guiState.setProperty (vexaOutBoost, 3.0, nullptr);
    // Widening the float stores about 0.30000001, not the double 0.3.
    guiState.setProperty (crossOver1, (double) 0.3f, nullptr);
    guiState.setProperty (crossOver2, (double) 0.6f, nullptr);
    guiState.setProperty (vexaBypass, false, nullptr);
}

void OrvixProcessor::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    // The tree is written on the message thread, but a host may call this from another one, so the
    // module setup is posted and can run after this method has returned.
    OrvixProcessorBase::prepareToPlay (sampleRate, samplesPerBlock);

    // The processor may be gone before the message thread gets here.
    juce::MessageManager::callAsync ([weak = juce::WeakReference<OrvixProcessor> (this)]
    {
        if (auto* processor = weak.get())
        {
            juce::Logger::writeToLog ("OrvixProcessor::prepareToPlay async");
            processor->initializeModules();
        }
    });
}

namespace
{
// One factory for all processors in the process, null until setEditorFactory is called.
std::atomic<OrvixProcessor::EditorFactory> editorFactory { nullptr };
}

void OrvixProcessor::setEditorFactory (EditorFactory factory) noexcept
{
    editorFactory.store (factory);
}

juce::AudioProcessorEditor* OrvixProcessor::createEditor()
{
    // Loaded once, so the pointer tested is the one called. Without a factory JUCE's generic
    // editor is used.
    if (auto factory = editorFactory.load())
        return factory (*this);
    return new juce::GenericAudioProcessorEditor (*this);
}
