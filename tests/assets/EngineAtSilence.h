#pragma once

#include "dsp/OrvixEngine.h"
#include "dsp/UnidialAmpDSP.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

// How an amp engine rests at silence, measured on the real engine (approximated
// activations, single precision) at 96 kHz in blocks of 512: after `settleSeconds`
// of silence from its warm-up, half a second more is measured, then a quiet tone
// gives the engine's small-signal gain. All figures are at the engine's output
// (offset taken out, output gain applied).
struct EngineAtSilence
{
    double restingLevel = 0.0;  // mean over the measured half second: DC left at the output
    double creep = 0.0;         // mean of its second quarter second minus the mean of the first
    double wander = 0.0;        // RMS about the mean over the measured half second
    double peak = 0.0;          // largest |sample| over the measured half second
    double lastBlockMove = 0.0; // |last sample - the sample one block before|
    double gainDB = 0.0;        // gain for a 1 kHz tone at -120 dBFS at the engine's input

    // The wander as if it came in at the input: what a signal at the input would
    // have to be to make as much at the output.
    double inputReferredWander() const { return wander / std::pow (10.0, gainDB / 20.0); }
};

inline std::unique_ptr<OrvixEngineBase> makeTestEngine (const UnidialAmpDSP<>::EngineSetup& setup)
{
    if (setup.numInputs == 2)
        return std::make_unique<OrvixEngine<48, 40, 2>> (setup.inputGainMinDB, setup.inputGainMaxDB, setup.conditioningMin,
                                                         setup.conditioningMax, setup.outputGainDB, setup.offset);
    return std::make_unique<OrvixEngine<48, 40, 1>> (setup.inputGainMinDB, setup.inputGainMaxDB, setup.conditioningMin,
                                                     setup.conditioningMax, setup.outputGainDB, setup.offset);
}

// The engine must have its models loaded; it is prepared here.
inline EngineAtSilence measureAtSilence (OrvixEngineBase& engine, bool lighter, float knob, double settleSeconds)
{
    constexpr double rate = 96000.0;
    constexpr int blockSize = 512, quarter = 47; // blocks in about 0.25 s
    engine.setPerformanceMode (lighter);
    engine.setKnob (knob, true);
    engine.prepare (blockSize, rate);

    std::vector<float> x ((size_t) blockSize);
    OrvixEngineBlock block;
    block.numChannels = 1;
    block.numSamples = blockSize;
    block.channels[0] = x.data();

    EngineAtSilence m;
    const int settleBlocks = juce::jmax (1, (int) std::lround (settleSeconds * rate / blockSize));
    const int blocks = settleBlocks + 2 * quarter;
    double sums[2] = {}, sumSq = 0.0;
    float before = 0.0f;
    for (int b = 0; b < blocks; ++b)
    {
        before = x.back();
        std::fill (x.begin(), x.end(), 0.0f);
        engine.process (block);
        if (b >= settleBlocks)
            for (float v : x)
            {
                m.peak = std::max (m.peak, (double) std::abs (v));
                sums[b >= settleBlocks + quarter ? 1 : 0] += (double) v;
                sumSq += (double) v * (double) v;
            }
    }
    const double n = (double) (quarter * blockSize);
    m.restingLevel = (sums[0] + sums[1]) / (2.0 * n);
    m.creep = (sums[1] - sums[0]) / n;
    m.wander = std::sqrt (std::max (0.0, sumSq / (2.0 * n) - m.restingLevel * m.restingLevel));
    m.lastBlockMove = std::abs (x.back() - before);

    // a 1 kHz tone at -120 dBFS RMS for 0.25 s; its output's RMS about the resting level
    // over the last 0.125 s
    const double amplitude = std::sqrt (2.0) * 1.0e-6;
    double outSum = 0.0, outSq = 0.0;
    int count = 0, t = 0;
    for (int b = 0; b < quarter; ++b)
    {
        for (auto& v : x)
            v = (float) (amplitude * std::sin (2.0 * juce::MathConstants<double>::pi * 1000.0 * (double) t++ / rate));
        engine.process (block);
        if (b >= quarter / 2)
            for (float v : x)
                outSum += (double) v, outSq += (double) v * (double) v, ++count;
    }
    const double mean = outSum / count;
    m.gainDB = 20.0 * std::log10 (std::sqrt (std::max (1.0e-30, outSq / count - mean * mean)) / 1.0e-6);
    return m;
}
