#pragma once

#include "processor/OrvixProcessorBase.h"

#include "outside/OutsideInput.h"

#include <cmath>

/*  The checks that the restore of a state and the loading of an impulse
    response share: the size of an embedded response, the rates a response
    may have, the checked base-64 decoder and the paths that name a file. */
namespace kd::stateinput
{
// The largest embedded impulse response: one second of one 32-bit channel at
// the highest rate accepted, plus room for the WAV header (bytes).
constexpr juce::int64 maxEmbeddedWavBytes = (juce::int64) OrvixProcessorBase::maxIrSampleRate * 4 + 65536;

inline bool isUsableIrRate (double rate) noexcept
{
    return std::isfinite (rate) && rate >= OrvixProcessorBase::minIrSampleRate && rate <= OrvixProcessorBase::maxIrSampleRate;
}

// Decodes JUCE's "count.data" base-64 text through the checked decoder.
inline bool decodeBase64Checked (const juce::String& text, juce::MemoryBlock& block, juce::int64 maxBytes)
{
    return kd::outside::decodeBase64 (text, block, maxBytes).wasOk();
}

inline juce::File fileForPath (const juce::String& path)
{
    // juce::File takes absolute paths only; anything else names no file.
    return juce::File::isAbsolutePath (path) ? juce::File (path) : juce::File();
}
} // namespace kd::stateinput
