#pragma once

#include "identifiers/Identifiers.h"
#include "processor/OrvixProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace kd::test
{
// Makes a processor as the standalone application makes it: the wrapper type
// a processor reads at construction is "standalone" (so the recorder and the
// metronome run inside processBlock), and is reset for whatever comes next.
template <typename Make>
auto asStandalone (Make&& make)
{
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Standalone);
    auto processor = make();
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
    return processor;
}

// The product processor as the application runs it: standalone, stereo in and
// out, in the given input mode, prepared. The module set-up that prepareToPlay
// posts to the message thread is still pending when this returns.
inline std::unique_ptr<OrvixProcessor> makePreparedStandaloneProcessor (double sampleRate, int maxBlockSize,
                                                                         bool monoInput = true)
{
    auto p = asStandalone ([] { return std::make_unique<OrvixProcessor>(); });

    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (juce::AudioChannelSet::stereo());
    layout.outputBuses.add (juce::AudioChannelSet::stereo());
    p->setBusesLayout (layout);
    p->getGuiState().setProperty (kd::ids::monoInputMode, monoInput, nullptr);
    p->updateChannelConfig();
    p->prepareToPlay (sampleRate, maxBlockSize);
    return p;
}
} // namespace kd::test
