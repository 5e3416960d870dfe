#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// Makes a new product processor; the caller owns it. Defined with the processor.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();
