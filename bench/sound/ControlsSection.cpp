// The sound bench's "controls" section: the controls other than the knob
// moved while an open E chord rings (plucked strings, DI peak -18 and
// -6 dBFS): the pedal, the quality switch, the cabinet switched off and on
// and changed, the input and output faders swept fast, the power switch, the
// noise gate switched and its threshold moved. For each: the worst burst (as
// the knob-turn section measures it), the worst click (second-difference peak
// in the 50 ms after a move against the louder of the 50 ms before it and
// 50 ms of the new sound 0.4 s later), and the largest slow offset (the output
// through two 0.5 s running means, which keep DC and drop the chord's
// lowest string by more than 80 dB). Then a hot chord at the full knob
// followed by a long silence: the output stays finite and dies away, and the
// silence costs no more CPU than the chord did (denormals would).

#include "KnobTurn.h"
#include "SoundBench.h"
#include "SoundMeasures.h"

#include "identifiers/Identifiers.h"
#include "identifiers/ParameterIds.h"
#include "processor/OrvixProcessor.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

namespace kd::sound::bench
{
namespace
{
constexpr double clickGoalDb = 6.0;
constexpr double offsetGoalDb = -70.0;
constexpr double slowdownGoal = 1.5; // the silence's CPU per second against the chord's

// A control, as the rig sets it: a parameter by ID, or the cabinet choice.
struct Move
{
    double time; // s
    float value;
    double ramp; // s; 0: a jump
};

struct ControlMotion
{
    std::string name;
    juce::String parameter; // empty: the cabinet
    float start;
    std::vector<Move> moves;
};

float valueAt (const ControlMotion& m, double t)
{
    auto value = m.start;
    for (const auto& move : m.moves)
    {
        if (t < move.time)
            break;
        if (move.ramp > 0.0 && t < move.time + move.ramp)
            return value + (move.value - value) * (float) ((t - move.time) / move.ramp);
        value = move.value;
    }
    return value;
}

std::vector<ControlMotion> controlMotions()
{
    const auto pedal = kd::params::pedal.getParamID();
    return {
        { "nothing moves", {}, 0.0f, {} },
        { "pedal on/off", pedal, 1.0f, { { 2.0, 0.0f, 0.0 }, { 4.0, 1.0f, 0.0 }, { 6.0, 0.0f, 0.0 } } },
        { "quality High/Normal", kd::ids::dspQuality.getParamID(), 1.0f, { { 2.0, 0.0f, 0.0 }, { 4.0, 1.0f, 0.0 }, { 6.0, 0.0f, 0.0 } } },
        { "cabinet off/on", {}, 0.0f, { { 2.0, 1.0f, 0.0 }, { 4.0, 0.0f, 0.0 }, { 6.0, 1.0f, 0.0 } } },
        { "cabinet change", {}, 0.0f, { { 2.0, 3.0f, 0.0 }, { 4.0, 0.0f, 0.0 }, { 6.0, 3.0f, 0.0 } } },
        { "input fader fast", kd::params::inputVolume.getParamID(), 0.0f,
          { { 2.0, 12.0f, 0.1 }, { 3.5, -24.0f, 0.2 }, { 5.0, 0.0f, 0.1 }, { 6.5, 12.0f, 0.05 } } },
        { "output fader fast", kd::params::outputVolume.getParamID(), 0.0f,
          { { 2.0, 6.0f, 0.1 }, { 3.5, -12.0f, 0.2 }, { 5.0, 0.0f, 0.1 }, { 6.5, 6.0f, 0.05 } } },
        { "power off/on", kd::params::bypass.getParamID(), 1.0f, { { 2.0, 0.0f, 0.0 }, { 4.0, 1.0f, 0.0 }, { 6.0, 0.0f, 0.0 } } },
        { "gate off/on", kd::params::gateEnable.getParamID(), 1.0f, { { 2.0, 0.0f, 0.0 }, { 4.0, 1.0f, 0.0 }, { 6.0, 0.0f, 0.0 } } },
        { "gate threshold", kd::params::gateThreshold.getParamID(), -60.0f, { { 2.0, -30.0f, 0.2 }, { 4.0, -90.0f, 0.0 }, { 6.0, -20.0f, 0.0 } } },
    };
}

// The material through a rig at the bench's rate and block while the control
// follows the motion, updated every 10 ms (or every block where blocks are longer).
std::vector<float> render (const knobturn::Material& material, const ControlMotion& motion, float knob)
{
    auto s = benchSettings();
    s.knob = knob;
    Rig rig (s);

    const auto step = std::max (block, (int) std::lround (0.01 * rate) / block * block);
    const auto& x = material.samples;
    std::vector<float> out;
    out.reserve (x.size());
    auto last = motion.start;

    for (size_t at = 0; at < x.size(); at += (size_t) step)
    {
        const auto v = valueAt (motion, (double) at / rate);
        if (v != last)
        {
            if (motion.parameter.isEmpty())
                rig.setCabinet ((int) v);
            else
                rig.setPlain (motion.parameter, v);
            last = v;
        }
        const auto n = std::min (x.size() - at, (size_t) step);
        const auto y = rig.play ({ x.begin() + (std::ptrdiff_t) at, x.begin() + (std::ptrdiff_t) (at + n) });
        out.insert (out.end(), y.begin(), y.end());
    }
    return out;
}

// The worst click over the moves: the second-difference peak in the 50 ms
// after a move against the louder of the 50 ms before it and the 50 ms from
// 0.4 s after it, dB; and when (s).
std::pair<double, double> worstClick (const std::vector<float>& y, const ControlMotion& motion)
{
    const auto window = (int) std::lround (0.05 * rate);
    const auto later = (int) std::lround (0.4 * rate);
    std::pair<double, double> worst { -300.0, 0.0 };
    for (const auto& m : motion.moves)
    {
        const auto at = (int) std::lround (m.time * rate);
        if (at - window < 0 || at + later + window > (int) y.size())
            continue;
        const auto post = secondDifferencePeak (y, at, window);
        const auto around = std::max ({ secondDifferencePeak (y, at - window, window), secondDifferencePeak (y, at + later, window), 1.0e-7 });
        const auto db = 20.0 * std::log10 (std::max (post, 1.0e-12) / around);
        if (db > worst.first)
            worst = { db, m.time };
    }
    return worst;
}

// The largest slow offset: the output through two running means of 0.5 s
// (a triangle of 1 s), its largest magnitude in dBFS; and when (s).
std::pair<double, double> largestOffset (const std::vector<float>& y)
{
    const auto length = (int) std::lround (0.5 * rate);
    const auto mean = [length] (const std::vector<double>& x)
    {
        std::vector<double> m;
        double sum = 0.0;
        for (size_t i = 0; i < x.size(); ++i)
        {
            sum += x[i];
            if (i >= (size_t) length)
                sum -= x[i - (size_t) length];
            if (i + 1 >= (size_t) length)
                m.push_back (sum / length);
        }
        return m;
    };
    const auto twice = mean (mean (std::vector<double> (y.begin(), y.end())));
    std::pair<double, double> worst { -300.0, 0.0 };
    for (size_t i = 0; i < twice.size(); ++i)
    {
        const auto db = 20.0 * std::log10 (std::max (std::abs (twice[i]), 1.0e-15));
        if (db > worst.first)
            worst = { db, (double) (i + 1) / rate }; // the triangle's centre
    }
    return worst;
}

void movesWhileAChordRings()
{
    std::printf ("\nControls moved while a chord rings (open E left to ring, plucked strings, knob 4.5, pedal on, \"High\";\n"
                 "moves at 2.0, 4.0 and 6.0 s; fader sweeps over 0.05-0.2 s at 2.0, 3.5, 5.0, 6.5 s: input 0 -> +12 ->\n"
                 "-24 -> 0 -> +12 dB, output 0 -> +6 -> -12 -> 0 -> +6 dB). Burst as in the knob-turn section (goal <= %.0f dB);\n"
                 "click: second-difference peak 50 ms after a move over the louder of 50 ms before and 50 ms from 0.4 s\n"
                 "after (goal <= %.0f dB); offset: the largest slow mean (1 s triangle) of the output (goal <= %.0f dBFS).\n\n",
                 knobturn::burstGoalDb, clickGoalDb, offsetGoalDb);
    std::printf ("DI   control              | burst dB    at s | click dB   at s | offset dBFS  at s\n");

    auto& burstGoal = goal ("controls: burst over the sound around it", knobturn::burstGoalDb, "dB");
    auto& clickGoal = goal ("controls: click after a move", clickGoalDb, "dB");
    auto& offsetGoal = goal ("controls: slow offset (DC step)", offsetGoalDb, "dBFS");

    for (double di : { -18.0, -6.0 })
    {
        const auto material = knobturn::letRingChord (di, rate);
        for (const auto& motion : controlMotions())
        {
            const auto y = render (material, motion, 4.5f);
            bool finite = std::all_of (y.begin(), y.end(), [] (float v) { return std::isfinite (v); });
            const auto burst = knobturn::worstBurst (y, material.onsets, 0, rate);
            const auto click = worstClick (y, motion);
            const auto offset = largestOffset (y);
            const auto ok = finite && burst.excessDb <= knobturn::burstGoalDb && click.first <= clickGoalDb && offset.first <= offsetGoalDb;
            std::printf ("%4.0f %-20s | %+8.1f %5.2f   | %+8.1f %4.1f  | %8.1f   %5.2f%s%s\n", di, motion.name.c_str(), burst.excessDb,
                         burst.time, click.first, click.second, offset.first, offset.second, finite ? "" : "  NOT FINITE", verdict (ok));
            std::fflush (stdout);

            const auto where = motion.name + ", DI " + std::to_string ((int) di) + " dBFS";
            burstGoal.offer (finite ? burst.excessDb : 1.0e9, where + ", at " + juce::String (burst.time, 2).toStdString() + " s");
            if (! motion.moves.empty())
                clickGoal.offer (click.first, where + ", at " + juce::String (click.second, 1).toStdString() + " s");
            offsetGoal.offer (offset.first, where + ", at " + juce::String (offset.second, 2).toStdString() + " s");
        }
    }
}

void silenceAfterAHotChord()
{
    std::printf ("\nA long silence after a hot chord: an open E chord at DI peak -1 dBFS, input fader +12 dB, knob 10,\n"
                 "pedal on, for 3 s, then 30 s of silence. CPU per second of audio over the chord and over the\n"
                 "last 20 s of the silence (goal: silence <= %.1f x the chord); every sample finite; output level of\n"
                 "the last 10 s.\n\n", slowdownGoal);
    std::printf ("quality gate cabinet | chord ms/s  silence ms/s  ratio | last 10 s dB RMS\n");

    auto& slowGoal = goal ("silence after a hot chord: CPU against the chord", slowdownGoal, "x");
    const auto chord = knobturn::letRingChord (-1.0, rate).samples;
    const auto chordPart = slice (chord, 0, blocksOf (3.0));

    for (bool high : { true, false })
        for (bool gate : { true, false })
            for (int cabinet : { 0, 1 })
            {
                auto s = benchSettings();
                s.knob = 10.0f;
                s.high = high;
                s.gate = gate;
                s.cabinet = cabinet;
                Rig rig (s);
                rig.setPlain (kd::params::inputVolume.getParamID(), 12.0f);

                auto t0 = cpuNow();
                auto y = rig.play (chordPart);
                const auto chordCost = (cpuNow() - t0) / 3.0;

                bool finite = std::all_of (y.begin(), y.end(), [] (float v) { return std::isfinite (v); });
                const auto quiet = silence (blocksOf (1.0) / rate, rate);
                double silenceCost = 0.0, lastLevel = 0.0;
                std::vector<float> last;
                for (int second = 0; second < 30; ++second)
                {
                    t0 = cpuNow();
                    y = rig.play (quiet);
                    if (second >= 10)
                        silenceCost += (cpuNow() - t0) / 20.0;
                    finite = finite && std::all_of (y.begin(), y.end(), [] (float v) { return std::isfinite (v); });
                    if (second >= 20)
                        last.insert (last.end(), y.begin(), y.end());
                }
                lastLevel = rmsDb (last, 0, (int) last.size());
                const auto ratio = silenceCost / chordCost;
                std::printf ("%-7s %-4s %-7s | %10.1f  %12.1f  %5.2f | %8.1f%s%s\n", quality (high), onOff (gate), cabinet == 0 ? "Modern" : "none",
                             1000.0 * chordCost, 1000.0 * silenceCost, ratio, lastLevel, finite ? "" : "  NOT FINITE",
                             verdict (finite && ratio <= slowdownGoal));
                std::fflush (stdout);
                slowGoal.offer (finite ? ratio : 1.0e9, std::string (quality (high)) + ", gate " + onOff (gate) + (cabinet == 0 ? ", Modern" : ", no cabinet"));
            }
}
} // namespace

void controlsSection()
{
    movesWhileAChordRings();
    silenceAfterAHotChord();
}
} // namespace kd::sound::bench
