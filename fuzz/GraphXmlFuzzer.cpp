// The saved graph ("FILTERGRAPH" XML) as a restored state hands it to the
// processor: parsed as the state reader parses it, then restored into the live
// graph, then a few blocks.

#include "fuzz/FuzzSupport.h"

#include "processor/XmlSafety.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    auto& processor = kd::fuzz::liveProcessor();

    // The state reader refuses what JUCE's parser cannot take before parsing.
    if (size > (1u << 22) || ! kd::xml::isSafeToParse (data, size))
        return 0;

    juce::XmlDocument document (juce::String::fromUTF8 (reinterpret_cast<const char*> (data), (int) size));
    const auto xml = document.getDocumentElement();

    if (xml == nullptr || document.getLastParseError().isNotEmpty())
        return 0;

    processor.restoreGraphState (*xml);
    processor.updateNodeChannelsAndConnections();
    processor.initializeModules();
    kd::fuzz::pumpMessages();
    kd::fuzz::renderAndCheck (processor);
    return 0;
}
