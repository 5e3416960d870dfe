/*
 * Drives the processor's loading of a custom impulse response with files written on the spot, and
 * checks what each load leaves behind. A load either replaces the response and selects cabinet
 * value 2, or fails, raises one of three error flags and leaves response, path and cabinet as they
 * were. The table test shares one processor between its rows, so every row first loads a good
 * file, sets another cabinet value and clears the flags, in that order. The two shorter tests
 * cover how flags pile up until they are cleared, and the range a cabinet value is held to.
 */
#include <gtest/gtest.h>

#include "StateTestHelpers.h"

#include <sys/stat.h>

using namespace kd::test;

namespace
{
// The one flag a load is expected to raise; none stands for a load that leaves all three down.
enum class Flag { none, file, read, tooLong };

// A plain copy of the processor's atomic flags. They are loaded one after another, so the copy is
// consistent only while no load is running.
struct FlagState
{
    bool file, read, tooLong;
};

FlagState flagsOf (const OrvixProcessorBase& p)
{
    return { p.irFileError.load(), p.irReadError.load(), p.irTooLongError.load() };
}

// Checks the flags that must be down as well as the one that must be up: for tooLong, file and
// read have to be false. A failure that raised a second flag would not pass.
void expectOnly (const OrvixProcessorBase& p, Flag flag)
{
    const auto f = flagsOf (p);
    EXPECT_EQ (f.file, flag == Flag::file);
    EXPECT_EQ (f.read, flag == Flag::read);
    EXPECT_EQ (f.tooLong, flag == Flag::tooLong);
}

// A WAV file whose header was patched after writing.
juce::File writePatchedWav (const juce::File& file, const char* chunk, int offset, juce::uint32 value, int samples = 800)
{
    // Starts from a valid mono file at 8000 Hz. The offset counts from the chunk's four-letter
    // name: in "fmt " 10 is the channel count and 12 the sample rate, in "data" 4 is the chunk's
    // size and 8 the first sample. With four-byte samples, 8 + 4 * 700 lands on sample 700, inside
    // the default 800.
    writeWav (file, 1, samples, 8000.0);
    juce::MemoryBlock bytes;
    file.loadFileAsData (bytes);
    patchWav (bytes, chunk, offset, value);
    file.replaceWithData (bytes.getData(), bytes.getSize());
    return file;
}
} // namespace

