/*
 * Filters samples one at a time with two integrator states per channel and one set of coefficients
 * shared by all channels. Each step solves the band and low signals directly, derives the high
 * signal from them, and mixes the three according to the type.
 */
#pragma once

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace kd
{
/** Trapezoidal-integration (topology-preserving transform) state-variable
    filter with high-pass, low-shelf and high-shelf outputs. Settings are made
    before prepare(), which computes the coefficients and clears the state;
    processing is real-time safe. */
class TptStateVariableFilter
{
public:
    enum class Type
    {
        highPass,
        lowShelf,
        highShelf
    };

    void setParameters (Type newType, float cutoffHz, float newQ, float linearGain = 1.0f) noexcept
    {
        type = newType;
        cutoff = cutoffHz;
        q = newQ;
        gain = linearGain;
        updateCoefficients();
    }

    void prepare (const juce::dsp::ProcessSpec& spec)
    {
        sampleRate = spec.sampleRate;
        s1.assign (spec.numChannels, 0.0f);
        s2.assign (spec.numChannels, 0.0f);
        updateCoefficients();
    }

    void reset() noexcept
    {
        std::fill (s1.begin(), s1.end(), 0.0f);
        std::fill (s2.begin(), s2.end(), 0.0f);
    }

    // Does not check the channel, which must be below the prepared count; process() checks it
    // first.
    float processSample (size_t channel, float x) noexcept
    {
        auto& z1 = s1[channel];
        auto& z2 = s2[channel];

        const auto d = x - z2;
        const auto band = a1 * z1 + a2 * d;
        const auto low = z2 + a2 * z1 + a3 * d;
        // Trapezoidal update: each new state is twice the integrator's output minus the old state.
        z1 = 2.0f * band - z1;
        z2 = 2.0f * low - z2;
        const auto high = x - k * band - low;

        switch (type)
        {
            // At DC only low remains, so the shelf reaches A * A = gain; far above the cutoff only
            // high remains, at gain 1. With gain 1 the three terms add up to x.
            case Type::lowShelf:  return high + k * A * band + A * A * low;
            case Type::highShelf: return A * A * high + k * A * band + low;
            case Type::highPass:
            default:              return high;
        }
    }

    void process (float* samples, int numSamples, size_t channel = 0) noexcept
    {
        // Before prepare() there are no channels, so the samples pass unchanged.
        if (channel >= s1.size())
            return;

        for (int i = 0; i < numSamples; ++i)
            samples[i] = processSample (channel, samples[i]);
    }

private:
    void updateCoefficients() noexcept
    {
        // Settings made before prepare() are only stored; prepare() calls this again once the rate
        // is known.
        if (sampleRate <= 0.0)
            return;

        // a cutoff at or above Nyquist would turn the filter unstable
        const auto fc = std::min ((double) cutoff, 0.49 * sampleRate);
        auto g = (float) std::tan (juce::MathConstants<double>::pi * fc / sampleRate);
        k = 1.0f / q;
        A = std::sqrt (gain);

        // Shifts g so that the cutoff falls at half the shelf's gain in dB: a gain of 1.2589 (2
        // dB) gives 1 dB there. The divisions need q and, for a low shelf, gain to be above zero.
        if (type == Type::lowShelf)
            g /= std::sqrt (A);
        else if (type == Type::highShelf)
            g *= std::sqrt (A);

        a1 = 1.0f / (1.0f + g * (g + k));
        a2 = g * a1;
        a3 = g * a2;
    }

    Type type = Type::highPass;
    float cutoff = 1000.0f, q = 0.70710678f, gain = 1.0f;
    double sampleRate = 0.0;
    float k = 1.41421356f, A = 1.0f, a1 = 0.0f, a2 = 0.0f, a3 = 0.0f;
    std::vector<float> s1, s2;
};
} // namespace kd
