#include "PitchDetector.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

PitchDetector::PitchDetector (int windowSize, float rate)
    : bufferSize (juce::jmax (4, windowSize)), sampleRate (rate)
{
    nsdf.insertMultiple (0, 0.0f, bufferSize);
    scaled.resize ((size_t) bufferSize);

    // twice the window, so that the spectrum's bins lie half a bin of the window apart
    int order = 1;
    while ((1 << order) < 2 * bufferSize)
        ++order;
    fft = std::make_unique<juce::dsp::FFT> (order);
    spectrum.resize (2 * (size_t) fft->getSize());

    // Blackman: its sidelobes stay 58 dB down, under the partials that count,
    // and its main lobe (three bins of the window either side) still parts the
    // partials of a five-string bass's low B
    taper.resize ((size_t) bufferSize);
    for (int i = 0; i < bufferSize; ++i)
    {
        const double phase = juce::MathConstants<double>::twoPi * i / (bufferSize - 1);
        taper[(size_t) i] = (float) (0.42 - 0.5 * std::cos (phase) + 0.08 * std::cos (2.0 * phase));
    }

    spectralPeaks.reserve ((size_t) fft->getSize() / 2 + 1);
    levels.reserve ((size_t) fft->getSize() / 2 + 1);
    lowPassed.resize ((size_t) bufferSize);
    explained.reserve ((size_t) fft->getSize() / 2 + 1);
}

PitchDetector::~PitchDetector() = default;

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

    // At a peak of 1, no sum below can overflow; a window that holds a NaN or an
    // infinity has no pitch.
    float windowPeak = 0.0f;
    for (int i = 0; i < n; ++i)
        windowPeak = juce::jmax (windowPeak, std::abs (samples[i]));

    if (! std::isfinite (windowPeak) || ! (windowPeak > 0.0f))
        return noPitch;

    for (int i = 0; i < n; ++i)
        scaled[(size_t) i] = samples[i] / windowPeak;

    samples = scaled.data();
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

    // A window whose best period repeats only loosely (the noise of a thumped
    // attack, partials that no single series holds, the window straddling the
    // pluck) gives no pitch rather than a guess.
    if (periodEstimates.isEmpty() || highest < clarityThreshold)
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

    // The periods whose peaks come near the highest, weighed on the spectrum: one
    // whose harmonics account better for the partials that are there replaces
    // the choice above.
    findPartials (samples);

    // no partial stands out of the noise: the periods above are the noise's
    if (spectralPeaks.empty())
        return noPitch;

    {
        const float gate = candidateRatio * highest;

        // Partials closer than twice the taper's main lobe (6 bins of the
        // window, 65 to 70 Hz) overlap in the spectrum and their peaks stand
        // off their places: a period whose harmonics lie that close is taken
        // from the spectrum only as a whole multiple of the one chosen above
        // (the fifth above it, its octave), never at another ratio.
        const float resolvedHz = 2.0f * 6.0f * sampleRate / (float) bufferSize;

        // One exception: a low period whose correlation stands highest only
        // because a sub-bass component (a body or room resonance under a
        // fading low note) lines up with the note's even partials at 3/2 of
        // its period. A string's partials are whole multiples of its
        // fundamental, so a longer period is credible only where the
        // harmonics it adds to the shorter one are there.
        if (const float lowHz = sampleRate / periodEstimates.getUnchecked (fundamental); lowHz < resolvedHz)
            if (const int shorter = shorterSeriesFor (fundamental, lowHz, resolvedHz); shorter >= 0)
                fundamental = shorter;

        const float chosenHz = sampleRate / periodEstimates.getUnchecked (fundamental);
        float bestScore = harmonicScore (chosenHz);

        for (int i = 0; i < periodEstimates.size(); ++i)
        {
            if (i == fundamental || ampEstimates.getUnchecked (i) < gate)
                continue;

            if (const float hz = sampleRate / periodEstimates.getUnchecked (i); hz < resolvedHz)
            {
                const float ratio = chosenHz / hz;
                if (ratio < 1.5f || std::abs (ratio - std::round (ratio)) > 0.03f * std::round (ratio))
                    continue;
            }

            if (const float score = harmonicScore (sampleRate / periodEstimates.getUnchecked (i)); score > bestScore)
            {
                bestScore = score;
                fundamental = i;
            }
        }
    }

    return sampleRate / lowPartialsPeriod (periodEstimates.getUnchecked (fundamental), end);
}

