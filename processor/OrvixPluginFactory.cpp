#include "processor/OrvixProcessor.h"

// The standalone wrapper and hosts create the processor through this.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new OrvixProcessor();
}
