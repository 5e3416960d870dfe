// A module's saved state (its settings tree as XML text), as a saved graph
// hands it to the live module: the first byte picks the module, the rest is
// the state. Then a few blocks through the whole chain.

#include "fuzz/FuzzSupport.h"

#include "dsp/AmpProcessor.h"
#include "dsp/CabProcessor.h"
#include "dsp/VEXA1Processor.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    auto& processor = kd::fuzz::liveProcessor();

    if (size < 1 || size > (1u << 22))
        return 0;

    juce::AudioProcessor* modules[] = { processor.getAmpProcessor(), processor.getCabProcessor(), processor.getVexaProcessor() };
    auto* module = modules[data[0] % 3];
    module->setStateInformation (data + 1, (int) size - 1);

    kd::fuzz::pumpMessages();
    kd::fuzz::renderAndCheck (processor);
    return 0;
}
