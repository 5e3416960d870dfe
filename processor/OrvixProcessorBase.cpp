#include "processor/OrvixProcessorBase.h"

#include "dsp/AmpProcessor.h"
#include "dsp/CabProcessor.h"
#include "dsp/SimpleEQProcessor.h"
#include "dsp/VEXA1Processor.h"
#include "processor/Identifiers.h"
#include "processor/ParameterIds.h"

namespace
{
using IOProcessor = juce::AudioProcessorGraph::AudioGraphIOProcessor;
using Connection = juce::AudioProcessorGraph::Connection;
constexpr auto syncUpdate = juce::AudioProcessorGraph::UpdateKind::sync;

// Gain of the stereo-to-mono downmix: -6 dB.
constexpr float downmixGain = 0.5011872f;
// Below this the input counts as silent: 2^-23.
constexpr float silenceThreshold = 1.1920929e-7f;

float decibelsToGain (float dB) noexcept
{
    return juce::Decibels::decibelsToGain (dB);
}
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

    buildGuiStateUpdateFunctions();
    guiStateListener = std::make_unique<GuiStateListener> (guiState, &guiStateUpdateFunctions);
    channelConfigTimer = std::make_unique<ChannelConfigTimerCallback> (*this);
    channelConfigTimer->startTimerHz (30);

    juce::Logger::writeToLog ("entering orvix processor base");

    if (wrapperType == wrapperType_Standalone)
        uiWidth = 1000;

    initializeGraph();
    setLatencySamples (0);

    dspQualityParam = dynamic_cast<juce::AudioParameterChoice*> (apvts.getParameter (kd::ids::dspQuality.getParamID()));

    if (dspQualityParam != nullptr)
        dspQualityParam->setValueNotifyingHost (1.0f);
    else
        juce::Logger::writeToLog ("Warning: dspQualityParam is nullptr");

    initMonoInputMode();
    initDspQuality();

    for (auto* gate : { &monoGate, &stereoGate })
    {
        gate->setRatio (3.0f);
        gate->setAttack (3.0f);
        gate->setRelease (100.0f);
        gate->setThreshold (-55.0f);
    }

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

    guiState.setProperty (crossOver1, (double) 0.3f, nullptr);
    guiState.setProperty (crossOver2, (double) 0.6f, nullptr);
    guiState.setProperty (ampDspBypass, false, nullptr);
    guiState.setProperty (vexaBypass, false, nullptr);
    guiState.setProperty (showReferenceImage, false, nullptr);
    guiState.setProperty (juce::Identifier (kd::ids::channelConfig), computeChannelConfig(), nullptr);

    OrvixProcessorBase::initializeModules();
}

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
    ParameterVector params;
    addFloatParameter (params, kd::params::inputVolume, { -24.0f, 12.0f, 0.1f, 1.0f }, 0.0f);
    addFloatParameter (params, kd::params::outputVolume, { -12.0f, 6.0f, 0.1f, 1.0f }, 0.0f);
    addBoolParameter (params, kd::params::gateEnable, true);
    // The skew puts -60 dB at the middle of the control's travel.
    const auto skew = (float) (std::log (0.5) / std::log (67.0 / 147.0));
    addFloatParameter (params, kd::params::gateThreshold, { -127.0f, 20.0f, 0.5f, skew }, -60.0f);
    addAndConnectBoolParameterWithCustomNames (params, kd::params::bypass, "Power", true, "Power", "On", "Off");

    for (auto& p : KalderProcessorBase::createParameters())
        params.push_back (std::move (p));

    return params;
}

