/*
 * Builds a serial module graph (input, amp, cab, vexa, output) and flattens its wiring into
 * chainPlan, the list that renderChain walks on the audio thread. initializeGraph creates the
 * nodes and hands over to updateNodeChannelsAndConnections, which works out the layouts and
 * connections the current channel setup needs and returns early when the graph already has them.
 * Otherwise it suspends processing, rewires hop by hop, re-prepares modules whose layout changed,
 * and rebuilds the plan before resuming. The plan holds raw processor pointers owned by the
 * graph's nodes, so it has to be rebuilt whenever nodes or connections change.
 */
#include "processor/OrvixProcessorBase.h"

#include "dsp/AmpProcessor.h"
#include "dsp/CabProcessor.h"
#include "dsp/VEXA1Processor.h"
#include "identifiers/Identifiers.h"

// The module graph: its nodes, channel counts and connections, and the plan
// the audio thread follows through it.

namespace
{
using IOProcessor = juce::AudioProcessorGraph::AudioGraphIOProcessor;
using Connection = juce::AudioProcessorGraph::Connection;
// Asks the graph to rebuild at once after a connection change instead of deferring the rebuild.
constexpr auto syncUpdate = juce::AudioProcessorGraph::UpdateKind::sync;
} // namespace

//==============================================================================
void OrvixProcessorBase::initializeGraph()
{
    juce::Logger::writeToLog ("entering initialize graph");

    auto newGraph = std::make_unique<ModuleGraph> (moduleConstructorMap.get());
    // The node references are counted, so they are dropped before the old graph is replaced;
    // otherwise they would keep its nodes alive beyond it.
    inputNode = outputNode = ampNode = cabNode = vexaNode = nullptr;
    moduleGraph = std::move (newGraph);

    auto& graph = moduleGraph->graph;
    graph.setPlayConfigDetails (getTotalNumInputChannels(), getTotalNumOutputChannels(), getSampleRate(), getBlockSize());
    graph.setLatencySamples (getLatencySamples());

    juce::AudioProcessorGraph::Node::Ptr* slots[] = { &inputNode, &outputNode, &cabNode, &vexaNode, &ampNode };
    // Paired with slots by index, so the two arrays must be edited together: cabNode gets id 5,
    // vexaNode 3 and ampNode 2.
    const int ids[] = { 0, 1, 5, 3, 2 };

    for (size_t i = 0; i < std::size (ids); ++i)
    {
        *slots[i] = moduleGraph->addModule (ids[i], 0.5, 0.5);

        if (*slots[i] != nullptr)
            (*slots[i])->properties.set (kd::ids::nodeInstanceId, 0);
    }

    // Non-owning shortcuts into the nodes. The cast leaves null when a node is absent or holds a
    // processor of another type, so users of these pointers must allow for null.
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

// Wires one hop and sets the layout at both ends; neither node may be null. A module in the middle
// of the chain is set twice, first as destination with chans inputs, then as source with ins
// inputs, and the later call decides its final layout. That is why the hops have to be made from
// input to output.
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

// Fans a mono source out to both channels of the destination. With sourceOutputs 1, source channel
// 0 feeds destination channels 0 and 1; with 2, source channel 1 feeds destination channel 1.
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
    // With two inputs and two outputs and mono mode off, the modules become 2 in, 2 out and the
    // four hops need 8 connections. With mono mode on, they become 1 in, 1 out; if the channel
    // config is 2, three single hops plus the fan-out to the output make 5.
    const auto stereo = ! mono && numIns > 1;
    const auto monoToStereo = computeChannelConfig() == 2;

    // The wiring this configuration asks for: each module's final layout and
    // the connections, in the order the hops make them.
    const auto ins = mono ? 1 : numIns;
    const auto chans = stereo ? numOuts : 1;
    // These must equal what connectNodes and connectMonoToStereo leave behind. If the two drift
    // apart, the comparison below fails on every call and the graph is rewired, with audio
    // suspended, although nothing changed.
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

    // Takes its argument by value, so wanted keeps its order; sorting makes the comparison
    // independent of the order in which connections were added.
    auto sorted = [] (std::vector<Connection> v) { std::sort (v.begin(), v.end()); return v; };
    auto layoutMatches = [] (juce::AudioProcessorGraph::Node* node, std::pair<int, int> io)
    {
        auto* p = node->getProcessor();
        return p->getTotalNumInputChannels() == io.first && p->getTotalNumOutputChannels() == io.second;
    };

    // Sample rate and block size are not compared: a call where only those differ returns early.
    bool unchanged = graph.getTotalNumInputChannels() == graphIns && graph.getTotalNumOutputChannels() == numOuts
                     && sorted (graph.getConnections()) == sorted (wanted);

    for (const auto& [node, io] : layouts)
        unchanged = unchanged && layoutMatches (node, io);

    if (unchanged)
        return;

    // Rewire with the audio callback kept out, so no module runs while its
    // layout changes.
    const auto wasSuspended = isSuspended();
    // A caller may already have suspended processing, as setStateInformation does for a whole
    // restore. Resuming here would then let audio run in the middle of that restore, so the
    // earlier state is kept.
    if (! wasSuspended)
        suspendProcessing (true);

    // Channel counts from before the rewiring, kept to tell later which modules need preparing
    // again.
    std::vector<std::pair<juce::AudioProcessorGraph::Node*, std::pair<int, int>>> before;
    for (const auto& [node, io] : layouts)
        before.push_back ({ node, { node->getProcessor()->getTotalNumInputChannels(), node->getProcessor()->getTotalNumOutputChannels() } });

    // getConnections returns a copy, so removing connections while looping over it is fine.
    for (const auto& c : graph.getConnections())
        graph.removeConnection (c, syncUpdate);

    // Before the host has set a rate or block size these are zero, and the values in processSpec
    // stand in.
    const auto rate = getSampleRate() > 0.0 ? getSampleRate() : processSpec.sampleRate;
    const auto block = getBlockSize() > 0 ? getBlockSize() : (int) processSpec.maximumBlockSize;
    graph.setPlayConfigDetails (graphIns, numOuts, rate, block);

    // The input and output processors take their channel counts from the parent graph. Setting it
    // again makes them pick up the new configuration, which has to happen before connections to
    // those channels are added.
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

    // A module that went from 1 in, 1 out to 2 in, 2 out is prepared again for its new channel
    // count; one whose counts stayed the same keeps its running state.
    if (graphPrepared)
        for (const auto& [node, io] : before)
            if (! layoutMatches (node, io))
                node->getProcessor()->prepareToPlay (rate, block);

    updateNodePositions (graph);
    // Needs the finished connections and layouts, and must come before processing resumes because
    // renderChain reads the plan without a lock.
    buildChainPlan();

    if (! wasSuspended)
        suspendProcessing (false);
}

