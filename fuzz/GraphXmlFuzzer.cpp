// The saved graph ("FILTERGRAPH" XML) as a restored state hands it to the
// processor: parsed as the state reader parses it, then restored into the live
// graph, then a few blocks.

#include "fuzz/FuzzSupport.h"

namespace
{
// The state reader refuses documents nested deeper than this before parsing.
bool nestsTooDeep (const uint8_t* data, size_t size)
{
    int depth = 0;

    for (size_t i = 0; i + 1 < size; ++i)
    {
        if (data[i] != '<')
            continue;

        if (data[i + 1] == '/')
            depth = std::max (0, depth - 1);
        else if (data[i + 1] != '?' && data[i + 1] != '!' && ++depth > 256)
            return true;
    }

    return false;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    auto& processor = kd::fuzz::liveProcessor();

    if (size > (1u << 22) || nestsTooDeep (data, size))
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
