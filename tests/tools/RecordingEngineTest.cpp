#include "modules/KD_core/tools/RecordingEngine.h"
#include "outside/DurableFiles.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <sys/resource.h>
#include <cstdlib>
#include <memory>
#include <random>
#include <thread>
#include <vector>

namespace
{
struct TempFolder
{
    // unique per process: ctest runs the cases of this file in parallel
    juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getChildFile ("recorder_test_" + juce::Uuid().toString());
    TempFolder() { folder.createDirectory(); }
    ~TempFolder() { folder.deleteRecursively(); }
};

// Runs a command and returns its standard output, or an empty string when it
// cannot run.
juce::String run (const juce::StringArray& command)
{
    juce::ChildProcess process;

    if (! process.start (command, juce::ChildProcess::wantStdOut))
        return {};

    const auto output = process.readAllProcessOutput();
    process.waitForProcessToFinish (10000);
    return process.getExitCode() == 0 ? output : juce::String();
}

// The take as an independent tool reads it: sox's header report and its raw
// decode of the samples as signed 16-bit integers.
struct SoxView
{
    juce::String channels, rate, bits, samples;
    std::vector<int16_t> data;
};

SoxView readWithSox (const juce::File& file)
{
    SoxView view;
    const auto path = file.getFullPathName();
    view.channels = run ({ "sox", "--i", "-c", path }).trim();
    view.rate = run ({ "sox", "--i", "-r", path }).trim();
    view.bits = run ({ "sox", "--i", "-b", path }).trim();
    view.samples = run ({ "sox", "--i", "-s", path }).trim();

    const auto raw = file.getSiblingFile (file.getFileNameWithoutExtension() + ".raw");
    run ({ "sox", path, "-t", "raw", "-e", "signed-integer", "-b", "16", "-L", raw.getFullPathName() });
    juce::MemoryBlock bytes;
    raw.loadFileAsData (bytes);
    view.data.resize (bytes.getSize() / 2);
    for (size_t i = 0; i < view.data.size(); ++i)
        view.data[i] = (int16_t) (static_cast<const uint8_t*> (bytes.getData())[2 * i]
                                  | (static_cast<const uint8_t*> (bytes.getData())[2 * i + 1] << 8));
    raw.deleteFile();
    return view;
}

// Stereo blocks whose left channel holds exact 16-bit values, so the take can
// be compared sample for sample.
struct Signal
{
    std::vector<int16_t> left;

    void writeBlocks (RecordingEngine& engine, int blocks, int blockSize, std::mt19937& rng)
    {
        // within half of full scale the float-to-16-bit conversion is exact
        std::uniform_int_distribution<int> dist (-16000, 16000);
        juce::AudioBuffer<float> block (2, blockSize);

        for (int b = 0; b < blocks; ++b)
        {
            for (int i = 0; i < blockSize; ++i)
            {
                const auto v = (int16_t) dist (rng);
                left.push_back (v);
                block.setSample (0, i, (float) v / 32768.0f);
                block.setSample (1, i, 0.9f); // the right channel is not recorded
            }

            engine.write (block.getArrayOfReadPointers(), blockSize);
            juce::Thread::sleep (1); // a device's pace, so the writer keeps up
        }
    }
};

// In a child process that is about to end abnormally: records blocks of the
// seeded signal into the file at 48 kHz (the process ends with 2 when no take
// starts).
void recordInChild (RecordingEngine& engine, const juce::File& file, unsigned int seed, int blocks, int blockSize)
{
    std::mt19937 rng (seed);
    Signal signal;
    engine.setSampleRate (48000.0);
    if (! engine.startRecording (file))
        std::_Exit (2);
    signal.writeBlocks (engine, blocks, blockSize, rng);
}

// The size of the samples a WAV file's header on disk announces (its data
// chunk's size), or -1 while there is no such header.
juce::int64 dataBytesInHeader (const juce::File& file)
{
    juce::MemoryBlock head;
    if (! file.loadFileAsData (head) || head.getSize() < 12)
        return -1;
    const auto* bytes = static_cast<const uint8_t*> (head.getData());
    const auto size = head.getSize();
    for (size_t pos = 12; pos + 8 <= size && pos < 4096;)
    {
        const auto chunk = (juce::int64) bytes[pos + 4] | ((juce::int64) bytes[pos + 5] << 8)
                         | ((juce::int64) bytes[pos + 6] << 16) | ((juce::int64) bytes[pos + 7] << 24);
        if (std::memcmp (bytes + pos, "data", 4) == 0)
            return chunk;
        pos += 8 + (size_t) chunk + (size_t) (chunk & 1);
    }
    return -1;
}

// The left channel recordInChild's take holds when all of it reaches the disk.
std::vector<int16_t> expectedLeft (unsigned int seed, int blocks, int blockSize)
{
    std::mt19937 rng (seed);
    Signal signal;
    RecordingEngine unused;
    signal.writeBlocks (unused, blocks, blockSize, rng);
    return signal.left;
}
} // namespace

