// Impulse responses from outside whose chunk headers claim more than the file
// holds are refused before JUCE's readers allocate what they claim. The shape
// is the one the impulse-response fuzz harness found: a "bext" chunk of a
// gigabyte in a file of a few kilobytes.

#include <gtest/gtest.h>

#include "outside/AudioFileSafety.h"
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
// An AIFF file's SSND chunk gives `ssndOffset` before its samples.
juce::MemoryBlock makeFile (bool aiff, const char* extra, juce::uint32 claimed, juce::uint32 dataClaim = 0, juce::uint32 ssndOffset = 0)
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
    {
        out.writeIntBigEndian ((int) ssndOffset);
        out.writeIntBigEndian (0); // block size
    }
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

namespace
{
// A small 16-bit WAV whose format chunk gives `channels` (as stored: 0xffff is
// what a reader taking it as signed widens to four billion); extensible
// format with a channel mask when asked; RF64 with the data's size in "ds64",
// and a second format chunk after the samples, when asked.
juce::MemoryBlock makeWav (juce::uint16 channels, bool extensible = false, bool rf64 = false, juce::uint16 laterChannels = 0)
{
    juce::MemoryBlock block;
    juce::MemoryOutputStream out (block, false);
    const int numSamples = 64;
    const auto frameBytes = (int) juce::jmax<juce::uint16> (1, juce::jmin<juce::uint16> (channels, 64)) * 2;
    const auto dataBytes = numSamples * frameBytes;

    out.write (rf64 ? "RF64" : "RIFF", 4);
    out.writeInt (rf64 ? -1 : 0);
    out.write ("WAVE", 4);

    if (rf64)
    {
        out.write ("ds64", 4);
        out.writeInt (28);
        out.writeInt64 (0);
        out.writeInt64 (dataBytes);
        out.writeInt64 (0);
        out.writeInt (0);
    }

    const auto writeFormat = [&] (juce::uint16 n)
    {
        out.write ("fmt ", 4);
        out.writeInt (extensible ? 40 : 16);
        out.writeShort ((short) (extensible ? 0xfffe : 1));
        out.writeShort ((short) n);
        out.writeInt (48000);
        out.writeInt (48000 * frameBytes);
        out.writeShort ((short) frameBytes);
        out.writeShort (16);

        if (extensible)
        {
            out.writeShort (22);
            out.writeShort (16);
            out.writeInt (0x7fffffff); // every speaker bit JUCE knows and more
            const juce::uint8 pcm[16] = { 1, 0, 0, 0, 0, 0, 0x10, 0, 0x80, 0, 0, 0xaa, 0, 0x38, 0x9b, 0x71 };
            out.write (pcm, 16);
        }
    };

    writeFormat (channels);
    out.write ("data", 4);
    out.writeInt (rf64 ? -1 : dataBytes);
    for (int i = 0; i < dataBytes / 2; ++i)
        out.writeShort ((short) (i * 100));

    if (laterChannels != 0)
        writeFormat (laterChannels);

    out.flush();

    // The outer size: in the RIFF header, or in "ds64" for RF64.
    const auto outer = (juce::uint32) (block.getSize() - 8);
    auto* bytes = static_cast<juce::uint8*> (block.getData());
    for (int i = 0; i < 4; ++i)
        bytes[(rf64 ? 20 : 4) + i] = (juce::uint8) (outer >> (8 * i));

    return block;
}

// makeFile's AIFF with its COMM chunk's channel count and sample size replaced.
juce::MemoryBlock makeAiff (juce::uint16 channels, juce::uint16 bitsPerSample = 16)
{
    auto block = makeFile (true, nullptr, 0);
    auto* bytes = static_cast<juce::uint8*> (block.getData());
    bytes[20] = (juce::uint8) (channels >> 8); // FORM(12) + "COMM" + size: the count comes first,
    bytes[21] = (juce::uint8) channels;
    bytes[26] = (juce::uint8) (bitsPerSample >> 8); // then the frames (4 bytes) and the sample size
    bytes[27] = (juce::uint8) bitsPerSample;
    return block;
}
} // namespace

