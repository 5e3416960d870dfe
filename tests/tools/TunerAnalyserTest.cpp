#include "modules/KD_core/tools/TunerAnalyser.h"
#include "modules/KD_core/tools/TunerNote.h"

#include "TunerNotes.h"
#include "TunerRig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <random>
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

// Plucked notes through the feed, the detector and the display's rule, as the
// tuner bench runs them: after the first reading, no note may show a wrong
// name. At 96 kHz the window used to span only 43 ms and fold the partials of
// unfiltered every-second samples, so low bass notes and distorted notes read a
// third of their pitch or an upper partial.
TEST (TunerAnalyser, BrightDistortedAndLowBassNotesShowTheirNoteAt96kHz)
{
    using tunerbench::NoteSpec;

    struct Case
    {
        const char* name;
        double midi;
        double inharmonicity;
        bool hard;
        double drive;       // for the clean level of 0.3; 0: clean
        double brightAttack;
    };

    const Case cases[] = {
        { "five-string low B0, hard", 23.0, 2.0e-4, true, 0.0, 0.0 },
        { "five-string low B0, soft", 23.0, 2.0e-4, false, 0.0, 0.0 },
        { "drop-C bass C1, hard", 24.0, 2.0e-4, true, 0.0, 0.0 },
        { "bass E1, hard", 28.0, 1.5e-4, true, 0.0, 0.0 },
        { "distorted D2, hard", 38.0, 3.0e-5, true, 20.0, 1.0 },
        { "distorted E2, soft", 40.0, 3.0e-5, false, 20.0, 0.3 },
        { "overdriven A2, hard", 45.0, 3.0e-5, true, 4.0, 0.6 },
        { "distorted A2, bright resonance at 1.1 kHz", 45.0, 3.0e-5, true, 8.0, 4.0 },
        { "distorted A1, bright resonance at 1.1 kHz", 33.0, 3.0e-5, true, 8.0, 4.0 },
    };

    constexpr double rate = 96000.0;
    std::uint32_t seed = 11;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        NoteSpec spec;
        spec.hz = tunerbench::midiToHz (c.midi);
        spec.inharmonicity = c.inharmonicity;
        spec.hard = c.hard;
        spec.level = c.hard ? 0.3 : 0.04;
        spec.drive = c.drive > 0.0 ? c.drive / spec.level * 0.3 : 0.0;
        spec.brightAttack = c.brightAttack;
        if (c.brightAttack > 1.0)
        {
            spec.brightHz = 1100.0;
            spec.brightWidth = 120.0;
        }
        spec.seed = seed++;

        const auto note = tunerbench::renderNote (spec, rate);
        const double trueHz = tunerbench::measureRepetitionRate (note, rate, spec.hz);
        const auto run = tunerbench::runTuner (note, rate, trueHz, 256, 0.013);

        ASSERT_GE (run.readings.size(), 15u);
        EXPECT_FALSE (run.wrongNote);

        // after the attack's first 200 ms (windows now come twice as often, so
        // more of them fall in the pluck's glide)
        int within = 0, readings = 0;
        for (const auto& r : run.readings)
            if (r.seconds > 0.2)
            {
                ++readings;
                within += r.pitch > 0.0f && std::abs (tunerbench::foldedCents (r.pitch, trueHz)) <= 5.0 ? 1 : 0;
            }
        ASSERT_GT (readings, 0);
        EXPECT_GE (within, readings * 9 / 10);
    }
}

