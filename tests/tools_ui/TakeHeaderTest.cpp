// A take's header brought up to the samples on disk: after a kill between two
// header refreshes (more samples than the header says), after a write the disk
// refused (fewer), with a frame cut short, and past 4 GiB (RF64). Files that
// are not laid out as the recorder writes them are left untouched.

#include "modules/KD_core/tools/TakeHeader.h"

#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <fcntl.h>
#include <unistd.h>

namespace
{
using Kind = kd::TakeHeaderRepair::Kind;

constexpr double rate = 48000.0;

// A take as the recorder writes it (JUCE's WAV writer, mono 16-bit), complete.
void writeTake (const juce::File& file, int frames)
{
    file.deleteFile();
    juce::AudioBuffer<float> samples (1, juce::jmax (1, frames));
    for (int i = 0; i < frames; ++i)
        samples.setSample (0, i, 0.5f * std::sin (0.01f * (float) i));

    auto stream = std::make_unique<juce::FileOutputStream> (file);
    std::unique_ptr<juce::AudioFormatWriter> writer (juce::WavAudioFormat().createWriterFor (stream.get(), rate, 1, 16, {}, 0));
    ASSERT_NE (writer, nullptr);
    stream.release();
    if (frames > 0)
    {
        ASSERT_TRUE (writer->writeFromAudioSampleBuffer (samples, 0, frames));
    }
}

juce::MemoryBlock bytesOf (const juce::File& file)
{
    juce::MemoryBlock bytes;
    file.loadFileAsData (bytes);
    return bytes;
}

void append (const juce::File& file, const void* data, size_t size)
{
    juce::FileOutputStream out (file);
    ASSERT_TRUE (out.openedOk());
    ASSERT_TRUE (out.write (data, size));
}

// The frames a player reads, by JUCE's reader.
juce::int64 framesRead (const juce::File& file)
{
    std::unique_ptr<juce::AudioFormatReader> reader (juce::WavAudioFormat().createReaderFor (file.createInputStream().release(), true));
    return reader != nullptr ? reader->lengthInSamples : -1;
}
} // namespace

TEST (TakeHeader, TheHeaderIsBroughtUpToEveryWholeFrameOnDisk)
{
    const juce::TemporaryFile temp (".wav");
    const auto file = temp.getFile();

    // The state each case leaves, from a complete take of `frames`, and the
    // frames the file then holds.
    struct Case
    {
        const char* name;
        int frames;
        std::function<void (const juce::File&)> alter;
        juce::int64 framesAfter;
        juce::int64 sizeAfter; // bytes
        Kind kind;
    };

    const auto header = 104; // JUCE's RIFF, JUNK, fmt and data headers
    const auto moreSamples = [] (int frames)
    {
        return [frames] (const juce::File& f)
        {
            // A kill after the stream handed samples to the disk, before the
            // header's next refresh.
            juce::MemoryBlock extra ((size_t) frames * 2);
            for (size_t i = 0; i < extra.getSize(); ++i)
                extra[i] = (char) (i * 7);
            append (f, extra.getData(), extra.getSize());
        };
    };
    const auto cutTo = [] (juce::int64 size)
    {
        // The disk refused the last write: the header counts samples that never reached it.
        return [size] (const juce::File& f) { ASSERT_EQ (::truncate (f.getFullPathName().toRawUTF8(), (off_t) size), 0); };
    };

    const Case cases[] = {
        { "up to date", 48000, [] (const juce::File&) {}, 48000, header + 96000, Kind::upToDate },
        { "header short (0.34 s more on disk)", 193440, moreSamples (16320), 209760, header + 419520, Kind::repaired },
        { "header short, nothing in it yet", 0, moreSamples (4800), 4800, header + 9600, Kind::repaired },
        { "header long (the disk refused the end)", 48000, cutTo (header + 60000), 30000, header + 60000, Kind::repaired },
        { "header long, no sample reached the disk", 48000, cutTo (header), 0, header, Kind::repaired },
        { "odd trailing byte (a frame cut short)", 48000,
          [] (const juce::File& f)
          {
              const char half = 0x11;
              append (f, &half, 1);
          },
          48000, header + 96000, Kind::repaired },
        { "header short and a frame cut short", 48000,
          [] (const juce::File& f)
          {
              const char more[5] = { 1, 2, 3, 4, 5 };
              append (f, more, sizeof (more));
          },
          48002, header + 96004, Kind::repaired },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        writeTake (file, c.frames);
        c.alter (file);
        const auto before = bytesOf (file);
        const juce::Time recorded (2024, 10, 18, 15, 45, 0, 0, true);
        ASSERT_TRUE (file.setLastModificationTime (recorded));

        const auto repair = kd::TakeHeaderRepair::bringUpToDate (file);
        EXPECT_EQ (repair.kind, c.kind) << repair.detail;
        EXPECT_EQ (file.getSize(), c.sizeAfter);
        EXPECT_EQ (file.getLastModificationTime(), recorded) << "the take keeps its time, which names it";

        const auto layout = kd::TakeHeaderRepair::readLayout (file);
        EXPECT_EQ (layout.dataStart, header);
        EXPECT_EQ (layout.dataBytes, 2 * c.framesAfter);
        EXPECT_EQ (layout.riffBytes, c.sizeAfter - 8);
        EXPECT_FALSE (layout.rf64);
        EXPECT_EQ (framesRead (file), c.framesAfter) << "a player reads every frame on disk";

        // The samples themselves are untouched: only the two size fields.
        const auto after = bytesOf (file);
        ASSERT_LE (after.getSize(), before.getSize());
        int differing = 0;
        for (size_t i = 0; i < after.getSize(); ++i)
            differing += after[i] != before[i] && ! ((i >= 4 && i < 8) || (i >= (size_t) header - 4 && i < (size_t) header));
        EXPECT_EQ (differing, 0);

        // Done again (a kill after it, the next start): nothing changes.
        EXPECT_EQ (kd::TakeHeaderRepair::bringUpToDate (file).kind, Kind::upToDate);
        EXPECT_EQ (bytesOf (file), after);
    }
}

