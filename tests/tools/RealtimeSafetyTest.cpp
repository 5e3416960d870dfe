// The audio-thread entry points of the practice tools must not allocate or
// wait on a lock.

#include "common/RealtimeGuard.h"
#include "modules/KD_core/tools/MetronomeEngine.h"
#include "modules/KD_core/tools/RecordingEngine.h"
#include "modules/KD_core/tools/TunerAnalyser.h"

#include <gtest/gtest.h>

#include <memory>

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

    kd::test::RealtimeGuard guard;

    for (int b = 0; b < 2000; ++b)
    {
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

    guard.disarm();
    EXPECT_EQ (guard.violations(), 0) << guard.firstViolation();
}

TEST (RealtimeSafety, TunerFeedNeverAllocates)
{
    auto tuner = std::make_unique<TunerAnalyser>();
    tuner->tunerActive = true;
    tuner->muteWhileTuning = true;
    juce::AudioBuffer<float> block (2, 512);

    kd::test::RealtimeGuard guard;

    for (int b = 0; b < 100; ++b)
    {
        for (int i = 0; i < 512; ++i)
            block.setSample (0, i, 0.1f);
        tuner->pushSamples (block);
        tuner->bufferReady = false;
    }

    guard.disarm();
    EXPECT_EQ (guard.violations(), 0) << guard.firstViolation();
}

TEST (RealtimeSafety, RecorderWriteNeitherAllocatesNorWaits)
{
    const auto file = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("rt_take_" + juce::Uuid().toString() + ".wav");
    RecordingEngine engine;
    engine.setSampleRate (48000.0);
    ASSERT_TRUE (engine.startRecording (file));
    juce::AudioBuffer<float> block (2, 256);
    block.clear();

    kd::test::RealtimeGuard guard;

    for (int b = 0; b < 50; ++b)
        engine.write (block.getArrayOfReadPointers(), 256);

    guard.disarm();
    EXPECT_EQ (guard.violations(), 0) << guard.firstViolation();

    engine.stop();
    file.deleteFile();
}