// A distorted A2 whose attack rings a resonance near 1.1 kHz: for the first
// windows partial 10 (C#/D) holds most of the energy. The fundamental's peak
// stands higher, and it is the one read, from the first window on.
TEST (TunerAnalyser, BrightAttackOfADistortedA2ReadsAAt44kHz)
{
    for (const bool hard : { true, false })
        for (const double strength : { 4.0, 10.0 })
        {
            SCOPED_TRACE (juce::String (hard ? "hard" : "soft") + " pluck, resonance " + juce::String (strength));
            tunerbench::NoteSpec spec;
            spec.hz = 110.0;
            spec.inharmonicity = 3.0e-5;
            spec.hard = hard;
            spec.level = hard ? 0.3 : 0.04;
            spec.drive = 20.0 / spec.level * 0.3;
            spec.brightAttack = strength;
            spec.brightHz = 1100.0;
            spec.brightWidth = 120.0;
            spec.seed = hard ? 7 : 8;

            const auto note = tunerbench::renderNote (spec, 44100.0);
            const double trueHz = tunerbench::measureRepetitionRate (note, 44100.0, spec.hz);
            const auto run = tunerbench::runTuner (note, 44100.0, trueHz, 256, 0.02);

            ASSERT_FALSE (run.readings.empty());
            EXPECT_EQ (run.trueNote, 5);

            for (const auto& r : run.readings)
            {
                SCOPED_TRACE (r.seconds);
                ASSERT_GT (r.pitch, 0.0f);
                EXPECT_EQ (TunerNote::fromPitch (r.pitch, 440.0f).index, 5) << r.pitch; // A
            }
        }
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

// Notes whose fundamental lies 10 to 20 dB under the 3rd partial: the bright
// high notes of a guitar's 12th to 24th fret through a small cabinet, clean
// and overdriven, and a bass's low notes from B0 to A1 heard through one. The
// energy-weighted correlation has peaks as high at fractions of the period
// where the strong partials line up (4/3, 5/4, 7/8 of it), and the high notes
// read a third, a fourth or a whole tone off; the spectrum's partials decide.
TEST (TunerAnalyser, NotesWithAFundamentalFarUnderTheThirdPartialShowTheirNote)
{
    struct Case
    {
        const char* name;
        double midi;
        double drive; // for the clean level of 0.3; 0: clean
        double underDb;
        bool hard;
    };

    const Case cases[] = {
        { "E5 clean, 15 dB", 76.0, 0.0, 15.0, false },
        { "F#5 clean, 15 dB", 78.0, 0.0, 15.0, false },
        { "A5 clean, 20 dB", 81.0, 0.0, 20.0, false },
        { "B5 overdriven, 10 dB", 83.0, 4.0, 10.0, true },
        { "B5 clean, 15 dB", 83.0, 0.0, 15.0, false },
        { "C6 clean, 20 dB", 84.0, 0.0, 20.0, false },
        { "D6 overdriven, 15 dB", 86.0, 4.0, 15.0, true },
        { "D6 clean, 20 dB", 86.0, 0.0, 20.0, false },
        { "E6 distorted, 20 dB", 88.0, 20.0, 20.0, true },
        { "E6 clean, 10 dB", 88.0, 0.0, 10.0, false },
        { "bass B0, 20 dB", 23.0, 0.0, 20.0, true },
        { "bass C#1, 15 dB", 25.0, 0.0, 15.0, false },
        { "bass D#1, 10 dB", 27.0, 0.0, 10.0, true },
        { "bass F1, 20 dB", 29.0, 0.0, 20.0, false },
        { "bass A1, 15 dB", 33.0, 0.0, 15.0, true },
    };

    for (const double rate : { 44100.0, 96000.0 })
    {
        std::uint32_t seed = 31;

        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (c.name) + " at " + juce::String (rate));
            tunerbench::NoteSpec spec;
            spec.hz = tunerbench::midiToHz (c.midi);
            spec.inharmonicity = c.midi < 40.0 ? 2.0e-4 : 6.0e-5;
            spec.hard = c.hard;
            spec.level = c.hard ? 0.3 : 0.04;
            spec.drive = c.drive > 0.0 ? c.drive / spec.level * 0.3 : 0.0;
            spec.brightAttack = c.drive > 0.0 ? 0.6 : 0.0;
            spec.fundamentalUnderThirdDb = c.underDb;
            spec.pluckPosition = 0.11 + 0.03 * (double) (seed % 5);
            spec.seed = seed++;

            const auto note = tunerbench::renderNote (spec, rate);
            const double trueHz = tunerbench::measureRepetitionRate (note, rate, spec.hz);
            const auto run = tunerbench::runTuner (note, rate, trueHz, 256, 0.009);

            ASSERT_GE (run.readings.size(), 15u);
            EXPECT_FALSE (run.wrongNote);

            const auto errors = run.errorsAfterFirst();
            ASSERT_FALSE (errors.empty());
            int within = 0;
            for (const auto e : errors)
                within += std::abs (e) <= 5.0 ? 1 : 0;
            EXPECT_GE (within, (int) errors.size() * 9 / 10);
        }
    }
}