//==============================================================================
void OrvixProcessorBase::buildGuiStateUpdateFunctions()
{
    using namespace kd::ids;
    auto& f = guiStateUpdateFunctions;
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

void OrvixProcessorBase::ChannelConfigTimerCallback::timerCallback()
{
    owner->applyCabinetChoice();

    const auto config = owner->computeChannelConfig();

    if (config == lastConfig)
        return;

    juce::Logger::writeToLog ("Channel config changed to " + getChannelConfigName (config));
    owner->updateNodeChannelsAndConnections();
    lastConfig = config;
}

//==============================================================================
void OrvixProcessorBase::initializeGraph()
{
    juce::Logger::writeToLog ("entering initialize graph");

    auto newGraph = std::make_unique<ModuleGraph> (moduleConstructorMap.get());
    inputNode = outputNode = ampNode = cabNode = vexaNode = nullptr;
    moduleGraph = std::move (newGraph);

    auto& graph = moduleGraph->graph;
    graph.setPlayConfigDetails (getTotalNumInputChannels(), getTotalNumOutputChannels(), getSampleRate(), getBlockSize());
    graph.setLatencySamples (getLatencySamples());

    juce::AudioProcessorGraph::Node::Ptr* slots[] = { &inputNode, &outputNode, &cabNode, &vexaNode, &ampNode };
    const int ids[] = { 0, 1, 5, 3, 2 };

    for (size_t i = 0; i < std::size (ids); ++i)
    {
        *slots[i] = moduleGraph->addModule (ids[i], 0.5, 0.5);

        if (*slots[i] != nullptr)
            (*slots[i])->properties.set (kd::ids::nodeInstanceId, 0);
    }

    ampProcessor = ampNode != nullptr ? dynamic_cast<AmpProcessor*> (ampNode->getProcessor()) : nullptr;
    cabProcessor = cabNode != nullptr ? dynamic_cast<CabProcessor*> (cabNode->getProcessor()) : nullptr;
    vexaProcessor = vexaNode != nullptr ? dynamic_cast<VEXA1Processor*> (vexaNode->getProcessor()) : nullptr;

    updateNodeChannelsAndConnections();
}

void OrvixProcessorBase::setNodeChannels (juce::AudioProcessorGraph::Node* node, int numIns, int numOuts)
{
    // The graph's own input and output nodes follow its play configuration.
    if (node == nullptr || dynamic_cast<IOProcessor*> (node->getProcessor()) != nullptr)
        return;

    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (juce::AudioChannelSet::canonicalChannelSet (numIns));
    layout.outputBuses.add (juce::AudioChannelSet::canonicalChannelSet (numOuts));
    node->getProcessor()->setBusesLayout (layout);
}

void OrvixProcessorBase::connectNodes (juce::AudioProcessorGraph::Node* source, juce::AudioProcessorGraph::Node* destination, bool stereo)
{
    juce::Logger::writeToLog ("entering connectNodes (base orvix)");
    const auto mono = (bool) guiState.getProperty (kd::ids::monoInputMode, true);
    const auto ins = mono ? 1 : getTotalNumInputChannels();
    const auto chans = stereo ? getTotalNumOutputChannels() : 1;

    setNodeChannels (source, ins, chans);
    setNodeChannels (destination, chans, destination == outputNode.get() ? 0 : chans);

    auto& graph = moduleGraph->graph;
    graph.addConnection ({ { source->nodeID, 0 }, { destination->nodeID, 0 } }, syncUpdate);

    if (stereo)
        graph.addConnection ({ { source->nodeID, 1 }, { destination->nodeID, 1 } }, syncUpdate);
}

void OrvixProcessorBase::connectMonoToStereo (juce::AudioProcessorGraph::Node* source, juce::AudioProcessorGraph::Node* destination, int sourceOutputs)
{
    setNodeChannels (source, 1, sourceOutputs);
    setNodeChannels (destination, 2, destination == outputNode.get() ? 0 : 2);

    auto& graph = moduleGraph->graph;
    graph.addConnection ({ { source->nodeID, 0 }, { destination->nodeID, 0 } }, syncUpdate);
    graph.addConnection ({ { source->nodeID, sourceOutputs > 1 ? 1 : 0 }, { destination->nodeID, 1 } }, syncUpdate);
}

void OrvixProcessorBase::updateNodeChannelsAndConnections()
{
    juce::Logger::writeToLog ("entering updateNodeChannelsAndConnections (base orvix)");

    if (moduleGraph == nullptr || outputNode == nullptr || inputNode == nullptr || cabNode == nullptr
        || vexaNode == nullptr || ampNode == nullptr)
    {
        juce::Logger::writeToLog ("One or more of the nodes is null, returning");
        return;
    }

    auto& graph = moduleGraph->graph;
    const auto mono = (bool) guiState.getProperty (kd::ids::monoInputMode, true);
    const auto numIns = getTotalNumInputChannels();
    const auto numOuts = getTotalNumOutputChannels();
    const auto graphIns = mono ? 1 : numIns;
    const auto stereo = ! mono && numIns > 1;
    const auto monoToStereo = computeChannelConfig() == 2;

    // The wiring this configuration asks for: each module's final layout and
    // the connections, in the order the hops make them.
    const auto ins = mono ? 1 : numIns;
    const auto chans = stereo ? numOuts : 1;
    std::vector<std::pair<juce::AudioProcessorGraph::Node*, std::pair<int, int>>> layouts {
        { ampNode.get(), { ins, chans } },
        { cabNode.get(), { ins, chans } },
        { vexaNode.get(), monoToStereo ? std::pair { 1, 1 } : std::pair { ins, chans } },
    };
    std::vector<Connection> wanted;
    auto hop = [&] (juce::AudioProcessorGraph::Node* s, juce::AudioProcessorGraph::Node* d)
    {
        wanted.push_back ({ { s->nodeID, 0 }, { d->nodeID, 0 } });
        if (stereo)
            wanted.push_back ({ { s->nodeID, 1 }, { d->nodeID, 1 } });
    };
    hop (inputNode.get(), ampNode.get());
    hop (ampNode.get(), cabNode.get());
    hop (cabNode.get(), vexaNode.get());
    if (monoToStereo)
    {
        wanted.push_back ({ { vexaNode->nodeID, 0 }, { outputNode->nodeID, 0 } });
        wanted.push_back ({ { vexaNode->nodeID, 0 }, { outputNode->nodeID, 1 } });
    }
    else
    {
        hop (vexaNode.get(), outputNode.get());
    }

    auto sorted = [] (std::vector<Connection> v) { std::sort (v.begin(), v.end()); return v; };
    auto layoutMatches = [] (juce::AudioProcessorGraph::Node* node, std::pair<int, int> io)
    {
        auto* p = node->getProcessor();
        return p->getTotalNumInputChannels() == io.first && p->getTotalNumOutputChannels() == io.second;
    };

    bool unchanged = graph.getTotalNumInputChannels() == graphIns && graph.getTotalNumOutputChannels() == numOuts
                     && sorted (graph.getConnections()) == sorted (wanted);

    for (const auto& [node, io] : layouts)
        unchanged = unchanged && layoutMatches (node, io);

    if (unchanged)
        return;

    // Rewire with the audio callback kept out, so no module runs while its
    // layout changes.
    const auto wasSuspended = isSuspended();
    if (! wasSuspended)
        suspendProcessing (true);

    std::vector<std::pair<juce::AudioProcessorGraph::Node*, std::pair<int, int>>> before;
    for (const auto& [node, io] : layouts)
        before.push_back ({ node, { node->getProcessor()->getTotalNumInputChannels(), node->getProcessor()->getTotalNumOutputChannels() } });

    for (const auto& c : graph.getConnections())
        graph.removeConnection (c, syncUpdate);

    const auto rate = getSampleRate() > 0.0 ? getSampleRate() : processSpec.sampleRate;
    const auto block = getBlockSize() > 0 ? getBlockSize() : (int) processSpec.maximumBlockSize;
    graph.setPlayConfigDetails (graphIns, numOuts, rate, block);

    for (auto* io : { inputNode.get(), outputNode.get() })
        if (auto* ioProcessor = dynamic_cast<IOProcessor*> (io->getProcessor()))
            ioProcessor->setParentGraph (&graph);

    connectNodes (inputNode.get(), ampNode.get(), stereo);
    connectNodes (ampNode.get(), cabNode.get(), stereo);
    connectNodes (cabNode.get(), vexaNode.get(), stereo);

    if (monoToStereo)
        connectMonoToStereo (vexaNode.get(), outputNode.get(), 1);
    else
        connectNodes (vexaNode.get(), outputNode.get(), stereo);

    if (graphPrepared)
        for (const auto& [node, io] : before)
            if (! layoutMatches (node, io))
                node->getProcessor()->prepareToPlay (rate, block);

    updateNodePositions (graph);
    buildChainPlan();

    if (! wasSuspended)
        suspendProcessing (false);
}

void OrvixProcessorBase::buildChainPlan()
{
    ChainPlan plan;
    const auto& graph = moduleGraph->graph;
    const auto connections = graph.getConnections();
    auto* current = inputNode.get();

    while (current != nullptr && plan.numModules < ChainPlan::maxModules)
    {
        const auto next = std::find_if (connections.begin(), connections.end(),
                                        [current] (const Connection& c) { return c.source.nodeID == current->nodeID; });

        if (next == connections.end() || next->destination.nodeID == outputNode->nodeID)
            break;

        current = graph.getNodeForId (next->destination.nodeID);

        if (current == nullptr)
            break;

        auto* processor = current->getProcessor();
        plan.modules[(size_t) plan.numModules] = processor;
        plan.channels[(size_t) plan.numModules] = juce::jmin (2, juce::jmax (processor->getTotalNumInputChannels(), processor->getTotalNumOutputChannels()));
        ++plan.numModules;
    }

    for (const auto& c : connections)
        if (current != nullptr && c.source.nodeID == current->nodeID && c.destination.nodeID == outputNode->nodeID
            && juce::isPositiveAndBelow (c.destination.channelIndex, 2))
            plan.outputSource[(size_t) c.destination.channelIndex] = c.source.channelIndex;

    plan.numOutputs = graph.getTotalNumOutputChannels();
    chainPlan = plan;
}

void OrvixProcessorBase::renderChain (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) noexcept
{
    // Runs the modules in the order and channel layout the graph wires them.
    // JUCE's own graph rendering would take each node's lock and reallocate
    // whenever the block length changes, both on this thread.
    const auto numSamples = buffer.getNumSamples();
    const auto numChannels = buffer.getNumChannels();

    for (int i = 0; i < chainPlan.numModules; ++i)
    {
        const auto channels = juce::jmin (chainPlan.channels[(size_t) i], numChannels);

        if (channels <= 0)
            continue;

        juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), channels, numSamples);
        chainPlan.modules[(size_t) i]->processBlock (view, midi);
    }

    // The output node: each output channel takes the last module's channel
    // wired to it (always one at or below its own index); others are silent.
    for (int ch = numChannels; --ch >= 0;)
    {
        const auto source = ch < chainPlan.numOutputs && ch < 2 ? chainPlan.outputSource[(size_t) ch] : -1;

        if (! juce::isPositiveAndBelow (source, numChannels))
            buffer.clear (ch, 0, numSamples);
        else if (source != ch)
            buffer.copyFrom (ch, 0, buffer, source, 0, numSamples);
    }
}

