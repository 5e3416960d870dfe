/*
 * Makes modules by factory id, holds them as nodes of a JUCE graph and turns the whole graph into
 * XML and back. Saving writes each node's id, properties, window places, module state and bus
 * layout, then the connections. Restoring empties the graph, rebuilds the nodes under their saved
 * ids and then adds the connections, which refer to those ids. The factory id kept in a node's
 * properties is what lets a saved node find its constructor again. Entries that cannot be rebuilt
 * are skipped, and the rest is still restored.
 */
#include "processor/ModuleGraph.h"

#include "identifiers/Identifiers.h"
#include "outside/OutsideInput.h"

#include <cmath>

namespace
{
namespace g = kd::ids::graph;

juce::String getWindowTypeName (int type)
{
    switch (type)
    {
        case 0: return "Normal";
        case 1: return "Generic";
        case 2: return "Programs";
        case 3: return "Debug";
        default: return {};
    }
}

// Node ids at and above this one are used by JUCE's graph internally.
constexpr juce::uint32 firstReservedNodeId = 0x7ffffffd;

// A bus index beyond this is never a real bus of ours; it keeps a damaged
// document from asking a module for millions of buses.
constexpr int maximumBusIndex = 32;

// Decodes JUCE's "count.data" base-64 text through the checked decoder (JUCE
// would allocate whatever count the text declares).
bool decodeBase64State (const juce::String& text, juce::MemoryBlock& block)
{
    return kd::outside::decodeBase64 (text.trimStart(), block, kd::outside::maxStateBytes).wasOk();
}
} // namespace

// The map is not owned and has to outlive this object. With a null map no module can be made, so a
// restore gives an empty graph.
ModuleGraph::ModuleGraph (const ModuleConstructorMap* constructors)
    : moduleConstructors (constructors)
{
}

ModuleGraph::~ModuleGraph()
{
    graph.clear();
}

// Returns null for a missing map, an unknown id or an empty function; calling an empty
// std::function would throw. Callers have to test the result.
std::unique_ptr<juce::AudioProcessor> ModuleGraph::makeModule (int factoryId) const
{
    if (moduleConstructors == nullptr)
        return {};

    const auto it = moduleConstructors->find (factoryId);

    if (it == moduleConstructors->end() || ! it->second)
        return {};

    return it->second();
}

juce::AudioProcessorGraph::Node::Ptr ModuleGraph::addModule (int factoryId, double x, double y)
{
    auto module = makeModule (factoryId);

    if (module == nullptr)
        return {};

    // The empty id lets the graph choose a free one, unlike createNodeFromXml, which asks for the
    // saved id.
    auto node = graph.addNode (std::move (module), {}, juce::AudioProcessorGraph::UpdateKind::sync);

    if (node == nullptr)
        return {};

    node->getProcessor()->enableAllBuses();
    node->properties.set (g::x, x);
    node->properties.set (g::y, y);
    // Without this property createNodeFromXml would skip the node when the graph is restored.
    node->properties.set (g::factoryId, factoryId);
    return node;
}

// Type 0 gives "uiopen_Normal". These names are used both as node properties and as XML
// attributes, so changing one loses the window places in documents already saved.
juce::String ModuleGraph::getOpenProp (int windowType) { return "uiopen_" + getWindowTypeName (windowType); }
juce::String ModuleGraph::getLastXProp (int windowType) { return "uiLastX_" + getWindowTypeName (windowType); }
juce::String ModuleGraph::getLastYProp (int windowType) { return "uiLastY_" + getWindowTypeName (windowType); }

