/*
 * Pins down what a newly built processor exposes: its parameters, the channel configuration it
 * derives from buses and input mode, its five-node module graph, and when that graph is rewired.
 * Two tests build OrvixProcessor directly; the others use makeProcessor, which sets the bus layout
 * and input mode before it updates the channel configuration. Expected values live in case tables,
 * and SCOPED_TRACE names the failing row. The rewiring test counts log lines by their opening
 * words, so changing those log texts breaks it.
 */
#include <gtest/gtest.h>

#include "ProcessorTestHelpers.h"

using namespace kd::test;

TEST (ProcessorLayout, ParametersInOrderWithRangesDefaultsAndTexts)
{
    OrvixProcessor p;
    struct Case { const char* id; int version; const char* name; float min, max, interval, skew, defaultPlain; };
    const Case cases[] = {
        { "Input-Volume", 1, "Input Volume", -24.0f, 12.0f, 0.1f, 1.0f, 0.0f },
        { "Output-Volume", 1, "Output Volume", -12.0f, 6.0f, 0.1f, 1.0f, 0.0f },
        { "Gate-Enable", 1, "Gate Enable", 0.0f, 1.0f, 1.0f, 1.0f, 1.0f },
        { "Gate-Threshold", 1, "Gate Threshold", -127.0f, 20.0f, 0.5f, 0.8821585f, -60.0f },
        { "Bypass", 2, "Power", 0.0f, 1.0f, 1.0f, 1.0f, 1.0f },
        { "DSP-Quality", 3, "DSP Quality", 0.0f, 1.0f, 1.0f, 1.0f, 1.0f },
        { "Amp-Gain", 1, "Amp Gain", 0.0f, 10.0f, 0.01f, 1.02f, 4.0f },
        { "Pedal", 1, "Pedal", 0.0f, 1.0f, 1.0f, 1.0f, 1.0f },
    };

    const auto& params = p.getParameters();
    // Must be fatal: the loop below indexes cases by parameter position, so a longer parameter
    // list would read past the table. Position is part of the check, so reordering the parameters
    // fails too.
    ASSERT_EQ (params.size(), (int) std::size (cases));

    for (int i = 0; i < params.size(); ++i)
    {
        const auto& c = cases[i];
        SCOPED_TRACE (c.id);
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (params[i]);
        ASSERT_NE (ranged, nullptr);
        EXPECT_EQ (ranged->getParameterID(), c.id);
        EXPECT_EQ (ranged->getVersionHint(), c.version);
        EXPECT_EQ (ranged->getName (100), c.name);
        const auto& range = ranged->getNormalisableRange();
        EXPECT_FLOAT_EQ (range.start, c.min);
        EXPECT_FLOAT_EQ (range.end, c.max);
        EXPECT_FLOAT_EQ (range.interval, c.interval);
        EXPECT_NEAR (range.skew, c.skew, 1.0e-6f);
        EXPECT_FLOAT_EQ (ranged->convertFrom0to1 (ranged->getDefaultValue()), c.defaultPlain);
    }

    // -60 dB sits at the middle of the gate threshold's travel.
    auto* threshold = p.apvts.getParameter ("Gate-Threshold");
    // The skew of 0.8821585 gives this: 0.5 to the power 1 / 0.8821585 is about 0.4558, and 0.4558
    // of the 147 dB span is 67 dB above -127.
    EXPECT_NEAR (threshold->convertFrom0to1 (0.5f), -60.0f, 0.01f);

    struct TextCase { const char* id; float value; const char* text; } texts[] = {
        { "Bypass", 1.0f, "On" }, { "Bypass", 0.0f, "Off" }, { "Pedal", 1.0f, "On" }, { "Pedal", 0.0f, "Off" },
        { "DSP-Quality", 1.0f, "High" }, { "DSP-Quality", 0.0f, "Normal" },
    };
    for (const auto& t : texts)
    {
        SCOPED_TRACE (juce::String (t.id) + " " + t.text);
        // The second argument is a length limit of 1, yet the whole word is expected: "Normal",
        // not "N".
        EXPECT_EQ (p.apvts.getParameter (t.id)->getText (t.value, 1), t.text);
    }
    EXPECT_EQ (p.apvts.getParameter ("Bypass")->getLabel(), "Power");
}

TEST (ProcessorLayout, ChannelConfigurationsFromBusesAndInputMode)
{
    // Configuration 0 is mono, 1 is stereo and 2 is mono to stereo. With one input the mode flag
    // changes nothing; with two in and two out it selects between 1 and 2. Five nodes in a line
    // make four hops, so 1 in and 2 out gives 3 single connections plus 2 into the output, 5 in
    // all.
    struct Case { int ins, outs; bool mono; int config; int connections; } cases[] = {
        { 1, 1, true, 0, 4 },  // one connection per hop
        { 1, 1, false, 0, 4 },
        { 1, 2, true, 2, 5 },  // the last hop feeds both outputs
        { 1, 2, false, 2, 5 },
        { 2, 2, true, 2, 5 },
        { 2, 2, false, 1, 8 }, // two connections per hop
        { 2, 1, true, 2, 4 },  // the single output takes one of the two last connections
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.ins) + " in, " + juce::String (c.outs) + " out, mono " + juce::String ((int) c.mono));
        auto p = makeProcessor (c.ins, c.outs, c.mono);
        EXPECT_EQ (p->computeChannelConfig(), c.config);
        EXPECT_EQ ((int) p->getGuiState().getProperty (juce::Identifier (kd::ids::channelConfig)), c.config);
        EXPECT_EQ ((int) p->getModuleGraph()->graph.getConnections().size(), c.connections);
    }

    EXPECT_EQ (KalderProcessorBase::getChannelConfigName (3), "Unknown");
    EXPECT_EQ (KalderProcessorBase::getChannelConfigName (2), "Mono to Stereo");
}

