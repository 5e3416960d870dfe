/*
 * Turns a buffer of samples into single figures. The time-domain measures cut their window to the
 * buffer, accumulate a sum or a peak, and mostly end in dB. The spectral ones all start from
 * powerSpectrum, then sum or compare bins around the frequencies of interest. No state is kept
 * between calls. Bin powers are not scaled for the window or the frame length, so absolute
 * spectral levels compare only between calls of the same order, while ratios hold by themselves.
 */
#include "SoundMeasures.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cmath>

namespace kd::sound
{
namespace
{
constexpr double lowestCounted = 20.0; // Hz: below this, DC and the filters' settling, not sound
constexpr double highestHarmonic = 20000.0;
// One bin more than the lobe, because a component can lie up to half a bin from the bin its
// frequency rounds to.
constexpr int lobeBins = 5;            // the window's main lobe is four bins either side

double toDb (double power)
{
    // The floor keeps silence finite: zero power reads -300 dB, the same figure the result structs
    // start from.
    return 10.0 * std::log10 (std::max (power, 1.0e-30));
}

// Power of the component nearest frequency f: the window's main lobe summed.
double componentPower (const std::vector<double>& spectrum, double f, double binHz)
{
    // At 48 kHz and order 12 a bin is 11.72 Hz wide, so 1000 Hz rounds to bin 85 and bins 80 to 90
    // are summed.
    const auto centre = (int) std::lround (f / binHz);
    double sum = 0.0;
    for (int k = centre - lobeBins; k <= centre + lobeBins; ++k)
        if (k > 0 && k < (int) spectrum.size())
            sum += spectrum[(size_t) k];
    return sum;
}

// Every measure reads only inside x: a window reaching past either end is cut to it.
void clampWindow (const std::vector<float>& x, int& from, int& length)
{
    // The start is settled first, since the room left for the length depends on it: in 1000
    // samples, from 900 with length 200 becomes length 100. A negative start moves to 0 without
    // shortening the length.
    from = std::clamp (from, 0, (int) x.size());
    length = std::clamp (length, 0, (int) x.size() - from);
}
} // namespace

double rmsDb (const std::vector<float>& x, int from, int length)
{
    clampWindow (x, from, length);
    double sum = 0.0;
    for (int i = from; i < from + length; ++i)
        sum += (double) x[(size_t) i] * (double) x[(size_t) i];
    // An empty window divides 0 by 1 and reads -300 dB.
    return toDb (sum / std::max (1, length));
}

double secondDifferencePeak (const std::vector<float>& x, int from, int length)
{
    clampWindow (x, from, length);
    double peak = 0.0;
    // Each step needs two earlier samples, so n never starts below 2; with a later start, the two
    // samples just before the window are read too.
    for (int n = std::max (2, from); n < from + length; ++n)
        peak = std::max (peak, std::abs ((double) x[(size_t) n] - 2.0 * (double) x[(size_t) n - 1] + (double) x[(size_t) n - 2]));
    return peak;
}

std::vector<double> powerSpectrum (const std::vector<float>& x, int from, int order)
{
    const auto n = 1 << order;
    juce::dsp::FFT fft (order);
    // The in-place real transform needs room for twice the frame, as its output is interleaved
    // real and imaginary parts.
    std::vector<float> data ((size_t) (2 * n), 0.0f);
    auto available = n;
    clampWindow (x, from, available); // a frame reaching past the end reads silence there

    for (int i = 0; i < available; ++i)
    {
        // The window spans the full n even when fewer samples are available, so its shape and the
        // bin spacing stay the same.
        const auto p = 2.0 * juce::MathConstants<double>::pi * i / n;
        const auto w = 0.35875 - 0.48829 * std::cos (p) + 0.14128 * std::cos (2.0 * p) - 0.01168 * std::cos (3.0 * p);
        data[(size_t) i] = (float) (w * (double) x[(size_t) (from + i)]);
    }

    fft.performRealOnlyForwardTransform (data.data(), true);

    std::vector<double> power ((size_t) (n / 2 + 1));
    for (size_t k = 0; k < power.size(); ++k)
    {
        const auto re = (double) data[2 * k];
        const auto im = (double) data[2 * k + 1];
        power[k] = re * re + im * im;
    }
    return power;
}

Harmonics harmonics (const std::vector<float>& x, int from, int order, double f0, double sampleRate)
{
    const auto spectrum = powerSpectrum (x, from, order);
    const auto binHz = sampleRate / (double) (1 << order);
    const auto fundamental = componentPower (spectrum, f0, binHz);

    Harmonics h;
    h.fundamentalDb = toDb (fundamental);
    double sum = 0.0;
    // f0 must be above zero or the loop has no end. The limit keeps a harmonic's whole lobe below
    // half the rate: at 48 kHz a 9 kHz tone counts only 18 kHz, and h3dBc keeps its default.
    for (int k = 2; k * f0 < std::min (highestHarmonic, 0.5 * sampleRate - lobeBins * binHz); ++k)
    {
        const auto p = componentPower (spectrum, k * f0, binHz);
        sum += p;
        if (k == 2)
            h.h2dBc = toDb (p / fundamental);
        if (k == 3)
            h.h3dBc = toDb (p / fundamental);
    }
    // The root turns a power ratio into an amplitude ratio: harmonics holding 0.01 of the
    // fundamental's power give 10 %.
    h.thdPercent = 100.0 * std::sqrt (sum / std::max (fundamental, 1.0e-30));
    return h;
}

Alias strongestNonHarmonic (const std::vector<float>& x, int from, int order, double f0, double sampleRate,
                            double lowest, double highest)
{
    const auto spectrum = powerSpectrum (x, from, order);
    const auto binHz = sampleRate / (double) (1 << order);
    const auto bins = (int) spectrum.size();

    std::vector<bool> excluded ((size_t) bins, false);
    const auto top = highest > 0.0 ? highest : 0.5 * sampleRate;
    for (int k = 0; k < bins; ++k)
        if (k * binHz < std::max (lowest, lowestCounted) || k * binHz > top)
            excluded[(size_t) k] = true;
    // Runs slightly past half the rate, so a harmonic just above it still masks the part of its
    // lobe that falls below.
    for (int h = 1; h * f0 < 0.5 * sampleRate + lobeBins * binHz; ++h)
    {
        const auto centre = (int) std::lround (h * f0 / binHz);
        for (int k = centre - lobeBins - 1; k <= centre + lobeBins + 1; ++k)
            if (k >= 0 && k < bins)
                excluded[(size_t) k] = true;
    }

    // Compare peak bins: a component's peak bin and its main-lobe sum differ
    // by the same factor for every component, up to where it falls on the grid.
    const auto centre = (int) std::lround (f0 / binHz);
    double fundamentalPeak = 0.0;
    for (int k = centre - lobeBins; k <= centre + lobeBins; ++k)
        if (k > 0 && k < bins)
            fundamentalPeak = std::max (fundamentalPeak, spectrum[(size_t) k]);

    Alias a;
    int where = -1;
    double strongest = 0.0;
    for (int k = 0; k < bins; ++k)
        if (! excluded[(size_t) k] && spectrum[(size_t) k] > strongest)
            strongest = spectrum[(size_t) k], where = k;

    // With nothing but zeros in the bins left, the defaults stand: -300 dB at 0 Hz.
    if (where >= 0)
    {
        a.levelDb = toDb (strongest / std::max (fundamentalPeak, 1.0e-30));
        a.frequency = where * binHz;
    }
    return a;
}

std::vector<double> bandLevelsDb (const std::vector<float>& x, int from, int end, int order,
                                  double sampleRate, const std::vector<double>& edges)
{
    const auto n = 1 << order;
    const auto binHz = sampleRate / (double) n;
    std::vector<double> sum ((size_t) (n / 2 + 1), 0.0);
    int frames = 0;

    // Only whole frames count: 10000 samples at order 12 give frames at 0, 2048 and 4096, and the
    // samples from 8192 on go unused. A span shorter than one frame gives none, and each band then
    // reads -300 dB.
    for (int start = from; start + n <= end; start += n / 2, ++frames)
    {
        const auto p = powerSpectrum (x, start, order);
        for (size_t k = 0; k < sum.size(); ++k)
            sum[k] += p[k];
    }

    std::vector<double> levels;
    for (size_t b = 0; b + 1 < edges.size(); ++b)
    {
        double band = 0.0;
        // Half-open bands, so a bin exactly on a shared edge is counted once.
        for (size_t k = 0; k < sum.size(); ++k)
            if ((double) k * binHz >= edges[b] && (double) k * binHz < edges[b + 1])
                band += sum[k];
        levels.push_back (toDb (band / std::max (1, frames)));
    }
    return levels;
}

double peakDb (const std::vector<float>& x, int from, int length)
{
    clampWindow (x, from, length);
    double peak = 0.0;
    for (int i = from; i < from + length; ++i)
        peak = std::max (peak, std::abs ((double) x[(size_t) i]));
    // Squared because toDb takes a power: a peak of 0.5 reads -6.02 dB.
    return toDb (peak * peak);
}

double meanDb (const std::vector<float>& x, int from, int length)
{
    clampWindow (x, from, length);
    double sum = 0.0;
    for (int i = from; i < from + length; ++i)
        sum += (double) x[(size_t) i];
    const auto mean = length > 0 ? sum / (double) length : 0.0;
    // Squaring drops the sign, so an offset of -0.01 reads -40 dB just as +0.01 does.
    return toDb (mean * mean);
}

double shareAboveDb (const std::vector<float>& x, int from, int end, double frequency, double sampleRate)
{
    // The extra 1 Hz brings the bin at exactly half the rate into the half-open upper band.
    const auto bands = bandLevelsDb (x, from, end, 12, sampleRate, { lowestCounted, frequency, 0.5 * sampleRate + 1.0 });
    const auto below = std::pow (10.0, bands[0] / 10.0);
    const auto above = std::pow (10.0, bands[1] / 10.0);
    return toDb (above / std::max (below + above, 1.0e-30));
}

double sustainDb (const std::vector<float>& x, const std::vector<double>& strikes, double sampleRate, int delay)
{
    double sum = 0.0;
    for (auto t : strikes)
    {
        const auto at = (int) std::lround (t * sampleRate) + delay;
        const auto attack = rmsDb (x, at, (int) std::lround (0.1 * sampleRate));
        const auto ringing = rmsDb (x, at + (int) std::lround (1.0 * sampleRate), (int) std::lround (0.4 * sampleRate));
        // Differences in dB are averaged, not powers, so each strike weighs the same however loud
        // it is. No strikes at all gives 0 dB.
        sum += ringing - attack;
    }
    return sum / (double) std::max<size_t> (1, strikes.size());
}
} // namespace kd::sound