std::unique_ptr<juce::XmlElement> ModuleGraph::createXml() const
{
    auto xml = std::make_unique<juce::XmlElement> (g::filterGraph);

    // getNodes() is kept in ascending node id order by the graph.
    for (auto* node : graph.getNodes())
    {
        // A plain pointer until addChildElement at the end of the loop gives it to xml, which then
        // deletes it.
        auto* filter = new juce::XmlElement (g::filter);

        // The connections below name nodes by this id, so it has to come back unchanged.
        auto* uid = filter->createNewChildElement (g::property);
        uid->setAttribute (g::name, g::uid);
        uid->setAttribute (g::type, g::typeInt);
        uid->setAttribute (g::value, (int) node->nodeID.uid);

        for (const auto& prop : node->properties)
        {
            auto* e = filter->createNewChildElement (g::property);
            e->setAttribute (g::name, prop.name.toString());
            const auto& v = prop.value;

            // The test is on the type the var holds, not on its value: an x of 4.0 is a double and
            // goes out as a float property. A value of some other type gets just its name and is
            // read back as an empty var.
            if (v.isInt())
            {
                e->setAttribute (g::type, g::typeInt);
                e->setAttribute (g::value, v.toString());
            }
            else if (v.isDouble())
            {
                e->setAttribute (g::type, g::typeFloat);
                e->setAttribute (g::value, v.toString());
            }
            else if (v.isString())
            {
                e->setAttribute (g::type, g::typeString);
                e->setAttribute (g::value, v.toString());
            }
            else if (v.isBool())
            {
                e->setAttribute (g::type, g::typeBool);
                e->setAttribute (g::value, v.toString());
            }
        }

        // The bound matches the types 0 to 3 of getWindowTypeName. A window without an open
        // property leaves no attributes, and the reader takes the open attribute as the sign that
        // the place is there too.
        for (int type = 0; type < 4; ++type)
        {
            if (node->properties.contains (getOpenProp (type)))
            {
                filter->setAttribute (getLastXProp (type), node->properties[getLastXProp (type)].toString());
                filter->setAttribute (getLastYProp (type), node->properties[getLastYProp (type)].toString());
                filter->setAttribute (getOpenProp (type), node->properties[getOpenProp (type)].toString());
            }
        }

        if (auto* processor = node->getProcessor())
        {
            juce::MemoryBlock state;
            processor->getStateInformation (state);
            filter->createNewChildElement (g::state)->addTextElement (state.toBase64Encoding());

            const auto layout = processor->getBusesLayout();
            auto* layoutXml = filter->createNewChildElement (g::layout);
            // release() passes ownership to layoutXml.
            layoutXml->addChildElement (createBusLayoutXml (layout, true).release());
            layoutXml->addChildElement (createBusLayoutXml (layout, false).release());
        }

        xml->addChildElement (filter);
    }

    // A MIDI link uses JUCE's special channel index, so it is written like an audio link.
    for (const auto& c : graph.getConnections())
    {
        auto* e = xml->createNewChildElement (g::connection);
        e->setAttribute (g::srcFilter, (int) c.source.nodeID.uid);
        e->setAttribute (g::srcChannel, c.source.channelIndex);
        e->setAttribute (g::dstFilter, (int) c.destination.nodeID.uid);
        e->setAttribute (g::dstChannel, c.destination.channelIndex);
    }

    return xml;
}

void ModuleGraph::restoreFromXml (const juce::XmlElement& xml)
{
    // A foreign element leaves the present graph as it was.
    if (! xml.hasTagName (g::filterGraph))
        return;

    // The copy stays available through getRestoredState, including entries that produce no node
    // below.
    restoredState = xml;

    std::vector<juce::AudioProcessorGraph::Connection> connections;

    for (auto* e : restoredState.getChildWithTagNameIterator (g::connection))
    {
        connections.push_back ({ { juce::AudioProcessorGraph::NodeID ((juce::uint32) e->getIntAttribute (g::srcFilter)), e->getIntAttribute (g::srcChannel) },
                                 { juce::AudioProcessorGraph::NodeID ((juce::uint32) e->getIntAttribute (g::dstFilter)), e->getIntAttribute (g::dstChannel) } });
    }

    // The old nodes have to go first, because the graph refuses a node whose id is already taken.
    graph.clear (juce::AudioProcessorGraph::UpdateKind::sync);

    for (auto* e : restoredState.getChildWithTagNameIterator (g::filter))
        createNodeFromXml (*e);

    // The graph refuses a link to a node that was skipped or to a channel that does not exist, so
    // a bad entry costs just itself.
    for (const auto& c : connections)
        graph.addConnection (c, juce::AudioProcessorGraph::UpdateKind::sync);

    graph.removeIllegalConnections (juce::AudioProcessorGraph::UpdateKind::sync);
}

