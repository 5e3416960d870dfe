// The saturation stage's network loader: a stage built from the JSON text,
// prepared and played for a few blocks. A network that does not load leaves
// the stage passing the signal through; either way the output stays finite.

#include "fuzz/FuzzSupport.h"

#include "dsp/VEXA1Processor.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    kd::fuzz::initialise();

    VEXA1Processor stage (std::string (reinterpret_cast<const char*> (data), size));
    stage.prepareToPlay (48000.0, 64);
    kd::fuzz::renderAndCheck (stage);
    return 0;
}
