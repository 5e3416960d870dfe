// The whole processor state, as the standalone restores it at every start and
// as "Load state..." reads any file: setStateInformation, then a few blocks.

#include "fuzz/FuzzSupport.h"

#include <limits>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    auto& processor = kd::fuzz::liveProcessor();

    if (size > (size_t) std::numeric_limits<int>::max())
        return 0;

    // A state that was taken in ends with this call; a refused one changed nothing.
    bool taken = false;
    processor.onSetStateUpdate = [&taken] { taken = true; };
    processor.setStateInformation (data, (int) size);
    processor.onSetStateUpdate = [] {};

    if (taken)
    {
        kd::fuzz::pumpMessages();
        kd::fuzz::renderAndCheck (processor);
    }

    return 0;
}
