/*
 * Sets up and steers the processor around the audio path: parameters, module settings, GUI state
 * and periodic upkeep. The constructor caches pointers to the parameter values that the audio code
 * reads in each block, then fills the GUI state tree, whose per-property handlers pass changes on
 * to the modules. A poll, driven by a timer or by the editor's frames, applies the cabinet choice,
 * publishes the meters and rewires the graph when the channel configuration changes.
 * initializeModules pushes the state held here into whichever modules exist, so module pointers
 * may be null and are tested before use.
 */
#include "processor/OrvixProcessorBase.h"

#include "dsp/AmpProcessor.h"
#include "dsp/CabProcessor.h"
#include "dsp/SimpleEQProcessor.h"
#include "dsp/VEXA1Processor.h"
#include "identifiers/Identifiers.h"
#include "identifiers/ParameterIds.h"

namespace
{
using IOProcessor = juce::AudioProcessorGraph::AudioGraphIOProcessor;
} // namespace

//==============================================================================
OrvixProcessorBase::OrvixProcessorBase (std::unique_ptr<ModuleConstructorMap> constructors,
                                        juce::AudioProcessorValueTreeState::ParameterLayout layout)
    : KalderProcessorBase (apvts),
      apvts (*this, nullptr, "PARAMETERS", std::move (layout)),
      moduleConstructorMap (std::move (constructors))
{
    // Powered, no fade running.
    powerDryGain.setCurrentAndTargetValue (0.0f);
    powerWetGain.setCurrentAndTargetValue (1.0f);

    // The map is filled before the listener receives its address and before the tree is written
    // further down. A handler can run while a module is absent, so those that use a module pointer
    // test it first.
    buildGuiStateUpdateFunctions();
    guiStateListener = std::make_unique<GuiStateListener> (guiState, &guiStateUpdateFunctions);
    channelConfigTimer = std::make_unique<ChannelConfigTimerCallback> (*this);
    channelConfigTimer->startTimerHz (ChannelConfigTimerCallback::configRateHz);

    juce::Logger::writeToLog ("entering orvix processor base");

    if (wrapperType == wrapperType_Standalone)
        uiWidth = 1000;

    initializeGraph();
    setLatencySamples (0);

    // The cast gives null both for a missing parameter and for one that is not a choice, so later
    // users test the pointer.
    dspQualityParam = dynamic_cast<juce::AudioParameterChoice*> (apvts.getParameter (kd::ids::dspQuality.getParamID()));

    // setValueNotifyingHost takes a normalised value: 1.0 selects the last choice, not the choice
    // with index 1 as such.
    if (dspQualityParam != nullptr)
        dspQualityParam->setValueNotifyingHost (1.0f);
    else
        juce::Logger::writeToLog ("Warning: dspQualityParam is nullptr");

    initMonoInputMode();
    initDspQuality();

    // Both gates get the same settings because runGate picks one by channel count. prepareToPlay
    // later replaces this threshold with the parameter's value, but sets no ratio, attack or
    // release.
    for (auto* gate : { &monoGate, &stereoGate })
    {
        gate->setRatio (3.0f);
        gate->setAttack (3.0f);
        gate->setRelease (100.0f);
        gate->setThreshold (-55.0f);
    }

    // These pointers refer to atomics owned by apvts, so the audio thread reads them without a
    // lookup by name. An unknown ID gives null, and prepareToPlay and processChunk dereference
    // them untested: the IDs must exist in the layout. They have to be fetched before
    // initializeModules runs below.
    ampGainValue = apvts.getRawParameterValue (kd::params::ampGain.getParamID());
    formatManager.registerBasicFormats();
    bypassValue = apvts.getRawParameterValue (kd::params::bypass.getParamID());
    gateEnableValue = apvts.getRawParameterValue (kd::params::gateEnable.getParamID());
    gateThresholdValue = apvts.getRawParameterValue (kd::params::gateThreshold.getParamID());
    inputVolumeValue = apvts.getRawParameterValue (kd::params::inputVolume.getParamID());
    outputVolumeValue = apvts.getRawParameterValue (kd::params::outputVolume.getParamID());

    using namespace kd::ids;
    for (const auto* id : { &inputPeakL, &inputPeakR, &outputPeakL, &outputPeakR, &postGatePeakL, &postGatePeakR })
        guiState.setProperty (*id, 0.0, nullptr);
    guiState.setProperty (meterDecayTime, 200.0, nullptr);

    inputMeter.connectToTree (guiState, inputPeakL, inputPeakR);
    outputMeter.connectToTree (guiState, outputPeakL, outputPeakR);
    postGateMeter.connectToTree (guiState, postGatePeakL, postGatePeakR);

    // A float widened to double is stored, about 0.30000001 and not 0.3, so an exact comparison
    // with the double 0.3 fails.
    guiState.setProperty (crossOver1, (double) 0.3f, nullptr);
    guiState.setProperty (crossOver2, (double) 0.6f, nullptr);
    guiState.setProperty (ampDspBypass, false, nullptr);
    guiState.setProperty (vexaBypass, false, nullptr);
    guiState.setProperty (showReferenceImage, false, nullptr);
    guiState.setProperty (juce::Identifier (kd::ids::channelConfig), computeChannelConfig(), nullptr);

    // The qualified name states what happens in any case: during this constructor a virtual call
    // cannot reach a derived class's override. A derived class has to run its own version once its
    // own part exists.
    OrvixProcessorBase::initializeModules();
}