TEST (RecordingEngine, TakeIsAValidMonoWavEqualToTheLeftChannel)
{
    TempFolder temp;
    const auto file = temp.folder.getChildFile ("TmpRec.wav");

    for (const bool destroyMidTake : { false, true })
    {
        SCOPED_TRACE (destroyMidTake ? "engine destroyed during the take" : "take stopped");
        std::mt19937 rng (7);
        Signal signal;

        {
            auto engine = std::make_unique<RecordingEngine>();
            engine->setSampleRate (48000.0);
            ASSERT_TRUE (engine->startRecording (file));
            EXPECT_TRUE (engine->isRecording());

            signal.writeBlocks (*engine, 100, 480, rng);
            engine->setSampleRate (44100.0); // applies from the next take only

            juce::AudioBuffer<float> none (2, 0);
            engine->write (none.getArrayOfReadPointers(), 0);

            if (! destroyMidTake)
            {
                engine->stop();
                engine->stop();
                EXPECT_FALSE (engine->isRecording());
            }

            EXPECT_EQ (engine->getDroppedBlockCount(), 0);
        }

        const auto sox = readWithSox (file);
        EXPECT_EQ (sox.channels, "1");
        EXPECT_EQ (sox.rate, "48000");
        EXPECT_EQ (sox.bits, "16");
        EXPECT_EQ (sox.samples, juce::String ((int) signal.left.size()));
        EXPECT_TRUE (sox.data == signal.left);
        EXPECT_EQ (temp.folder.getNumberOfChildFiles (juce::File::findFiles, "*"), 1) << "stray files left";
    }
}

// A program killed during a take (a crash, the session ended, the power
// button) never completes the file. What reached the disk must still be a
// playable take, not a header that claims no samples.
TEST (RecordingEngine, ATakeKilledMidwayIsPlayableUpToItsLastHalfSecond)
{
    TempFolder temp;
    const auto file = temp.folder.getChildFile ("TmpRec.wav");
    constexpr int blocks = 200, blockSize = 480; // 2 s at 48 kHz

    const auto recordThenDie = [&]
    {
        RecordingEngine engine;
        recordInChild (engine, file, 11, blocks, blockSize);
        // The writer catches up with the queue when the machine lets it: the
        // kill comes once the header on disk counts the take but for its last
        // refresh, or after two minutes.
        const auto floor = (juce::int64) (2 * (blocks * blockSize - 24000 - 8192));
        const auto until = juce::Time::getMillisecondCounterHiRes() + 120000.0;
        while (dataBytesInHeader (file) < floor && juce::Time::getMillisecondCounterHiRes() < until)
            juce::Thread::sleep (10);
        std::raise (SIGKILL);
    };
    EXPECT_EXIT (recordThenDie(), ::testing::KilledBySignal (SIGKILL), "");
    const auto expected = expectedLeft (11, blocks, blockSize);

    const auto sox = readWithSox (file);
    EXPECT_EQ (sox.channels, "1");
    EXPECT_EQ (sox.rate, "48000");
    const auto kept = (size_t) sox.samples.getIntValue();
    // the header is refreshed every half second, after whole chunks of the queue
    EXPECT_GE (kept, expected.size() - 24000 - 8192);
    EXPECT_LE (kept, expected.size());
    ASSERT_EQ (sox.data.size(), kept);
    EXPECT_TRUE (std::equal (sox.data.begin(), sox.data.end(), expected.begin()));
}

// A disk that fills during a take: the engine says part of the take is
// missing (the popup tells the user), and what was written stays playable. The
// full disk is a file-size limit, in a child process of its own that starts as
// the program does: there the take's growth past the limit is a refused write
// (EFBIG), not the end of the process by SIGXFSZ.
TEST (RecordingEngine, ADiskThatFillsDuringATakeIsReportedAndTheStartIsKept)
{
    TempFolder temp;
    const auto file = temp.folder.getChildFile ("TmpRec.wav");
    constexpr rlim_t room = 64 * 1024; // bytes: about 0.7 s of the take

    const auto recordOntoAFullDisk = [&]
    {
        kd::storage::refuseWritesPastFileSizeLimit();
        const rlimit limit { room, room };
        setrlimit (RLIMIT_FSIZE, &limit);
        RecordingEngine engine;
        recordInChild (engine, file, 5, 200, 480); // 2 s
        const bool failedBefore = engine.hasWriteFailed();
        engine.stop();
        std::_Exit (engine.hasWriteFailed() && failedBefore && engine.getWriteError() == EFBIG ? 0 : 1);
    };
    EXPECT_EXIT (recordOntoAFullDisk(), ::testing::ExitedWithCode (0), "");

    // The header may claim samples that never reached the disk; the ones that
    // did are the take's start, sample for sample.
    const auto expected = expectedLeft (5, 200, 480);

    const auto sox = readWithSox (file);
    EXPECT_EQ (sox.channels, "1");
    EXPECT_GT (sox.data.size(), (size_t) 16000);
    EXPECT_LE (sox.data.size(), (size_t) room / 2);
    EXPECT_TRUE (std::equal (sox.data.begin(), sox.data.end(), expected.begin()));
}

