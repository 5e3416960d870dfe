#include "processor/OrvixProcessorBase.h"

// The processor state ("OrvixState", its binary wrapper, the custom impulse
// response and the graph) is written and read here. Until that format exists
// a saved state is empty and restoring one leaves the processor as it is.

void OrvixProcessorBase::getStateInformation (juce::MemoryBlock& destData)
{
    destData.reset();
}

void OrvixProcessorBase::setStateInformation (const void*, int)
{
}
