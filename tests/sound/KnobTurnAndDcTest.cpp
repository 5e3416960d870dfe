// The knob turned while a note rings, and the output's DC, as table tests on
// the whole processor rendered offline (48 kHz), measured as bench_sound's
// "knobturn" and "dc" sections measure them, with bounds a little outside the
// goals the bench prints.

#include "KnobTurn.h"
#include "SoundMeasures.h"
#include "SoundRiffs.h"
#include "SoundRig.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace kd::sound;

// A player turns the knob while a chord rings or a palm-muted riff plays:
// slow ramps across the whole range, and jumps that leave a channel while it
// sounds and come back to it later. No 20 ms of the output may stand more
// than 8 dB (goal 6 dB) above the sound 40 ms before and after it, a note's
// own attack aside. A model left while a note rang, a setting that moves
// faster than a two-input model follows, or a knob turned while the gate
// held silence, each gave bursts of 15 to 50 dB here.
TEST (SoundGoals, TurningTheKnobWhileANoteRingsBringsNoBurst)
{
    struct Case
    {
        bool chord; // else the palm-muted riff
        const char* motion;
        bool high, pedal;
        int block;
    };
    static const Case cases[] = {
        { true, "jumps 8 5 1 8 4", true, false, 256 },    // channels 3 and 2 left while the chord rings, then entered again
        { true, "jumps 2 5 9 2 4.5", false, true, 1024 }, // channels 1 and 2 entered again
        { true, "ramp 0 -> 10", true, false, 256 },       // the middle channel entered again on the way up
        { true, "ramp 10 -> 0", true, false, 64 },        // a two-input channel's setting stops moving in the tail
        { false, "jumps 8 5 1 8 4", true, false, 1024 },  // jumps between notes, while the gate holds silence
        { false, "ramp 0 -> 10", false, false, 1024 },
    };

    const auto chord = knobturn::letRingChord (-12.0, 48000.0);
    const auto riff = knobturn::palmMutedRiff (-12.0, 48000.0);
    const auto motions = knobturn::motions();

    for (const auto& c : cases)
    {
        const auto& material = c.chord ? chord : riff;
        const auto motion = std::find_if (motions.begin(), motions.end(), [&c] (const auto& m) { return m.name == c.motion; });
        ASSERT_NE (motion, motions.end()) << c.motion;
        SCOPED_TRACE (material.name + ", " + c.motion + (c.high ? ", High" : ", Normal") + (c.pedal ? ", pedal on" : ", pedal off")
                      + ", block " + std::to_string (c.block));

        RigSettings s;
        s.high = c.high;
        s.pedal = c.pedal;
        s.blockSize = c.block;
        const auto r = knobturn::play (s, material, *motion);
        const auto burst = knobturn::worstBurst (r.output, material.onsets, r.latency, s.sampleRate);
        EXPECT_LE (burst.excessDb, 8.0) << "at " << burst.time << " s: " << burst.levelDb << " dB RMS against " << burst.aroundDb;
    }
}

// The output carries no offset: its mean over a guitar riff (DI peak -6 dBFS)
// at most -66 dBFS (goal -70), with each cabinet and with none, where the
// saturation stage behind the cabinet drives hardest (knob 10, pedal on) and
// at a lower setting. The saturation stage's own offset reached -45 dBFS.
TEST (SoundGoals, TheOutputCarriesNoOffset)
{
    struct Case
    {
        float knob;
        bool pedal, high;
        int cabinet;
    };
    static const Case cases[] = {
        { 10.0f, true, true, 0 }, { 10.0f, true, false, 3 }, { 7.0f, false, true, 0 }, { 10.0f, true, true, 1 },
    };

    const auto riff = withPeak (pluckedGuitarRiff (48000.0).samples, -6.0);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String ("knob ") + juce::String (c.knob) + (c.pedal ? ", pedal on" : ", pedal off")
                      + (c.high ? ", High" : ", Normal") + ", cabinet " + juce::String (c.cabinet));
        RigSettings s;
        s.knob = c.knob;
        s.pedal = c.pedal;
        s.high = c.high;
        s.cabinet = c.cabinet;
        Rig rig (s);
        rig.play (silence (0.2, s.sampleRate));
        const auto out = rig.play (riff);
        EXPECT_LE (meanDb (out, 0, (int) out.size()), -66.0);
    }
}