TEST (ProcessorLayout, NoInputChannelMeansStereoAndLayoutsAreChecked)
{
    OrvixProcessor p;
    EXPECT_TRUE (p.setBusesLayout (layoutOf (0, 2)));
    EXPECT_EQ (p.computeChannelConfig(), 1);

    struct Case { int ins, outs; bool ok; } cases[] = { { 2, 1, true }, { 1, 1, true }, { 3, 2, false }, { 2, 3, false } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.ins) + "/" + juce::String (c.outs));
        EXPECT_EQ (p.checkBusesLayoutSupported (layoutOf (c.ins, c.outs)), c.ok);
    }
}

TEST (ProcessorLayout, FreshProcessorHasItsFiveNodesWithStableIdsAndChainPositions)
{
    auto p = makeProcessor (2, 2, true);
    auto& graph = p->getModuleGraph()->graph;
    ASSERT_EQ (graph.getNumNodes(), 5);

    // Rows are in node id order, not signal order. The y value gives the signal order in steps of
    // 0.18: input 0.1, amp 0.28, cab 0.46, VEXA1 0.64, output 0.82. The factory number is separate
    // from the node id, for example 5 for the cab with id 3.
    struct Case { juce::uint32 id; int factory; const char* name; double y; } cases[] = {
        { 1, 0, "Audio Input", 0.1 }, { 2, 1, "Audio Output", 0.82 }, { 3, 5, "Cab", 0.46 }, { 4, 3, "VEXA1", 0.64 }, { 5, 2, "Amp", 0.28 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto* node = graph.getNodeForId (juce::AudioProcessorGraph::NodeID (c.id));
        ASSERT_NE (node, nullptr);
        EXPECT_EQ ((int) node->properties["factoryId"], c.factory);
        EXPECT_EQ (node->getProcessor()->getName(), c.name);
        EXPECT_NEAR ((double) node->properties["y"], c.y, 1.0e-9);
        EXPECT_EQ ((double) node->properties["x"], 0.5);
        EXPECT_EQ ((int) node->properties["nodeInstanceId"], 0);
    }

    EXPECT_TRUE ((bool) p->getGuiState().getProperty (kd::ids::monoInputMode));
    EXPECT_EQ (p->apvts.getParameter ("DSP-Quality")->getValue(), 1.0f);

    // The EQ can be made through the map but is not in the chain.
    auto eq = OrvixProcessor::getModuleConstructors().at (4)();
    EXPECT_EQ (eq->getName(), "SimpleEQ");
    // Factories 0, 1, 2, 3 and 5 belong to the nodes above and 4 is the EQ, which makes six.
    EXPECT_EQ (OrvixProcessor::getModuleConstructors().size(), 6u);
}

TEST (ProcessorWiring, RewiresOnlyWhenTheConfigurationChanges)
{
    auto p = makeProcessor (2, 2, false);
    p->prepareToPlay (48000.0, 256);
    ASSERT_EQ (p->getModuleGraph()->graph.getConnections().size(), 8u);

    {
        // The inner scope ends this capture before the next one starts: the LogCapture destructor
        // clears the current logger, so a capture outliving the start of another would silence it.
        LogCapture log;
        p->updateNodeChannelsAndConnections();
        p->getChannelConfigTimer().timerCallback();
        EXPECT_EQ (log.count ("entering connectNodes"), 0);
        EXPECT_EQ (log.count ("numChannelsChanged called at"), 0);
    }

    LogCapture log;
    p->getGuiState().setProperty (kd::ids::monoInputMode, true, nullptr);
    // The timer sees the new configuration and rewires once; the modules of
    // the chain change layout and are prepared again.
    p->getChannelConfigTimer().timerCallback();
    EXPECT_EQ (log.count ("Channel config changed to Mono to Stereo"), 1);
    EXPECT_EQ (log.count ("entering connectNodes"), 3);
    EXPECT_EQ (p->getModuleGraph()->graph.getConnections().size(), 5u);
    EXPECT_FALSE (p->isSuspended());

    // Writing the configuration runs the dispatch entry, which finds the
    // wiring already done.
    p->updateChannelConfig();
    // Counts accumulate in the same capture: the change is logged a second time, while
    // connectNodes stays at 3 because the wiring with 5 connections is already in place.
    EXPECT_EQ (log.count ("Channel config changed to Mono to Stereo"), 2);
    EXPECT_EQ (log.count ("entering connectNodes"), 3);
}