// A quiet low note dips under the silence threshold for part of every period.
// Judged block by block, short blocks (at 96 and 192 kHz, or small buffers)
// came out silent in those parts: they were left out of the window, the rest
// spliced together, and a fading bass note read a note or two off. The input
// is silent only after 40 ms under the threshold, whatever the rate and block
// size: every window of such a note reads it, and silence still follows it.
TEST (TunerAnalyser, AQuietLowNoteNearTheSilenceThresholdIsReadInShortBlocks)
{
    struct Case
    {
        const char* name;
        double hz;
        double peak; // of the note, against the threshold of 1e-4
    };

    const Case cases[] = {
        { "A1 at 1.3 times the threshold", 55.0, 1.3e-4 },
        { "E1 at twice the threshold", 41.2, 2.0e-4 },
        { "B0 at 1.1 times the threshold", 30.87, 1.1e-4 },
    };

    for (const double rate : { 44100.0, 96000.0, 192000.0 })
        for (const int blockSize : { 32, 256 })
            for (const auto& c : cases)
            {
                SCOPED_TRACE (juce::String (c.name) + " at " + juce::String (rate) + " Hz in blocks of " + juce::String (blockSize));
                auto tuner = std::make_unique<TunerAnalyser>();
                tuner->prepare (rate);
                tuner->tunerActive = true;

                // a bass's partials, the fundamental a third of the 2nd: long
                // stretches of each period stay under the threshold
                const double twoPi = 2.0 * juce::MathConstants<double>::pi;
                auto sample = [&] (int n) {
                    const double t = n / rate;
                    return std::sin (twoPi * c.hz * t) / 3.0 + std::sin (twoPi * 2.0 * c.hz * t + 0.4)
                           + 0.5 * std::sin (twoPi * 3.0 * c.hz * t + 1.1);
                };

                double peak = 0.0;
                for (int n = 0; n < (int) (rate / c.hz); ++n)
                    peak = std::max (peak, std::abs (sample (n)));

                juce::AudioBuffer<float> block (1, blockSize);
                const int length = (int) (1.5 * rate);
                int windows = 0, silentBlocks = 0;
                bool sounded = false; // the note's first samples lie under the threshold

                for (int start = 0; start < length; start += blockSize)
                {
                    for (int i = 0; i < blockSize; ++i)
                        block.setSample (0, i, (float) (c.peak / peak * sample (start + i)));

                    tuner->pushSamples (block);
                    sounded = sounded || ! tuner->inputSilent.load();
                    silentBlocks += sounded && tuner->inputSilent.load() ? 1 : 0;

                    if (tuner->bufferReady.load())
                    {
                        const float pitch = tuner->detector.getPitch (tuner->analysisBuffer.getReadPointer (0));
                        EXPECT_TRUE (pitch > 0.0f && std::abs (tunerbench::foldedCents (pitch, c.hz)) < 5.0)
                            << "window " << windows << ": " << pitch;
                        tuner->bufferReady = false;
                        ++windows;
                    }
                }

                EXPECT_GE (windows, 10);
                EXPECT_EQ (silentBlocks, 0);

                // and once the note stops, the input is silent within 40 ms and a block
                for (int n = 0; n < (int) std::ceil (0.04 * rate) + blockSize; n += blockSize)
                {
                    for (int i = 0; i < blockSize; ++i)
                        block.setSample (0, i, 0.5e-4f);
                    tuner->pushSamples (block);
                }
                EXPECT_TRUE (tuner->inputSilent.load());
            }
}