void OrvixProcessorBase::updateNodePositions (juce::AudioProcessorGraph& graph)
{
    const auto connections = graph.getConnections();
    juce::AudioProcessorGraph::Node* first = nullptr;

    for (auto* node : graph.getNodes())
    {
        const auto isDestination = std::any_of (connections.begin(), connections.end(),
                                                [node] (const Connection& c) { return c.destination.nodeID == node->nodeID; });
        if (! isDestination)
        {
            first = node;
            break;
        }
    }

    if (first == nullptr)
        return;

    std::vector<juce::AudioProcessorGraph::Node*> chain { first };

    while (chain.size() <= (size_t) graph.getNumNodes())
    {
        const auto last = chain.back()->nodeID;
        const auto next = std::find_if (connections.begin(), connections.end(), [last] (const Connection& c) { return c.source.nodeID == last; });

        if (next == connections.end())
            break;

        chain.push_back (graph.getNodeForId (next->destination.nodeID));
    }

    const auto step = connections.empty() ? 0.9 : 0.9 / (double) chain.size();
    auto y = 0.1;

    for (auto* node : chain)
    {
        node->properties.set (kd::ids::graph::x, 0.5);
        node->properties.set (kd::ids::graph::y, y);
        y += step;
    }
}

//==============================================================================
void OrvixProcessorBase::numChannelsChanged()
{
    KalderProcessorBase::numChannelsChanged();
    updateNodeChannelsAndConnections();
    guiState.setProperty (juce::Identifier (kd::ids::channelConfig), computeChannelConfig(), nullptr);
}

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

        appliedCabIrValue.store (cabIrValue.load());
        cabProcessor->setSelectedIR (cabIrValue.load(), true);
    }

    if (vexaProcessor != nullptr && vexaProcessor->bypassParameter != nullptr)
        vexaProcessor->bypassParameter->setValueNotifyingHost ((bool) guiState.getProperty (kd::ids::vexaBypass) ? 1.0f : 0.0f);

    // Written only when they differ: the audio thread reads them every block.
    for (KalderProcessorModuleBase* module : { static_cast<KalderProcessorModuleBase*> (cabProcessor),
                                               static_cast<KalderProcessorModuleBase*> (vexaProcessor) })
    {
        if (module == nullptr)
            continue;

        if (module->muteFlag.load() != &inputSilent)
            module->muteFlag.store (&inputSilent);

        if (! juce::approximatelyEqual (module->muteRampSeconds, 0.1))
            module->muteRampSeconds = 0.1;
    }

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

        const auto knob = ampGainValue != nullptr ? ampGainValue->load() * 0.1f : 0.4f;
        ampProcessor->leftDSP.setKnob (knob, false);
        ampProcessor->rightDSP.setKnob (knob, false);
    }

    apvts.addParameterListener (kd::params::ampGain.getParamID(), this);
    apvts.addParameterListener (kd::ids::dspQuality.getParamID(), this);
}

