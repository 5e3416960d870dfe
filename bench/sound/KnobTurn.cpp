/*
 * Builds plucked pieces with their onset times, plays them through a rig while the knob follows a
 * timed motion, and searches the output for short bursts. The motion is sampled at the start of
 * each chunk, so a ramp reaches the processor as small steps. The search needs the onsets and the
 * latency from the same render, to line up note attacks with the delayed output.
 */
#include "KnobTurn.h"

#include "SoundMeasures.h"
#include "SoundRiffs.h"

#include "processor/OrvixProcessor.h"

#include <algorithm>
#include <cmath>

namespace kd::sound::knobturn
{
namespace
{
constexpr double pieceSeconds = 9.0;
constexpr double strum = 0.012; // s between the strings of a strummed chord

// Strings start 12 ms apart, each 4% softer than the one before, and end together. The length must
// exceed the whole strum: six strings take 0.06 s, so a chord of 8.85 s leaves its last string
// 8.79 s.
void strike (std::vector<ScoreNote>& score, double at, double length, std::initializer_list<int> strings, double velocity, bool muted)
{
    auto t = at;
    for (auto midi : strings)
    {
        score.push_back ({ t, length - (t - at), midi, velocity, muted });
        t += strum;
        velocity *= 0.96;
    }
}

Material make (const std::string& name, const std::vector<ScoreNote>& score, double diDbfs, double sampleRate)
{
    Material m { name, withPeak (pluckedScore (score, pieceSeconds, sampleRate), diDbfs), {} };
    for (const auto& note : score)
        if (m.onsets.empty() || note.start - m.onsets.back() > 0.05) // a strum is one onset
            m.onsets.push_back (note.start);
    return m;
}

// Mean power is the difference of two running sums of squares over the length. The inner floor
// keeps the logarithm off zero, and the outer one makes silence -100 dB, so two silent windows
// differ by 0 dB.
double levelDb (const std::vector<double>& prefix, int from, int length)
{
    const auto power = (prefix[(size_t) (from + length)] - prefix[(size_t) from]) / (double) length;
    return std::max (-100.0, 10.0 * std::log10 (std::max (power, 1.0e-30)));
}
} // namespace

Material letRingChord (double diDbfs, double sampleRate)
{
    std::vector<ScoreNote> score;
    strike (score, 0.1, pieceSeconds - 0.15, { 40, 47, 52, 56, 59, 64 }, 0.8, false);
    return make ("let-ring chord", score, diDbfs, sampleRate);
}

Material palmMutedRiff (double diDbfs, double sampleRate)
{
    std::vector<ScoreNote> score;
    // Counts strikes 0.25 s apart: the root changes after 8 of them, or 2 s, and strikes 0, 4, 8
    // and so on are accented.
    int bar = 0;
    for (double t = 0.1; t < pieceSeconds - 0.3; t += 0.25, ++bar)
    {
        const auto g = (bar / 8) % 2 == 1; // two bars on E, two on G
        strike (score, t, 0.2, { g ? 43 : 40, g ? 50 : 47 }, bar % 4 == 0 ? 0.85 : 0.7, true);
    }
    return make ("palm-muted riff", score, diDbfs, sampleRate);
}

std::vector<Motion> motions()
{
    return {
        { "ramp 0 -> 10", 4.0f, { { 1.0, 0.0f, 0.0 }, { 1.5, 10.0f, 6.0 } } },
        { "ramp 10 -> 0", 4.0f, { { 1.0, 10.0f, 0.0 }, { 1.5, 0.0f, 6.0 } } },
        { "jumps 8 5 1 8 4", 8.0f, { { 2.0, 5.0f, 0.0 }, { 3.5, 1.0f, 0.0 }, { 5.5, 8.0f, 0.0 }, { 7.0, 4.0f, 0.0 } } },
        { "jumps 2 5 9 2 4.5", 2.0f, { { 2.0, 5.0f, 0.0 }, { 3.5, 9.0f, 0.0 }, { 5.5, 2.0f, 0.0 }, { 7.0, 4.5f, 0.0 } } },
    };
}

// Moves must be in time order. A finished move's target is the start of the next, and a running
// ramp returns before later moves are looked at. In the first motion, t = 4.5 is 3 s into a 6 s
// ramp from 0 to 10, giving 5.
float knobAt (const Motion& motion, double t)
{
    auto knob = motion.start;
    for (const auto& m : motion.moves)
    {
        if (t < m.time)
            break;
        if (m.ramp > 0.0 && t < m.time + m.ramp)
            return knob + (m.knob - knob) * (float) ((t - m.time) / m.ramp);
        knob = m.knob;
    }
    return knob;
}

Rendered play (RigSettings settings, const Material& material, const Motion& motion)
{
    settings.knob = motion.start;
    Rig rig (settings);

    const auto rate = settings.sampleRate;
    // Whole blocks nearest below 10 ms, but at least one: at 48 kHz, 480 samples become 256 with
    // blocks of 256.
    const auto step = std::max (settings.blockSize, (int) std::lround (0.01 * rate) / settings.blockSize * settings.blockSize);
    const auto& x = material.samples;
    Rendered r;
    r.latency = rig.getProcessor().getLatencySamples();
    auto& out = r.output;
    out.reserve (x.size());

    for (size_t at = 0; at < x.size(); at += (size_t) step)
    {
        rig.setKnob (knobAt (motion, (double) at / rate));
        const auto n = std::min (x.size() - at, (size_t) step);
        const auto y = rig.play ({ x.begin() + (std::ptrdiff_t) at, x.begin() + (std::ptrdiff_t) (at + n) });
        out.insert (out.end(), y.begin(), y.end());
    }
    return r;
}

Burst worstBurst (const std::vector<float>& y, const std::vector<double>& onsets, int latency, double sampleRate)
{
    const auto window = (int) std::lround (0.02 * sampleRate);
    const auto gap = (int) std::lround (0.04 * sampleRate);
    const auto hop = (int) std::lround (0.005 * sampleRate);
    const auto before = (int) std::lround (0.005 * sampleRate);
    const auto after = (int) std::lround (0.1 * sampleRate);

    // One entry more than the samples, so that entry i sums the first i squares and a window's
    // energy takes two reads, whatever its length.
    std::vector<double> prefix (y.size() + 1, 0.0);
    for (size_t i = 0; i < y.size(); ++i)
        prefix[i + 1] = prefix[i] + (double) y[i] * (double) y[i];

    std::vector<int> starts;
    for (auto t : onsets)
        starts.push_back ((int) std::lround (t * sampleRate) + latency);

    Burst worst;
    // The bounds keep both neighbours inside the output. At 48 kHz the first window starts at 960
    // + 1920 = 2880; an output under 6720 samples has no window, and the result keeps its -300 dB
    // default.
    for (int at = window + gap; at + 2 * window + gap <= (int) y.size(); at += hop)
    {
        // Tests the middle window alone for overlap with an attack. At 48 kHz an onset at sample
        // 48000 rules out starts between 46800 and 52800.
        const auto holdsAttack = std::any_of (starts.begin(), starts.end(),
                                              [&] (int s) { return at + window > s - before && at < s + after; });
        if (holdsAttack)
            continue;

        const auto level = levelDb (prefix, at, window);
        // Taking the louder side keeps a lasting change of level from counting as a burst: after a
        // step up, the later window is as loud as the middle one.
        const auto around = std::max (levelDb (prefix, at - gap - window, window), levelDb (prefix, at + window + gap, window));
        if (level - around > worst.excessDb)
            worst = { level - around, (double) at / sampleRate, level, around };
    }
    return worst;
}
} // namespace kd::sound::knobturn
