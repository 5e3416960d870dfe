// The application's properties file as the start reads it: checked (and set
// aside when refused) before JUCE's reader sees it, its saved state decoded,
// its device set-up parsed, then saved as at quit and checked readable for
// the next start. The state is only decoded here; the start-up harness plays it.

#include "fuzz/StartupSequence.h"

#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    // The input is the properties file alone: it goes in the second part.
    const auto separatorSize = std::strlen (kd::fuzz::partSeparator);
    std::vector<uint8_t> folder (kd::fuzz::partSeparator, kd::fuzz::partSeparator + separatorSize);
    folder.insert (folder.end(), data, data + size);
    kd::fuzz::runStartup (folder.data(), folder.size(), nullptr);
    return 0;
}