void OrvixProcessorBase::initMonoInputMode()
{
    static const juce::PluginHostType host; // taken once per program run
    const auto stereoHost = host.isProTools() || host.isLogic() || host.isCubase() || host.isStudioOne()
                            || wrapperType == wrapperType_AAX;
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

    const auto performanceMode = ! high && ! isNonRealtime();

    if (ampProcessor != nullptr)
    {
        ampProcessor->leftDSP.setPerformanceMode (performanceMode);
        ampProcessor->rightDSP.setPerformanceMode (performanceMode);
    }
}

void OrvixProcessorBase::setNonRealtime (bool isProcessingNonRealtime) noexcept
{
    juce::AudioProcessor::setNonRealtime (isProcessingNonRealtime);
    updateDspQuality();
}

void OrvixProcessorBase::parameterChanged (const juce::String& parameterID, float)
{
    if (parameterID == kd::params::ampGain.getParamID())
    {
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
    if (watchedChoiceParameter != nullptr && parameterIndex == watchedChoiceParameter->getParameterIndex() && ampProcessor != nullptr)
        ampProcessor->setPedalChoice (watchedChoiceParameter->getIndex());
}

void OrvixProcessorBase::setCabIrValue (int choice)
{
    juce::Logger::writeToLog ("Setting cabIrValue to " + juce::String (choice));
    // Only 0 to 3 name a cabinet; anything else would select nothing known.
    cabIrValue.exchange (juce::jlimit (0, 3, choice));
    applyCabinetChoice();
    // Not a parameter: a host that keeps the state hears of it this way.
    updateHostDisplay (ChangeDetails().withNonParameterStateChanged (true));
}

void OrvixProcessorBase::applyCabinetChoice()
{
    const auto choice = cabIrValue.load();

    if (cabProcessor == nullptr || appliedCabIrValue.load() == choice)
        return;

    appliedCabIrValue.exchange (choice);
    cabProcessor->setSelectedIR (choice, false);
}

//==============================================================================
int OrvixProcessorBase::getLatencyForSampleRate() const
{
    const auto rate = processSpec.sampleRate;
    auto near = [rate] (double r) { return std::abs (rate - r) < 0.0001; };

    if (near (44100.0) || near (48000.0))
        return 3;

    if (near (176400.0) || near (192000.0))
        return 13;

    return 0;
}

void OrvixProcessorBase::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    juce::Logger::writeToLog ("entering prepareToPlay (base orvix)");

    samplesPerBlock = juce::jmax (1, samplesPerBlock);
    setRateAndBufferSizeDetails (sampleRate, samplesPerBlock);
    const auto numChannels = juce::jmax (getTotalNumInputChannels(), getTotalNumOutputChannels());
    processSpec = { sampleRate, (juce::uint32) samplesPerBlock, (juce::uint32) numChannels };

    // Every buffer the audio thread uses, sized for the largest chunk.
    maxBlockSize = samplesPerBlock;
    maxChannels = juce::jmax (2, numChannels);
    for (auto* b : { &workBuffer, &processedBuffer, &clickBuffer, &dryBuffer })
    {
        b->setSize (maxChannels, maxBlockSize);
        b->clear();
    }
    spareMidi.ensureSize (256);

    const auto fadeLength = (int) std::floor (0.2 * sampleRate);
    for (auto* g : { &powerDryGain, &powerWetGain })
    {
        g->reset (fadeLength);
        g->setCurrentAndTargetValue (g->getTargetValue());
    }

    const auto latency = getLatencyForSampleRate();
    setLatencySamples (latency);
    bypassDelay.reset();
    bypassDelay.prepare ({ sampleRate, (juce::uint32) samplesPerBlock, (juce::uint32) maxChannels });
    bypassDelay.setDelay ((float) juce::jlimit (0, 100, latency));

    monoGate.reset();
    monoGate.prepare ({ sampleRate, (juce::uint32) samplesPerBlock, 1 });
    stereoGate.reset();
    stereoGate.prepare ({ sampleRate, (juce::uint32) samplesPerBlock, (juce::uint32) maxChannels });

    for (auto* meter : { &inputMeter, &postGateMeter, &outputMeter })
        meter->prepare (processSpec);

    lastInputGainDb = inputVolumeValue->load();
    lastOutputGainDb = outputVolumeValue->load();

    appliedCabIrValue.exchange (cabIrValue.load());
    if (cabProcessor != nullptr)
        cabProcessor->setSelectedIR (cabIrValue.load(), true);

    updateDspQuality();

    if (ampProcessor != nullptr)
    {
        const auto knob = ampGainValue->load() * 0.1f;
        ampProcessor->leftDSP.setKnob (knob, true);
        ampProcessor->rightDSP.setKnob (knob, true);
    }

    updateNodeChannelsAndConnections();
    moduleGraph->graph.prepareToPlay (sampleRate, samplesPerBlock);
    graphPrepared = true;

    tuner.detector.setSampleRate ((float) (int) sampleRate);

    if (wrapperType == wrapperType_Standalone)
    {
        recorder.setSampleRate (sampleRate);
        metronome.setSampleRate (samplesPerBlock, sampleRate);
    }
}