// Tears down from the callers to the called: first the parameter listeners, the timer and the GUI
// state listener, which can all lead to module calls, then the module pointers, and the graph
// last.
OrvixProcessorBase::~OrvixProcessorBase()
{
    juce::Logger::writeToLog ("entering ~orvix processor base");
    apvts.removeParameterListener (kd::params::ampGain.getParamID(), this);
    apvts.removeParameterListener (kd::ids::dspQuality.getParamID(), this);

    channelConfigTimer->stopTimer();
    channelConfigTimer.reset();
    guiStateListener.reset();

    inputNode = outputNode = ampNode = cabNode = vexaNode = nullptr;
    ampProcessor = nullptr;
    cabProcessor = nullptr;
    vexaProcessor = nullptr;
    moduleGraph.reset();
}

//==============================================================================
ModuleConstructorMap OrvixProcessorBase::getModuleConstructors()
{
    // The keys identify the modules, and each entry builds a new one on demand. None of these
    // entries makes a CabProcessor, so cabProcessor stays null unless a derived class supplies
    // one.
    return {
        { 0, [] { return std::make_unique<IOProcessor> (IOProcessor::audioInputNode); } },
        { 1, [] { return std::make_unique<IOProcessor> (IOProcessor::audioOutputNode); } },
        { 2, [] { return std::make_unique<AmpProcessor>(); } },
        { 3, [] { return std::make_unique<VEXA1Processor>(); } },
        { 4, [] { return std::make_unique<kd::SimpleEQProcessor>(); } },
    };
}

ParameterVector OrvixProcessorBase::createParameters()
{
    // Float ranges are given as minimum, maximum, step and skew, followed by the default value.
    ParameterVector params;
    addFloatParameter (params, kd::params::inputVolume, { -24.0f, 12.0f, 0.1f, 1.0f }, 0.0f);
    addFloatParameter (params, kd::params::outputVolume, { -12.0f, 6.0f, 0.1f, 1.0f }, 0.0f);
    addBoolParameter (params, kd::params::gateEnable, true);
    // The skew puts -60 dB at the middle of the control's travel.
    const auto skew = (float) (std::log (0.5) / std::log (67.0 / 147.0));
    // JUCE maps a value to its position as ((value + 127) / 147) ^ skew. For -60 that is (67 /
    // 147) ^ 0.882, or 0.456 ^ 0.882 = 0.5, so the default sits at mid-travel. Changing either end
    // of the range means changing 67 and 147 as well.
    addFloatParameter (params, kd::params::gateThreshold, { -127.0f, 20.0f, 0.5f, skew }, -60.0f);
    // The sense is the reverse of the identifier: true means powered. processChunk takes a value
    // below 0.5 as power off.
    addAndConnectBoolParameterWithCustomNames (params, kd::params::bypass, "Power", true, "Power", "On", "Off");

    // The elements are moved out of the temporary vector, which lives until the loop ends. The
    // base class's parameters follow the ones above.
    for (auto& p : KalderProcessorBase::createParameters())
        params.push_back (std::move (p));

    return params;
}