// A single note picked right after a loud strummed chord: the windows that
// begin before the pluck hold the chord, and from the first one that does not,
// the note is shown and read within 5 cents, whether the hand stopped the
// chord or its strings ring on under the note, clean or through a drive.
TEST (TunerAnalyser, ASingleNoteRightAfterALoudChordShowsItsNote)
{
    struct Case
    {
        const char* name;
        std::vector<double> chord;
        int noteString;
        double noteMidi;
        double drive;     // for the clean level of 0.3; 0: clean
        double residueDb; // where the chord rings on under the note; 1e9: stopped
        bool hard;
    };

    const Case cases[] = {
        { "A chord ringing 15 dB under an overdriven A2", { 45, 52, 57, 61, 64 }, 0, 45, 4.0, 15.0, true },
        { "A chord ringing 15 dB under a soft overdriven A2", { 45, 52, 57, 61, 64 }, 0, 45, 4.0, 15.0, false },
        { "E chord ringing 20 dB under the open A string", { 40, 47, 52, 56, 59, 64 }, 1, 45, 0.0, 20.0, false },
        { "distorted E5 stopped, then D3", { 40, 47, 52 }, 2, 50, 20.0, 1.0e9, true },
        { "bass A5 stopped, then G1", { 33, 40, 45 }, 0, 31, 0.0, 1.0e9, false },
    };

    constexpr double rate = 48000.0;
    std::uint32_t seed = 71;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        tunerbench::ChordThenNote spec;
        spec.chordMidi = c.chord;
        spec.noteString = c.noteString;
        spec.residueUnderNoteDb = c.residueDb;
        spec.note.hz = tunerbench::midiToHz (c.noteMidi);
        spec.note.inharmonicity = c.noteMidi < 30.0 ? 2.0e-4 : 3.0e-5;
        spec.note.hard = c.hard;
        spec.note.level = c.hard ? 0.3 : 0.04;
        spec.note.drive = c.drive > 0.0 ? c.drive / spec.note.level * 0.3 : 0.0;
        spec.note.brightAttack = c.drive > 0.0 ? 0.6 : 0.0;
        spec.note.seed = seed++;

        size_t pluck = 0;
        const auto input = tunerbench::renderChordThenNote (spec, rate, pluck);
        const double trueHz = tunerbench::measureRepetitionRate (tunerbench::renderNote (spec.note, rate), rate, spec.note.hz);
        const auto run = tunerbench::runTuner (input, rate, trueHz, 256, 0.021, 0.7, pluck);

        EXPECT_FALSE (run.wrongNote);

        const auto errors = run.errorsAfterFirst();
        ASSERT_GE (errors.size(), 20u);
        int within = 0;
        for (const auto e : errors)
            within += std::abs (e) <= 5.0 ? 1 : 0;
        EXPECT_GE (within, (int) errors.size() * 9 / 10);
    }
}

