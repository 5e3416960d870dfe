#include "modules/KD_core/tools/TunerAnalyser.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace
{
// Feeds a tone block by block until a window is handed over; returns the
// detector's result for it.
float analyse (TunerAnalyser& tuner, double hz, double rate, int channels, int blockSize = 512)
{
    tuner.detector.setSampleRate ((float) (int) rate);
    juce::AudioBuffer<float> block (channels, blockSize);
    int n = 0;

    while (! tuner.bufferReady.load())
    {
        for (int i = 0; i < blockSize; ++i, ++n)
        {
            const auto v = (float) (0.4 * std::sin (2.0 * juce::MathConstants<double>::pi * hz * n / rate));

            for (int ch = 0; ch < channels; ++ch)
                block.setSample (ch, i, ch == 0 ? v : 0.5f * v);
        }

        tuner.pushSamples (block);

        if (n > 100000)
            return -2.0f;
    }

    return tuner.detector.getPitch (tuner.analysisBuffer.getReadPointer (0));
}
} // namespace

// The window holds every second sample while the detector counts at the device
// rate, so the result is twice the fundamental: same note, same cents.
TEST (TunerAnalyser, ToneAcrossBassAndGuitarRangeGivesTwiceItsFrequency)
{
    struct Case
    {
        const char* name;
        double hz;
    };

    const Case cases[] = {
        { "bass B0", 30.87 }, { "bass E1", 41.20 }, { "bass A1", 55.0 }, { "guitar E2", 82.41 },
        { "guitar A2", 110.0 }, { "guitar D3", 146.83 }, { "guitar G3", 196.0 }, { "guitar B3", 246.94 },
        { "guitar E4", 329.63 }, { "guitar E5 (12th fret)", 659.26 }, { "guitar E6 (24th fret)", 1318.5 },
    };

    for (const double rate : { 44100.0, 48000.0, 96000.0 })
        for (const int channels : { 1, 2 })
            for (const auto& c : cases)
            {
                SCOPED_TRACE (juce::String (c.name) + " at " + juce::String (rate) + " Hz, " + juce::String (channels) + " channels");
                auto tuner = std::make_unique<TunerAnalyser>();
                tuner->tunerActive = true;
                const float pitch = analyse (*tuner, c.hz, rate, channels);

                if (rate == 96000.0 && c.hz < 40.0)
                    continue; // a 4096-sample window at 96 kHz is too short for 31 Hz

                ASSERT_GT (pitch, 0.0f);
                EXPECT_LT (std::abs (1200.0 * std::log2 ((double) pitch / (2.0 * c.hz))), 1.0) << pitch;
            }
}

TEST (TunerAnalyser, SilenceTestAndMuteFollowTheirFlags)
{
    struct Case
    {
        const char* name;
        bool active;
        bool mute;
        float peak;
        bool expectSilent;
        bool expectMuted;
        int expectCollected;
    };

    const Case cases[] = {
        { "closed tuner ignores mute", false, true, 0.5f, true, false, 0 },
        { "peak at the threshold is sound", true, false, 0.0001f, false, false, 256 },
        { "peak just below is silence", true, false, 0.0000999f, true, false, 0 },
        { "mute on clears sound", true, true, 0.5f, false, true, 256 },
        { "mute on clears silence too", true, true, 0.00005f, true, true, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto tuner = std::make_unique<TunerAnalyser>();
        tuner->tunerActive = c.active;
        tuner->muteWhileTuning = c.mute;
        tuner->inputSilent = ! c.expectSilent; // so the test sees it change

        juce::AudioBuffer<float> block (2, 256);
        block.clear();
        block.setSample (1, 100, -c.peak);
        tuner->pushSamples (block);

        if (c.active)
        {
            EXPECT_EQ (tuner->inputSilent.load(), c.expectSilent);
        }

        EXPECT_EQ (block.getMagnitude (0, 256) == 0.0f, c.expectMuted || c.peak == 0.0f);
        EXPECT_EQ (block.hasBeenCleared(), c.expectMuted);
        EXPECT_EQ (tuner->fifoIndex, c.expectCollected);
    }
}

TEST (TunerAnalyser, StereoIsSummedAndOutOfPhaseInputGivesNoPitch)
{
    auto tuner = std::make_unique<TunerAnalyser>();
    tuner->tunerActive = true;
    juce::AudioBuffer<float> block (2, 4097);

    for (int i = 0; i < 4097; ++i)
    {
        const float v = std::sin (0.05f * (float) i);
        block.setSample (0, i, v);
        block.setSample (1, i, i % 2 == 0 ? -v : 0.25f); // even samples cancel out
    }

    tuner->pushSamples (block);
    ASSERT_TRUE (tuner->bufferReady.load());
    EXPECT_FALSE (tuner->inputSilent.load());

    // the window holds the even samples only, each left + right = 0
    EXPECT_EQ (tuner->analysisBuffer.getMagnitude (0, 0, 2048), 0.0f);
    EXPECT_EQ (tuner->detector.getPitch (tuner->analysisBuffer.getReadPointer (0)), -1.0f);
}

TEST (TunerAnalyser, WindowsCompletedWhileOneIsPendingAreDropped)
{
    auto tuner = std::make_unique<TunerAnalyser>();
    tuner->tunerActive = true;
    juce::AudioBuffer<float> block (1, 4097);

    for (int i = 0; i < 4097; ++i)
        block.setSample (0, i, (float) (i + 1));

    tuner->pushSamples (block);
    ASSERT_TRUE (tuner->bufferReady.load());
    EXPECT_EQ (tuner->analysisBuffer.getSample (0, 0), 1.0f);
    EXPECT_EQ (tuner->analysisBuffer.getSample (0, 2047), 4095.0f);
    EXPECT_EQ (tuner->fifoIndex, 1);

    // two more full FIFOs while the message thread has not taken the window
    for (int i = 0; i < 4097; ++i)
        block.setSample (0, i, -1.0f);
    tuner->pushSamples (block);
    tuner->pushSamples (block);

    EXPECT_EQ (tuner->analysisBuffer.getSample (0, 0), 1.0f);
    EXPECT_EQ (tuner->analysisBuffer.getSample (0, 2047), 4095.0f);
}
