// Impulse responses at the edges of what a float file can hold: samples near
// the largest float, at the denormal level, a single sample, odd rates. Float
// WAV files carry any value, and a response with samples near the float limit
// once made the cabinet play NaN (the shaping overflowed to Inf, then NaN).

#include "dsp_cab/CabTestHelpers.h"
#include "dsp/IRConvolver.h"
#include "dsp/IrShapingEq.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

using kd::IRConvolver;

namespace
{
constexpr double runningRate = 48000.0;
constexpr int blockSize = 32;
constexpr float floatMax = std::numeric_limits<float>::max();

bool isBad (float x)
{
    return ! std::isfinite (x) || (x != 0.0f && std::fpclassify (x) == FP_SUBNORMAL);
}

float peakOf (const std::vector<float>& x)
{
    float peak = 0.0f;
    for (auto v : x)
        peak = std::max (peak, std::abs (v));
    return peak;
}

std::vector<float> scaled (std::vector<float> x, float gain)
{
    for (auto& v : x)
        v *= gain;
    return x;
}

// x scaled to a peak just below the largest float.
std::vector<float> atFloatLimit (const std::vector<float>& x)
{
    return scaled (scaled (x, 1.0f / peakOf (x)), 0.99f * floatMax);
}

// A guitar-like test signal: a decaying tone.
std::vector<float> tone (int n, int offset = 0)
{
    std::vector<float> x ((size_t) n);
    for (int i = 0; i < n; ++i)
        x[(size_t) i] = 0.4f * std::sin (0.031f * (float) (i + offset)) * std::exp (-0.0002f * (float) ((i + offset) % 20000));
    return x;
}

// Runs x through the convolver in blocks, as the audio thread does (denormals flushed).
std::vector<float> run (IRConvolver& conv, std::vector<float> x)
{
    juce::ScopedNoDenormals noDenormals;

    for (size_t start = 0; start < x.size(); start += (size_t) blockSize)
    {
        float* ch = x.data() + start;
        conv.process (juce::dsp::AudioBlock<float> (&ch, 1, std::min ((size_t) blockSize, x.size() - start)));
    }

    return x;
}

// The convolver's output for x with `samples` at `rate` installed by prepare (at once).
std::vector<float> convolveWith (const std::vector<float>& samples, double rate, const std::vector<float>& x)
{
    IRConvolver conv;
    EXPECT_TRUE (conv.setImpulseResponse (cabtest::makeIR ({ samples }, rate)));
    conv.prepare (blockSize, runningRate);
    return run (conv, x);
}

int firstBadSample (const std::vector<float>& y)
{
    const auto it = std::find_if (y.begin(), y.end(), isBad);
    return it == y.end() ? -1 : (int) (it - y.begin());
}

// A cabinet-like response with a few samples near the float limit in its body,
// as a damaged or hand-made float file holds them.
std::vector<float> withSpikes (std::vector<float> x)
{
    for (size_t i = 300; i < x.size(); i += 211)
        x[i] = (i % 2 == 0 ? -0.9f : 0.95f) * floatMax;
    return x;
}
} // namespace

// Normalising makes a response's level irrelevant: the same shape at any level
// plays the same, and never as NaN or silence. At 44.1 and 96 kHz the response
// is resampled first, whose filter overflowed on samples near the float limit.
TEST (ImpulseResponseLevels, AResponseBeyondFullScalePlaysLikeItsOrdinaryCopy)
{
    const auto base = cabtest::cabinetLike (3000, 21);
    const auto x = cabtest::noise (6000, 22, 0.4f);

    struct Case { const char* name; std::vector<float> samples; };
    const Case cases[] = {
        { "ten times full scale", scaled (base, 10.0f) },
        { "1e20, whose squares overflow", scaled (base, 1.0e20f) },
        { "a peak at the float limit", atFloatLimit (base) },
    };

    for (const auto rate : { 44100.0, 48000.0, 96000.0 })
    {
        const auto expected = convolveWith (base, rate, x);
        ASSERT_GT (peakOf (expected), 0.01f);

        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (c.name) + " at " + juce::String (rate) + " Hz");
            const auto y = convolveWith (c.samples, rate, x);
            ASSERT_EQ (firstBadSample (y), -1);

            for (size_t i = 0; i < y.size(); ++i)
                ASSERT_NEAR (y[i], expected[i], 1.0e-3f * peakOf (expected)) << "sample " << i;
        }
    }
}

