// The audio-thread entry points of the practice tools must not allocate or
// wait on a lock.

#include "common/RealtimeGuard.h"
#include "modules/KD_core/tools/MetronomeEngine.h"
#include "modules/KD_core/tools/RecordingEngine.h"
#include "modules/KD_core/tools/TunerAnalyser.h"

#include <gtest/gtest.h>

#include <memory>

// Runs 2000 blocks of 256 samples, about 10.7 s at 48 kHz, through tap handling and then
// rendering, while the sound and the tap state change between blocks.
TEST (RealtimeSafety, MetronomeRenderAndTapsNeverAllocateEvenWhenTheSoundChanges)
{
    MetronomeEngine engine;
    engine.setSampleRate (256, 48000.0);
    engine.bpm = 300;
    engine.noteValue = 2;
    engine.trainerOn = true;
    engine.startRequested = true;
    engine.playing = true;
    juce::AudioBuffer<float> block (2, 256);

    // Armed only after the engine and the block are set up, because that setup may allocate.
    kd::test::RealtimeGuard guard;

    for (int b = 0; b < 2000; ++b)
    {
        // The sound cycles 0, 1, 2 every 100 blocks: at b = 300, 3 % 3 brings it back to 0. Each
        // change falls on a block that also carries a tap.
        if (b % 100 == 0)
            engine.soundIndex = (b / 100) % 3;
        if (b % 50 == 0)
        {
            engine.tapActive = true;
            ++engine.tapCount;
            engine.tapPending = true;
        }

        block.clear();
        engine.processTapTempo (block);
        engine.render (block);
    }

    // Disarmed before the check, since building a failure message may itself allocate.
    guard.disarm();
    EXPECT_EQ (guard.violations(), 0) << guard.firstViolation();
}

// The feed low-passes every sample and keeps every n-th one at every rate;
// none of it may allocate or lock, also across hand-overs, dropped fills,
// silences and odd block lengths.
TEST (RealtimeSafety, TunerFeedNeverAllocatesAtAnyRate)
{
    for (const double rate : { 44100.0, 48000.0, 88200.0, 96000.0, 192000.0 })
        for (const int channels : { 1, 2 })
        {
            SCOPED_TRACE (juce::String (rate) + " Hz, " + juce::String (channels) + " channels");
            auto tuner = std::make_unique<TunerAnalyser>();
            tuner->prepare (rate);
            tuner->tunerActive = true;
            tuner->muteWhileTuning = channels == 2;
            juce::AudioBuffer<float> block (channels, 1031);
            int windows = 0;

            kd::test::RealtimeGuard guard;

            for (int b = 0; b < 200; ++b)
            {
                // The test for 7 comes first: b = 21 gives 1 sample though it also divides by 3, b
                // = 3 gives 1031 and b = 1 gives 256.
                const int length = b % 7 == 0 ? 1 : (b % 3 == 0 ? 1031 : 256);
                const float level = b % 40 < 35 ? 0.1f : 0.00001f; // with silent stretches
                for (int ch = 0; ch < channels; ++ch)
                    for (int i = 0; i < length; ++i)
                        block.setSample (ch, i, level * std::sin (0.05f * (float) (b * 1031 + i)));

                // Refers to the block's own samples, so a shorter length needs no copy and no new
                // sample memory while the guard is armed.
                juce::AudioBuffer<float> view (block.getArrayOfWritePointers(), channels, length);
                tuner->pushSamples (view);

                if (tuner->bufferReady.load() && b % 2 == 0) // every other window is left pending for a while
                {
                    tuner->bufferReady = false;
                    ++windows;
                }
            }

            guard.disarm();
            EXPECT_EQ (guard.violations(), 0) << guard.firstViolation();
            // Without a completed window the hand-over would go unexercised and the guard's zero
            // would prove little.
            EXPECT_GT (windows, 0);
        }
}

TEST (RealtimeSafety, RecorderWriteNeitherAllocatesNorWaits)
{
    const auto file = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("rt_take_" + juce::Uuid().toString() + ".wav");
    RecordingEngine engine;
    engine.setSampleRate (48000.0);
    // The take is opened before the guard is armed, so only the writes are measured.
    ASSERT_TRUE (engine.startRecording (file));
    juce::AudioBuffer<float> block (2, 256);
    block.clear();

    kd::test::RealtimeGuard guard;

    for (int b = 0; b < 50; ++b)
        engine.write (block.getArrayOfReadPointers(), 256);

    guard.disarm();
    EXPECT_EQ (guard.violations(), 0) << guard.firstViolation();

    // The expectation above does not return on failure, so the take is still stopped and then its
    // file deleted.
    engine.stop();
    file.deleteFile();
}