// Many interfaces put a small offset on their input. The tuner shows no note on
// an input that carries only an offset and a noise floor, and an offset under a
// note changes none of its readings: the windows with and without it read the
// same pitches and the display shows the same notes, tick for tick. An offset
// used to hold the silence test open and to correlate with itself at every
// lag: the noise floor under it showed random notes, and an E2 over it read A.
TEST (TunerAnalyser, ADcOffsetShowsNoNoteOnASilentInputAndChangesNoReadingUnderANote)
{
    struct Silent
    {
        const char* name;
        double dc;
        double noiseDb;  // rms of white noise, dBFS; -1000: none
        bool gateShuts;  // the noise stays under the silence threshold
        double from = 0.0; // seconds: the offset appears here (a cable plugged in)
    };

    const Silent silentCases[] = {
        { "1e-4 over noise at -85 dBFS", 1.0e-4, -85.0, false },
        { "1e-2 over noise at -85 dBFS", 1.0e-2, -85.0, false },
        { "-1e-2 over noise at -60 dBFS", -1.0e-2, -60.0, false },
        { "3e-3 over noise at -70 dBFS", 3.0e-3, -70.0, false },
        { "1e-2 over noise at -100 dBFS", 1.0e-2, -100.0, true },
        { "1e-2 alone", 1.0e-2, -1000.0, true },
        { "a step to 1e-2 over noise at -85 dBFS", 1.0e-2, -85.0, false, 1.0 },
        { "a step to -3e-2 alone", -3.0e-2, -1000.0, false, 1.0 },
    };

    struct UnderNote
    {
        const char* name;
        double midi;
        bool hard;
        double dc;
    };

    const UnderNote noteCases[] = {
        { "soft E2 over 0.05", 40.0, false, 0.05 },
        { "hard E2 over 0.2", 40.0, true, 0.2 },
        { "soft A1 over -0.05", 33.0, false, -0.05 },
        { "hard B0 over 0.1", 23.0, true, 0.1 },
        { "soft E4 over 0.01", 64.0, false, 0.01 },
    };

    for (const double rate : { 44100.0, 48000.0, 96000.0 })
    {
        for (const auto& c : silentCases)
        {
            SCOPED_TRACE (juce::String (c.name) + " at " + juce::String (rate) + " Hz");
            std::mt19937 engine (7);
            std::normal_distribution<double> gaussian;
            std::vector<float> input ((size_t) (3.0 * rate));
            for (size_t i = 0; i < input.size(); ++i)
                input[i] = (float) ((double) i >= c.from * rate ? c.dc : 0.0) + (float) (std::pow (10.0, c.noiseDb / 20.0) * gaussian (engine));

            const auto run = tunerbench::runTuner (input, rate, 440.0, 256, 0.013, 0.0);
            int shown = 0;
            for (const auto& r : run.readings)
                shown += r.shownNote >= 0 ? 1 : 0;
            EXPECT_EQ (shown, 0) << "of " << run.readings.size() << " readings";

            if (c.gateShuts)
            {
                auto tuner = std::make_unique<TunerAnalyser>();
                tuner->prepare (rate);
                tuner->tunerActive = true;
                juce::AudioBuffer<float> block (1, 256);
                for (size_t start = 0; start + 256 <= input.size(); start += 256)
                {
                    block.copyFrom (0, 0, input.data() + start, 256);
                    tuner->pushSamples (block);
                }
                EXPECT_TRUE (tuner->inputSilent.load());
                EXPECT_FALSE (tuner->bufferReady.load());
            }
        }

        for (const auto& c : noteCases)
        {
            SCOPED_TRACE (juce::String (c.name) + " at " + juce::String (rate) + " Hz");
            tunerbench::NoteSpec spec;
            spec.hz = tunerbench::midiToHz (c.midi);
            spec.inharmonicity = c.midi < 30.0 ? 2.0e-4 : c.midi < 53.0 ? 3.0e-5 : 6.0e-5;
            spec.hard = c.hard;
            spec.level = c.hard ? 0.3 : 0.04;
            spec.seed = 91;
            const auto note = tunerbench::renderNote (spec, rate);
            const double trueHz = tunerbench::measureRepetitionRate (note, rate, spec.hz);

            // the offset and the floor from before the pluck to after the note
            const auto pluck = (size_t) (0.4 * rate);
            std::vector<float> clean (pluck + note.size() + (size_t) (0.7 * rate), 0.0f);
            std::mt19937 engine (11);
            std::normal_distribution<double> gaussian;
            for (size_t i = 0; i < clean.size(); ++i)
                clean[i] = (float) (1.0e-5 * gaussian (engine)) + (i >= pluck && i - pluck < note.size() ? note[i - pluck] : 0.0f);

            auto offset = clean;
            for (auto& x : offset)
                x += (float) c.dc;

            const auto without = tunerbench::runTuner (clean, rate, trueHz, 256, 0.017, 0.0, pluck);
            const auto with = tunerbench::runTuner (offset, rate, trueHz, 256, 0.017, 0.0, pluck);

            EXPECT_FALSE (with.wrongNote);
            ASSERT_EQ (with.readings.size(), without.readings.size());
            ASSERT_GE (with.readings.size(), 20u);

            for (size_t i = 0; i < with.readings.size(); ++i)
            {
                const auto& a = with.readings[i];
                const auto& b = without.readings[i];
                EXPECT_EQ (a.shownNote, b.shownNote) << "at " << a.seconds << " s";
                EXPECT_EQ (a.pitch > 0.0f, b.pitch > 0.0f) << "at " << a.seconds << " s";
                if (a.pitch > 0.0f && b.pitch > 0.0f)
                {
                    EXPECT_LT (std::abs (1200.0 * std::log2 ((double) a.pitch / (double) b.pitch)), 0.5) << "at " << a.seconds << " s";
                }
            }
        }
    }
}