// Past 4 GiB the RIFF header cannot say the size: the header becomes RF64,
// its ds64 chunk in the room the recorder's JUNK chunk keeps (sparse here).
TEST (TakeHeader, ATakePastFourGigabytesGetsAnRf64Header)
{
    const juce::TemporaryFile temp (".wav");
    const auto file = temp.getFile();
    writeTake (file, 1000);

    const auto frames = ((juce::int64) 1 << 31) + 12345; // 4 GiB of samples and more
    ASSERT_EQ (::truncate (file.getFullPathName().toRawUTF8(), (off_t) (104 + 2 * frames + 1)), 0); // and half a frame

    const auto repair = kd::TakeHeaderRepair::bringUpToDate (file);
    ASSERT_EQ (repair.kind, Kind::repaired) << repair.detail;

    const auto layout = kd::TakeHeaderRepair::readLayout (file);
    EXPECT_TRUE (layout.rf64);
    EXPECT_EQ (layout.dataBytes, 2 * frames);
    EXPECT_EQ (layout.riffBytes, 104 + 2 * frames - 8);
    EXPECT_EQ (file.getSize(), 104 + 2 * frames);
    EXPECT_EQ (framesRead (file), frames);
    EXPECT_EQ (kd::TakeHeaderRepair::bringUpToDate (file).kind, Kind::upToDate);
    file.deleteFile();
}

// What is not a WAV file of the recorder's layout is never written to.
TEST (TakeHeader, OtherFilesAreLeftUntouched)
{
    const juce::TemporaryFile temp (".wav");
    const auto file = temp.getFile();

    struct Case
    {
        const char* name;
        std::function<void (const juce::File&)> make;
        Kind kind;
    };

    const Case cases[] = {
        { "words", [] (const juce::File& f) { f.replaceWithText ("just some words, long enough to look at"); }, Kind::notUnderstood },
        { "a header with no format chunk",
          [] (const juce::File& f)
          {
              const char bytes[] = "RIFF\x24\0\0\0WAVEdata\0\0\0\0abcdefgh";
              f.replaceWithData (bytes, sizeof (bytes) - 1);
          },
          Kind::notUnderstood },
        { "a WAV file with a chunk after its samples",
          [] (const juce::File& f)
          {
              writeTake (f, 1000);
              const char list[] = "LIST\x04\0\0\0INFO";
              append (f, list, sizeof (list) - 1);
              // its RIFF size counts the chunk as any writer's would
              juce::MemoryBlock bytes = bytesOf (f);
              const auto riff = (juce::uint32) bytes.getSize() - 8;
              bytes.copyFrom (&riff, 4, 4);
              f.replaceWithData (bytes.getData(), bytes.getSize());
          },
          Kind::upToDate },
        { "a folder", [] (const juce::File& f) { f.createDirectory(); }, Kind::notUnderstood },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        file.deleteRecursively();
        c.make (file);
        const auto before = bytesOf (file);
        EXPECT_EQ (kd::TakeHeaderRepair::bringUpToDate (file).kind, c.kind);
        EXPECT_EQ (bytesOf (file), before);
    }
    file.deleteRecursively();

    // A link to a take is not followed: the take behind it stays as it was.
    const juce::TemporaryFile target (".wav");
    writeTake (target.getFile(), 1000);
    const char extra[4] = { 1, 2, 3, 4 };
    append (target.getFile(), extra, sizeof (extra));
    const auto before = bytesOf (target.getFile());
    ASSERT_EQ (::symlink (target.getFile().getFullPathName().toRawUTF8(), file.getFullPathName().toRawUTF8()), 0);
    EXPECT_EQ (kd::TakeHeaderRepair::bringUpToDate (file).kind, Kind::notUnderstood);
    EXPECT_EQ (bytesOf (target.getFile()), before);
    file.deleteFile();
}
