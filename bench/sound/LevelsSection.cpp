// The sound bench's "levels" section: the level against the knob at every DI
// level a player brings, soft to hot pickups. Three pieces on plucked strings
// (a riff of single notes, a palm-muted run and an open chord; palm-muted
// chugs between open power chords; an open E chord left to ring, its first
// 3 s) and the chugs through a hard drive (a dense piece with a crest factor
// of a few dB, as a distorted patch of a sample bank plays) at DI peaks of -30, -18, -12 and -6 dBFS, at the default faders, pedal off and on, both qualities: its level
// (dB RMS) at each knob position, the largest fall as the knob rises, and at
// -6 dBFS the output's sample peak at every position.

#include "KnobMoves.h"
#include "KnobTurn.h"
#include "SoundBench.h"
#include "SoundMeasures.h"
#include "SoundRiffs.h"

#include <algorithm>
#include <cstdlib>
#include <cstdio>

namespace kd::sound::bench
{
void levelsSection()
{
    static const float knobs[] = { 0.0f, 1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 5.3f, 6.0f, 7.0f, 8.0f, 9.0f, 10.0f };

    std::printf ("\nLevel against the knob: a riff, chugs between power chords, a ringing chord (plucked strings) and\n"
                 "the chugs driven hard (a dense piece) at DI peaks of -30 to -6 dBFS, default faders;\n"
                 "level (dB RMS) at each knob position, the largest fall as the knob rises (goal <= 1 dB), and at\n"
                 "-6 dBFS the output's sample peak (goal <= -0.5 dBFS).\n\n");
    std::printf ("piece  quality pedal DI   |  fall  (from -> to) | level at");
    for (auto k : knobs)
        std::printf (" %5.1f", (double) k);
    std::printf ("\n");

    auto& fallGoal = goal ("levels: largest fall of the level as the knob rises", 1.0, "dB");
    auto& peakGoal = goal ("levels: sample peak at -6 dBFS DI, knob still", -0.5, "dBFS");
    const auto chord = knobturn::letRingChord (0.0, rate).samples;
    const std::pair<const char*, std::vector<float>> pieces[] = {
        { "riff", pluckedRiff (rate) },
        { "chugs", moves::material (0.0, rate) },
        { "chord", { chord.begin(), chord.begin() + (std::ptrdiff_t) (3.0 * rate) } },
        { "driven", drivenHard (moves::material (0.0, rate)) },
    };

    // KD_SOUND_LEVELS_PIECES="riff chugs chord driven" (any of them) plays only those
    const auto* only = std::getenv ("KD_SOUND_LEVELS_PIECES");

    for (const auto& [name, piece] : pieces)
        if (only == nullptr || juce::StringArray::fromTokens (only, false).contains (name))
            for (bool high : { true, false })
                for (bool pedal : { false, true })
                {
                    auto s = benchSettings();
                    s.knob = knobs[0];
                    s.pedal = pedal;
                    s.high = high;
                    Rig rig (s);

                    for (double di : { -30.0, -18.0, -12.0, -6.0 })
                    {
                        const auto input = withPeak (piece, di);
                        std::vector<double> level, peak;
                        for (auto k : knobs)
                        {
                            rig.settleKnob (k);
                            const auto out = rig.play (input);
                            level.push_back (rmsDb (out, 0, (int) out.size()));
                            peak.push_back (peakDb (out, 0, (int) out.size()));
                        }

                        double fall = 0.0, top = -1.0e9;
                        float topKnob = 0.0f, fallFrom = 0.0f, fallTo = 0.0f;
                        for (size_t i = 0; i < level.size(); ++i)
                        {
                            if (level[i] > top)
                                top = level[i], topKnob = knobs[i];
                            if (top - level[i] > fall)
                                fall = top - level[i], fallFrom = topKnob, fallTo = knobs[i];
                        }

                        const auto where = std::string (name) + ", " + quality (high) + ", pedal " + onOff (pedal) + ", DI " + std::to_string ((int) di) + " dBFS";
                        fallGoal.offer (fall, where);
                        std::printf ("%-6s %-7s %-5s %4.0f | %5.2f (%4.1f -> %4.1f) |         ", name, quality (high), onOff (pedal), di, fall,
                                     (double) fallFrom, (double) fallTo);
                        for (auto l : level)
                            std::printf (" %5.1f", l);
                        auto ok = fall <= 1.0;

                        if (di >= -6.0)
                        {
                            std::printf ("\n%-6s %-7s %-5s %4.0f |  sample peak dBFS   |         ", "", "", "", di);
                            for (size_t i = 0; i < peak.size(); ++i)
                            {
                                std::printf (" %5.1f", peak[i]);
                                peakGoal.offer (peak[i], where + ", knob " + juce::String (knobs[i], 1).toStdString());
                            }
                            ok = ok && *std::max_element (peak.begin(), peak.end()) <= -0.5;
                        }
                        std::printf ("%s\n", verdict (ok));
                        std::fflush (stdout);
                    }
                }
}
} // namespace kd::sound::bench
