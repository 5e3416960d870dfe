#pragma once

// The amp engine tests' shared pieces: models of a constant level or nearly
// linear, a sine and an RMS, and the length of a switch at 96 kHz.

#include "AmpTestModels.h"

#include "dsp/UnidialAmpDSP.h"

#include <cmath>
#include <vector>

namespace unidialtest
{
using Amp = UnidialAmpDSP<>;

// Engine e's full model outputs 0.1 * (e + 1), its lighter model the negative.
inline float fullLevel (int e) { return 0.1f * (float) (e + 1); }

inline void addConstantModels (amptest::ScopedModelSource& source, int skipEngine = -1)
{
    for (int e = 0; e < Amp::numEngines; ++e)
    {
        if (e == skipEngine)
            continue;
        const auto& setup = Amp::engineSetups[(size_t) e];
        source.add (setup.fullModel, amptest::constantWeights (48, setup.numInputs, fullLevel (e)));
        source.add (setup.performanceModel, amptest::constantWeights (40, setup.numInputs, -fullLevel (e)));
    }
}

inline void addNearlyLinearModels (amptest::ScopedModelSource& source)
{
    for (const auto& setup : Amp::engineSetups)
    {
        source.add (setup.fullModel, amptest::nearlyLinearWeights (48, setup.numInputs, 100.0f));
        source.add (setup.performanceModel, amptest::nearlyLinearWeights (40, setup.numInputs, 100.0f));
    }
}

inline std::vector<float> sine (int n, float amplitude, double rate, double hz = 1000.0, int offset = 0)
{
    std::vector<float> x ((size_t) n);
    for (int i = 0; i < n; ++i)
        x[(size_t) i] = amplitude * (float) std::sin (2.0 * juce::MathConstants<double>::pi * hz * (i + offset) / rate);
    return x;
}

// RMS of a block around its own mean (the engines' offsets add DC steps)
inline float rms (const float* x, int n)
{
    double mean = 0.0;
    for (int i = 0; i < n; ++i)
        mean += (double) x[i] / n;

    double sum = 0.0;
    for (int i = 0; i < n; ++i)
        sum += ((double) x[i] - mean) * ((double) x[i] - mean);
    return (float) std::sqrt (sum / n);
}

// A switch of channel, pedal or quality at 96 kHz: 20 ms with the incoming
// engine unheard, then 20 ms of a smooth S-shaped crossfade.
constexpr int switchWarmSamples = 1920;
constexpr int switchFadeSamples = 1920;

inline int longSwitchBlocks (int blockSize) { return (switchWarmSamples + switchFadeSamples + blockSize - 1) / blockSize; }
} // namespace unidialtest