TEST (RecordingEngine, FailedStartSaysSoAndKeepsThePreviousTake)
{
    TempFolder temp;
    const auto file = temp.folder.getChildFile ("TmpRec.wav");
    file.replaceWithText ("previous take");

    {
        SCOPED_TRACE ("no sample rate yet");
        RecordingEngine engine;
        EXPECT_FALSE (engine.startRecording (file));
        EXPECT_FALSE (engine.isRecording());
        juce::AudioBuffer<float> block (1, 64);
        block.clear();
        engine.write (block.getArrayOfReadPointers(), 64); // nothing to write to
        EXPECT_EQ (file.loadFileAsString(), "previous take");
    }

    RecordingEngine engine;
    engine.setSampleRate (44100.0);

    {
        SCOPED_TRACE ("missing folder");
        EXPECT_FALSE (engine.startRecording (temp.folder.getChildFile ("missing").getChildFile ("TmpRec.wav")));
        EXPECT_FALSE (engine.isRecording());
    }

    {
        SCOPED_TRACE ("target is a folder");
        const auto folderTarget = temp.folder.getChildFile ("taken.wav");
        folderTarget.createDirectory();
        EXPECT_FALSE (engine.startRecording (folderTarget));
        EXPECT_TRUE (folderTarget.isDirectory());
    }

    {
        SCOPED_TRACE ("a good take after a running one replaces it");
        ASSERT_TRUE (engine.startRecording (file));
        std::mt19937 rng (1);
        Signal first;
        first.writeBlocks (engine, 10, 256, rng);
        ASSERT_TRUE (engine.startRecording (file)); // closes the first take
        Signal second;
        second.writeBlocks (engine, 5, 256, rng);
        engine.stop();
        EXPECT_TRUE (readWithSox (file).data == second.left);
    }

    EXPECT_EQ (file.loadFileAsString().startsWith ("RIFF"), true);
    EXPECT_EQ (temp.folder.getNumberOfChildFiles (juce::File::findFiles, "*"), 1) << "stray files left";
}

TEST (RecordingEngine, BlocksTheQueueCannotHoldAreCountedNotSilentlyLost)
{
    TempFolder temp;
    RecordingEngine engine;
    engine.setSampleRate (44100.0);
    ASSERT_TRUE (engine.startRecording (temp.folder.getChildFile ("TmpRec.wav")));

    // a block longer than the whole queue can never fit
    juce::AudioBuffer<float> huge (1, RecordingEngine::writerFifoSamples + 1);
    huge.clear();
    engine.write (huge.getArrayOfReadPointers(), huge.getNumSamples());
    EXPECT_EQ (engine.getDroppedBlockCount(), 1);

    // a new take starts counting afresh
    ASSERT_TRUE (engine.startRecording (temp.folder.getChildFile ("TmpRec.wav")));
    EXPECT_EQ (engine.getDroppedBlockCount(), 0);
}

// An audio thread keeps writing while takes start and stop: every take is a
// complete file made of whole blocks, and nothing is lost without being counted.
TEST (RecordingEngine, TakesStartAndStopSafelyWhileTheAudioThreadWrites)
{
    TempFolder temp;
    RecordingEngine engine;
    engine.setSampleRate (48000.0);
    std::atomic<bool> running { true };

    std::thread audio ([&]
    {
        juce::AudioBuffer<float> block (2, 256);
        block.clear();
        block.setSample (0, 0, 0.25f);

        while (running.load())
        {
            if (engine.isRecording())
                engine.write (block.getArrayOfReadPointers(), 256);
            std::this_thread::sleep_for (std::chrono::microseconds (200));
        }
    });

    for (int take = 0; take < 6; ++take)
    {
        SCOPED_TRACE (take);
        const auto file = temp.folder.getChildFile ("take" + juce::String (take) + ".wav");
        ASSERT_TRUE (engine.startRecording (file));
        juce::Thread::sleep (20);
        engine.stop();

        const auto sox = readWithSox (file);
        EXPECT_EQ (sox.channels, "1");
        EXPECT_EQ (sox.samples.getIntValue() % 256, 0);
        EXPECT_EQ ((int) sox.data.size(), sox.samples.getIntValue());
    }

    running = false;
    audio.join();
}
