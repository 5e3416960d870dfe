// The sound bench's "moves" section: the knob moved fast while a riff plays
// (palm-muted chugs and open power chords, plucked strings, DI peaks of -12
// and -6 dBFS), as a jump and as turns over 50 ms, 0.3 s and 1 s, between
// settings across the whole knob, pedal off and on, both qualities, blocks of
// 64, 256 and 1024 (or those --block names), at the bench's rate: the output's
// sample peak from the move's start to 0.3 s after its end over the louder of
// the two settings held still (for a turn, the loudest of those it passes),
// and the peak itself.

#include "KnobMoves.h"
#include "SoundBench.h"

#include <algorithm>
#include <cstdio>

namespace kd::sound::bench
{
void knobMovesSection()
{
    using namespace kd::sound::moves;

    static const std::pair<float, float> pairs[] = {
        { 10.0f, 4.5f }, { 10.0f, 3.0f }, { 10.0f, 0.0f }, { 9.0f, 5.0f }, { 8.0f, 5.0f }, { 10.0f, 6.5f }, { 7.0f, 6.0f },
        { 6.0f, 3.0f },  { 4.5f, 1.0f },  { 0.0f, 10.0f }, { 4.5f, 10.0f }, { 5.0f, 9.0f }, { 3.0f, 6.0f },
    };
    static const double durations[] = { 0.0, 0.05, 0.3, 1.0 };

    std::printf ("\nKnob moved fast while a riff plays (palm-muted chugs and open power chords, plucked strings):\n"
                 "a jump and turns over 0.05, 0.3 and 1 s; the output's sample peak from the move's start to\n"
                 "%.1f s after its end over the louder of the two settings held still (a turn: of those it passes,\n"
                 "every 0.5 of the dial), dB (goal <= %.0f dB), and the largest sample peak of the moved renders,\n"
                 "dBFS (goal <= -0.5 dBFS).\n\n", after, overshootGoalDb);
    std::printf ("DI   move      quality pedal block | jump  0.05s  0.3s    1s | peak dBFS\n");

    auto& overshootGoal = goal ("moves: peak after a knob move over the louder held setting", overshootGoalDb, "dB");
    auto& peakGoal = goal ("moves: output sample peak during and after a move", -0.5, "dBFS");

    for (double di : { -12.0, -6.0 })
    {
        Judge judge (material (di, rate));
        for (const auto& [from, to] : pairs)
            for (bool high : { true, false })
                for (bool pedal : { true, false })
                    for (auto b : knobTurnBlocks)
                    {
                        auto s = benchSettings();
                        s.pedal = pedal;
                        s.high = high;
                        s.blockSize = b;
                        std::printf ("%3.0f %4.1f->%4.1f %-7s %-5s %5d |", di, (double) from, (double) to, quality (high), onOff (pedal), b);
                        bool ok = true;
                        double peak = -300.0;
                        for (auto seconds : durations)
                        {
                            const auto o = judge.judge (s, { from, to, seconds });
                            std::printf (" %+5.1f", o.excessDb());
                            ok = ok && o.excessDb() <= overshootGoalDb && o.peakDb <= -0.5;
                            peak = std::max (peak, o.peakDb);
                            const auto where = juce::String (di, 0).toStdString() + " dBFS DI, " + juce::String (from, 1).toStdString() + " -> "
                                               + juce::String (to, 1).toStdString() + (seconds > 0.0 ? " over " + juce::String (seconds, 2).toStdString() + " s" : " jump")
                                               + ", " + quality (high) + ", pedal " + onOff (pedal) + ", block " + std::to_string (b);
                            overshootGoal.offer (o.excessDb(), where);
                            peakGoal.offer (o.peakDb, where);
                        }
                        std::printf (" | %+5.2f%s\n", peak, verdict (ok));
                        std::fflush (stdout);
                    }
    }
}
} // namespace kd::sound::bench