//==============================================================================
void OrvixProcessorBase::buildGuiStateUpdateFunctions()
{
    using namespace kd::ids;
    auto& f = guiStateUpdateFunctions;
    // Some module setters take two values at once while a handler hears of only one. The other
    // comes from the tree through this helper, with 0 for a property not set yet: ampClipperIn
    // changing to 3 before ampClipperOut exists calls setClipperIOParams (3, 0).
    auto stored = [this] (const juce::Identifier& id) { return (float) guiState.getProperty (id, 0.0); };

    f[ampDspBypass] = [this] (const juce::var& v)
    {
        if (ampProcessor != nullptr && ampProcessor->bypassParameter != nullptr)
            ampProcessor->bypassParameter->setValueNotifyingHost ((bool) v ? 1.0f : 0.0f);
    };
    f[vexaBypass] = [this] (const juce::var& v)
    {
        if (vexaProcessor != nullptr && vexaProcessor->bypassParameter != nullptr)
            vexaProcessor->bypassParameter->setValueNotifyingHost ((bool) v ? 1.0f : 0.0f);
    };
    // The new value is ignored: the configuration is computed afresh, so writing this property
    // triggers a rewiring but cannot force a particular configuration.
    f[juce::Identifier (channelConfig)] = [this] (const juce::var&)
    {
        juce::Logger::writeToLog ("Channel config changed to " + getChannelConfigName (computeChannelConfig()));
        updateNodeChannelsAndConnections();
    };
    f[meterDecayTime] = [this] (const juce::var& v)
    {
        inputMeter.setDecayTime ((float) v);
        outputMeter.setDecayTime ((float) v);
    };
    f[ampClipperIn] = [this, stored] (const juce::var& v)
    {
        juce::Logger::writeToLog ("Setting clipper in to " + v.toString());
        if (ampProcessor != nullptr)
            ampProcessor->setClipperIOParams ((float) v, stored (ampClipperOut));
    };
    f[ampClipperOut] = [this, stored] (const juce::var& v)
    {
        juce::Logger::writeToLog ("Setting clipper out to " + v.toString());
        if (ampProcessor != nullptr)
            ampProcessor->setClipperIOParams (stored (ampClipperIn), (float) v);
    };
    f[convolutionOut] = [this] (const juce::var& v)
    {
        juce::Logger::writeToLog ("Setting cab convolution out to " + v.toString());
        if (cabProcessor != nullptr)
            cabProcessor->setTrim ((float) v);
    };
    f[vexaAmount] = [this] (const juce::var& v)
    {
        juce::Logger::writeToLog ("Setting vexa amount to " + v.toString());
        if (vexaProcessor != nullptr)
            vexaProcessor->setAmount ((float) v);
    };
    f[vexaDrive] = [this, stored] (const juce::var& v)
    {
        juce::Logger::writeToLog ("Setting vexa drive to " + v.toString());
        if (vexaProcessor != nullptr)
            vexaProcessor->setTrimDB ((float) v, stored (vexaOutBoost));
    };
    f[vexaOutBoost] = [this, stored] (const juce::var& v)
    {
        juce::Logger::writeToLog ("Setting vexa out boost to " + v.toString());
        if (vexaProcessor != nullptr)
            vexaProcessor->setTrimDB (stored (vexaDrive), (float) v);
    };
}

