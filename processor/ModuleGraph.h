#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>
#include <unordered_map>

// Module factory id -> function that makes a new module.
using ModuleConstructorMap = std::unordered_map<int, std::function<std::unique_ptr<juce::AudioProcessor>()>>;

/*  Holder of the processor's module graph. Makes modules by factory id and
    writes and reads the whole graph as one "FILTERGRAPH" element.

    Every method runs on the message thread; only the graph's own audio
    processing runs on the audio thread. Failures are silent skips; callers
    log what they need. */
class ModuleGraph
{
public:
    explicit ModuleGraph (const ModuleConstructorMap* constructors);
    ~ModuleGraph();

    juce::AudioProcessorGraph::Node::Ptr addModule (int factoryId, double x, double y);

    std::unique_ptr<juce::XmlElement> createXml() const;
    void restoreFromXml (const juce::XmlElement& xml);

    static juce::String getOpenProp (int windowType);
    static juce::String getLastXProp (int windowType);
    static juce::String getLastYProp (int windowType);

    const juce::XmlElement& getRestoredState() const noexcept { return restoredState; }

    juce::AudioProcessorGraph graph;

private:
    juce::AudioProcessorGraph::Node::Ptr createNodeFromXml (const juce::XmlElement& xml);
    static std::unique_ptr<juce::XmlElement> createBusLayoutXml (const juce::AudioProcessor::BusesLayout& layout, bool isInput);
    static bool readBusLayoutFromXml (juce::AudioProcessor::BusesLayout& busesLayout, juce::AudioProcessor& plugin,
                                      const juce::XmlElement& xml, bool isInput);
    std::unique_ptr<juce::AudioProcessor> makeModule (int factoryId) const;

    const ModuleConstructorMap* moduleConstructors;
    juce::XmlElement restoredState { "RestoredState" };

    JUCE_DECLARE_NON_COPYABLE (ModuleGraph)
};