// Reads the two ids, builds the module, gives it its buses and then its state, and only then adds
// it to the graph, so the graph does not render a half-restored module. Returns null when an id is
// missing or out of range, the module cannot be made or the graph refuses the node.
juce::AudioProcessorGraph::Node::Ptr ModuleGraph::createNodeFromXml (const juce::XmlElement& xml)
{
    // -1 stands for "missing". If a name occurs twice, the later entry wins.
    int uid = -1, factoryId = -1;

    for (auto* e : xml.getChildWithTagNameIterator (g::property))
    {
        if (e->getStringAttribute (g::name) == g::uid)
            uid = e->getIntAttribute (g::value);
        else if (e->getStringAttribute (g::name) == g::factoryId)
            factoryId = e->getIntAttribute (g::value);
    }

    // Negative ids other than "missing" and JUCE's reserved ids are not ours.
    if (uid < 0 || factoryId < 0 || (juce::uint32) uid >= firstReservedNodeId)
        return {};

    auto module = makeModule (factoryId);

    if (module == nullptr)
        return {};

    // Starts from the module's own layout, which stays in force if the document has no layout
    // element.
    auto layout = module->getBusesLayout();

    if (auto* layoutXml = xml.getChildByName (g::layout))
    {
        readBusLayoutFromXml (layout, *module, *layoutXml, true);
        readBusLayoutFromXml (layout, *module, *layoutXml, false);
    }

    // A layout the module refuses leaves its current channel sets in place.
    module->setBusesLayout (layout);

    if (auto* stateXml = xml.getChildByName (g::state))
    {
        juce::MemoryBlock state;

        // State that does not decode is passed over: the module keeps its initial settings and the
        // node is still restored.
        if (decodeBase64State (stateXml->getAllSubText(), state))
            module->setStateInformation (state.getData(), (int) state.getSize());
    }

    auto node = graph.addNode (std::move (module), juce::AudioProcessorGraph::NodeID ((juce::uint32) uid),
                               juce::AudioProcessorGraph::UpdateKind::sync);

    if (node == nullptr)
        return {};

    // A second pass over the same elements, since the properties need a node to go to and the node
    // needed the ids first.
    for (auto* e : xml.getChildWithTagNameIterator (g::property))
    {
        const auto name = e->getStringAttribute (g::name);

        if (name.isEmpty())
            continue; // a property needs a name

        const auto type = e->getStringAttribute (g::type);
        juce::var value;

        if (type == g::typeInt)
            value = e->getIntAttribute (g::value);
        else if (type == g::typeFloat)
        {
            const auto number = e->getDoubleAttribute (g::value);

            if (! std::isfinite (number))
                continue; // no property of ours is one, and JUCE cannot write a NaN back

            value = number;
        }
        else if (type == g::typeString)
            value = e->getStringAttribute (g::value);
        else if (type == g::typeBool)
            value = e->getBoolAttribute (g::value);

        node->properties.set (name, value);
    }

    for (int type = 0; type < 4; ++type)
    {
        // Runs after the property loop, so these whole numbers replace any properties of the same
        // names.
        if (xml.hasAttribute (getOpenProp (type)))
        {
            node->properties.set (getLastXProp (type), xml.getIntAttribute (getLastXProp (type)));
            node->properties.set (getLastYProp (type), xml.getIntAttribute (getLastYProp (type)));
            node->properties.set (getOpenProp (type), xml.getIntAttribute (getOpenProp (type)));
        }
    }

    return node;
}

std::unique_ptr<juce::XmlElement> ModuleGraph::createBusLayoutXml (const juce::AudioProcessor::BusesLayout& layout, bool isInput)
{
    auto xml = std::make_unique<juce::XmlElement> (isInput ? g::inputs : g::outputs);
    const auto& buses = isInput ? layout.inputBuses : layout.outputBuses;

    for (int i = 0; i < buses.size(); ++i)
    {
        auto* bus = xml->createNewChildElement (g::bus);
        bus->setAttribute (g::index, i);
        const auto& set = buses.getReference (i);
        // A disabled bus needs a word of its own: its speaker text would be empty, and the reader
        // takes empty text as "keep what the module has". Stereo is written as "L R".
        bus->setAttribute (g::layout, set.isDisabled() ? g::disabled : set.getSpeakerArrangementAsString());
    }

    return xml;
}

// Changes the module's buses and busesLayout in step, because setBusesLayout expects as many
// entries as the module has buses. Returns false as soon as the module refuses to add or remove a
// bus; changes made up to then stay.
bool ModuleGraph::readBusLayoutFromXml (juce::AudioProcessor::BusesLayout& busesLayout, juce::AudioProcessor& plugin,
                                        const juce::XmlElement& xml, bool isInput)
{
    auto& target = isInput ? busesLayout.inputBuses : busesLayout.outputBuses;
    int maxNumBuses = 0;

    if (auto* buses = xml.getChildByName (isInput ? g::inputs : g::outputs))
    {
        for (auto* e : buses->getChildWithTagNameIterator (g::bus))
        {
            // An index may name an existing bus or the next new one. With one bus, index 1 adds a
            // second, while index 3 is skipped.
            const auto busIdx = e->getIntAttribute (g::index);

            // A negative or absurd index is ignored, not written out of range.
            if (busIdx < 0 || busIdx > maximumBusIndex || busIdx > plugin.getBusCount (isInput))
                continue;

            maxNumBuses = juce::jmax (maxNumBuses, busIdx + 1);

            while (plugin.getBusCount (isInput) <= busIdx)
                if (! plugin.addBus (isInput))
                    return false;

            // New entries start with the module's own channel set, which stands if the document
            // gives no layout text.
            while (target.size() <= busIdx)
                target.add (plugin.getChannelLayoutOfBus (isInput, target.size()));

            const auto layoutText = e->getStringAttribute (g::layout);

            if (layoutText.isNotEmpty())
                target.getReference (busIdx) = (layoutText == g::disabled ? juce::AudioChannelSet::disabled()
                                                                           : juce::AudioChannelSet::fromAbbreviatedString (layoutText));
        }
    }

    // Buses past the highest accepted index are removed: with two buses and just index 0 in the
    // document, maxNumBuses is 1 and one bus goes. If no entry was accepted, it is 0 and the
    // module is asked to drop them all.
    while (target.size() > maxNumBuses)
    {
        if (! plugin.removeBus (isInput))
            return false;

        target.removeLast();
    }

    return true;
}
