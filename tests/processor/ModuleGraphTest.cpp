/*
 * Tests how ModuleGraph writes itself to XML and is rebuilt from it. One test sends a live graph
 * through createXml and restoreFromXml into a second graph and compares nodes, properties, module
 * states and connections. The others feed in empty, foreign, damaged or odd documents and check
 * what survives. The graph makes its modules from a map of factory ids to constructors, which it
 * receives by pointer, so each test declares the map before the graph and keeps it alive longer.
 */
#include <gtest/gtest.h>

#include "dsp/AmpProcessor.h"
#include "dsp/CabProcessor.h"
#include "dsp/SimpleEQProcessor.h"
#include "dsp/VEXA1Processor.h"
#include "identifiers/Identifiers.h"
#include "processor/ModuleGraph.h"

#include <cmath>

namespace
{
using IO = juce::AudioProcessorGraph::AudioGraphIOProcessor;

// Ids 0 and 1 make the graph's input and output nodes, and ids from 2 up make modules. The
// round-trip test relies on that split, and the hand-written XML uses the same numbers as
// factoryId.
ModuleConstructorMap makeConstructors()
{
    return {
        { 0, [] { return std::make_unique<IO> (IO::audioInputNode); } },
        { 1, [] { return std::make_unique<IO> (IO::audioOutputNode); } },
        { 2, [] { return std::make_unique<AmpProcessor>(); } },
        { 3, [] { return std::make_unique<VEXA1Processor>(); } },
        { 4, [] { return std::make_unique<kd::SimpleEQProcessor>(); } },
        { 5, [] { return std::make_unique<CabProcessor> (nullptr, 0, nullptr, 0, false, 96000.0, 96000.0, false); } },
    };
}

// Returns a module's saved state as a string, so that two modules can be compared without reading
// each setting.
juce::String stateOf (juce::AudioProcessor& p)
{
    juce::MemoryBlock m;
    p.getStateInformation (m);
    return m.toString();
}

// A FILTER for an Amp node with the given extra XML inside.
std::unique_ptr<juce::XmlElement> ampFilterGraph (const juce::String& inner)
{
    // The inner XML lands in the same FILTER, after the two properties that identify the node.
    // Tests that use this helper expect one node, and the crafted-element test looks for uid 7.
    return juce::parseXML ("<FILTERGRAPH><FILTER>"
                           "<PROPERTY name=\"uid\" type=\"int\" value=\"7\"/>"
                           "<PROPERTY name=\"factoryId\" type=\"int\" value=\"2\"/>"
                           + inner + "</FILTER></FILTERGRAPH>");
}
} // namespace

TEST (ModuleGraph, LiveGraphSurvivesAWriteAndReadBack)
{
    auto constructors = makeConstructors();
    ModuleGraph live (&constructors);
    // The input and output nodes take their channels from the graph. This must come before the
    // connections are added, as a connection to a channel that a node does not have is refused.
    live.graph.setPlayConfigDetails (2, 2, 48000.0, 256);

    std::vector<juce::AudioProcessorGraph::Node::Ptr> nodes;
    // The order fixes the indices used below: 0 is the input, 1 the output, 2 the cabinet, 3 the
    // VEXA1 module and 4 the amp. Uids are given out in the same order from 1, so the amp gets uid
    // 5.
    for (int id : { 0, 1, 5, 3, 2 })
        nodes.push_back (live.addModule (id, 0.5, 0.5));

    for (size_t i = 0; i < nodes.size(); ++i)
    {
        ASSERT_NE (nodes[i], nullptr);
        EXPECT_EQ (nodes[i]->nodeID.uid, (juce::uint32) i + 1);
        nodes[i]->properties.set (kd::ids::nodeInstanceId, 0);
    }

    auto* amp = dynamic_cast<AmpProcessor*> (nodes[4]->getProcessor());
    amp->setClipperIOParams (-7.0f, 2.0f);
    // A text and a flag, because a property's type is stored beside its value in the XML and both
    // kinds have to come back.
    nodes[2]->properties.set ("note", "text");
    nodes[2]->properties.set ("flag", true);

    using C = juce::AudioProcessorGraph::Connection;
    // One connection uses channel 0 and the other channel 1, so a restore that lost the channel
    // numbers would not match.
    live.graph.addConnection (C { { nodes[0]->nodeID, 0 }, { nodes[4]->nodeID, 0 } });
    live.graph.addConnection (C { { nodes[4]->nodeID, 1 }, { nodes[2]->nodeID, 1 } });

    const auto xml = live.createXml();
    ASSERT_TRUE (xml->hasTagName ("FILTERGRAPH"));
    // Five FILTER elements and two CONNECTION elements.
    EXPECT_EQ (xml->getNumChildElements(), 7);

    ModuleGraph restored (&constructors);
    restored.graph.setPlayConfigDetails (2, 2, 48000.0, 256); // so the I/O nodes have channels
    restored.restoreFromXml (*xml);
    ASSERT_EQ (restored.graph.getNumNodes(), 5);

    for (auto* node : live.graph.getNodes())
    {
        SCOPED_TRACE ((int) node->nodeID.uid);
        auto other = restored.graph.getNodeForId (node->nodeID);
        ASSERT_NE (other, nullptr);
        for (const auto& p : node->properties)
            EXPECT_EQ (other->properties[p.name], p.value) << p.name.toString();
        EXPECT_EQ (stateOf (*other->getProcessor()), stateOf (*node->getProcessor()));
        if ((int) node->properties[kd::ids::graph::factoryId] >= 2) // modules; the I/O nodes follow the graph
        {
            EXPECT_TRUE (other->getProcessor()->getBusesLayout() == node->getProcessor()->getBusesLayout());
        }
    }

    // A connection compares node ids as well as channels, so this holds only if the nodes came
    // back under their old uids.
    EXPECT_EQ (restored.graph.getConnections(), live.graph.getConnections());
}