// Polls first and then picks the rate for the next tick, fast with an editor open and slow
// without. An editor opening or closing therefore changes the rate one tick later. The timer is
// restarted only when the interval differs.
void OrvixProcessorBase::ChannelConfigTimerCallback::timerCallback()
{
    poll();

    // Only a running timer changes its rate: checks tick by hand.
    if (isTimerRunning())
        if (const auto wantedMs = 1000 / (owner->getActiveEditor() != nullptr ? meterRateHz : configRateHz); getTimerInterval() != wantedMs)
            startTimer (wantedMs);
}

// Lets the editor's display frames drive the poll. The first frame stops the timer, so the work
// has a single driver until editorFramesEnded hands it back.
void OrvixProcessorBase::ChannelConfigTimerCallback::runEditorFrame()
{
    if (! editorFrames)
    {
        editorFrames = true;
        stopTimer();
    }

    // Display frames come at the display's rate (60 Hz, 100 Hz where it names
    // none): the work runs at meterRateHz on average, half a period early at
    // most, and catches up on no more than one period after a stall.
    constexpr double periodMs = 1000.0 / meterRateHz;
    const auto now = juce::Time::getMillisecondCounterHiRes();

    // Take a period of 20 ms and a due time of 100: a frame at 89 is skipped, since 89 + 10 < 100,
    // while one at 91 polls and moves the due time to 120.
    if (now + 0.5 * periodMs < nextFrameMs)
        return;

    // Counting from the due time and not from now keeps the average rate steady. After a stall now
    // wins: with 120 due and a frame at 300, the next due time is 300, not 140, so missed periods
    // do not pile up.
    nextFrameMs = juce::jmax (nextFrameMs + periodMs, now);
    poll();
}

// Gives the poll back to the timer. Without this call nothing would poll after the editor's frames
// stop. It does nothing if no frame had taken over, which makes repeated calls harmless.
void OrvixProcessorBase::ChannelConfigTimerCallback::editorFramesEnded()
{
    if (! editorFrames)
        return;

    editorFrames = false;
    nextFrameMs = 0.0;
    startTimerHz (configRateHz);
}

void OrvixProcessorBase::ChannelConfigTimerCallback::poll()
{
    // Runs ahead of applyPendingSelection so that a changed choice reaches the cabinet within the
    // same poll. It also picks up a cabIrValue that was written without setCabIrValue.
    owner->applyCabinetChoice();

    if (auto* cab = owner->cabProcessor)
    {
        // One timer for both: the cabinet's own 50 Hz poll stops.
        cab->leaveSelectionToOwner();
        cab->applyPendingSelection();
    }

    publishMeters (owner->getActiveEditor() != nullptr);

    // Comparing the computed result on every poll catches a change whatever caused it. The graph
    // is rewired only on a difference.
    const auto config = owner->computeChannelConfig();

    if (config == lastConfig)
        return;

    juce::Logger::writeToLog ("Channel config changed to " + getChannelConfigName (config));
    owner->updateNodeChannelsAndConnections();
    lastConfig = config;
}

void OrvixProcessorBase::ChannelConfigTimerCallback::publishMeters (bool editorOpen)
{
    // Nobody shows the levels without an editor: the tree keeps its last values.
    if (! editorOpen)
    {
        // Zero marks that there is no previous publish. The first one after an editor opens then
        // uses the nominal period instead of the whole time the editor was closed.
        lastPublishMs = 0.0;
        return;
    }

    const auto now = juce::Time::getMillisecondCounterHiRes();
    // Limited to one second: a message thread held up for 5 s passes 1000 ms to the meters.
    const auto elapsedMs = lastPublishMs > 0.0 ? juce::jlimit (0.0, 1000.0, now - lastPublishMs) : owner->inputMeter.getNominalPeriodMs();
    lastPublishMs = now;

    for (auto* meter : { &owner->inputMeter, &owner->outputMeter, &owner->postGateMeter })
        meter->publish (elapsedMs);
}