float PitchDetector::lowPartialsPeriod (float period, int end)
{
    // A string's partials lie sharp of the harmonics, the more the higher
    // (stiffness), and in the first windows of a pluck the upper ones are
    // strong: the whole window's correlation then peaks at a period a few
    // cents to more than a semitone short of the fundamental's, until they
    // have faded. The window's first partials alone (two passes, forward and
    // back, of a second-order low-pass at lowPartialsCutoff times the
    // fundamental) repeat at the fundamental's period.
    const float cutoffHz = lowPartialsCutoff * sampleRate / period;
    if (! (sampleRate / period < lowPartialsBelowHz && cutoffHz < bandOfPartials * sampleRate))
        return period;

    // RBJ low-pass with the Q of a Butterworth section (1 / sqrt 2)
    const double w = juce::MathConstants<double>::twoPi * (double) cutoffHz / (double) sampleRate;
    const double alpha = std::sin (w) / juce::MathConstants<double>::sqrt2;
    const double a0 = 1.0 + alpha;
    const auto b0 = (float) ((1.0 - std::cos (w)) * 0.5 / a0), b1 = 2.0f * b0, b2 = b0;
    const auto a1 = (float) (-2.0 * std::cos (w) / a0), a2 = (float) ((1.0 - alpha) / a0);

    const int n = bufferSize;
    auto* x = lowPassed.data();
    std::copy (scaled.begin(), scaled.end(), lowPassed.begin());

    auto pass = [&] (int from, int to, int step) {
        float x1 = x[from], x2 = x[from], y1 = x[from], y2 = x[from]; // starts settled on the first sample
        for (int i = from; i != to; i += step)
        {
            const float in = x[i];
            const float y = b0 * in + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
            x2 = x1;
            x1 = in;
            y2 = y1;
            y1 = y;
            x[i] = y;
        }
    };

    for (int round = 0; round < 2; ++round)
    {
        pass (0, n, 1);
        pass (n - 1, -1, -1);
    }

    // the correlation of the low partials near the period found
    const int from = juce::jmax (2, (int) std::floor (period * (1.0f - lowPartialsRange)));
    const int to = juce::jmin (juce::jmin (end, n) - 2, (int) std::ceil (period * (1.0f + lowPartialsRange)));
    if (to - from < 3)
        return period;

    auto* low = spectrum.data(); // the spectrum has been read: its room holds these values
    for (int t = from - 1; t <= to + 1; ++t)
    {
        float acf = 0.0f, m = 0.0f;
        crossAndEnergy (x, x + t, n - t, acf, m);
        low[t] = m > 0.0f ? 2.0f * acf / m : 0.0f;
    }

    int best = from;
    for (int t = from + 1; t <= to; ++t)
        if (low[t] > low[best])
            best = t;

    // the highest must be a peak inside the range, and a clear one
    if (best == from || best == to || ! (low[best] > clarityThreshold))
        return period;

    const float refined = interpolatedPeak (low, best);

    // Where they agree on the note, the whole window's period stands: it holds
    // every partial, as the ear hears them. Where the upper partials have
    // pulled it towards another note, the whole window's own peak nearest the
    // first partials' period is read (their period where there is none).
    if (std::abs (1200.0f * std::log2 (refined / period)) <= lowPartialsAgreeCents)
        return period;

    const auto* v = nsdf.getRawDataPointer();
    const int near = (int) std::lround (refined);
    const int reach = juce::jmax (2, (int) std::ceil (0.03f * refined));
    int peak = -1;

    for (int t = juce::jmax (1, near - reach); t <= juce::jmin (end - 2, near + reach); ++t)
        if (v[t] > v[t - 1] && v[t] >= v[t + 1] && (peak < 0 || std::abs (t - near) < std::abs (peak - near)))
            peak = t;

    return peak > 0 && v[peak] > keyMaximumThreshold ? interpolatedPeak (v, peak) : refined;
}

