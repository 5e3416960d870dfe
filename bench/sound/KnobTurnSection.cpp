// The sound bench's "knobturn" section: the knob turned while a note rings.
// A chord left to ring and a palm-muted riff (plucked strings, DI peak
// -12 dBFS) play through the whole processor while the knob ramps across the
// whole range or jumps out of a channel and back into it; the worst burst (a
// 20 ms window's level over the louder of the sound just before and just
// after it, a note's own attack aside), pedal off and on, both qualities,
// blocks of 64, 256 and 1024 (or those --block names), at the bench's rate.

#include "KnobTurn.h"
#include "SoundBench.h"

#include <cstdio>

namespace kd::sound::bench
{
void knobTurnSection()
{
    using namespace kd::sound::knobturn;

    std::printf ("\nKnob turned while a note rings: a let-ring chord and a palm-muted riff (plucked strings, DI peak\n"
                 "-12 dBFS) while the knob ramps or jumps; the worst 20 ms window's level over the louder of the\n"
                 "windows 40 ms before and 40 ms after it (a note's attack aside), dB, and where (s); goal <= %.0f dB.\n"
                 "Ramps start at 4 and jump to their first end at 1.0 s, then ramp over 6 s from 1.5 s; jumps at 2.0,\n"
                 "3.5, 5.5 and 7.0 s.\n\n", burstGoalDb);
    std::printf ("material         motion             quality pedal | block");
    for (auto b : knobTurnBlocks)
        std::printf (" %-18d", b);
    std::printf ("\n");

    auto& burstGoal = goal ("knob turn: burst over the sound around it", burstGoalDb, "dB");

    for (const auto& material : { letRingChord (-12.0, rate), palmMutedRiff (-12.0, rate) })
        for (const auto& motion : motions())
            for (bool high : { true, false })
                for (bool pedal : { false, true })
                {
                    std::printf ("%-16s %-18s %-7s %-5s |", material.name.c_str(), motion.name.c_str(), quality (high), onOff (pedal));
                    bool ok = true;
                    for (auto b : knobTurnBlocks)
                    {
                        auto s = benchSettings();
                        s.pedal = pedal;
                        s.high = high;
                        s.blockSize = b;
                        const auto r = play (s, material, motion);
                        const auto burst = worstBurst (r.output, material.onsets, r.latency, rate);
                        std::printf ("  %+6.1f @%5.2f     ", burst.excessDb, burst.time);
                        ok = ok && burst.excessDb <= burstGoalDb;
                        burstGoal.offer (burst.excessDb, material.name + ", " + motion.name + ", " + quality (high) + ", pedal "
                                                             + onOff (pedal) + ", block " + std::to_string (b) + ", at "
                                                             + juce::String (burst.time, 2).toStdString() + " s");
                    }
                    std::printf ("%s\n", verdict (ok));
                    std::fflush (stdout);
                }
}
} // namespace kd::sound::bench
