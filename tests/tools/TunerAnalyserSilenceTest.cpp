// The tuner near silence: the silence test and the mute, quiet notes at the
// silence threshold, an offset on the input and notes fading into its noise
// floor.

#include "modules/KD_core/tools/TunerAnalyser.h"

#include "TunerNotes.h"
#include "TunerRig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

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