float PitchDetector::interpolatedPeak (const float* values, int at) noexcept
{
    const float a = values[at - 1], c = values[at], b = values[at + 1];
    const float bottom = a + b - 2.0f * c;
    return bottom != 0.0f ? (float) at + (a - b) / (2.0f * bottom) : (float) at;
}

void PitchDetector::findPartials (const float* window)
{
    spectralPeaks.clear();
    const int size = fft->getSize();
    std::fill (spectrum.begin(), spectrum.end(), 0.0f);

    for (int i = 0; i < bufferSize; ++i)
        spectrum[(size_t) i] = window[i] * taper[(size_t) i];

    fft->performFrequencyOnlyForwardTransform (spectrum.data(), true);

    const float binHz = sampleRate / (float) size;
    const int top = juce::jlimit (2, size / 2 - 1, (int) (bandOfPartials * sampleRate / binHz));
    float strongest = 0.0f;

    for (int k = 1; k <= top; ++k)
        strongest = juce::jmax (strongest, spectrum[(size_t) k]);

    if (! (strongest > 0.0f) || ! std::isfinite (strongest))
        return;

    for (int k = 0; k <= top + 1; ++k)
        spectrum[(size_t) k] = 20.0f * std::log10 (juce::jmax (spectrum[(size_t) k], strongest * 1.0e-6f));

    const float strongestDb = 20.0f * std::log10 (strongest);

    // The input's noise floor: most of the band lies between the partials, and
    // a quarter of its bins stay under noiseQuantile's level. A note fading
    // into the floor would otherwise have its peaks counted as partials, and
    // the series that happened to explain most of them would be read. Only
    // peaks that stand noiseMarginDb over it count, and a window whose
    // strongest partial does not has none.
    levels.assign (spectrum.begin() + 1, spectrum.begin() + top + 1);
    const auto quantile = levels.begin() + (std::ptrdiff_t) ((float) levels.size() * noiseQuantile);
    std::nth_element (levels.begin(), quantile, levels.end());
    const float noiseDb = *quantile;

    const float floor = juce::jmax (strongestDb - spectrumRangeDb, noiseDb + noiseMarginDb);

    for (int k = 1; k <= top; ++k)
    {
        const float a = spectrum[(size_t) k - 1], c = spectrum[(size_t) k], b = spectrum[(size_t) k + 1];

        if (c > floor && c > a && c >= b)
        {
            const float bottom = a - 2.0f * c + b;
            const float d = bottom < 0.0f ? juce::jlimit (-0.5f, 0.5f, 0.5f * (a - b) / bottom) : 0.0f;
            // weighed by amplitude against the strongest partial
            const float levelDb = c - 0.25f * (a - b) * d - strongestDb;
            spectralPeaks.emplace_back (((float) k + d) * binHz, std::pow (10.0f, levelDb / 20.0f));
        }
    }
}

