// Plucked notes through the tuner as the tuner bench runs them: low bass
// notes, bright and distorted attacks, fundamentals far under their partials,
// a note right after a chord and the stiff low strings of a seven-string.

#include "modules/KD_core/tools/TunerAnalyser.h"
#include "modules/KD_core/tools/TunerNote.h"

#include "TunerNotes.h"
#include "TunerRig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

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