TEST (ModuleGraph, EmptyAndForeignDocuments)
{
    auto constructors = makeConstructors();
    ModuleGraph g (&constructors);
    g.addModule (2, 0.5, 0.5);

    // The XML is a tree of its own and stays usable after the temporary graph is gone.
    const auto empty = ModuleGraph (&constructors).createXml();
    EXPECT_EQ (empty->getNumChildElements(), 0);

    juce::XmlElement foreign ("SOMETHING");
    // A root with another tag leaves the graph as it was, with its one node. The empty FILTERGRAPH
    // further down is a valid document and clears it.
    g.restoreFromXml (foreign);
    EXPECT_EQ (g.graph.getNumNodes(), 1);
    EXPECT_TRUE (g.getRestoredState().hasTagName ("RestoredState"));

    g.restoreFromXml (*empty);
    EXPECT_EQ (g.graph.getNumNodes(), 0);
}

TEST (ModuleGraph, DamagedFiltersAreSkippedOrKeepTheModuleSettings)
{
    // Reference for both halves of the test: the state of an amp straight from its constructor.
    // The temporary map and module last until the end of this statement, long enough for stateOf
    // to read them.
    const auto ampDefaults = stateOf (*makeConstructors()[2]());

    // A FILTER needs both a uid and a known factoryId to become a node. The uid 2147483647 is the
    // largest 32-bit int and is refused like a negative one. Two filters with uid 3 leave one
    // node, since a uid names a single node. That row also shows that uid and factoryId are read
    // without a type attribute.
    struct Case { const char* name; const char* xml; int nodes; bool defaultSettings; } cases[] = {
        { "no uid", "<FILTERGRAPH><FILTER><PROPERTY name=\"factoryId\" type=\"int\" value=\"2\"/></FILTER></FILTERGRAPH>", 0, true },
        { "no factory id", "<FILTERGRAPH><FILTER><PROPERTY name=\"uid\" type=\"int\" value=\"3\"/></FILTER></FILTERGRAPH>", 0, true },
        { "unknown factory id", "<FILTERGRAPH><FILTER><PROPERTY name=\"uid\" value=\"3\"/><PROPERTY name=\"factoryId\" value=\"99\"/></FILTER></FILTERGRAPH>", 0, true },
        { "negative uid", "<FILTERGRAPH><FILTER><PROPERTY name=\"uid\" value=\"-5\"/><PROPERTY name=\"factoryId\" value=\"2\"/></FILTER></FILTERGRAPH>", 0, true },
        { "reserved uid", "<FILTERGRAPH><FILTER><PROPERTY name=\"uid\" value=\"2147483647\"/><PROPERTY name=\"factoryId\" value=\"2\"/></FILTER></FILTERGRAPH>", 0, true },
        { "duplicate uid",
          "<FILTERGRAPH><FILTER><PROPERTY name=\"uid\" value=\"3\"/><PROPERTY name=\"factoryId\" value=\"2\"/></FILTER>"
          "<FILTER><PROPERTY name=\"uid\" value=\"3\"/><PROPERTY name=\"factoryId\" value=\"3\"/></FILTER></FILTERGRAPH>", 1, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto constructors = makeConstructors();
        ModuleGraph g (&constructors);
        g.restoreFromXml (*juce::parseXML (c.xml));
        EXPECT_EQ (g.graph.getNumNodes(), c.nodes);
        for (auto* n : g.graph.getNodes())
        {
            if (dynamic_cast<AmpProcessor*> (n->getProcessor()) != nullptr)
            {
                EXPECT_EQ (stateOf (*n->getProcessor()), ampDefaults);
            }
        }
    }

    // Crafted STATE and BUS elements: the node is made with its settings intact.
    const juce::String craftedInner[] = {
        "<STATE>-5.abcd</STATE>",
        "<STATE>2000000000.abcd</STATE>",
        "<STATE>99999999999999999999.x</STATE>",
        "<STATE>.abcd</STATE>",
        "<STATE>12</STATE>",
        "<STATE>0.</STATE>",
        "<STATE>5.Pq3xI</STATE>",
        "<LAYOUT><INPUTS><BUS index=\"-1\" LAYOUT=\"L R\"/></INPUTS><OUTPUTS><BUS index=\"5000000\" LAYOUT=\"L R\"/></OUTPUTS></LAYOUT>",
        "<LAYOUT><INPUTS><BUS index=\"0\" LAYOUT=\"nonsense\"/></INPUTS></LAYOUT>",
        "<LAYOUT><OUTPUTS><BUS index=\"0\" LAYOUT=\"L R C LFE Ls Rs\"/></OUTPUTS></LAYOUT>",
    };

    // JUCE writes a memory block as its byte count, a dot and the encoded data. The STATE rows
    // include counts that are negative, huge, too big for an int or missing, and one text without
    // a dot. A count of 2000000000 taken at its word would ask for about 2 GB. The LAYOUT rows use
    // bus indices out of range, an unknown layout name and a layout that is too wide.
    for (const auto& inner : craftedInner)
    {
        SCOPED_TRACE (inner);
        auto constructors = makeConstructors();
        ModuleGraph g (&constructors);
        g.restoreFromXml (*ampFilterGraph (inner));
        ASSERT_EQ (g.graph.getNumNodes(), 1);
        auto node = g.graph.getNode (0);
        EXPECT_EQ (node->nodeID.uid, 7u);
        EXPECT_EQ (stateOf (*node->getProcessor()), ampDefaults);
        // The last row asks for six channels (L R C LFE Ls Rs), and the output must not grow past
        // two.
        for (auto& bus : node->getProcessor()->getBusesLayout().outputBuses)
            EXPECT_LE (bus.size(), 2);
    }
}

TEST (ModuleGraph, PropertiesOfUnknownTypeBecomeVoidAndLoseTheirType)
{
    auto constructors = makeConstructors();
    ModuleGraph g (&constructors);
    g.restoreFromXml (*ampFilterGraph ("<PROPERTY name=\"odd\" type=\"weird\" value=\"3\"/>"
                                       "<PROPERTY name=\"b\" type=\"bool\" value=\"Y\"/>"));
    ASSERT_EQ (g.graph.getNumNodes(), 1);
    auto node = g.graph.getNode (0);
    // The name is kept but the value "3" is lost, as no known type says how to read it. The bool
    // property beside it shows that "Y" counts as true.
    EXPECT_TRUE (node->properties["odd"].isVoid());
    EXPECT_TRUE ((bool) node->properties["b"]);

    const auto xml = g.createXml();
    auto* filter = xml->getChildByName ("FILTER");
    // The attribute check sits inside the loop and would never run if the property were missing,
    // so this flag proves that it did.
    bool found = false;
    for (auto* p : filter->getChildWithTagNameIterator ("PROPERTY"))
    {
        if (p->getStringAttribute ("name") == "odd")
        {
            found = true;
            // Only the name attribute is left, with neither type nor value.
            EXPECT_EQ (p->getNumAttributes(), 1);
        }
    }
    EXPECT_TRUE (found);
}

// A float property is kept when it is a finite number and left out otherwise:
// written back, a NaN would reach JUCE's number formatting, which cannot take one.
TEST (ModuleGraph, FloatPropertiesThatAreNotFiniteAreLeftOut)
{
    struct Case { const char* text; bool kept; double value; };
    // The text 1e999 lies above the largest double, about 1.8e308, so it parses as infinity and is
    // dropped like "inf". The value column is read only where kept is true.
    const Case cases[] = {
        { "0.25", true, 0.25 },
        { "-3", true, -3.0 },
        { "nan", false, 0.0 },
        { "-nan", false, 0.0 },
        { "inf", false, 0.0 },
        { "-inf", false, 0.0 },
        { "1e999", false, 0.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        auto constructors = makeConstructors();
        ModuleGraph g (&constructors);
        g.restoreFromXml (*ampFilterGraph (juce::String ("<PROPERTY name=\"level\" type=\"float\" value=\"") + c.text + "\"/>"));
        ASSERT_EQ (g.graph.getNumNodes(), 1);
        const auto& properties = g.graph.getNode (0)->properties;
        // Asks whether the entry exists instead of reading it, because a missing property reads as
        // a void var, which converts to 0 and would look like a real number.
        EXPECT_EQ (properties.contains ("level"), c.kept);
        if (c.kept)
        {
            EXPECT_DOUBLE_EQ ((double) properties["level"], c.value);
        }

        // Written again, every float property reads back as the number it is.
        const auto xml = g.createXml();
        for (auto* p : xml->getChildByName ("FILTER")->getChildWithTagNameIterator ("PROPERTY"))
        {
            if (p->getStringAttribute ("type") == "float")
            {
                EXPECT_TRUE (std::isfinite (p->getDoubleAttribute ("value")));
            }
        }
    }
}