int PitchDetector::shorterSeriesFor (int chosen, float chosenHz, float belowHz) const
{
    const float topHz = juce::jmin (bandOfPartials * sampleRate, 8.5f * chosenHz);
    int found = -1;

    for (int i = 0; i < periodEstimates.size(); ++i)
    {
        if (i == chosen)
            continue;

        const float hz = sampleRate / periodEstimates.getUnchecked (i);

        if (hz >= belowHz)
            continue;

        // hz is p/q of chosenHz (3/2, 4/3, 5/3, 5/2, 5/4): every p-th harmonic of
        // the chosen period is every q-th of the shorter one
        int p = 0, q = 0;
        for (int den = 2; den <= 4 && p == 0; ++den)
            for (int num = den + 1; num <= 5; ++num)
                if (std::gcd (num, den) == 1 && std::abs (hz * (float) den - chosenHz * (float) num) <= 0.03f * chosenHz * (float) num)
                {
                    p = num;
                    q = den;
                    break;
                }

        if (p == 0)
            continue;

        // Each partial up to the chosen period's 8th harmonic belongs to the
        // nearest harmonic of either series. The chosen period adds nothing
        // where none lies nearest one of its own harmonics (from the 2nd on)
        // that the shorter series lacks; the shorter one is there where one
        // lies nearest one of its harmonics (from the 2nd on) that the chosen
        // one lacks.
        bool adds = false, own = false;

        for (const auto& peak : spectralPeaks)
        {
            if (peak.second < missingHarmonic || peak.first > topHz)
                continue;

            const int k = juce::jmax (1, (int) std::lround (peak.first / chosenHz));
            const int m = juce::jmax (1, (int) std::lround (peak.first / hz));
            const bool nearerChosen = std::abs (peak.first - (float) k * chosenHz) < std::abs (peak.first - (float) m * hz);

            if (nearerChosen)
                adds = adds || (k >= 2 && k % p != 0);
            else
                own = own || (m >= 2 && m % q != 0);
        }

        if (! adds && own && (found < 0 || ampEstimates.getUnchecked (i) > ampEstimates.getUnchecked (found)))
            found = i;
    }

    return found;
}

float PitchDetector::harmonicScore (float hz)
{
    if (! (hz > 0.0f))
        return std::numeric_limits<float>::lowest();

    auto& used = explained;
    used.assign (spectralPeaks.size(), 0);

    const float binHz = sampleRate / (float) fft->getSize();
    const float topHz = bandOfPartials * sampleRate;
    const float tolerance = juce::jmax (binHz, 0.15f * hz);
    float score = 0.0f, gaps = 0.0f;
    float last = 0.0f, reach = 0.0f;
    int lastHarmonic = 0;

    // The first sixteen harmonics, each looked for a whole spacing on from the
    // last one found, so that a string's stretched partials are followed.
    for (int harmonic = 1; harmonic <= 16; ++harmonic)
    {
        const float expected = lastHarmonic == 0 ? (float) harmonic * hz : last + (float) (harmonic - lastHarmonic) * hz;
        // every candidate answers for the partials up to the top of the band, or
        // up to its 16th harmonic when that lies lower
        if (expected > topHz + tolerance)
        {
            reach = topHz + tolerance;
            break;
        }

        reach = juce::jmin (topHz + tolerance, expected + 0.5f * hz);
        int nearest = -1;

        for (size_t j = 0; j < spectralPeaks.size(); ++j)
            if (! used[j] && std::abs (spectralPeaks[j].first - expected) <= tolerance
                && (nearest < 0 || std::abs (spectralPeaks[j].first - expected) < std::abs (spectralPeaks[(size_t) nearest].first - expected)))
                nearest = (int) j;

        const float amplitude = nearest >= 0 ? spectralPeaks[(size_t) nearest].second : 0.0f;

        if (nearest >= 0)
        {
            used[(size_t) nearest] = 1;
            score += amplitude;
            last = spectralPeaks[(size_t) nearest].first;
            lastHarmonic = harmonic;
        }

        // A harmonic missing, or weaker than missingHarmonic (hum, a neighbouring
        // string, noise between the partials), is a gap once a higher one that
        // is not is found. A weak fundamental left under a strong 3rd partial
        // costs its own period no more than a gap; its absence from a period a
        // fifth above costs that one the fundamental and the 2nd partial.
        if (amplitude >= missingHarmonic)
        {
            score -= gaps;
            gaps = 0.0f;
        }
        else if (harmonic <= 8)
        {
            gaps += missingHarmonic;
        }
    }

    // partials up to the last harmonic looked for that are none of them (below
    // the fundamental, or in between its harmonics) count against it
    for (size_t j = 0; j < spectralPeaks.size(); ++j)
        if (! used[j] && spectralPeaks[j].first < reach)
            score -= spectralPeaks[j].second;

    return score;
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
