// The whole start from a settings folder: "Settings.xml", the properties file
// and the state saved in it (the input's three parts, see StartupSequence.h),
// read in the application's order, the state restored into the live processor
// and played, then saved as at quit and checked readable for the next start.

#include "fuzz/StartupSequence.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    kd::fuzz::runStartup (data, size, &kd::fuzz::liveProcessor());
    return 0;
}
