// The sound bench's "dc" section: the output's mean (its DC) over a guitar
// riff (plucked strings, power chords, a lick and ringing open chords, DI peak
// -6 dBFS) at every knob position, pedal off and on, both qualities, through
// each built-in cabinet and with none.

#include "SoundBench.h"
#include "SoundMeasures.h"
#include "SoundRiffs.h"

#include <algorithm>
#include <cstdio>

namespace kd::sound::bench
{
void dcSection()
{
    constexpr double dcGoal = -70.0;
    std::printf ("\nDC: the output's mean over a riff (plucked strings, DI peak -6 dBFS), dBFS, each knob position;\n"
                 "goal <= %.0f dBFS at every setting, with and without a cabinet.\n\n", dcGoal);
    std::printf ("cabinet quality pedal | knob    0      1      2      3      4      5      6      7      8      9     10\n");

    const auto riff = withPeak (pluckedGuitarRiff (rate).samples, -6.0);
    auto& dcGoalRow = goal ("DC: the output's mean over a riff", dcGoal, "dBFS");
    const std::pair<int, const char*> cabinets[] = { { 0, "Modern" }, { 3, "Vintage" }, { 1, "none" } };

    for (const auto& [cabinet, cabinetName] : cabinets)
        for (bool high : { true, false })
            for (bool pedal : { false, true })
            {
                auto s = benchSettings();
                s.knob = 0.0f;
                s.pedal = pedal;
                s.high = high;
                s.cabinet = cabinet;
                Rig rig (s);

                std::printf ("%-7s %-7s %-5s |     ", cabinetName, quality (high), onOff (pedal));
                double worst = -300.0;
                for (int k = 0; k <= 10; ++k)
                {
                    rig.settleKnob ((float) k);
                    const auto out = rig.play (riff);
                    const auto dc = meanDb (out, 0, (int) out.size());
                    std::printf (" %6.1f", dc);
                    worst = std::max (worst, dc);
                    dcGoalRow.offer (dc, std::string (cabinetName) + ", " + quality (high) + ", pedal " + onOff (pedal) + ", knob "
                                             + std::to_string (k));
                }
                std::printf ("%s\n", verdict (worst <= dcGoal));
                std::fflush (stdout);
            }
}
} // namespace kd::sound::bench