void OrvixProcessorBase::releaseResources()
{
    monoGate.reset();
    stereoGate.reset();
    moduleGraph->graph.releaseResources();
    graphPrepared = false;
}

//==============================================================================
void OrvixProcessorBase::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    juce::ScopedNoDenormals noDenormals;

    const auto numSamples = buffer.getNumSamples();

    if (getTotalNumInputChannels() <= 0 || getTotalNumOutputChannels() <= 0 || numSamples <= 0 || maxBlockSize <= 0)
        return;

    // Blocks longer than prepared run in prepared-size pieces, so no buffer
    // ever grows on this thread. The referencing buffers do not allocate.
    const auto numChannels = juce::jmin (buffer.getNumChannels(), maxChannels);

    for (int start = 0; start < numSamples; start += maxBlockSize)
    {
        const auto length = juce::jmin (maxBlockSize, numSamples - start);
        juce::AudioBuffer<float> chunk (buffer.getArrayOfWritePointers(), numChannels, start, length);
        auto& chunkMidi = start == 0 ? midi : spareMidi;
        processChunk (chunk, chunkMidi);
        spareMidi.clear();
    }
}

void OrvixProcessorBase::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    const auto numSamples = buffer.getNumSamples();

    if (getTotalNumInputChannels() <= 0 || getTotalNumOutputChannels() <= 0 || numSamples <= 0 || maxBlockSize <= 0)
        return;

    const auto numChannels = juce::jmin (buffer.getNumChannels(), maxChannels);

    for (int start = 0; start < numSamples; start += maxBlockSize)
    {
        const auto length = juce::jmin (maxBlockSize, numSamples - start);
        juce::AudioBuffer<float> chunk (buffer.getArrayOfWritePointers(), numChannels, start, length);
        fillDryBuffer (chunk, numChannels, length);

        for (int ch = 0; ch < numChannels; ++ch)
            chunk.copyFrom (ch, 0, dryBuffer, ch, 0, length);
    }
}