// Notes that fade into the input's noise floor (-85 dBFS rms) and on into it
// alone: every display tick shows the note's own name or none, down to the
// floor, and the display is dark once the floor alone has played for a second.
// Under about -70 dBFS the floor used to pass for partials: an E5 showed F# and
// a G3 C and D#, and the last wrong name stayed into the silence.
TEST (TunerAnalyser, AFadingNoteShowsItsOwnNameOrNothingDownToTheNoiseFloor)
{
    struct Case
    {
        const char* name;
        double midi;
        bool hard;
        double fadeDbPerSecond;
    };

    const Case cases[] = {
        { "hard E5", 76.0, true, 30.0 },  { "soft G3", 55.0, false, 20.0 }, { "hard E2", 40.0, true, 25.0 },
        { "soft A1", 33.0, false, 20.0 }, { "hard B3", 59.0, true, 20.0 },  { "soft E4", 64.0, false, 30.0 },
        { "hard A4", 69.0, true, 25.0 },  { "soft D3", 50.0, false, 25.0 },
    };

    std::uint32_t seed = 301;

    for (const double rate : { 44100.0, 48000.0, 96000.0 })
        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (c.name) + " at " + juce::String (rate) + " Hz");
            tunerbench::NoteSpec spec;
            spec.hz = tunerbench::midiToHz (c.midi);
            spec.inharmonicity = c.midi < 30.0 ? 2.0e-4 : c.midi < 53.0 ? 3.0e-5 : 6.0e-5;
            spec.hard = c.hard;
            spec.level = c.hard ? 0.3 : 0.04;
            spec.noise = std::pow (10.0, -85.0 / 20.0);
            spec.seconds = 3.5;
            spec.fadeDbPerSecond = c.fadeDbPerSecond;
            spec.floorSeconds = 1.0;
            spec.seed = seed++;
            const auto note = tunerbench::renderNote (spec, rate);
            const double trueHz = tunerbench::measureRepetitionRate (note, rate, spec.hz);
            const auto run = tunerbench::runTuner (note, rate, trueHz, 256, 0.007 * (double) (seed % 5), 0.0);

            juce::String shown;
            for (const auto& r : run.readings)
                shown << juce::String (r.seconds, 2) << ":" << r.shownNote << " ";

            EXPECT_FALSE (run.wrongNote) << "true note " << run.trueNote << ": " << shown;
            ASSERT_FALSE (run.readings.empty());
            EXPECT_EQ (run.readings.back().shownNote, -1) << shown;
        }
}

// The low strings of a seven-string guitar are stiff: their upper partials lie
// sharp of the harmonics, and in the first windows of an overdriven pluck
// they can pull the whole window's correlation to a period more than a
// semitone short (a B1 read C +124 cents, an A1 A# +125). The first partials
// alone repeat at the note's period: no reading lies half a semitone or more
// off the note, at every rate and wherever the display's ticks fall.
TEST (TunerAnalyser, AStiffLowStringIsNeverReadAsAnotherNote)
{
    struct Case
    {
        const char* name;
        double midi;
        bool hard;
        std::uint32_t seed; // its draws and its pick position
    };

    const Case cases[] = {
        { "soft B1", 35.0, false, 225 }, { "hard B1", 35.0, true, 226 },  { "soft A1", 33.0, false, 229 },
        { "hard A1", 33.0, true, 230 },  { "soft C2", 36.0, false, 233 }, { "soft A#1", 34.0, false, 241 },
        { "hard C#2", 37.0, true, 238 },
    };

    for (const double rate : { 44100.0, 48000.0, 96000.0 })
        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (c.name) + " at " + juce::String (rate) + " Hz");
            tunerbench::NoteSpec spec;
            spec.hz = tunerbench::midiToHz (c.midi);
            spec.inharmonicity = 1.0e-4;
            spec.pluckPosition = 0.11 + 0.03 * (double) (c.seed % 5);
            spec.hard = c.hard;
            spec.level = c.hard ? 0.3 : 0.04;
            spec.drive = 4.0 / spec.level * 0.3; // the same saturation for soft and hard
            spec.brightAttack = c.hard ? 0.6 : 0.18;
            spec.seed = c.seed;
            const auto note = tunerbench::renderNote (spec, rate);
            const double trueHz = tunerbench::measureRepetitionRate (note, rate, spec.hz);

            // the display's ticks at two places against the pluck
            for (const double tickPhase : { 0.0, 0.016 })
            {
                const auto run = tunerbench::runTuner (note, rate, trueHz, 256, tickPhase);
                ASSERT_FALSE (run.readings.empty());
                for (const auto& r : run.readings)
                    if (r.pitch > 0.0f)
                    {
                        EXPECT_LT (std::abs (tunerbench::foldedCents (r.pitch, trueHz)), 50.0)
                            << "ticks from " << tickPhase << " s, at " << r.seconds << " s";
                    }
            }
        }
}
