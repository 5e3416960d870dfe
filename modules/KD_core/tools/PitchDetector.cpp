#include "PitchDetector.h"

#include <limits>

PitchDetector::PitchDetector (int windowSize, float rate)
    : bufferSize (juce::jmax (1, windowSize)), sampleRate (rate)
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

    if (samples == nullptr)
        return noPitch;

    const int n = bufferSize;
    auto* out = nsdf.getRawDataPointer();

    for (int t = 0; t < n; ++t)
    {
        float acf = 0.0f, m = 0.0f;
        crossAndEnergy (samples, samples + t, n - t, acf, m);
        // A window (or its overlap at this lag) of pure zeros has no energy: no
        // correlation rather than 0/0.
        out[t] = m > 0.0f ? 2.0f * acf / m : 0.0f;
    }

    peakPicking();

    float highest = std::numeric_limits<float>::lowest();

    for (const auto p : maxPositions)
    {
        const float c = out[p];
        highest = juce::jmax (highest, c);

        if (! (p < n && c > keyMaximumThreshold))
            continue;

        // peakPicking only reports lags in [1, n - 2], so both neighbours exist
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

        periodEstimates.add (turningPoint.x);
        ampEstimates.add (turningPoint.y);
        highest = juce::jmax (highest, turningPoint.y);
    }

    if (periodEstimates.isEmpty())
        return noPitch;

    const auto threshold = (float) ((double) highest * peakThresholdRatio);
    float period = periodEstimates.getFirst();

    for (int i = 0; i < periodEstimates.size(); ++i)
    {
        if (ampEstimates.getUnchecked (i) >= threshold)
        {
            period = periodEstimates.getUnchecked (i);
            break;
        }
    }

    if (! (period > 0.0f))
        return noPitch;

    const float pitch = sampleRate / period;
    return pitch > minimumPitch ? pitch : noPitch;
}

void PitchDetector::peakPicking()
{
    const int n = bufferSize;
    const auto* v = nsdf.getRawDataPointer();
    int pos = 0;

    // pass the positive lobe around lag 0, but never further than a third of the window
    if (n >= 4)
        while (pos < (n - 1) / 3 && v[pos] > 0.0f)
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
