#include "TunerNotes.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <utility>
#include <random>

namespace tunerbench
{
namespace
{
constexpr double twoPi = 6.283185307179586;

// One partial of the string: a rotating phasor with a sustained and an attack
// amplitude, each decaying exponentially.
struct Partial
{
    double hz;                 // frequency after the glide
    double re, im;             // phasor
    double sustain, sustainDecay; // amplitude and its factor per sample
    double attack, attackDecay;
};

// log (cosh (u)) without overflow: the antiderivative of tanh.
double logCosh (double u)
{
    const double a = std::abs (u);
    return a + std::log1p (std::exp (-2.0 * a)) - std::log (2.0);
}
} // namespace

double midiToHz (double midiNote)
{
    return 440.0 * std::pow (2.0, (midiNote - 69.0) / 12.0);
}

namespace
{
// The note's random draws: the partials' phases, the pick's click, the noise.
struct Random
{
    explicit Random (std::uint32_t seed) : engine (seed) {}
    std::mt19937 engine;
    std::normal_distribution<double> gaussian { 0.0, 1.0 };
};

// The clean string at spec.level (peak), the pick's click included, before any
// waveshaper.
std::vector<double> renderString (const NoteSpec& spec, double rate, Random& random)
{
    auto& rng = random.engine;
    const auto length = (size_t) std::lround (spec.seconds * rate);
    std::vector<double> out (length, 0.0);
    std::uniform_real_distribution<double> phase (0.0, twoPi);

    // Highest partial: the strings' sound as a pickup and cable pass it (no
    // content above 12 kHz before any waveshaper).
    const double highest = std::min (12000.0, 0.45 * rate);
    const double firstDecaySeconds = spec.hz < 70.0 ? 3.5 : 2.5;
    const double slope = spec.hard ? 1.2 : 1.7; // spectral fall per partial number (pick against finger)
    std::vector<Partial> partials;

    for (int n = 1; n <= 160; ++n)
    {
        const double hz = n * spec.hz * std::sqrt (1.0 + spec.inharmonicity * n * n);
        if (hz >= highest)
            break;

        const double comb = std::abs (std::sin (0.5 * twoPi * n * spec.pluckPosition));
        const double amplitude = comb / std::pow ((double) n, slope);
        const double decaySeconds = 1.0 / (1.0 / firstDecaySeconds + 4.0e-7 * hz * hz);
        const double bump = spec.brightAttack * 3.0 * std::exp (-std::pow ((hz - spec.brightHz) / spec.brightWidth, 2.0));
        const double p = phase (rng);
        partials.push_back ({ hz, std::cos (p), std::sin (p), amplitude, std::exp (-1.0 / (decaySeconds * rate)),
                              bump * std::abs (std::sin (p + 1.0)) + bump * 0.3, std::exp (-1.0 / (0.06 * rate)) });
    }

    // The glide: the string starts sharp (tension raised by the pluck) and
    // settles within a few tens of milliseconds.
    const double glideCents = spec.hard ? 10.0 : 4.0;
    const double glideSeconds = 0.025;
    constexpr size_t subBlock = 32;

    for (auto& partial : partials)
    {
        double re = partial.re, im = partial.im;
        double sustain = partial.sustain, attack = partial.attack;

        for (size_t start = 0; start < length; start += subBlock)
        {
            if (sustain + attack < 1.0e-7)
                break;

            const size_t end = std::min (length, start + subBlock);
            const double t = ((double) start + 0.5 * (double) (end - start)) / rate;
            const double glide = std::pow (2.0, glideCents * std::exp (-t / glideSeconds) / 1200.0);
            const double angle = twoPi * partial.hz * glide / rate;
            const double cr = std::cos (angle), sr = std::sin (angle);

            for (size_t i = start; i < end; ++i)
            {
                out[i] += (sustain + attack) * im;
                const double nextRe = re * cr - im * sr;
                im = re * sr + im * cr;
                re = nextRe;
                sustain *= partial.sustainDecay;
                attack *= partial.attackDecay;
            }

            // keep the phasor on the unit circle
            const double norm = 1.0 / std::sqrt (re * re + im * im);
            re *= norm;
            im *= norm;
        }
    }

    // Onset: a short raised-cosine rise, the pick's click of noise for hard plucks.
    const auto rise = (size_t) std::max (1.0, (spec.hard ? 0.0005 : 0.003) * rate);
    for (size_t i = 0; i < std::min (rise, length); ++i)
        out[i] *= 0.5 - 0.5 * std::cos (0.5 * twoPi * (double) i / (double) rise);

    double peak = 0.0;
    for (const auto v : out)
        peak = std::max (peak, std::abs (v));

    const double scale = peak > 0.0 ? spec.level / peak : 0.0;
    double click = 0.0;
    const double clickCoefficient = std::exp (-twoPi * 3000.0 / rate);

    for (size_t i = 0; i < length; ++i)
    {
        out[i] *= scale;

        if (spec.hard && (double) i < 0.004 * rate)
        {
            click = clickCoefficient * click + (1.0 - clickCoefficient) * random.gaussian (rng);
            out[i] += 0.6 * spec.level * click * (1.0 - (double) i / (0.004 * rate));
        }
    }

    return out;
}

// Overdrive and distortion: tanh with a little bias (even partials), with
// first-order antiderivative anti-aliasing so that the waveshaper itself
// folds little, then a DC blocker. drive is the gain before the tanh; a clean
// peak of level comes out at 0.3.
void applyDrive (std::vector<double>& out, double drive, double level, double rate)
{
    const double bias = 0.15;
    const double biasOut = std::tanh (bias);
    const double outLevel = 0.3 / std::tanh (drive * level + bias);
    double previousU = bias;
    double dcIn = 0.0, dcOut = 0.0;
    const double dcCoefficient = std::exp (-twoPi * 10.0 / rate);

    for (auto& v : out)
    {
        const double u = drive * v + bias;
        const double du = u - previousU;
        const double shaped = std::abs (du) > 1.0e-9 ? (logCosh (u) - logCosh (previousU)) / du
                                                      : std::tanh (0.5 * (u + previousU));
        previousU = u;
        const double y = outLevel * (shaped - biasOut);
        dcOut = y - dcIn + dcCoefficient * dcOut;
        dcIn = y;
        v = dcOut;
    }
}

// Noise (by default the interface's floor, well below the tuner's silence
// threshold) and a pickup's hum: 50 Hz with odd and even harmonics falling
// slowly, a buzz more than a tone.
std::vector<float> addNoiseAndHum (const std::vector<double>& out, const NoteSpec& spec, double rate, Random& random)
{
    std::vector<float> note (out.size());

    for (size_t i = 0; i < out.size(); ++i)
    {
        double hum = 0.0;
        if (spec.hum > 0.0)
            for (int h = 1; h <= 15; ++h)
                hum += std::sin (twoPi * 50.0 * h * (double) i / rate + 0.7 * h) / std::sqrt ((double) h);

        note[i] = (float) (out[i] + 0.3 * spec.hum * hum + spec.noise * random.gaussian (random.engine) + spec.dc);
    }

    return note;
}
} // namespace

std::vector<float> renderNote (const NoteSpec& spec, double rate)
{
    Random random (spec.seed);
    auto out = renderString (spec, rate, random);

    if (spec.fadeDbPerSecond > 0.0)
    {
        const double step = std::pow (10.0, -spec.fadeDbPerSecond / 20.0 / rate);
        double gain = 1.0;
        for (auto& v : out)
        {
            v *= gain;
            gain *= step;
        }
    }

    out.resize (out.size() + (size_t) std::lround (spec.floorSeconds * rate), 0.0);

    if (spec.drive > 0.0)
        applyDrive (out, spec.drive, spec.level, rate);

    auto note = addNoiseAndHum (out, spec, rate, random);

    if (spec.fundamentalUnderThirdDb > 0.0)
        weakenFundamental (note, rate, spec.hz, spec.fundamentalUnderThirdDb);

    return note;
}

std::vector<float> renderChordThenNote (const ChordThenNote& spec, double rate, size_t& pluckSample)
{
    pluckSample = (size_t) std::lround (spec.chordSeconds * rate);
    const auto noteLength = (size_t) std::lround (spec.note.seconds * rate);
    std::vector<double> chord (pluckSample + noteLength, 0.0);
    Random random (spec.note.seed);

    for (size_t s = 0; s < spec.chordMidi.size(); ++s)
    {
        NoteSpec string;
        string.hz = midiToHz (spec.chordMidi[s]);
        string.inharmonicity = spec.chordMidi[s] < 53.0 ? 3.0e-5 : 6.0e-5;
        string.pluckPosition = 0.12 + 0.02 * (double) s;
        string.hard = true;
        string.level = spec.chordLevel;
        string.seconds = (double) chord.size() / rate;
        const auto sound = renderString (string, rate, random);
        const auto offset = std::min (chord.size(), (size_t) std::lround ((double) s * spec.strumSeconds * rate));
        // the string the note is picked on stops at the pluck
        const auto end = (int) s == spec.noteString ? pluckSample : chord.size();

        for (size_t i = offset; i < end; ++i)
            chord[i] += sound[i - offset];
    }

    // The hand lifts off or stops the chord: its strings fall, with a time
    // constant of 12 ms, to where they ring on under the note.
    const auto release = (size_t) std::max (0.0, (spec.chordSeconds - spec.releaseBeforeSeconds) * rate);
    double chordPeak = 0.0;
    for (size_t i = release - std::min (release, (size_t) (0.02 * rate)); i < release; ++i)
        chordPeak = std::max (chordPeak, std::abs (chord[i]));

    const double residue = chordPeak > 0.0 ? std::min (1.0, spec.note.level * std::pow (10.0, -spec.residueUnderNoteDb / 20.0) / chordPeak) : 0.0;
    const double fall = std::exp (-1.0 / (0.012 * rate));
    double gain = 1.0;

    for (size_t i = release; i < chord.size(); ++i)
    {
        chord[i] *= gain;
        gain = residue + (gain - residue) * fall;
    }

    const auto note = renderString (spec.note, rate, random);
    for (size_t i = 0; i < noteLength; ++i)
        chord[pluckSample + i] += note[i];

    if (spec.note.drive > 0.0)
        applyDrive (chord, spec.note.drive, spec.note.level, rate);

    return addNoiseAndHum (chord, spec.note, rate, random);
}

namespace
{
// The component within 2 % of hz with the highest level, as (frequency, dB).
std::pair<double, double> strongestNear (const std::vector<float>& note, double rate, double hz)
{
    const auto start = (size_t) (0.1 * rate);
    const auto end = std::min (note.size(), (size_t) (0.6 * rate));
    if (end <= start + 16)
        return { hz, -300.0 };

    const auto length = end - start;
    double bestHz = hz, best = -1.0;

    // Goertzel at 1 Hz steps: the Hann window's main lobe is 8 Hz wide over 0.5 s
    for (double f = std::floor (hz * 0.98); f <= hz * 1.02 + 1.0; f += 1.0)
    {
        const double w = twoPi * f / rate;
        const double coefficient = 2.0 * std::cos (w);
        double s1 = 0.0, s2 = 0.0;

        for (size_t i = 0; i < length; ++i)
        {
            const double window = 0.5 - 0.5 * std::cos (twoPi * (double) i / (double) length);
            const double s0 = window * (double) note[start + i] + coefficient * s1 - s2;
            s2 = s1;
            s1 = s0;
        }

        const double power = s1 * s1 + s2 * s2 - coefficient * s1 * s2;
        if (power > best)
        {
            best = power;
            bestHz = f;
        }
    }

    return { bestHz, 10.0 * std::log10 (std::max (best, 1.0e-30)) };
}

// Second-order Butterworth high-pass (bilinear transform) at corner hz.
struct HighPass
{
    double b0, b1, b2, a1, a2;

