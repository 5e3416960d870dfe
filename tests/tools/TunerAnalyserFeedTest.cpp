// The tuner's feed: the low-pass and decimation into windows at every device
// rate, the stereo sum, the window's hand-over and slide, and its recovery
// from samples that are not numbers.

#include "modules/KD_core/tools/TunerAnalyser.h"

#include "TunerNotes.h"
#include "TunerRig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

namespace
{
// Feeds a tone block by block until a window is handed over; returns the
// detector's result for it.
float analyse (TunerAnalyser& tuner, double hz, double rate, int channels, int blockSize = 512)
{
    tuner.prepare (rate);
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

        if (n > 400000)
            return -2.0f;
    }

    return tuner.detector.getPitch (tuner.analysisBuffer.getReadPointer (0));
}
} // namespace

// The window holds every n-th low-passed sample and the detector counts at the
// window's rate: the result is the fundamental itself, at every device rate.
TEST (TunerAnalyser, ToneAcrossBassAndGuitarRangeGivesItsFrequencyAtEveryRate)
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

    for (const double rate : { 44100.0, 48000.0, 88200.0, 96000.0, 192000.0 })
        for (const int channels : { 1, 2 })
            for (const auto& c : cases)
            {
                SCOPED_TRACE (juce::String (c.name) + " at " + juce::String (rate) + " Hz, " + juce::String (channels) + " channels");
                auto tuner = std::make_unique<TunerAnalyser>();
                tuner->tunerActive = true;
                const float pitch = analyse (*tuner, c.hz, rate, channels);

                ASSERT_GT (pitch, 0.0f);
                EXPECT_LT (std::abs (1200.0 * std::log2 ((double) pitch / c.hz)), 1.0) << pitch;
            }
}

// Every rate collects about 90 ms of signal into a window at 22.05 to 24 kHz.
TEST (TunerAnalyser, WindowCoversAbout90MsAtEveryRate)
{
    struct Case
    {
        double rate;
        int decimation;
    };

    const Case cases[] = { { 44100.0, 2 }, { 48000.0, 2 }, { 88200.0, 4 }, { 96000.0, 4 }, { 176400.0, 8 }, { 192000.0, 8 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.rate);
        auto tuner = std::make_unique<TunerAnalyser>();
        tuner->prepare (c.rate);
        EXPECT_EQ (tuner->getDecimation(), c.decimation);

        const double seconds = tuner->getCollectionLength() / c.rate;
        EXPECT_GE (seconds, 0.085);
        EXPECT_LE (seconds, 0.093);
        EXPECT_FLOAT_EQ (tuner->detector.getSampleRate(), (float) (c.rate / c.decimation));
    }

    // rates below 44.1 kHz keep every second sample; nonsense rates fall back to 44.1 kHz
    for (const double rate : { 22050.0, 32000.0, 0.0, -1.0, std::nan (""), std::numeric_limits<double>::infinity() })
        EXPECT_EQ (TunerAnalyser::decimationFor (rate), 2) << rate;
    EXPECT_EQ (TunerAnalyser::decimationFor (1.0e300), 64); // bounded, and no overflow on the way
}

// Keeping every n-th sample folds what lies above half the kept rate down into
// the detector's band; the low-pass before it must take that out, while notes
// pass unchanged.
TEST (TunerAnalyser, PartialsAboveTheKeptBandDoNotFoldIntoTheWindow)
{
    for (const double rate : { 44100.0, 48000.0, 88200.0, 96000.0, 192000.0 })
    {
        struct Case
        {
            const char* name;
            double hz;
            double minGain, maxGain;
        };

        // rate / 2 - 2 kHz would land on 2 kHz in the window
        const Case cases[] = { { "a 200 Hz note", 200.0, 0.94, 1.06 }, { "a partial near half the device rate", rate / 2.0 - 2000.0, 0.0, 0.01 } };

        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (c.name) + " at " + juce::String (rate) + " Hz");
            auto tuner = std::make_unique<TunerAnalyser>();
            tuner->prepare (rate);
            tuner->tunerActive = true;

            // a first window lets the filter settle; the second is measured
            juce::AudioBuffer<float> block (1, 256);
            int windows = 0;
            for (int n = 0; windows < 2 && n < 1000000;)
            {
                for (int i = 0; i < 256; ++i, ++n)
                    block.setSample (0, i, (float) (0.5 * std::sin (2.0 * juce::MathConstants<double>::pi * c.hz * n / rate)));

                tuner->pushSamples (block);

                if (tuner->bufferReady.load())
                {
                    if (++windows < 2)
                        tuner->bufferReady = false;
                }
            }

            ASSERT_EQ (windows, 2);
            const float rms = tuner->analysisBuffer.getRMSLevel (0, 0, TunerAnalyser::windowSize);
            const double gain = (double) rms / (0.5 / std::sqrt (2.0));
            EXPECT_GE (gain, c.minGain);
            EXPECT_LE (gain, c.maxGain);
        }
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
        block.setSample (1, i, -v); // left + right = 0
    }

    tuner->pushSamples (block);
    ASSERT_TRUE (tuner->bufferReady.load());
    EXPECT_FALSE (tuner->inputSilent.load());

    EXPECT_EQ (tuner->analysisBuffer.getMagnitude (0, 0, TunerAnalyser::windowSize), 0.0f);
    EXPECT_EQ (tuner->detector.getPitch (tuner->analysisBuffer.getReadPointer (0)), -1.0f);
}

