#include "PitchDetector.h"

#include <cmath>
#include <limits>

PitchDetector::PitchDetector (int windowSize, float rate)
    : bufferSize (juce::jmax (4, windowSize)), sampleRate (rate)
{
    nsdf.insertMultiple (0, 0.0f, bufferSize);
}

namespace
{
// Sums over j in [0, count) of x[j] * y[j] and of x[j]^2 + y[j]^2, in single
// precision. Eight independent partial sums let the compiler vectorise the loop.
inline void crossAndEnergy (const float* x, const float* y, int count, float& cross, float& energy) noexcept
{
    constexpr int lanes = 8;
    float c[lanes] = {}, e[lanes] = {};
    int j = 0;

    for (; j + lanes <= count; j += lanes)
        for (int k = 0; k < lanes; ++k)
        {
            const float a = x[j + k], b = y[j + k];
            c[k] += a * b;
            e[k] += a * a + b * b;
        }

    float crossSum = 0.0f, energySum = 0.0f;

    for (int k = 0; k < lanes; ++k)
    {
        crossSum += c[k];
        energySum += e[k];
    }

    for (; j < count; ++j)
    {
        crossSum += x[j] * y[j];
        energySum += x[j] * x[j] + y[j] * y[j];
    }

    cross = crossSum;
    energy = energySum;
}
} // namespace

float PitchDetector::getPitch (const float* samples)
{
    maxPositions.clearQuick();
    periodEstimates.clearQuick();
    ampEstimates.clearQuick();

    if (samples == nullptr || ! (sampleRate > 0.0f))
        return noPitch;

    const int n = bufferSize;
    const float shortestPeriod = sampleRate / highestPitch;
    const float longestPeriod = sampleRate / lowestPitch;

    // lags past the longest period (and its neighbour for the interpolation)
    // are not needed
    const int end = juce::jmin (n, (int) std::ceil (longestPeriod) + 3);
    auto* out = nsdf.getRawDataPointer();

    for (int t = 0; t < end; ++t)
    {
        float acf = 0.0f, m = 0.0f;
        crossAndEnergy (samples, samples + t, n - t, acf, m);
        // A window (or its overlap at this lag) of pure zeros has no energy: no
        // correlation rather than 0/0.
        out[t] = m > 0.0f ? 2.0f * acf / m : 0.0f;
    }

    peakPicking (end);

    float highest = std::numeric_limits<float>::lowest();

    for (const auto p : maxPositions)
    {
        const float c = out[p];

        if (! (c > keyMaximumThreshold))
            continue;

        // peakPicking only reports lags in [1, end - 2], so both neighbours exist
        const float a = out[p - 1];
        const float b = out[p + 1];
        const float bottom = a + b - 2.0f * c;

        if (bottom != 0.0f)
        {
            turningPoint.x = (float) p + (a - b) / (2.0f * bottom);
            turningPoint.y = c - (a - b) * (a - b) / (8.0f * bottom);
        }
        else
        {
            turningPoint.x = (float) p;
            turningPoint.y = c;
        }

        // periods of fundamentals outside the instruments' range do not count
        if (turningPoint.x < shortestPeriod || turningPoint.x > longestPeriod)
            continue;

        periodEstimates.add (turningPoint.x);
        ampEstimates.add (turningPoint.y);
        highest = juce::jmax (highest, turningPoint.y);
    }

    if (periodEstimates.isEmpty())
        return noPitch;

    // The shortest period whose peak reaches peakThresholdRatio of the highest
    // (so not an octave or a fifth below the note, whose peaks are as high) and
    // which repeats: the correlation stays high at each of its multiples up to
    // the highest peak's period. An upper partial that dominates a bright attack
    // passes the threshold too, but between it and the fundamental its
    // multiples fall into the gaps of the other partials.
    const auto threshold = (float) ((double) highest * peakThresholdRatio);
    int best = 0;
    for (int i = 1; i < periodEstimates.size(); ++i)
        if (ampEstimates.getUnchecked (i) > ampEstimates.getUnchecked (best))
            best = i;

    const float bestPeriod = periodEstimates.getUnchecked (best);
    int fundamental = best;

    for (int i = 0; i < best; ++i)
    {
        const float period = periodEstimates.getUnchecked (i);
        const float amp = ampEstimates.getUnchecked (i);

        if (amp < threshold)
            continue;

        // the highest peak's period must be a whole multiple of this one
        const float ratio = bestPeriod / period;
        if (std::abs (ratio - std::round (ratio)) > 0.03f * std::round (ratio))
            continue;

        bool repeats = true;

        for (float lag = 2.0f * period; repeats && lag < bestPeriod - 0.5f * period; lag += period)
        {
            const int from = juce::jmax (0, (int) std::floor (lag * 0.98f) - 1);
            const int to = juce::jmin (end - 1, (int) std::ceil (lag * 1.02f) + 1);
            float peak = -1.0f;
            for (int t = from; t <= to; ++t)
                peak = juce::jmax (peak, out[t]);
            repeats = peak >= amp - repeatDip;
        }

        if (repeats)
        {
            fundamental = i;
            break;
        }
    }

    return sampleRate / periodEstimates.getUnchecked (fundamental);
}

void PitchDetector::peakPicking (int end)
{
    const int n = juce::jlimit (0, bufferSize, end);
    const auto* v = nsdf.getRawDataPointer();
    int pos = 0;

    // pass the positive lobe around lag 0, but never further than a third of the window
    if (n >= 4)
        while (pos < (bufferSize - 1) / 3 && pos < n - 1 && v[pos] > 0.0f)
            ++pos;

    // on to the next positive-going zero crossing
    while (pos < n - 1 && ! (v[pos] > 0.0f))
        ++pos;

    if (pos == 0)
        pos = 1;

    if (pos >= n - 1)
        return;

    int curMax = 0;

    while (pos < n - 1)
    {
        if (v[pos] > v[pos - 1] && v[pos] >= v[pos + 1])
            if (curMax == 0 || v[pos] > v[curMax])
                curMax = pos;

        ++pos;

        if (pos < n - 1 && ! (v[pos] > 0.0f))
        {
            // a negative-going crossing ends the lobe
            if (curMax > 0)
            {
                maxPositions.add (curMax);
                curMax = 0;
            }

            while (pos < n - 1 && ! (v[pos] > 0.0f))
                ++pos;
        }
    }

    if (curMax > 0)
        maxPositions.add (curMax);
}