    HighPass (double corner, double rate)
    {
        const double k = std::tan (0.5 * twoPi * corner / rate);
        const double q = std::sqrt (0.5);
        const double norm = 1.0 / (1.0 + k / q + k * k);
        b0 = norm;
        b1 = -2.0 * norm;
        b2 = norm;
        a1 = 2.0 * (k * k - 1.0) * norm;
        a2 = (1.0 - k / q + k * k) * norm;
    }

    // gain in dB at hz
    double gainDb (double hz, double rate) const
    {
        const double w = twoPi * hz / rate;
        const std::complex<double> z1 = std::polar (1.0, -w), z2 = z1 * z1;
        return 20.0 * std::log10 (std::abs ((b0 + b1 * z1 + b2 * z2) / (1.0 + a1 * z1 + a2 * z2)));
    }

    void process (std::vector<float>& x) const
    {
        double x1 = 0.0, x2 = 0.0, y1 = 0.0, y2 = 0.0;
        for (auto& v : x)
        {
            const double y = b0 * (double) v + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
            x2 = x1;
            x1 = v;
            y2 = y1;
            y1 = y;
            v = (float) y;
        }
    }
};
} // namespace

double partialLevelDb (const std::vector<float>& note, double rate, double hz)
{
    return strongestNear (note, rate, hz).second;
}

double weakenFundamental (std::vector<float>& note, double rate, double nominalHz, double underDb)
{
    const auto first = strongestNear (note, rate, nominalHz);
    const auto third = strongestNear (note, rate, 3.0 * nominalHz);

    // first minus third, in dB, after `sections` high-passes at corner
    auto difference = [&] (double corner, int sections) {
        const HighPass filter (corner, rate);
        return first.second - third.second + sections * (filter.gainDb (first.first, rate) - filter.gainDb (third.first, rate));
    };

    int sections = 1;
    while (sections < 4 && difference (16.0 * nominalHz, sections) > -underDb)
        ++sections;
    double low = nominalHz / 16.0, high = 16.0 * nominalHz;

    if (difference (low, sections) <= -underDb)
        return third.second - first.second; // weak enough already

    for (int i = 0; i < 60; ++i)
    {
        const double corner = std::sqrt (low * high);
        (difference (corner, sections) > -underDb ? low : high) = corner;
    }

    auto peakOf = [&] {
        float peak = 0.0f;
        for (const auto v : note)
            peak = std::max (peak, std::abs (v));
        return peak;
    };

    const float peakBefore = peakOf();
    const HighPass filter (high, rate);
    for (int s = 0; s < sections; ++s)
        filter.process (note);

    // the player's level stays: the same peak as before
    if (const float peakAfter = peakOf(); peakAfter > 0.0f)
        for (auto& v : note)
            v *= peakBefore / peakAfter;

    return third.second - first.second - sections * (filter.gainDb (first.first, rate) - filter.gainDb (third.first, rate));
}

double measureRepetitionRate (const std::vector<float>& note, double rate, double nominalHz)
{
    const double period = rate / nominalHz;
    const double periods = std::max (1.0, std::round (0.01 * rate / period)); // lag of at least 10 ms
    const double centre = periods * period;
    // within 3 %, but never as far as a sixth of a period: where an upper
    // partial dominates, its peaks lie a third of a period apart
    const double halfWidth = std::min (0.03 * centre, period / 6.0);
    const auto lowest = (size_t) std::max (1.0, std::floor (centre - halfWidth));
    const auto highestLag = (size_t) std::ceil (centre + halfWidth) + 1;
    const auto start = (size_t) (0.3 * rate);
    const auto length = (size_t) (1.0 * rate);

    if (start + length + highestLag + 1 >= note.size())
        return nominalHz;

    auto correlation = [&] (size_t lag) {
        double cross = 0.0, energy = 0.0;
        for (size_t i = start; i < start + length; ++i)
        {
            const double a = note[i], b = note[i + lag];
            cross += a * b;
            energy += a * a + b * b;
        }
        return energy > 0.0 ? 2.0 * cross / energy : 0.0;
    };

    size_t best = lowest;
    double bestValue = -2.0;
    for (size_t lag = lowest; lag <= highestLag; ++lag)
        if (const double v = correlation (lag); v > bestValue)
        {
            bestValue = v;
            best = lag;
        }

    const double a = correlation (best - 1), b = correlation (best + 1);
    const double bottom = a + b - 2.0 * bestValue;
    const double lag = (double) best + (bottom != 0.0 ? (a - b) / (2.0 * bottom) : 0.0);
    return rate * periods / lag;
}
} // namespace tunerbench