TEST (TunerAnalyser, WindowsCompletedWhileOneIsPendingAreDropped)
{
    auto tuner = std::make_unique<TunerAnalyser>();
    tuner->tunerActive = true;
    juce::AudioBuffer<float> block (1, 4097);

    for (int i = 0; i < 4097; ++i)
        block.setSample (0, i, std::sin (0.01f * (float) i));

    tuner->pushSamples (block);
    ASSERT_TRUE (tuner->bufferReady.load());
    // the next window holds the newest half of this one, and one sample more
    EXPECT_EQ (tuner->fifoIndex, (TunerAnalyser::windowSize - TunerAnalyser::hopSize) * tuner->getDecimation() + 1);
    const std::vector<float> handedOver (tuner->analysisBuffer.getReadPointer (0),
                                         tuner->analysisBuffer.getReadPointer (0) + TunerAnalyser::windowSize);
    EXPECT_GT (tuner->analysisBuffer.getMagnitude (0, 0, TunerAnalyser::windowSize), 0.5f);

    // two more full FIFOs while the message thread has not taken the window
    for (int i = 0; i < 4097; ++i)
        block.setSample (0, i, -1.0f);
    tuner->pushSamples (block);
    tuner->pushSamples (block);

    for (int k = 0; k < TunerAnalyser::windowSize; ++k)
        ASSERT_EQ (tuner->analysisBuffer.getSample (0, k), handedOver[(size_t) k]) << k;
}

// Once the first window is full, the window slides on by half its length: a new
// one is handed over every hopSize kept samples, and it starts with the newest
// half of the one before.
TEST (TunerAnalyser, WindowsSlideByHalfTheirLength)
{
    for (const double rate : { 48000.0, 192000.0 })
    {
        SCOPED_TRACE (rate);
        auto tuner = std::make_unique<TunerAnalyser>();
        tuner->prepare (rate);
        tuner->tunerActive = true;
        juce::AudioBuffer<float> block (1, 1);
        std::vector<float> previous;
        int n = 0, handedOver = 0;
        std::vector<int> ends;

        // the offset alone first: the DC blocker takes it as the input's own
        block.setSample (0, 0, 0.3f);
        tuner->pushSamples (block);
        ASSERT_FALSE (tuner->bufferReady.load());

        while (handedOver < 3)
        {
            // a rising chirp over the offset: never silent, no two stretches alike
            block.setSample (0, 0, (float) (0.3 + 0.2 * std::cos (0.05 * n + 0.001 * n * n / rate)));
            tuner->pushSamples (block);
            ++n;

            if (tuner->bufferReady.load())
            {
                const float* window = tuner->analysisBuffer.getReadPointer (0);
                if (! previous.empty())
                {
                    for (int k = 0; k < TunerAnalyser::windowSize - TunerAnalyser::hopSize; ++k)
                        ASSERT_EQ (window[k], previous[(size_t) (k + TunerAnalyser::hopSize)]) << k;
                }

                previous.assign (window, window + TunerAnalyser::windowSize);
                ends.push_back (n);
                tuner->bufferReady = false;
                ++handedOver;
            }
        }

        // the first window ends after a whole window, the later ones a hop apart
        // (each is handed over at the first sample after it is complete)
        const int d = tuner->getDecimation();
        EXPECT_EQ (ends[0], TunerAnalyser::windowSize * d + 1);
        EXPECT_EQ (ends[1] - ends[0], TunerAnalyser::hopSize * d);
        EXPECT_EQ (ends[2] - ends[1], TunerAnalyser::hopSize * d);
    }
}

// A NaN or an infinity in the input used to stay in the feed's filter until a
// silent block, and the tuner showed nothing until then; a huge sample rang in
// it over the next windows. Now it costs at most one window: the window after
// it reads the note again, at every rate, one sample or a whole block of it.
TEST (TunerAnalyser, ANonFiniteOrHugeInputCostsAtMostOneWindow)
{
    struct Case
    {
        const char* name;
        float value;
        int samples;
    };

    const Case cases[] = {
        { "one NaN", std::numeric_limits<float>::quiet_NaN(), 1 },
        { "a block of NaN", std::numeric_limits<float>::quiet_NaN(), 256 },
        { "+Inf", std::numeric_limits<float>::infinity(), 1 },
        { "a block of -Inf", -std::numeric_limits<float>::infinity(), 256 },
        { "1e30", 1.0e30f, 1 },
        { "the largest float", std::numeric_limits<float>::max(), 3 },
    };

    for (const double rate : { 44100.0, 96000.0, 192000.0 })
        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (c.name) + " at " + juce::String (rate));
            tunerbench::NoteSpec spec;
            spec.hz = 110.0;
            spec.inharmonicity = 3.0e-5;
            spec.hard = true;
            spec.level = 0.3;
            spec.seed = 5;
            auto note = tunerbench::renderNote (spec, rate);
            const double trueHz = tunerbench::measureRepetitionRate (note, rate, spec.hz);
            const double faultSeconds = 0.5;
            const auto at = (size_t) (faultSeconds * rate);
            for (int i = 0; i < c.samples; ++i)
                note[at + (size_t) i] = c.value;

            const auto run = tunerbench::runTuner (note, rate, trueHz, 256, 0.017);
            const double windowSeconds = TunerAnalyser::windowSize * TunerAnalyser::decimationFor (rate) / rate;

            // readings after the fault: none without a pitch or off the note, and
            // the first within a window and a display tick of it
            bool first = true;
            for (const auto& r : run.readings)
            {
                if (r.seconds <= faultSeconds)
                    continue;

                SCOPED_TRACE (r.seconds);
                if (first)
                {
                    EXPECT_LE (r.seconds - faultSeconds, windowSeconds + 256 / rate + 1.0 / 30.0);
                }
                first = false;
                ASSERT_GT (r.pitch, 0.0f);
                EXPECT_LT (std::abs (tunerbench::foldedCents (r.pitch, trueHz)), 5.0);
            }

            EXPECT_FALSE (first); // the note was read again
        }
}
