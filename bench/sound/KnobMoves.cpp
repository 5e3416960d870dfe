/*
 * Renders a plucked riff through a rig in short chunks, setting the knob before each chunk, and
 * measures how far the peak around a move rises above renders with the knob held still. The judge
 * takes the moved render first, since that run supplies the latency that places the judged
 * stretch. It then takes held renders over the same stretch, computing each on first use and
 * keeping it for later moves.
 */
#include "KnobMoves.h"

#include "SoundMeasures.h"
#include "SoundRiffs.h"

#include "processor/OrvixProcessor.h"

#include <algorithm>
#include <cmath>

namespace kd::sound::moves
{
std::vector<float> material (double diDbfs, double sampleRate)
{
    constexpr double strum = 0.012;
    // 0.6 + 1.0 + 0.3 + 0.1 = 2.0 s: a 1 s turn is judged up to 1.9 s, and the last 0.1 s leaves
    // room for the latency shift.
    const auto seconds = moveAt + 1.0 + after + 0.1;
    std::vector<ScoreNote> score;
    int beat = 0;
    for (double t = 0.05; t < seconds - 0.1; t += 0.125, ++beat)
    {
        // an open power chord on each beat's first eighth of a bar, chugs between
        const bool open = beat % 8 == 0;
        const auto root = (beat / 8) % 2 == 0 ? 40 : 43;
        const auto length = open ? 0.5 : 0.11;
        auto velocity = open ? 0.95 : (beat % 2 == 0 ? 0.8 : 0.65);
        auto at = t;
        for (auto midi : { root, root + 7, root + 12 })
        {
            // The strum delay is taken off the length, so the strings stop together: a chug's
            // third string starts 0.024 s late and lasts 0.086 s.
            score.push_back ({ at, length - (at - t), midi, velocity, ! open });
            at += strum;
            velocity *= 0.96;
        }
    }
    return withPeak (pluckedScore (score, seconds, sampleRate), diDbfs);
}

namespace
{
int samplesOf (double seconds, double rate) { return (int) std::lround (seconds * rate); }

std::vector<float> render (RigSettings settings, const std::vector<float>& x, const Move* move, float knob, int& latency)
{
    settings.knob = move != nullptr ? move->from : knob;
    Rig rig (settings);
    latency = rig.getProcessor().getLatencySamples();
    const auto rate = settings.sampleRate;
    // Integer division rounds 10 ms down to whole blocks: at 48 kHz, blocks of 64 give 480 / 64 =
    // 7, so 448 samples; blocks of 1024 give 0, and the maximum restores 1024.
    const auto step = std::max (settings.blockSize, (int) std::lround (0.01 * rate) / settings.blockSize * settings.blockSize);
    std::vector<float> out;
    out.reserve (x.size());

    for (size_t at = 0; at < x.size(); at += (size_t) step)
    {
        if (move != nullptr)
        {
            const auto t = (double) at / rate;
            auto k = move->from;
            if (t >= moveAt)
                k = move->seconds <= 0.0 || t >= moveAt + move->seconds
                        ? move->to
                        : move->from + (move->to - move->from) * (float) ((t - moveAt) / move->seconds);
            rig.setKnob (k);
        }
        const auto n = std::min (x.size() - at, (size_t) step);
        const auto y = rig.play ({ x.begin() + (std::ptrdiff_t) at, x.begin() + (std::ptrdiff_t) (at + n) });
        out.insert (out.end(), y.begin(), y.end());
    }
    return out;
}
} // namespace

const std::vector<float>& Judge::held (RigSettings settings, float knob)
{
    // Settings outside this key, such as the cabinet, must stay the same for one Judge, or a
    // render made with others is returned.
    const auto key = std::make_tuple (settings.pedal, settings.high, settings.blockSize, settings.sampleRate, (int) std::lround (knob * 100.0f));
    auto found = heldRenders.find (key);
    if (found == heldRenders.end())
        found = heldRenders.emplace (key, render (settings, input, nullptr, knob, latency)).first;
    return found->second;
}

std::vector<float> Judge::moved (RigSettings settings, const Move& move)
{
    return render (settings, input, &move, 0.0f, latency);
}

Overshoot Judge::judge (const RigSettings& settings, const Move& move)
{
    const auto rate = settings.sampleRate;
    const auto out = moved (settings, move);
    const auto from = samplesOf (moveAt, rate) + latency;
    // Cut at the input's end, because the latency moves the stretch later.
    const auto length = std::min (samplesOf (move.seconds + after, rate), (int) input.size() - from);

    Overshoot o;
    o.peakDb = peakDb (out, from, length);
    // a jump is judged against its two ends; a turn also against the
    // settings it passes on its way, every 0.5 of the dial
    std::vector<float> passed { move.from, move.to };
    // The strict comparisons leave out the ends, already listed: 4.5 to 6 adds 5.0 and 5.5.
    if (move.seconds > 0.0)
        for (float k = 0.5f; k < 10.0f; k += 0.5f)
            if (k > std::min (move.from, move.to) && k < std::max (move.from, move.to))
                passed.push_back (k);

    for (auto k : passed)
        o.heldDb = std::max (o.heldDb, peakDb (held (settings, k), from, length));
    return o;
}
} // namespace kd::sound::moves