// Back to back, each handed over while the convolver plays and cross-fades:
// every sample that comes out is finite and not denormal, through the tone and
// the silence after it.
TEST (ImpulseResponseLevels, ExtremeResponsesHandedOverWhilePlayingKeepTheOutputFinite)
{
    struct Case { const char* name; std::vector<float> samples; double rate; };
    std::vector<Case> cases {
        { "samples near the float limit at 96 kHz", std::vector<float> (700, floatMax), 96000.0 },
        { "a cabinet with spikes near the float limit at 44.1 kHz", withSpikes (cabtest::cabinetLike (2500, 23)), 44100.0 },
        { "alternating near the float limit at 48 kHz", {}, 48000.0 },
        { "denormal-level samples", std::vector<float> (300, 1.0e-40f), 48000.0 },
        { "a tiny response among denormals", {}, 44100.0 },
        { "one quiet sample", { 1.0e-4f }, 48000.0 },
        { "one sample at 8 kHz", { 1.0f }, 8000.0 },
        { "one sample at 768 kHz", { -1.0f }, 768000.0 },
        { "a cabinet at 8001 Hz", cabtest::cabinetLike (500, 24), 8001.0 },
        { "a cabinet at 767999 Hz", cabtest::cabinetLike (20000, 25), 767999.0 },
        { "one sample near the float limit at 22.05 kHz", { floatMax }, 22050.0 },
    };

    for (int i = 0; i < 1200; ++i)
        cases[2].samples.push_back (i % 2 == 0 ? floatMax : -floatMax);

    cases[4].samples.assign (400, 3.0e-39f);
    cases[4].samples[0] = 2.0e-4f;
    cases[4].samples[399] = -2.0e-4f;

    IRConvolver conv;
    conv.prepare (blockSize, runningRate);
    int position = 0;
    int previousSize = conv.getCurrentEngineIRSize();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);

        // What the engine will hold once this response is installed.
        IRConvolver reference;
        ASSERT_TRUE (reference.setImpulseResponse (cabtest::makeIR ({ c.samples }, c.rate)));
        reference.prepare (blockSize, runningRate);
        const auto size = reference.getCurrentEngineIRSize();
        ASSERT_NE (size, previousSize) << "the table needs neighbours of different lengths";
        previousSize = size;

        ASSERT_TRUE (conv.setImpulseResponse (cabtest::makeIR ({ c.samples }, c.rate)));

        // Play until the loader's engine is in, then through the cross-fade and a second of silence.
        for (int attempt = 0; attempt < 2000 && conv.getCurrentEngineIRSize() != size; ++attempt)
        {
            const auto y = run (conv, tone (blockSize, position));
            position += blockSize;
            ASSERT_EQ (firstBadSample (y), -1) << "while waiting for the engine";

            if (attempt % 4 == 3)
                juce::Thread::sleep (1);
        }

        ASSERT_EQ (conv.getCurrentEngineIRSize(), size);

        const auto playing = run (conv, tone (4800, position));
        position += 4800;
        EXPECT_EQ (firstBadSample (playing), -1) << "while playing";

        const auto silence = run (conv, std::vector<float> ((size_t) runningRate, 0.0f));
        EXPECT_EQ (firstBadSample (silence), -1) << "in the silence after";
    }
}

// The cabinet's own normalisation (when it shapes responses itself) measures
// the level through a weighting filter: a response beyond full scale is
// normalised as its ordinary copy is, not to NaN, Inf or silence.
TEST (ImpulseResponseLevels, TheWeightedNormalisationIgnoresTheLevelItIsGiven)
{
    const auto base = cabtest::cabinetLike (2000, 26);

    struct Case { const char* name; std::vector<float> samples; bool weighted; };
    const Case cases[] = {
        { "1e20, weighted", scaled (base, 1.0e20f), true },
        { "1e20, plain", scaled (base, 1.0e20f), false },
        { "a peak at the float limit, weighted", atFloatLimit (base), true },
        { "a peak at the float limit, plain", atFloatLimit (base), false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);

        const auto normalise = [&] (const std::vector<float>& samples, float& gain)
        {
            IrShapingEq eq;
            eq.prepare (48000.0, (int) samples.size(), 1);
            juce::AudioBuffer<float> ir (1, (int) samples.size());
            ir.copyFrom (0, 0, samples.data(), (int) samples.size());
            gain = eq.normaliseIR (ir, c.weighted, 48000.0);
            return std::vector<float> (ir.getReadPointer (0), ir.getReadPointer (0) + ir.getNumSamples());
        };

        float baseGain = 0.0f, loudGain = 0.0f;
        const auto expected = normalise (base, baseGain);
        const auto loud = normalise (c.samples, loudGain);

        ASSERT_EQ (firstBadSample (loud), -1);
        for (size_t i = 0; i < loud.size(); ++i)
            ASSERT_NEAR (loud[i], expected[i], 1.0e-4f * peakOf (expected)) << "sample " << i;

        // the gain it reports is the whole gain it applied
        const auto level = (double) peakOf (c.samples) / (double) peakOf (base);
        EXPECT_NEAR ((double) loudGain * level / (double) baseGain, 1.0, 1.0e-3);
    }
}