// JUCE's readers build a channel layout of whatever count a format chunk
// gives before any caller can look at it; thousands of channels (or 0xffff,
// which they read as four billion) reach arithmetic the sanitizers report.
// The count is checked first, for a user's file and for a state's response.
TEST (AudioFileSafety, ChannelCountsNoResponseHasAreRefusedBeforeJuceReadsTheHeader)
{
    struct Case { const char* name; juce::MemoryBlock file; bool usable; };
    const Case cases[] = {
        { "mono", makeWav (1), true },
        { "stereo, extensible", makeWav (2, true), true },
        { "64 channels", makeWav (64), true },
        { "65 channels", makeWav (65), false },
        { "5000 channels, extensible with every mask bit", makeWav (5000, true), false },
        { "0xffff channels", makeWav (0xffff), false },
        { "no channels", makeWav (0), false },
        { "RF64, stereo", makeWav (2, false, true), true },
        { "RF64, a second format chunk after the samples", makeWav (2, false, true, 0xffff), false },
        { "RIFF, a second format chunk after the samples", makeWav (1, false, false, 3000), false },
        { "AIFF, stereo", makeAiff (2), true },
        { "AIFF, 0xffff channels", makeAiff (0xffff), false },
        // JUCE's AIFF reader frames the data by the sample size as it stands:
        // 0 bits divides by zero, 25 189 bits reads no frames in an endless loop.
        { "AIFF, 24 bits", makeAiff (1, 24), true },
        { "AIFF, 32 bits", makeAiff (2, 32), true },
        { "AIFF, 0 bits", makeAiff (1, 0), false },
        { "AIFF, 4 bits", makeAiff (1, 4), false },
        { "AIFF, 12 bits", makeAiff (1, 12), false },
        { "AIFF, 25 189 bits", makeAiff (2, 25189), false },
    };

    OrvixProcessor p;
    juce::WavAudioFormat wav;
    juce::TemporaryFile temp (".wav");

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        juce::MemoryInputStream in (c.file, false);
        EXPECT_EQ (kd::audiofile::isSafeToRead (in, 64), c.usable);

        // The user's file, through the setter and the editor's chooser check.
        ASSERT_TRUE (temp.getFile().replaceWithData (c.file.getData(), c.file.getSize()));
        p.clearIrErrorFlags();

        if (! c.usable)
        {
            EXPECT_FALSE (p.canReadIrFile (temp.getFile()));
            EXPECT_FALSE (p.setCustomIRPath (temp.getFile().getFullPathName()));
            EXPECT_TRUE (p.irReadError.load());
        }
        else if (c.file.getSize() > 0 && juce::String (static_cast<const char*> (c.file.getData()), 4) != "FORM")
        {
            EXPECT_TRUE (p.canReadIrFile (temp.getFile()));
        }

        // The same bytes embedded in a state.
        juce::AudioBuffer<float> destination (1, 5);
        if (! c.usable)
        {
            EXPECT_FALSE (readIRFromWavData (c.file.getData(), c.file.getSize(), destination, wav, 0, 48000.0));
            EXPECT_EQ (destination.getNumSamples(), 5);
        }
    }
}

// JUCE's AIFF reader starts the samples wherever the SSND chunk's offset
// points, read as a signed number: 0xFFFFFF00 started them in the header and
// the response played the header's bytes. A user's file and the same bytes
// embedded in a state get one answer, and a refusal says why.
TEST (AudioFileSafety, AiffSampleOffsetsOutsideTheirChunkAreRefusedOnBothPaths)
{
    const juce::uint32 chunk = 400 * 2 + 8; // offset and block size, then the samples
    struct Case { const char* name; juce::uint32 offset; bool usable; };
    const Case cases[] = {
        { "no offset", 0, true },
        { "an offset inside the chunk", 16, true },
        { "an offset to the chunk's last byte", chunk - 8 - 1, true },
        { "an offset to the chunk's end", chunk - 8, true }, // no samples left: JUCE reads zeros
        { "an offset one past the chunk's end", chunk - 7, false },
        { "0xFFFFFF00, read as 256 bytes before the chunk", 0xffffff00u, false },
        { "0x7FFFFFFF", 0x7fffffffu, false },
        { "0x80000000, the most negative", 0x80000000u, false },
    };

    juce::TemporaryFile folder;
    ASSERT_TRUE (folder.getFile().createDirectory());

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto bytes = makeFile (true, nullptr, 0, 0, c.offset);

        juce::MemoryInputStream in (bytes, false);
        const auto* why = kd::audiofile::whyUnsafeToRead (in, 64);
        EXPECT_EQ (why == nullptr, c.usable);

        if (why != nullptr)
        {
            EXPECT_TRUE (juce::String (why).contains ("sample data")) << why;
        }

        // A user's file.
        const auto file = folder.getFile().getChildFile ("offset.aiff");
        ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));
        OrvixProcessor fromFile;
        EXPECT_EQ (fromFile.setCustomIRPath (file.getFullPathName()), c.usable);
        EXPECT_EQ (fromFile.irReadError.load(), ! c.usable);

        // The same bytes embedded in a state, with the custom cabinet on.
        OrvixProcessor source;
        juce::MemoryBlock state;
        source.getStateInformation (state);
        auto xml = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
        ASSERT_NE (xml, nullptr);
        xml->setAttribute ("customIrWavData", bytes.toBase64Encoding());
        xml->setAttribute ("customIrSampleRate", 44100.0);
        xml->setAttribute ("cabIrValue", 2);
        state.reset();
        juce::AudioProcessor::copyXmlToBinary (*xml, state);

        OrvixProcessor fromState;
        fromState.setStateInformation (state.getData(), (int) state.getSize());
        const auto report = fromState.getLastStateRestoreReport();
        EXPECT_EQ (report.outcome == kd::StateRestoreReport::Outcome::restored, c.usable) << report.message;
        EXPECT_EQ (fromState.cabIrValue.load(), c.usable ? 2 : 1);

        // Both give the file's own samples, or nothing.
        if (c.usable && c.offset == 0)
        {
            ASSERT_EQ (fromFile.customIrBuffer.getNumSamples(), fromState.customIrBuffer.getNumSamples());
            for (int i = 0; i < fromFile.customIrBuffer.getNumSamples(); ++i)
                ASSERT_EQ (fromFile.customIrBuffer.getSample (0, i), fromState.customIrBuffer.getSample (0, i)) << i;
        }
        else if (! c.usable)
        {
            EXPECT_EQ (fromState.customIrBuffer.getNumSamples(), 0);
        }
    }

    folder.getFile().deleteRecursively();
}