void OrvixProcessorBase::fillDryBuffer (const juce::AudioBuffer<float>& buffer, int numChannels, int numSamples)
{
    // The power switch's dry signal: the input through the latency-matching
    // delay, fed every block so the line never holds stale audio, with a
    // mono input copied to both outputs.
    dryBuffer.setSize (numChannels, numSamples, false, false, true);

    for (int ch = 0; ch < numChannels; ++ch)
    {
        const auto* in = buffer.getReadPointer (ch);
        auto* out = dryBuffer.getWritePointer (ch);

        for (int i = 0; i < numSamples; ++i)
        {
            bypassDelay.pushSample (ch, in[i]);
            out[i] = bypassDelay.popSample (ch);
        }
    }

    if (getTotalNumInputChannels() == 1 && getTotalNumOutputChannels() == 2 && numChannels >= 2)
        dryBuffer.copyFrom (1, 0, dryBuffer, 0, 0, numSamples);
}

void OrvixProcessorBase::fillWorkBuffer (const juce::AudioBuffer<float>& buffer, int config, int numSamples)
{
    workBuffer.setSize (config == 0 ? 1 : 2, numSamples, false, false, true);
    workBuffer.clear();

    if (config == 2 && getTotalNumInputChannels() >= 2 && buffer.getNumChannels() >= 2)
    {
        // Downmix at -6 dB; the device buffer itself stays untouched.
        workBuffer.copyFrom (0, 0, buffer.getReadPointer (0), numSamples, downmixGain);
        workBuffer.addFrom (0, 0, buffer.getReadPointer (1), numSamples, downmixGain);
        return;
    }

    workBuffer.copyFrom (0, 0, buffer, 0, 0, numSamples);

    if (workBuffer.getNumChannels() == 2 && buffer.getNumChannels() >= 2)
        workBuffer.copyFrom (1, 0, buffer, 1, 0, numSamples);
}

