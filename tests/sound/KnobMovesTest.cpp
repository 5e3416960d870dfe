// The knob moved fast while a riff plays, as a table test on the whole
// processor rendered offline, measured as bench_sound's "moves" section
// measures it: the output's sample peak from the move's start to 0.3 s after
// its end at most 1 dB (the goal) over the louder of the two settings held
// still, and at most -0.5 dBFS with a DI peak of -6 dBFS, at 44.1, 48 and
// 96 kHz. Turned down fast from the top of the knob with the pedal on, the
// output overshot both settings by 3 to 4.3 dB for about 60 ms and reached
// +0.8 dBFS: the level curve lifted the output ahead of the input gain's ramp.

#include "KnobMoves.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

using namespace kd::sound;

TEST (SoundGoals, AFastKnobMoveDoesNotOvershootEitherSetting)
{
    struct Case
    {
        moves::Move move;
        bool pedal, high;
        int block;
        double rate;
    };
    static const Case cases[] = {
        { { 10.0f, 4.5f, 0.0 }, true, true, 256, 48000.0 },   // a jump down across 6 (was +4.3 dB)
        { { 10.0f, 4.5f, 0.05 }, true, true, 64, 44100.0 },   // a fast turn down
        { { 10.0f, 3.0f, 0.3 }, true, false, 1024, 96000.0 }, // into the lower stretch, lighter models
        { { 9.0f, 5.0f, 0.3 }, true, true, 256, 96000.0 },    // was +2.9 dB
        { { 10.0f, 6.5f, 0.05 }, true, true, 1024, 44100.0 }, // within the top channel (was +1.7 dB)
        { { 8.0f, 5.0f, 0.0 }, true, false, 64, 48000.0 },
        { { 10.0f, 0.0f, 1.0 }, false, true, 256, 48000.0 },  // pedal off, the whole knob down
        { { 0.0f, 10.0f, 0.3 }, true, true, 256, 48000.0 },   // and up
    };

    for (double di : { -12.0, -6.0 })
    {
        std::map<double, moves::Judge> judges;
        for (const auto& c : cases)
        {
            SCOPED_TRACE (std::to_string (c.move.from) + " -> " + std::to_string (c.move.to) + " over " + std::to_string (c.move.seconds)
                          + " s, pedal " + (c.pedal ? "on" : "off") + (c.high ? ", High" : ", Normal") + ", block "
                          + std::to_string (c.block) + ", " + std::to_string ((int) c.rate) + " Hz, DI " + std::to_string ((int) di) + " dBFS");
            auto judge = judges.find (c.rate);
            if (judge == judges.end())
                judge = judges.emplace (c.rate, moves::Judge (moves::material (di, c.rate))).first;

            RigSettings s;
            s.pedal = c.pedal;
            s.high = c.high;
            s.blockSize = c.block;
            s.sampleRate = c.rate;
            const auto o = judge->second.judge (s, c.move);
            EXPECT_LE (o.excessDb(), moves::overshootGoalDb) << "peak " << o.peakDb << " dBFS against " << o.heldDb << " held";
            if (di >= -6.0)
            {
                EXPECT_LE (o.peakDb, -0.5);
            }
        }
    }
}
