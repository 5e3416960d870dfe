#pragma once

#include "dsp/AmpProcessor.h"
#include "dsp/CabProcessor.h"
#include "dsp/VEXA1Processor.h"
#include "identifiers/Identifiers.h"
#include "processor/OrvixProcessor.h"
#include "identifiers/ParameterIds.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace juce
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace kd::test
{
// Collects every log line while alive.
struct LogCapture : juce::Logger
{
    LogCapture() { juce::Logger::setCurrentLogger (this); }
    ~LogCapture() override { juce::Logger::setCurrentLogger (nullptr); }
    void logMessage (const juce::String& message) override { lines.add (message); }

    int count (const juce::String& start) const
    {
        int n = 0;
        for (const auto& l : lines)
            n += l.startsWith (start) ? 1 : 0;
        return n;
    }

    juce::StringArray lines;
};

inline void pumpMessages()
{
    for (int i = 0; i < 100 && juce::dispatchNextMessageOnSystemQueue (true); ++i)
    {
    }
}

inline void setPlain (OrvixProcessorBase& p, const juce::ParameterID& id, float plainValue)
{
    auto* param = p.apvts.getParameter (id.getParamID());
    param->setValueNotifyingHost (param->convertTo0to1 (plainValue));
}

inline juce::AudioProcessor::BusesLayout layoutOf (int ins, int outs)
{
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (juce::AudioChannelSet::canonicalChannelSet (ins));
    layout.outputBuses.add (juce::AudioChannelSet::canonicalChannelSet (outs));
    return layout;
}

// A product processor with the given bus layout and input mode.
inline std::unique_ptr<OrvixProcessor> makeProcessor (int ins = 2, int outs = 2, bool monoInput = true)
{
    auto p = std::make_unique<OrvixProcessor>();
    p->setBusesLayout (layoutOf (ins, outs));
    p->getGuiState().setProperty (kd::ids::monoInputMode, monoInput, nullptr);
    p->updateChannelConfig();
    return p;
}

// Makes the chain transparent whatever sound its modules have: the amp
// bypassed, no cabinet (which bypasses the saturation stage too). Call before
// prepareToPlay, which then ends the modules' bypass fades at once.
inline void makeChainTransparent (OrvixProcessor& p)
{
    p.getGuiState().setProperty (kd::ids::ampDspBypass, true, nullptr);
    p.getGuiState().setProperty (kd::ids::vexaBypass, true, nullptr);
    p.setCabIrValue (1);
}

// Fills every channel with a deterministic ramp-like signal starting at `offset`.
inline void fillSignal (juce::AudioBuffer<float>& b, int offset, int channels = -1, float amplitude = 0.5f)
{
    const auto numChannels = channels < 0 ? b.getNumChannels() : channels;
    b.clear();
    for (int ch = 0; ch < numChannels; ++ch)
        for (int i = 0; i < b.getNumSamples(); ++i)
            b.setSample (ch, i, amplitude * std::sin (0.013f * (float) (offset + i) + (float) ch));
}

inline float signalAt (int index, int channel = 0, float amplitude = 0.5f)
{
    return amplitude * std::sin (0.013f * (float) index + (float) channel);
}
} // namespace kd::test