void OrvixProcessorBase::copyFromWorkBuffer (const juce::AudioBuffer<float>& source, juce::AudioBuffer<float>& destination,
                                             int numChannels, int numSamples)
{
    destination.copyFrom (0, 0, source, 0, 0, numSamples);

    if (numChannels >= 2)
        destination.copyFrom (1, 0, source, source.getNumChannels() == 2 ? 1 : 0, 0, numSamples);
    else if (source.getNumChannels() == 2)
        destination.addFrom (0, 0, source, 1, 0, numSamples);
}

void OrvixProcessorBase::applyGainRamp (juce::AudioBuffer<float>& buffer, float fromDb, float toDb, int numSamples)
{
    const auto g0 = decibelsToGain (fromDb);
    const auto g1 = decibelsToGain (toDb);

    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        buffer.applyGainRamp (ch, 0, numSamples, g0, g1);
}

void OrvixProcessorBase::processChunk (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    const auto n = buffer.getNumSamples();
    const auto numIns = getTotalNumInputChannels();
    const auto numChannels = buffer.getNumChannels();

    for (int ch = numIns; ch < numChannels; ++ch)
        buffer.clear (ch, 0, n);

    fillDryBuffer (buffer, numChannels, n);

    const auto powerOff = bypassValue->load() < 0.5f;
    const auto config = computeChannelConfig();
    fillWorkBuffer (buffer, config, n);

    // The tuner listens whether or not the amplifier is powered.
    tuner.pushSamples (workBuffer);
    const auto tunerMutes = tuner.tunerActive.load() && tuner.muteWhileTuning.load();

    if (powerOff && powerWetGain.getCurrentValue() <= 0.0f && ! powerWetGain.isSmoothing())
    {
        for (int ch = 0; ch < numChannels; ++ch)
        {
            if (tunerMutes)
                buffer.clear (ch, 0, n);
            else
                buffer.copyFrom (ch, 0, dryBuffer, ch, 0, n);
        }

        runPracticeTools (buffer, numChannels, n);
        return;
    }

    const auto inputDb = inputVolumeValue->load();
    applyGainRamp (workBuffer, lastInputGainDb, inputDb, n);
    lastInputGainDb = inputDb;

    inputMeter.process (juce::dsp::AudioBlock<const float> (workBuffer.getArrayOfReadPointers(), (size_t) workBuffer.getNumChannels(), (size_t) n));
    inputMeter.newDataFlag.exchange (true);
    inputSilent.store (inputMeter.getLatestPeak (0) < silenceThreshold && inputMeter.getLatestPeak (1) < silenceThreshold);

    if (gateEnableValue->load() > 0.5f)
    {
        const auto threshold = gateThresholdValue->load();

        if (threshold < lastGateThresholdDb || threshold > lastGateThresholdDb)
        {
            monoGate.setThreshold (threshold);
            stereoGate.setThreshold (threshold);
            lastGateThresholdDb = threshold;
        }

        if (workBuffer.getNumChannels() == 1)
        {
            auto* x = workBuffer.getWritePointer (0);
            for (int i = 0; i < n; ++i)
                x[i] = monoGate.processSample (0, x[i]);
        }
        else
        {
            for (int ch = 0; ch < workBuffer.getNumChannels(); ++ch)
            {
                auto* x = workBuffer.getWritePointer (ch);
                for (int i = 0; i < n; ++i)
                    x[i] = stereoGate.processSample (ch, x[i]);
            }
        }
    }

    postGateMeter.process (juce::dsp::AudioBlock<const float> (workBuffer.getArrayOfReadPointers(), (size_t) workBuffer.getNumChannels(), (size_t) n));
    postGateMeter.newDataFlag.exchange (true);

    if (graphPrepared)
        renderChain (workBuffer, midi);

    const auto outputDb = outputVolumeValue->load();
    applyGainRamp (workBuffer, lastOutputGainDb, outputDb, n);
    lastOutputGainDb = outputDb;

    if (powerOff || powerWetGain.getCurrentValue() < 1.0f || powerWetGain.isSmoothing())
    {
        processedBuffer.setSize (numChannels, n, false, false, true);
        processedBuffer.clear();
        copyFromWorkBuffer (workBuffer, processedBuffer, numChannels, n);
        processPowerCrossfade (buffer, numChannels, n, powerOff);
    }
    else
    {
        copyFromWorkBuffer (workBuffer, buffer, numChannels, n);
    }

    // The tuner's mute silences the dry side of a running fade as well.
    if (tunerMutes)
        for (int ch = 0; ch < numChannels; ++ch)
            buffer.clear (ch, 0, n);

    outputMeter.process (juce::dsp::AudioBlock<const float> (buffer.getArrayOfReadPointers(), (size_t) numChannels, (size_t) n));
    outputMeter.newDataFlag.exchange (true);

    runPracticeTools (buffer, numChannels, n);
}

