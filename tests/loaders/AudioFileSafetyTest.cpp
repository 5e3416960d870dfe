// Impulse responses from outside whose chunk headers claim more than the file
// holds are refused before JUCE's readers allocate what they claim. The shape
// is the one the impulse-response fuzz harness found: a "bext" chunk of a
// gigabyte in a file of a few kilobytes.

#include <gtest/gtest.h>

#include "processor/AudioFileSafety.h"
#include "processor/OrvixProcessor.h"

#include <chrono>

namespace
{
void put32 (juce::MemoryOutputStream& out, juce::uint32 v, bool bigEndian)
{
    if (bigEndian)
        out.writeIntBigEndian ((int) v);
    else
        out.writeInt ((int) v);
}

// A small mono 16-bit file with an extra chunk of `claimed` bytes (16 present)
// before the samples, whose own chunk claims `dataClaim` bytes (0: exact).
juce::MemoryBlock makeFile (bool aiff, const char* extra, juce::uint32 claimed, juce::uint32 dataClaim = 0)
{
    juce::MemoryBlock block;
    juce::MemoryOutputStream out (block, false);
    const int numSamples = 400;
    out.write (aiff ? "FORM" : "RIFF", 4);
    put32 (out, 0, aiff); // filled in at the end
    out.write (aiff ? "AIFF" : "WAVE", 4);

    if (aiff)
    {
        out.write ("COMM", 4);
        put32 (out, 18, true);
        out.writeShortBigEndian (1);
        out.writeIntBigEndian (numSamples);
        out.writeShortBigEndian (16);
        const unsigned char rate44100[10] = { 0x40, 0x0e, 0xac, 0x44, 0, 0, 0, 0, 0, 0 };
        out.write (rate44100, 10);
    }
    else
    {
        out.write ("fmt ", 4);
        put32 (out, 16, false);
        out.writeShort (1);
        out.writeShort (1);
        out.writeInt (44100);
        out.writeInt (88200);
        out.writeShort (2);
        out.writeShort (16);
    }

    if (extra != nullptr)
    {
        out.write (extra, 4);
        put32 (out, claimed, aiff);
        for (int i = 0; i < 16; ++i)
            out.writeByte (0);
    }

    out.write (aiff ? "SSND" : "data", 4);
    put32 (out, dataClaim != 0 ? dataClaim : (juce::uint32) (numSamples * 2 + (aiff ? 8 : 0)), aiff);
    if (aiff)
        out.writeInt64 (0);
    for (int i = 0; i < numSamples; ++i)
        aiff ? out.writeShortBigEndian ((short) (i * 40)) : out.writeShort ((short) (i * 40));

    out.flush();

    // The outer size: everything after the first eight bytes.
    const auto outer = (juce::uint32) (block.getSize() - 8);
    auto* bytes = static_cast<juce::uint8*> (block.getData());
    for (int i = 0; i < 4; ++i)
        bytes[4 + i] = (juce::uint8) (outer >> (aiff ? 8 * (3 - i) : 8 * i));

    return block;
}
} // namespace

TEST (AudioFileSafety, ChunksClaimingMoreThanTheFileAreFoundBeforeReading)
{
    struct Case { const char* name; juce::MemoryBlock file; bool plausible; };
    const Case cases[] = {
        { "plain WAV", makeFile (false, nullptr, 0), true },
        { "WAV with a small bext", makeFile (false, "bext", 16), true },
        { "WAV with a bext of a gigabyte", makeFile (false, "bext", 0x40000000u), false },
        { "WAV with a LIST of 4 GB", makeFile (false, "LIST", 0xffffffffu), false },
        { "WAV whose samples are cut short", makeFile (false, nullptr, 0, 0x7ffffff0u), true },
        { "plain AIFF", makeFile (true, nullptr, 0), true },
        { "AIFF with a MARK of a gigabyte", makeFile (true, "MARK", 0x40000000u), false },
        { "not a RIFF or FORM file", juce::MemoryBlock ("fLaC and more bytes here", 24), true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        juce::MemoryInputStream in (c.file, false);
        EXPECT_EQ (kd::audiofile::hasPlausibleChunkSizes (in), c.plausible);
    }
}

TEST (AudioFileSafety, ImplausibleFilesAndEmbeddedResponsesAreRefusedAtOnce)
{
    OrvixProcessor p;
    juce::TemporaryFile good (".wav"), bad (".wav");
    const auto plain = makeFile (false, nullptr, 0);
    const auto huge = makeFile (false, "bext", 0x40000000u);
    good.getFile().replaceWithData (plain.getData(), plain.getSize());
    bad.getFile().replaceWithData (huge.getData(), huge.getSize());

    ASSERT_TRUE (p.setCustomIRPath (good.getFile().getFullPathName()));
    p.clearIrErrorFlags();

    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE (p.setCustomIRPath (bad.getFile().getFullPathName()));
    EXPECT_LT (std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count(), 1.0);
    EXPECT_TRUE (p.irReadError.load());
    EXPECT_EQ (p.getCustomIRPath(), good.getFile().getFullPathName()); // the previous response stays
    EXPECT_EQ (p.customIrBuffer.getNumSamples(), 400);

    // The same file embedded in a state gives no response rather than a stall.
    juce::AudioBuffer<float> destination (1, 5);
    juce::WavAudioFormat wav;
    EXPECT_FALSE (readIRFromWavData (huge.getData(), huge.getSize(), destination, wav, 0, 44100.0));
    EXPECT_EQ (destination.getNumSamples(), 5);
    EXPECT_TRUE (readIRFromWavData (plain.getData(), plain.getSize(), destination, wav, 0, 44100.0));
    EXPECT_EQ (destination.getNumSamples(), 400);
}