// Follows the first connection out of each node, which is enough because a node here feeds just
// one other node, even when two channels link them. On leaving the loop, current is the last
// module before the output, or the input node if there are none.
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
        // Modules process in place, so the view must cover the larger of the input and output
        // counts, capped at 2.
        plan.channels[(size_t) plan.numModules] = juce::jmin (2, juce::jmax (processor->getTotalNumInputChannels(), processor->getTotalNumOutputChannels()));
        ++plan.numModules;
    }

    // Records which channel of the last module feeds each output: stereo wiring gives 0 and 1, the
    // mono fan-out gives 0 and 0.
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

        // The view points at the buffer's own channels, so each module's output is the next one's
        // input without copying.
        juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), channels, numSamples);
        chainPlan.modules[(size_t) i]->processBlock (view, midi);
    }

    // The output node: each output channel takes the last module's channel
    // wired to it (always one at or below its own index); others are silent.
    for (int ch = numChannels; --ch >= 0;)
    {
        // Going from the highest channel down keeps sources intact: if output 1 takes channel 0
        // while output 0 has no source, channel 0 is copied before it is cleared.
        const auto source = ch < chainPlan.numOutputs && ch < 2 ? chainPlan.outputSource[(size_t) ch] : -1;

        if (! juce::isPositiveAndBelow (source, numChannels))
            buffer.clear (ch, 0, numSamples);
        else if (source != ch)
            buffer.copyFrom (ch, 0, buffer, source, 0, numSamples);
    }
}

// Lays the chain out top to bottom by storing x and y as node properties. It starts from the first
// node that no connection leads into and does nothing if there is none.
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

    // The size limit ends the walk even if the connections form a loop.
    while (chain.size() <= (size_t) graph.getNumNodes())
    {
        const auto last = chain.back()->nodeID;
        const auto next = std::find_if (connections.begin(), connections.end(), [last] (const Connection& c) { return c.source.nodeID == last; });

        if (next == connections.end())
            break;

        chain.push_back (graph.getNodeForId (next->destination.nodeID));
    }

    // Five nodes give a step of 0.18, so y runs 0.1, 0.28, 0.46, 0.64, 0.82 and stays below 1.
    const auto step = connections.empty() ? 0.9 : 0.9 / (double) chain.size();
    auto y = 0.1;

    for (auto* node : chain)
    {
        node->properties.set (kd::ids::graph::x, 0.5);
        node->properties.set (kd::ids::graph::y, y);
        y += step;
    }
}