void OrvixProcessorBase::processPowerCrossfade (juce::AudioBuffer<float>& buffer, int numChannels, int numSamples, bool powerOff)
{
    if (powerOff)
    {
        if (powerWetGain.getTargetValue() > 0.0f)
        {
            powerDryGain.setTargetValue (1.0f);
            powerWetGain.setTargetValue (0.0f);
        }
    }
    else if (powerDryGain.getTargetValue() > 0.0f)
    {
        powerDryGain.setTargetValue (0.0f);
        powerWetGain.setTargetValue (1.0f);
    }

    // A finished fade: one side alone.
    auto& chosen = powerOff ? powerDryGain : powerWetGain;
    if (! chosen.isSmoothing() && chosen.getCurrentValue() >= 1.0f)
    {
        const auto& source = powerOff ? dryBuffer : processedBuffer;
        for (int ch = 0; ch < numChannels; ++ch)
            buffer.copyFrom (ch, 0, source, ch, 0, numSamples);
        return;
    }

    powerDryGain.applyGain (dryBuffer, numSamples);
    powerWetGain.applyGain (processedBuffer, numSamples);

    for (int ch = 0; ch < numChannels; ++ch)
    {
        buffer.copyFrom (ch, 0, dryBuffer, ch, 0, numSamples);
        buffer.addFrom (ch, 0, processedBuffer, ch, 0, numSamples);
    }
}

void OrvixProcessorBase::runPracticeTools (juce::AudioBuffer<float>& buffer, int numChannels, int numSamples)
{
    if (wrapperType != wrapperType_Standalone)
        return;

    if (recorder.isRecording())
        recorder.write (buffer.getArrayOfReadPointers(), numSamples);

    if (metronome.isTapActive())
        metronome.processTapTempo (buffer);

    if (metronome.isPlaying())
    {
        clickBuffer.setSize (numChannels, numSamples, false, false, true);
        clickBuffer.clear();
        metronome.render (clickBuffer);
        buffer.addFrom (0, 0, clickBuffer, 0, 0, numSamples);

        if (numChannels >= 2)
            buffer.addFrom (1, 0, clickBuffer, 1, 0, numSamples);
    }
}