//==============================================================================
void OrvixProcessorBase::numChannelsChanged()
{
    KalderProcessorBase::numChannelsChanged();
    updateNodeChannelsAndConnections();
    guiState.setProperty (juce::Identifier (kd::ids::channelConfig), computeChannelConfig(), nullptr);
}

// Can be run repeatedly, to bring the modules in line with the state held here after that state or
// the modules have changed.
void OrvixProcessorBase::initializeModules()
{
    juce::Logger::writeToLog ("entering initialize modules (base orvix)");

    if (ampProcessor != nullptr && ampProcessor->bypassParameter != nullptr)
        ampProcessor->bypassParameter->setValueNotifyingHost ((bool) guiState.getProperty (kd::ids::ampDspBypass) ? 1.0f : 0.0f);

    if (cabProcessor != nullptr)
    {
        // No custom response here means none in the cabinet either: it would
        // otherwise keep an earlier one that no saved state holds.
        if (customIrBuffer.getNumSamples() > 0)
            cabProcessor->setExternalImpulseResponse (customIrBuffer, customIrSampleRate);
        else
            cabProcessor->clearExternalImpulseResponse();

        // Recording the choice as applied keeps the next applyCabinetChoice from sending the same
        // one again.
        appliedCabIrValue.store (cabIrValue.load());
        cabProcessor->setSelectedIR (cabIrValue.load(), true);
    }

    if (vexaProcessor != nullptr && vexaProcessor->bypassParameter != nullptr)
        vexaProcessor->bypassParameter->setValueNotifyingHost ((bool) guiState.getProperty (kd::ids::vexaBypass) ? 1.0f : 0.0f);

    // Written only when they differ: the audio thread reads them every block.
    for (KalderProcessorModuleBase* module : { static_cast<KalderProcessorModuleBase*> (cabProcessor),
                                               static_cast<KalderProcessorModuleBase*> (vexaProcessor) })
    {
        // static_cast leaves a null pointer null, so an absent module arrives here as null.
        if (module == nullptr)
            continue;

        // The module keeps the address of a member that processChunk updates in each chunk it
        // processes with power on or fading. The destructor drops the graph in its body, before
        // the members are destroyed.
        if (module->muteFlag.load() != &inputSilent)
            module->muteFlag.store (&inputSilent);

        if (! juce::approximatelyEqual (module->muteRampSeconds, 0.1))
            module->muteRampSeconds = 0.1;
    }

    // The link is a weak pointer and does not keep the cabinet's parameter alive. An unset or
    // expired link locks to null, so it differs from an existing parameter and is renewed.
    if (vexaProcessor != nullptr && cabProcessor != nullptr
        && vexaProcessor->linkedBypassParameter.lock() != cabProcessor->bypassParameter)
        vexaProcessor->linkedBypassParameter = cabProcessor->bypassParameter;

    auto performanceMode = true;
    if (dspQualityParam == nullptr)
        juce::Logger::writeToLog ("Warning: dspQualityParam is nullptr");
    else
        performanceMode = dspQualityParam->getIndex() != 1;

    if (ampProcessor != nullptr)
    {
        ampProcessor->leftDSP.setPerformanceMode (performanceMode);
        ampProcessor->rightDSP.setPerformanceMode (performanceMode);

        // The parameter's scale is ten times the knob's: 7 becomes 0.7. The fallback of 0.4 equals
        // a parameter value of 4.
        const auto knob = ampGainValue != nullptr ? ampGainValue->load() * 0.1f : 0.4f;
        ampProcessor->leftDSP.setKnob (knob, false);
        ampProcessor->rightDSP.setKnob (knob, false);
    }

    // Running this again does not register the object twice, since JUCE's listener lists ignore a
    // listener they already hold. The single removal in the destructor is therefore enough.
    apvts.addParameterListener (kd::params::ampGain.getParamID(), this);
    apvts.addParameterListener (kd::ids::dspQuality.getParamID(), this);
}