// Lengths around the one-second and 15-second limits, channel counts, and
// files that are not impulse responses: the result, the flag raised, the
// response kept, and the reason the message gives (the system's words or what
// is wrong with the file), naming the file.
TEST (CustomIRLoading, FilesLoadOrFailWithTheirFlag)
{
    TempFolder temp;
    const auto dir = temp.folder;

    struct Case
    {
        const char* name;
        // Runs only when its row is reached, so each file is made just before it is loaded.
        std::function<juce::File()> make;
        bool ok;
        Flag flag;
        // Size expected of the loaded response; read only when ok is true, so failing rows hold 0.
        int channels, samples;
        // Text the log must hold; read only for failing rows, so loading rows may leave it null.
        const char* log;
        const char* reason; // held by the reason after the file's quoted name
    };

    // At 8000 Hz the limits fall on whole samples: 8001 samples are cut to 8000, 120000 are
    // exactly 15 s and still load, 120001 are refused. The array must not be static, because its
    // lambdas hold dir by reference and a repeated run of the test would find that reference dead.
    const Case cases[] = {
        { "mono 0.5 s loads whole", [&] { return writeWav (dir.getChildFile ("a.wav"), 1, 24000, 48000.0); }, true, Flag::none, 1, 24000, nullptr, nullptr },
        { "stereo 10 s keeps its first second", [&] { return writeWav (dir.getChildFile ("b.wav"), 2, 480000, 48000.0); }, true, Flag::none, 2, 48000, nullptr, nullptr },
        { "three channels give two", [&] { return writeWav (dir.getChildFile ("c.wav"), 3, 4000, 8000.0); }, true, Flag::none, 2, 4000, nullptr, nullptr },
        { "exactly one second", [&] { return writeWav (dir.getChildFile ("d.wav"), 1, 8000, 8000.0); }, true, Flag::none, 1, 8000, nullptr, nullptr },
        { "one second and a sample", [&] { return writeWav (dir.getChildFile ("e.wav"), 1, 8001, 8000.0); }, true, Flag::none, 1, 8000, nullptr, nullptr },
        { "exactly 15 s passes", [&] { return writeWav (dir.getChildFile ("f.wav"), 1, 120000, 8000.0); }, true, Flag::none, 1, 8000, nullptr, nullptr },
        { "15 s and a sample is too long", [&] { return writeWav (dir.getChildFile ("g.wav"), 1, 120001, 8000.0); }, false, Flag::tooLong, 0, 0,
          "Error: IR too long: 120001 samples, 15.0001", "lasts 120001 samples at 8000 Hz (15.0 seconds); an impulse response may last at most 15 seconds." },
        { "20 s is too long", [&] { return writeWav (dir.getChildFile ("h.wav"), 2, 160000, 8000.0); }, false, Flag::tooLong, 0, 0,
          "Error: IR too long: 160000 samples, 20", "lasts 160000 samples at 8000 Hz (20.0 seconds)" },
        { "no samples", [&] { return writeWav (dir.getChildFile ("i.wav"), 1, 0, 8000.0); }, false, Flag::read, 0, 0, "Error: \"i.wav\" holds no samples", "holds no samples." },
        { "rate of 1 Hz", [&] { return writePatchedWav (dir.getChildFile ("j.wav"), "fmt ", 12, 1); }, false, Flag::read, 0, 0,
          "Error: \"j.wav\" has a sample rate of 1", "has a sample rate of 1 Hz; an impulse response needs 8000 to 768000 Hz." },
        { "rate of 2 MHz", [&] { return writePatchedWav (dir.getChildFile ("k.wav"), "fmt ", 12, 2000000u); }, false, Flag::read, 0, 0,
          "Error: \"k.wav\" has a sample rate of 2000000", "has a sample rate of 2000000 Hz" },
        { "2000 channels", [&] { return writePatchedWav (dir.getChildFile ("o.wav"), "fmt ", 10, 2000u | (8000u << 16)); }, false, Flag::read, 0, 0,
          "Error: \"o.wav\" has a damaged header", "has a damaged header: " },
        { "data chunk claiming 2 GB", [&] { return writePatchedWav (dir.getChildFile ("l.wav"), "data", 4, 0x7ffffff0u); }, false, Flag::tooLong, 0, 0,
          "Error: IR too long: ", "seconds); an impulse response may last at most 15 seconds." },
        // Float files carry any bit pattern; the cabinet refuses such a response.
        { "a sample that is not a number", [&] { return writePatchedWav (dir.getChildFile ("r.wav"), "data", 8 + 4 * 10, 0x7fc00000u); }, false,
          Flag::read, 0, 0, "Error: \"r.wav\" holds samples that are not numbers", "holds samples that are not numbers (NaN or infinity)." },
        { "an infinite sample", [&] { return writePatchedWav (dir.getChildFile ("s.wav"), "data", 8 + 4 * 700, 0xff800000u); }, false,
          Flag::read, 0, 0, "Error: \"s.wav\" holds samples that are not numbers", "holds samples that are not numbers" },
        { "text file named .wav", [&] { auto f = dir.getChildFile ("m.wav"); f.replaceWithText ("not a sound"); return f; }, false, Flag::file, 0, 0,
          "Error: \"m.wav\" is not an audio file this program reads", "is not an audio file this program reads." },
        { "a directory", [&] { auto f = dir.getChildFile ("n.wav"); f.createDirectory(); return f; }, false, Flag::file, 0, 0,
          "Error: \"n.wav\" is not an ordinary file", "is not an ordinary file (it is a folder, a device or a pipe)." },
        { "a missing file", [&] { return dir.getChildFile ("missing.wav"); }, false, Flag::file, 0, 0, "Error: \"missing.wav\" could not be found", "could not be found." },
        { "an empty file", [&] { auto f = dir.getChildFile ("p.wav"); f.replaceWithText (""); return f; }, false, Flag::file, 0, 0,
          "Error: \"p.wav\" is empty", "is empty." },
        // Opening a named pipe waits for a writer for ever; a device never ends.
        { "a named pipe", [&] { auto f = dir.getChildFile ("q.wav"); mkfifo (f.getFullPathName().toRawUTF8(), 0600); return f; }, false, Flag::file, 0, 0,
          "Error: \"q.wav\" is not an ordinary file", "is not an ordinary file" },
        { "a device", [&] { return juce::File ("/dev/zero"); }, false, Flag::file, 0, 0, "Error: \"zero\" is not an ordinary file", "is not an ordinary file" },
        { "a relative path", [&] { return juce::File(); }, false, Flag::file, 0, 0, "Error: No file was given", "No file was given." },
    };

    // No loading row expects 1000 samples, so that length later shows that the good response is
    // still the one in use.
    auto p = makeProcessor();
    const auto good = writeWav (dir.getChildFile ("good.wav"), 1, 1000, 44100.0);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The order matters: a successful load selects cabinet value 2, so 3 has to be set after
        // it, and a load does not clear flags, so they are cleared last.
        ASSERT_TRUE (p->setCustomIRPath (good.getFullPathName()));
        p->setCabIrValue (3);
        p->clearIrErrorFlags();

        const auto file = c.make();
        LogCapture log;
        // A default juce::File marks the relative-path row. The path is passed as text, since a
        // juce::File stands for an absolute path.
        const auto path = file == juce::File() ? juce::String ("relative/ir.wav") : file.getFullPathName();
        EXPECT_EQ (p->setCustomIRPath (path), c.ok);
        expectOnly (*p, c.flag);

        if (c.ok)
        {
            EXPECT_EQ (p->customIrBuffer.getNumChannels(), c.channels);
            EXPECT_EQ (p->customIrBuffer.getNumSamples(), c.samples);
            EXPECT_EQ (p->getCustomIRPath(), path);
            // The row began at 3, so 2 can only come from the load itself.
            EXPECT_EQ (p->cabIrValue.load(), 2);
            // Compares content as well as size. Index 100 exists in every loading row, the
            // shortest being 4000 samples.
            EXPECT_FLOAT_EQ (p->customIrBuffer.getSample (0, 100), irSample (0, 100));
        }
        else
        {
            // The previous response stays in use.
            EXPECT_EQ (p->getCustomIRPath(), good.getFullPathName());
            EXPECT_EQ (p->customIrBuffer.getNumSamples(), 1000);
            EXPECT_EQ (p->customIrSampleRate, 44100.0);
            EXPECT_EQ (p->cabIrValue.load(), 3);
            // Exactly one: a failure must be logged, and not twice.
            EXPECT_EQ (log.count (c.log), 1) << log.lines.joinIntoString ("\n");

            // What the message says after the name: the file named first, then why.
            const auto reason = p->getFailedIrReason();
            EXPECT_TRUE (reason.contains (c.reason)) << reason;
            // The relative-path row has no file name to quote, so its message is checked by its
            // reason alone.
            if (file != juce::File())
            {
                EXPECT_TRUE (reason.startsWith ("\"" + file.getFileName() + "\" ")) << reason;
            }
        }
    }
}

