/*
 * Supplies repeatable test signals, WAV files that hold them and binary state blocks to compare.
 * makeIr takes its samples from irSample and writeWav stores that same signal, so a test can
 * predict what it reads back. stateOf and wrap both yield memory blocks, one from a live processor
 * and one from XML, which sameBlocks can compare.
 */
#pragma once

#include "tests/processor/ProcessorTestHelpers.h"

#include <functional>

namespace kd::test
{
// A folder of its own per test process: ctest runs cases in parallel.
struct TempFolder
{
    TempFolder()
        : folder (juce::File::getSpecialLocation (juce::File::tempDirectory)
                      .getChildFile ("kd_state_tests_" + juce::String (juce::Time::currentTimeMillis()) + "_" + juce::Uuid().toString()))
    {
        folder.createDirectory();
    }

    ~TempFolder() { folder.deleteRecursively(); }

    juce::File folder;
};

// Fills a channel with a decaying, channel-dependent pattern.
inline float irSample (int channel, int index)
{
    return (float) (channel + 1) * 0.25f * std::exp (-0.001f * (float) index) * std::sin (0.05f * (float) index + (float) channel);
}

inline juce::AudioBuffer<float> makeIr (int channels, int samples)
{
    juce::AudioBuffer<float> b (channels, samples);
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < samples; ++i)
            b.setSample (ch, i, irSample (ch, i));
    return b;
}

// Writes a 32-bit float WAV file.
inline juce::File writeWav (const juce::File& file, int channels, int samples, double rate)
{
    // An output stream on an existing file appends, so the old file has to go first.
    file.deleteFile();
    juce::WavAudioFormat wav;
    auto* stream = file.createOutputStream().release();
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream, rate, (unsigned int) channels, 32, {}, 0));
    // The writer owns the stream only when it was created; on failure the stream is still ours to
    // delete, and the file holds no audio.
    if (writer == nullptr)
    {
        delete stream;
        return file;
    }
    const auto ir = makeIr (channels, samples);
    writer->writeFromAudioSampleBuffer (ir, 0, samples);
    return file;
}

// Patches a little-endian 32-bit field of a WAV file's "fmt " or "data" chunk.
inline void patchWav (juce::MemoryBlock& bytes, const char* chunk, int offsetInChunk, juce::uint32 value)
{
    auto* data = static_cast<char*> (bytes.getData());
    // The first 12 bytes are the RIFF header, which comes before the first chunk.
    for (size_t i = 12; i + 8 < bytes.getSize(); ++i)
    {
        if (std::memcmp (data + i, chunk, 4) == 0)
        {
            const juce::uint32 le = juce::ByteOrder::swapIfBigEndian (value);
            std::memcpy (data + i + (size_t) offsetInChunk, &le, 4);
            return;
        }
    }
}

inline juce::AudioParameterChoice* qualityOf (OrvixProcessorBase& p)
{
    return dynamic_cast<juce::AudioParameterChoice*> (p.apvts.getParameter (kd::ids::dspQuality.getParamID()));
}

inline bool sameBlocks (const juce::MemoryBlock& a, const juce::MemoryBlock& b)
{
    return a.getSize() == b.getSize() && std::memcmp (a.getData(), b.getData(), a.getSize()) == 0;
}

inline juce::MemoryBlock stateOf (juce::AudioProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}

inline juce::MemoryBlock wrap (const juce::XmlElement& xml)
{
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (xml, block);
    return block;
}
} // namespace kd::test