void OrvixProcessorBase::initMonoInputMode()
{
    static const juce::PluginHostType host; // taken once per program run
    const auto stereoHost = host.isProTools() || host.isLogic() || host.isCubase() || host.isStudioOne()
                            || wrapperType == wrapperType_AAX;
    // Mono input starts off in the hosts named above and in AAX, and on everywhere else, the
    // standalone program included.
    guiState.setProperty (kd::ids::monoInputMode, ! stereoHost, nullptr);
    updateChannelConfig();
}

void OrvixProcessorBase::initDspQuality()
{
    if (dspQualityParam != nullptr)
        dspQualityParam->setValueNotifyingHost (1.0f);
    else
        juce::Logger::writeToLog ("Warning: dspQualityParam is nullptr");
}

void OrvixProcessorBase::updateDspQuality()
{
    bool high = false;

    if (dspQualityParam == nullptr)
        juce::Logger::writeToLog ("Warning: dspQualityParam is nullptr");
    else
        high = dspQualityParam->getIndex() == 1;

    // Offline rendering overrides the parameter: with index 0 the performance mode is on during
    // playback and off during an export; with index 1 it is off in both.
    const auto performanceMode = ! high && ! isNonRealtime();

    if (ampProcessor != nullptr)
    {
        ampProcessor->leftDSP.setPerformanceMode (performanceMode);
        ampProcessor->rightDSP.setPerformanceMode (performanceMode);
    }
}

void OrvixProcessorBase::setNonRealtime (bool isProcessingNonRealtime) noexcept
{
    // The base call has to come first, because updateDspQuality reads the new state through
    // isNonRealtime().
    juce::AudioProcessor::setNonRealtime (isProcessingNonRealtime);
    updateDspQuality();
}

// JUCE calls this on whichever thread changes the parameter, which under host automation can be
// the audio thread.
void OrvixProcessorBase::parameterChanged (const juce::String& parameterID, float)
{
    if (parameterID == kd::params::ampGain.getParamID())
    {
        // The cached value is already updated when JUCE notifies its listeners, so it can be read
        // in place of the argument.
        const auto knob = ampGainValue->load() * 0.1f;

        if (ampProcessor != nullptr)
        {
            ampProcessor->leftDSP.setKnob (knob, false);
            ampProcessor->rightDSP.setKnob (knob, false);
        }
    }
    else if (parameterID == kd::ids::dspQuality.getParamID())
    {
        updateDspQuality();
    }
}

void OrvixProcessorBase::parameterValueChanged (int parameterIndex, float)
{
    // The argument is normalised, so the choice's index is read from the parameter itself. Changes
    // of other parameters are ignored.
    if (watchedChoiceParameter != nullptr && parameterIndex == watchedChoiceParameter->getParameterIndex() && ampProcessor != nullptr)
        ampProcessor->setPedalChoice (watchedChoiceParameter->getIndex());
}

void OrvixProcessorBase::setCabIrValue (int choice)
{
    juce::Logger::writeToLog ("Setting cabIrValue to " + juce::String (choice));
    // Only 0 to 3 name a cabinet; anything else would select nothing known.
    cabIrValue.exchange (juce::jlimit (0, 3, choice));
    // Applies the choice at once instead of at the next poll. An out-of-range choice has been
    // limited by now: 7 became 3 and -1 became 0.
    applyCabinetChoice();
    // Not a parameter: a host that keeps the state hears of it this way.
    updateHostDisplay (ChangeDetails().withNonParameterStateChanged (true));
}

void OrvixProcessorBase::applyCabinetChoice()
{
    const auto choice = cabIrValue.load();

    // With no cabinet the applied value stays as it was, so the choice remains outstanding and
    // goes out once a cabinet exists.
    if (cabProcessor == nullptr || appliedCabIrValue.load() == choice)
        return;

    // With 2 wanted and 0 applied, this call sends 2 to the cabinet, and later polls find both
    // equal and return early.
    appliedCabIrValue.exchange (choice);
    cabProcessor->setSelectedIR (choice, false);
}