// Two different failures in a row, a missing file and one of 160000 / 8000 = 20 s, must leave both
// flags up: the second does not lower the first.
TEST (CustomIRLoading, ClearingRemovesEveryRaisedFlag)
{
    auto p = makeProcessor();
    EXPECT_FALSE (p->setCustomIRPath ("/nonexistent/ir.wav"));
    TempFolder temp;
    EXPECT_FALSE (p->setCustomIRPath (writeWav (temp.folder.getChildFile ("long.wav"), 1, 160000, 8000.0).getFullPathName()));
    EXPECT_TRUE (p->irFileError.load());
    EXPECT_TRUE (p->irTooLongError.load());

    // A success does not clear them; clearing does.
    EXPECT_TRUE (p->setCustomIRPath (writeWav (temp.folder.getChildFile ("ok.wav"), 1, 100, 48000.0).getFullPathName()));
    EXPECT_TRUE (p->irFileError.load());
    p->clearIrErrorFlags();
    expectOnly (*p, Flag::none);
}

// Values outside 0 to 3 go to the nearer end, so 7 is stored as 3 and -4 as 0, while 2 and 0 are
// stored unchanged.
TEST (CustomIRLoading, CabinetChoiceStaysWithinTheKnownCabinets)
{
    auto p = makeProcessor();
    struct Case { int given, stored; } cases[] = { { 2, 2 }, { 0, 0 }, { 7, 3 }, { -4, 0 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.given);
        p->setCabIrValue (c.given);
        EXPECT_EQ (p->cabIrValue.load(), c.stored);
    }
}
