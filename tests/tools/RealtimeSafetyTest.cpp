// The audio-thread entry points must not allocate. This executable's operator
// new counts the allocations made by the calling thread while a check runs.

#include "modules/KD_core/tools/MetronomeEngine.h"
#include "modules/KD_core/tools/RecordingEngine.h"
#include "modules/KD_core/tools/TunerAnalyser.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <new>

namespace
{
thread_local bool counting = false;
thread_local int allocations = 0;

struct AllocationCounter
{
    AllocationCounter()
    {
        allocations = 0;
        counting = true;
    }
    ~AllocationCounter() { counting = false; }
    int count() const { return allocations; }
};
} // namespace

void* operator new (std::size_t size)
{
    if (counting)
        ++allocations;

    if (void* p = std::malloc (size == 0 ? 1 : size))
        return p;

    throw std::bad_alloc();
}

void* operator new[] (std::size_t size)
{
    return operator new (size);
}

void operator delete (void* p) noexcept
{
    std::free (p);
}

void operator delete[] (void* p) noexcept
{
    std::free (p);
}

void operator delete (void* p, std::size_t) noexcept
{
    std::free (p);
}

void operator delete[] (void* p, std::size_t) noexcept
{
    std::free (p);
}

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

    const AllocationCounter counter;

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

    EXPECT_EQ (counter.count(), 0);
}

TEST (RealtimeSafety, TunerFeedNeverAllocates)
{
    auto tuner = std::make_unique<TunerAnalyser>();
    tuner->tunerActive = true;
    tuner->muteWhileTuning = true;
    juce::AudioBuffer<float> block (2, 512);

    const AllocationCounter counter;

    for (int b = 0; b < 100; ++b)
    {
        for (int i = 0; i < 512; ++i)
            block.setSample (0, i, 0.1f);
        tuner->pushSamples (block);
        tuner->bufferReady = false;
    }

    EXPECT_EQ (counter.count(), 0);
}

TEST (RealtimeSafety, RecorderWriteNeverAllocates)
{
    const auto file = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("rt_take", ".wav");
    RecordingEngine engine;
    engine.setSampleRate (48000.0);
    ASSERT_TRUE (engine.startRecording (file));
    juce::AudioBuffer<float> block (2, 256);
    block.clear();

    {
        const AllocationCounter counter;

        for (int b = 0; b < 50; ++b)
            engine.write (block.getArrayOfReadPointers(), 256);

        EXPECT_EQ (counter.count(), 0);
    }

    engine.stop();
    file.deleteFile();
}
