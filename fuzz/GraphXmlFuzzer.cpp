// The saved graph ("FILTERGRAPH" XML) as a restored state hands it to the
// processor: parsed as the state reader parses it, then restored into the live
// graph, then a few blocks.

#include "fuzz/FuzzSupport.h"

#include "outside/OutsideInput.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    auto& processor = kd::fuzz::liveProcessor();

    // Parsed through the outside-XML checks, as the state reader parses it.
    if (size > (1u << 22))
        return 0;

    auto result = juce::Result::ok();
    const auto xml = kd::outside::parseXml (data, size, "the graph", result);

    if (xml == nullptr)
        return 0;

    processor.restoreGraphState (*xml);
    processor.updateNodeChannelsAndConnections();
    processor.initializeModules();
    kd::fuzz::pumpMessages();
    kd::fuzz::renderAndCheck (processor);
    return 0;
}
