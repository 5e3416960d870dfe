// The whole processor state, as the standalone restores it at every start and
// as "Load state..." reads any file: setStateInformation, then a few blocks.

#include "fuzz/FuzzSupport.h"

#include <limits>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    auto& processor = kd::fuzz::liveProcessor();

    if (size > (size_t) std::numeric_limits<int>::max())
        return 0;

    processor.setStateInformation (data, (int) size);
    kd::fuzz::pumpMessages();
    kd::fuzz::renderAndCheck (processor);

    // What was taken in must save again.
    juce::MemoryBlock saved;
    processor.getStateInformation (saved);
    return 0;
}
