#include <gtest/gtest.h>

#include "AmpTestModels.h"

#include "dsp/TptStateVariableFilter.h"
#include "dsp/UnidialAmpDSP.h"

#include "envelope_follower/EnvelopeFollower.h"

#include <cmath>
#include <limits>
#include <utility>
#include <vector>

namespace
{
using Amp = UnidialAmpDSP<>;

// Engine e's full model outputs 0.1 * (e + 1), its lighter model the negative.
float fullLevel (int e) { return 0.1f * (float) (e + 1); }

void addConstantModels (amptest::ScopedModelSource& source, int skipEngine = -1)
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

void addNearlyLinearModels (amptest::ScopedModelSource& source)
{
    for (const auto& setup : Amp::engineSetups)
    {
        source.add (setup.fullModel, amptest::nearlyLinearWeights (48, setup.numInputs, 100.0f));
        source.add (setup.performanceModel, amptest::nearlyLinearWeights (40, setup.numInputs, 100.0f));
    }
}

// What engine e plays with constant models: the network's level minus the
// offset, times the output gain, in the engine's own arithmetic.
float engineOutput (int e)
{
    const auto& s = Amp::engineSetups[(size_t) e];
    const auto gain = s.outputGainDB > -100.0f ? std::pow (10.0f, s.outputGainDB * 0.05f) : 0.0f;
    return (fullLevel (e) - s.offset) * gain;
}

std::vector<float> sine (int n, float amplitude, double rate, double hz = 1000.0, int offset = 0)
{
    std::vector<float> x ((size_t) n);
    for (int i = 0; i < n; ++i)
        x[(size_t) i] = amplitude * (float) std::sin (2.0 * juce::MathConstants<double>::pi * hz * (i + offset) / rate);
    return x;
}

// RMS of a block around its own mean (the engines' offsets add DC steps)
float rms (const float* x, int n)
{
    double mean = 0.0;
    for (int i = 0; i < n; ++i)
        mean += (double) x[i] / n;

    double sum = 0.0;
    for (int i = 0; i < n; ++i)
        sum += ((double) x[i] - mean) * ((double) x[i] - mean);
    return (float) std::sqrt (sum / n);
}

// Plays blocks at 96 kHz and records the engine choice after each block.
struct Recorder
{
    Amp& amp;
    int blockSize;
    std::vector<float> output;
    std::vector<int> engineAfterBlock;

    void play (int numBlocks, float amplitude = 0.5f)
    {
        for (int b = 0; b < numBlocks; ++b)
        {
            auto x = sine (blockSize, amplitude, 96000.0, 1000.0, (int) output.size());
            amp.process (x.data(), blockSize);
            output.insert (output.end(), x.begin(), x.end());
            engineAfterBlock.push_back (amp.getActiveChannel() * 2 + amp.getActivePedal());
        }
    }
};

// A switch of channel, pedal or quality at 96 kHz: 20 ms with the incoming
// engine unheard, then 20 ms of a smooth S-shaped crossfade.
constexpr int switchWarmSamples = 1920;
constexpr int switchFadeSamples = 1920;

int longSwitchBlocks (int blockSize) { return (switchWarmSamples + switchFadeSamples + blockSize - 1) / blockSize; }

float incomingShare (int position)
{
    const auto u = (float) (position - switchWarmSamples) / (float) switchFadeSamples;
    return u <= 0.0f ? 0.0f : (u >= 1.0f ? 1.0f : u * u * (3.0f - 2.0f * u));
}

// The 5 Hz DC filter over an output built before it.
std::vector<float> highPassed (std::vector<float> pre, int blockSize)
{
    kd::TptStateVariableFilter highPass;
    highPass.setParameters (kd::TptStateVariableFilter::Type::highPass, 5.0f, 1.0f / std::sqrt (2.0f));
    highPass.prepare ({ 96000.0, (juce::uint32) blockSize, 1 });
    highPass.process (pre.data(), (int) pre.size());
    return pre;
}

// Rebuilds what a 96 kHz run with constant models must output: per block the
// active engine's level; a switch (of channel, pedal or both at once) runs
// over the longSwitchBlocks that end with the block after which the active
// engine changes: the incoming engine unheard, then the crossfade. Then the
// 5 Hz DC filter.
std::vector<float> expectedConstantOutput (int initialEngine, const std::vector<int>& engineAfterBlock, int blockSize)
{
    const auto switchBlocks = (size_t) longSwitchBlocks (blockSize);
    std::vector<float> pre;
    int active = initialEngine;

    for (size_t b = 0; b < engineAfterBlock.size(); ++b)
    {
        // the switch under way in block b: the next change of engine, if it comes within switchBlocks
        auto change = b;
        while (change < engineAfterBlock.size() && change < b + switchBlocks && engineAfterBlock[change] == active)
            ++change;
        const bool switching = change < engineAfterBlock.size() && change < b + switchBlocks;
        const auto sinceStart = (int) (b + switchBlocks - 1 - change);

        for (int i = 0; i < blockSize; ++i)
        {
            const auto from = engineOutput (active);
            const auto w = switching ? incomingShare (sinceStart * blockSize + i) : 0.0f;
            pre.push_back (w == 0.0f ? from : from + w * (engineOutput (engineAfterBlock[change]) - from));
        }

        active = engineAfterBlock[b];
    }

    return highPassed (std::move (pre), blockSize);
}

// Around a channel boundary (within 0.02 of it) both channels play; the upper
// one's share follows the knob along a smooth S from one end of the stretch
// to the other.
constexpr float blendHalfWidth = 0.02f;

float upperShareAt (float knob, float boundary)
{
    const auto u = juce::jlimit (0.0f, 1.0f, (knob - (boundary - blendHalfWidth)) / (2.0f * blendHalfWidth));
    return u * u * (3.0f - 2.0f * u);
}

int countSwitches (const std::vector<int>& engines, int initial)
{
    int switches = 0;
    for (auto e : engines)
    {
        switches += e != initial ? 1 : 0;
        initial = e;
    }
    return switches;
}

// The crossfade checks rebuild the output from each engine's fixed output
// gain: the level curves, which move that gain along the knob, are taken out
// here (the engine's own tests check them).
void flattenLevelCurves (Amp& amp)
{
    for (int e = 0; e < Amp::numEngines; ++e)
        amp.getEngine (e).setLevelCurve ({});
}

void expectOutputsMatch (const std::vector<float>& actual, const std::vector<float>& expected)
{
    ASSERT_EQ (actual.size(), expected.size());
    for (size_t i = 0; i < actual.size(); ++i)
        ASSERT_NEAR (actual[i], expected[i], 1.0e-5f) << "sample " << i;
}
} // namespace

TEST (UnidialAmpDSP, KnobMapsOntoChannelsAndEngineRangesAtTheCrossovers)
{
    struct Case
    {
        float knob;
        int channel;
        float engineKnobs[3];
    };
    const Case cases[] = {
        { 0.0f, 0, { 0.0f, 0.0f, 0.0f } },   { 0.15f, 0, { 0.5f, 0.0f, 0.0f } },  { 0.3f, 1, { 1.0f, 0.0f, 0.0f } },
        { 0.45f, 1, { 1.0f, 0.5f, 0.0f } },  { 0.6f, 2, { 1.0f, 1.0f, 0.0f } },   { 0.8f, 2, { 1.0f, 1.0f, 0.5f } },
        { 1.0f, 2, { 1.0f, 1.0f, 1.0f } },   { -0.2f, 0, { 0.0f, 0.0f, 0.0f } },  { 1.3f, 2, { 1.0f, 1.0f, 1.0f } },
    };

    amptest::ScopedModelSource source;
    auto amp = std::make_unique<Amp>();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.knob);
        EXPECT_EQ (Amp::channelForKnob (c.knob), c.channel);
        amp->setKnob (c.knob, true);

        for (int e = 0; e < Amp::numEngines; ++e)
        {
            const auto& s = Amp::engineSetups[(size_t) e];
            const auto engineKnob = c.engineKnobs[e / 2];
            EXPECT_NEAR (Amp::engineKnobFor (e / 2, c.knob), engineKnob, 1.0e-6f);

            const auto dB = s.inputGainMinDB + (s.inputGainMaxDB - s.inputGainMinDB) * engineKnob;
            EXPECT_NEAR (amp->getEngine (e).getInputGainTarget(), std::pow (10.0f, dB * 0.05f), 1.0e-5f) << "engine " << e;
            EXPECT_NEAR (amp->getEngine (e).getConditioningTarget(), s.conditioningMin + (s.conditioningMax - s.conditioningMin) * engineKnob, 1.0e-6f);
        }
    }
}

TEST (UnidialAmpDSP, ClipperValues)
{
    const auto minus4 = juce::Decibels::decibelsToGain (-4.0f);
    const auto plus3 = juce::Decibels::decibelsToGain (3.0f);

    struct Case
    {
        float in, gainIn, gainOut, expected, tolerance;
    };
    const Case cases[] = {
        { 2.0f, 1.0f, 1.0f, 1.0f, 0.0f },
        { -5.0f, 1.0f, 1.0f, -1.0f, 0.0f },
        { 15.0f / 14.0f, 1.0f, 1.0f, 1.0f, 0.0f },
        { 0.001f, 1.0f, 1.0f, 0.001f, 1.0e-7f },
        { 0.001f, minus4, plus3, 0.001f * minus4 * plus3, 1.0e-7f },
        { 100.0f, minus4, plus3, plus3, 1.0e-6f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.in);
        EXPECT_NEAR (Amp::clipSample (c.in, c.gainIn, c.gainOut), c.expected, c.tolerance);
    }
}

// The knob crossing into another channel plays both channels over a stretch
// around the boundary: the channel it comes to starts from rest as the knob
// enters the stretch (the one it left may have been stopped while a note
// rang; its state is not heard again), is unheard for 20 ms on the present
// input, then fades in over 20 ms to its share at the knob. The active
// channel changes once, where the knob crosses the boundary.
TEST (UnidialAmpDSP, KnobSweepBlendsTheChannelsAcrossTheBoundary)
{
    amptest::ScopedModelSource source;
    addConstantModels (source);

    auto amp = std::make_unique<Amp>();
    flattenLevelCurves (*amp);
    amp->setKnob (0.2f, true);
    amp->prepare (96000.0, 64);
    EXPECT_TRUE (amp->allModelsLoaded());

    amp->setKnob (0.5f, false);
    Recorder rec { *amp, 64, {}, {} };
    rec.play (200);

    EXPECT_EQ (countSwitches (rec.engineAfterBlock, 0), 1);
    EXPECT_EQ (rec.engineAfterBlock.back(), 2);

    // the knob's ramp of 9600 samples reaches 0.3 after 3200 of them, in block 49 or 50
    const auto switchBlock = std::find (rec.engineAfterBlock.begin(), rec.engineAfterBlock.end(), 2) - rec.engineAfterBlock.begin();
    EXPECT_GE (switchBlock, 49);
    EXPECT_LE (switchBlock, 50);

    const auto knobAt = [] (int i) { return i >= 9599 ? 0.5f : 0.2f + 0.3f * ((float) (i + 1) / 9600.0f); };

    // the blend begins in the first block that ends within the stretch
    int blendStart = 0;
    while (std::abs (knobAt (blendStart + 63) - Amp::crossOver1) >= blendHalfWidth)
        blendStart += 64;

    std::vector<float> pre;
    for (int i = 0; i < (int) rec.output.size(); ++i)
    {
        const auto share = i < blendStart ? 0.0f : incomingShare (i - blendStart) * upperShareAt (knobAt (i), Amp::crossOver1);
        pre.push_back (engineOutput (0) + share * (engineOutput (2) - engineOutput (0)));
    }

    expectOutputsMatch (rec.output, highPassed (pre, 64));
}

// With the knob resting within a stretch, the sound is the two channels mixed
// in the knob's proportion; a pedal switch there cross-fades from that mix to
// the new pedal's channel, whose partner across the boundary then fades in.
TEST (UnidialAmpDSP, KnobWithinAStretchMixesTheChannelsInItsProportion)
{
    amptest::ScopedModelSource source;
    addConstantModels (source);

    struct Case
    {
        float knob;
        int lower, upper;         // engines either side of the boundary, pedal off
        bool upperActive;         // the knob is past the boundary
    };
    const Case cases[] = {
        { 0.29f, 0, 2, false }, { 0.3f, 0, 2, true }, { 0.31f, 0, 2, true }, { 0.595f, 2, 4, false }, { 0.615f, 2, 4, true },
    };

    constexpr int pedalBlock = 100;
    constexpr int switchBlocks = (switchWarmSamples + switchFadeSamples) / 64;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.knob);
        auto amp = std::make_unique<Amp>();
        flattenLevelCurves (*amp);
        amp->setKnob (c.knob, true);
        amp->prepare (96000.0, 64);

        Recorder rec { *amp, 64, {}, {} };
        rec.play (pedalBlock);
        amp->setPedal (1);
        rec.play (100);

        const auto first = c.upperActive ? c.upper : c.lower;
        EXPECT_EQ (countSwitches (rec.engineAfterBlock, first), 1);
        EXPECT_EQ (rec.engineAfterBlock[(size_t) (pedalBlock + switchBlocks - 2)], first);
        EXPECT_EQ (rec.engineAfterBlock[(size_t) (pedalBlock + switchBlocks - 1)], first + 1);

        const auto boundary = c.lower == 0 ? Amp::crossOver1 : Amp::crossOver2;
        const auto share = upperShareAt (c.knob, boundary);

        // the channel across the boundary comes in from rest: its gate opens over the warm-up and the fade
        const auto mix = [&] (int pedal, int sinceStart)
        {
            const auto lower = engineOutput (c.lower + pedal), upper = engineOutput (c.upper + pedal);
            const auto gate = incomingShare (sinceStart);
            const auto upperShare = c.upperActive ? 1.0f - gate * (1.0f - share) : gate * share;
            return lower + upperShare * (upper - lower);
        };

        std::vector<float> pre;
        const auto switchStart = pedalBlock * 64, switchEnd = (pedalBlock + switchBlocks) * 64;

        for (int i = 0; i < (int) rec.output.size(); ++i)
        {
            if (i < switchStart)
                pre.push_back (mix (0, i));
            else if (i < switchEnd)
            {
                const auto from = mix (0, i);
                pre.push_back (from + incomingShare (i - switchStart) * (engineOutput (first + 1) - from));
            }
            else
                pre.push_back (mix (1, i - switchEnd));
        }

        expectOutputsMatch (rec.output, highPassed (pre, 64));
    }
}

// A pedal switch brings the incoming engine in unheard for 20 ms (it warms up
// from rest), then cross-fades over 20 ms; the active engine changes once,
// when the crossfade ends. (Within a channel boundary's stretch the switch
// fades from the two channels' mix: KnobWithinAStretchMixesTheChannelsInItsProportion.)
TEST (UnidialAmpDSP, PedalSwitchCrossfadesOnceFromOldToNew)
{
    amptest::ScopedModelSource source;
    addConstantModels (source);

    struct Case
    {
        const char* name;
        float startKnob, endKnob;
        int pedalBlock; // block before which the pedal turns on
        int expectedSwitches, finalEngine;
    };
    const Case cases[] = {
        { "pedal with the knob at rest", 0.1f, 0.1f, 10, 1, 1 },
        { "pedal with the knob moving within the channel", 0.05f, 0.2f, 10, 1, 1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);

        auto amp = std::make_unique<Amp>();
        flattenLevelCurves (*amp);
        amp->setKnob (c.startKnob, true);
        amp->prepare (96000.0, 64);
        amp->setKnob (c.endKnob, false);

        const auto pedalBlock = c.pedalBlock;

        Recorder rec { *amp, 64, {}, {} };
        rec.play (pedalBlock);
        amp->setPedal (1);
        rec.play (200 - pedalBlock);

        EXPECT_EQ (countSwitches (rec.engineAfterBlock, 0), c.expectedSwitches);
        EXPECT_EQ (rec.engineAfterBlock.back(), c.finalEngine);
        const auto lastBlock = (size_t) (pedalBlock + longSwitchBlocks (64) - 1);
        EXPECT_EQ (rec.engineAfterBlock[lastBlock - 1], 0);
        EXPECT_EQ (rec.engineAfterBlock[lastBlock], c.finalEngine);
        expectOutputsMatch (rec.output, expectedConstantOutput (0, rec.engineAfterBlock, 64));
    }
}

// The quality switch brings the engine's other model in from rest: it runs
// unheard for 20 ms, then the two cross-fade over 20 ms, as a pedal switch.
TEST (UnidialAmpDSP, QualitySwitchCrossfadesBetweenTheEnginesModels)
{
    amptest::ScopedModelSource source;
    addConstantModels (source);

    for (bool toLighter : { true, false })
    {
        SCOPED_TRACE (toLighter ? "High to Normal" : "Normal to High");
        auto amp = std::make_unique<Amp>();
        flattenLevelCurves (*amp);
        amp->setKnob (0.1f, true);
        amp->setPerformanceMode (! toLighter);
        amp->prepare (96000.0, 64);

        std::vector<float> output;
        for (int b = 0; b < 150; ++b)
        {
            if (b == 20)
                amp->setPerformanceMode (toLighter);

            auto x = sine (64, 0.5f, 96000.0, 1000.0, b * 64);
            amp->process (x.data(), 64);
            output.insert (output.end(), x.begin(), x.end());
        }

        // engine 0's full model plays its level, the lighter one the negative
        const auto& setup = Amp::engineSetups[0];
        const auto gain = std::pow (10.0f, setup.outputGainDB * 0.05f);
        const auto from = ((toLighter ? 1.0f : -1.0f) * fullLevel (0) - setup.offset) * gain;
        const auto to = ((toLighter ? -1.0f : 1.0f) * fullLevel (0) - setup.offset) * gain;

        std::vector<float> expected;
        for (int i = 0; i < (int) output.size(); ++i)
        {
            const auto w = i < 20 * 64 ? 0.0f : incomingShare (i - 20 * 64);
            expected.push_back (w == 0.0f ? from : from + w * (to - from));
        }

        kd::TptStateVariableFilter highPass;
        highPass.setParameters (kd::TptStateVariableFilter::Type::highPass, 5.0f, 1.0f / std::sqrt (2.0f));
        highPass.prepare ({ 96000.0, 64, 1 });
        highPass.process (expected.data(), (int) expected.size());
        expectOutputsMatch (output, expected);
    }
}

// Both channels in one pass give what two amps give one after the other, to
// the bit: through knob, pedal and quality switches, and with the right
// channel falling silent for a while, so its resampler makes 96 kHz blocks of
// other lengths than the left one's when it plays again (44.1 kHz).
TEST (UnidialAmpDSP, StereoPassPlaysEachChannelAsItsOwnAmpWould)
{
    amptest::ScopedModelSource source;
    unsigned seed = 40;
    for (const auto& setup : Amp::engineSetups)
    {
        source.add (setup.fullModel, amptest::randomWeights (48, setup.numInputs, seed++, 0.3f));
        source.add (setup.performanceModel, amptest::randomWeights (40, setup.numInputs, seed++, 0.3f));
    }

    Amp left, right, leftAlone, rightAlone;
    for (auto* amp : { &left, &right, &leftAlone, &rightAlone })
    {
        amp->setKnob (0.2f, true);
        amp->prepare (44100.0, 128);
    }

    auto everyAmp = [&] (auto&& change)
    {
        for (auto* amp : { &left, &right, &leftAlone, &rightAlone })
            change (*amp);
    };

    for (int b = 0; b < 400; ++b)
    {
        if (b == 30)
            everyAmp ([] (Amp& a) { a.setKnob (0.5f, false); });
        if (b == 90)
            everyAmp ([] (Amp& a) { a.setPedal (1); });
        if (b == 160)
            everyAmp ([] (Amp& a) { a.setPerformanceMode (true); });
        if (b == 230)
            everyAmp ([] (Amp& a) { a.setKnob (0.9f, false); });

        const auto n = b % 7 == 3 ? 61 : 128; // now and then a shorter block
        auto l = sine (n, 0.4f, 44100.0, 220.0, b * 128);
        auto r = sine (n, 0.3f, 44100.0, 330.0, b * 128);
        if (b >= 100 && b < 140)
            std::fill (r.begin(), r.end(), 0.0f);

        auto lAlone = l, rAlone = r;
        Amp::processStereo (left, l.data(), right, r.data(), n);
        leftAlone.process (lAlone.data(), n);
        rightAlone.process (rAlone.data(), n);

        for (int i = 0; i < n; ++i)
        {
            ASSERT_EQ (l[(size_t) i], lAlone[(size_t) i]) << "left, block " << b << " sample " << i;
            ASSERT_EQ (r[(size_t) i], rAlone[(size_t) i]) << "right, block " << b << " sample " << i;
        }
    }

    EXPECT_EQ (left.getActivePedal(), 1);
    EXPECT_EQ (right.getActiveChannel(), 2);
}

TEST (UnidialAmpDSP, SwitchWaitsForAnInternalBlockWithSamples)
{
    amptest::ScopedModelSource source;
    addConstantModels (source);

    auto amp = std::make_unique<Amp>();
    amp->setKnob (0.1f, true);
    amp->prepare (48000.0, 64);
    amp->setPedal (1);

    // fewer than 5 host samples right after prepare make no 96 kHz samples
    auto tiny = sine (3, 0.5f, 48000.0);
    amp->process (tiny.data(), 3);
    EXPECT_EQ (amp->getActivePedal(), 0);

    // the switch starts with the first 96 kHz samples and takes 40 ms of them:
    // 30 blocks of 64 at 48 kHz (128 samples each at 96 kHz), the first a few short
    int blocks = 0;
    while (amp->getActivePedal() == 0 && blocks < 100)
    {
        auto block = sine (64, 0.5f, 48000.0, 1000.0, 3 + 64 * blocks++);
        amp->process (block.data(), 64);
    }
    EXPECT_GE (blocks, 30);
    EXPECT_LE (blocks, 31);
}

// The engine coming in after a pedal switch starts on the knob value it was
// last given, not on a 50 ms ramp from where it stood when it last played.
TEST (UnidialAmpDSP, IncomingEngineStartsOnTheCurrentKnob)
{
    amptest::ScopedModelSource source;
    addNearlyLinearModels (source);

    auto amp = std::make_unique<Amp>();
    amp->setKnob (0.05f, true);
    amp->prepare (96000.0, 96);
    amp->setKnob (0.25f, false);

    Recorder rec { *amp, 96, {}, {} };
    rec.play (150, 0.5f); // knob ramp over
    amp->setPedal (1);
    rec.play (200, 0.5f);

    // the first block after the 40 ms switch: a 50 ms ramp would still be short of the knob
    const auto* afterSwitch = rec.output.data() + (150 + longSwitchBlocks (96)) * 96;
    const auto* settled = rec.output.data() + 340 * 96;
    EXPECT_NEAR (rms (afterSwitch, 96) / rms (settled, 96), 1.0f, 0.01f);
}

TEST (UnidialAmpDSP, SilenceFadesOutOver5msThenOutputsExactZeros)
{
    amptest::ScopedModelSource source;
    addConstantModels (source);

    constexpr double rate = 48000.0;
    constexpr int blockSize = 64;
    auto amp = std::make_unique<Amp>();
    amp->setKnob (0.1f, true);
    amp->prepare (rate, blockSize);

    // the gate's own level detector, fed the same input, says when it closes
    kd::EnvelopeFollower level;
    level.prepare (rate);
    level.setTimes (1.0f, 5.0f);

    std::vector<float> output;
    int firstSilentBlock = -1;

    for (int b = 0; b < 120; ++b)
    {
        auto x = b < 20 ? sine (blockSize, 0.5f, rate, 1000.0, b * blockSize) : std::vector<float> (blockSize, 0.0f);
        for (auto v : x)
            level.processSample (std::abs (v));
        if (firstSilentBlock < 0 && level.getLevel() < 1.1920929e-7f)
            firstSilentBlock = b;

        amp->process (x.data(), blockSize);
        output.insert (output.end(), x.begin(), x.end());
    }

    ASSERT_GT (firstSilentBlock, 20);
    const auto fadeStart = (size_t) (firstSilentBlock * blockSize);
    const size_t fadeLength = 240; // floor (0.005 * 48000)

    EXPECT_NE (output[fadeStart - 1], 0.0f);
    for (size_t i = fadeStart + 1; i < fadeStart + fadeLength; ++i)
        EXPECT_LT (std::abs (output[i]), std::abs (output[i - 1])) << i;
    for (size_t i = fadeStart + fadeLength - 1; i < output.size(); ++i)
        ASSERT_EQ (output[i], 0.0f) << i;

    // signal returns at full gain, with no fade-in
    auto x = sine (blockSize, 0.5f, rate);
    amp->process (x.data(), blockSize);
    EXPECT_GT (std::abs (x[0]), 0.8f * std::abs (output[fadeStart - 1]));
}

TEST (UnidialAmpDSP, AfterResetSilenceGivesZerosAndSignalPlays)
{
    amptest::ScopedModelSource source;
    addConstantModels (source);

    auto amp = std::make_unique<Amp>();
    amp->prepare (44100.0, 128);
    auto x = sine (128, 0.5f, 44100.0);
    amp->process (x.data(), 128);
    amp->reset();

    std::vector<float> quiet (128, 0.0f);
    amp->process (quiet.data(), 128);
    for (auto v : quiet)
        ASSERT_EQ (v, 0.0f);

    auto again = sine (128, 0.5f, 44100.0);
    amp->process (again.data(), 128);
    EXPECT_GT (rms (again.data(), 128), 0.01f);
}

TEST (UnidialAmpDSP, MissingModelIsLoggedAndItsEngineStaysSilent)
{
    amptest::ScopedModelSource source;
    addConstantModels (source, 2); // channel 1 without pedal has no models
    amptest::ScopedLogCapture log;

    auto amp = std::make_unique<Amp>();
    amp->setKnob (0.45f, true);
    amp->prepare (96000.0, 64);

    EXPECT_FALSE (amp->allModelsLoaded());
    EXPECT_EQ (log.count ("Error: amp model not loaded"), 1);
    EXPECT_TRUE (log.lines.joinIntoString ("\n").contains (Amp::engineSetups[2].fullModel));

    for (int b = 0; b < 10; ++b)
    {
        auto x = sine (64, 0.5f, 96000.0, 1000.0, b * 64);
        amp->process (x.data(), 64);
        for (auto v : x)
            ASSERT_EQ (v, 0.0f);
    }

    // the other engines still play (the pedal's engine after its switch)
    amp->setPedal (1);
    auto x = sine (64, 0.5f, 96000.0);
    for (int b = 0; b < 2 * longSwitchBlocks (64); ++b)
        amp->process (x.data(), 64);
    EXPECT_GT (std::abs (x[63]), 0.01f);
}

TEST (UnidialAmpDSP, PedalOutsideZeroAndOneIsIgnored)
{
    auto amp = std::make_unique<Amp>();
    amp->setPedal (1);
    for (int bad : { 2, -1, 100 })
    {
        amp->setPedal (bad);
        EXPECT_EQ (amp->getPedal(), 1) << bad;
    }
}

TEST (UnidialAmpDSP, LongerHostBlockPlaysLikeThePreparedPieces)
{
    amptest::ScopedModelSource source;
    addNearlyLinearModels (source);

    auto whole = std::make_unique<Amp>();
    auto pieces = std::make_unique<Amp>();
    for (auto* amp : { whole.get(), pieces.get() })
        amp->prepare (48000.0, 64);

    auto a = sine (640, 0.3f, 48000.0);
    auto b = a;
    whole->process (a.data(), 640);
    for (int start = 0; start < 640; start += 64)
        pieces->process (b.data() + start, 64);

    EXPECT_EQ (a, b);
}

TEST (UnidialAmpDSP, RecoversFromNonFiniteInput)
{
    amptest::ScopedModelSource source;
    addNearlyLinearModels (source);

    for (double rate : { 48000.0, 96000.0 })
    {
        SCOPED_TRACE (rate);
        auto amp = std::make_unique<Amp>();
        amp->prepare (rate, 64);

        auto poisoned = sine (64, 0.5f, rate);
        poisoned[3] = std::numeric_limits<float>::quiet_NaN();
        poisoned[9] = std::numeric_limits<float>::infinity();
        poisoned[10] = -std::numeric_limits<float>::infinity();
        amp->process (poisoned.data(), 64);

        for (int b = 1; b < 20; ++b)
        {
            auto x = sine (64, 0.5f, rate, 1000.0, b * 64);
            amp->process (x.data(), 64);
            for (auto v : x)
                ASSERT_TRUE (std::isfinite (v));
        }
    }
}

namespace
{
// A plucked note at 48 kHz: a string's first harmonics (220 Hz), dying away.
std::vector<float> pluck (int n, float amplitude)
{
    std::vector<float> x ((size_t) n);
    for (int i = 0; i < n; ++i)
    {
        const auto t = i / 48000.0;
        double v = 0.0;
        for (int h = 1; h <= 4; ++h)
            v += std::sin (2.0 * juce::MathConstants<double>::pi * 220.0 * h * t) / h;
        x[(size_t) i] = amplitude * (float) (v * std::exp (-3.0 * t));
    }
    return x;
}

// Plays a note, a silence long enough for the gate to close and the engines to
// rest (the knob moves to `toKnob` in the middle of it), then a second note;
// returns the output of the second note. 48 kHz, blocks of 64.
std::vector<float> playNoteSilenceNote (Amp& amp, float toKnob)
{
    constexpr int blockSize = 64, noteBlocks = 300, silentBlocks = 300;
    const auto note = pluck (noteBlocks * blockSize, 0.3f);
    std::vector<float> second;

    for (int b = 0; b < 2 * noteBlocks + silentBlocks; ++b)
    {
        if (b == noteBlocks + silentBlocks / 2)
            amp.setKnob (toKnob, false);

        const auto inSecond = b >= noteBlocks + silentBlocks;
        std::vector<float> x (blockSize, 0.0f);
        if (b < noteBlocks || inSecond)
            std::copy_n (note.begin() + ((b % (noteBlocks + silentBlocks)) * blockSize), blockSize, x.begin());

        amp.process (x.data(), blockSize);
        if (inSecond)
            second.insert (second.end(), x.begin(), x.end());
    }
    return second;
}
} // namespace

// A knob turned while the input is silent (the engines rest) takes effect
// before the next note: from its first samples, the note plays at the level
// it has with the knob set there from the start, within a channel and across
// channels, not at the old setting until a ramp catches up.
TEST (UnidialAmpDSP, KnobTurnedDuringSilencePlaysTheNextNoteAtTheNewSetting)
{
    struct Case
    {
        const char* name;
        float fromKnob, toKnob;
    };
    const Case cases[] = {
        { "within channel 1, up", 0.0f, 0.28f },
        { "within channel 3, down", 1.0f, 0.62f },
        { "channel 1 to 3", 0.0f, 1.0f },
        { "channel 3 to 2", 0.9f, 0.45f },
        { "channel 2 to 1", 0.5f, 0.1f },
    };

    amptest::ScopedModelSource source;
    addNearlyLinearModels (source);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto moved = std::make_unique<Amp>();
        moved->setKnob (c.fromKnob, true);
        moved->prepare (48000.0, 64);

        auto fixed = std::make_unique<Amp>();
        fixed->setKnob (c.toKnob, true);
        fixed->prepare (48000.0, 64);

        const auto out = playNoteSilenceNote (*moved, c.toKnob);
        const auto expected = playNoteSilenceNote (*fixed, c.toKnob);
        EXPECT_EQ (moved->getActiveChannel(), Amp::channelForKnob (c.toKnob));

        // 2.7 ms windows over the note's first 0.2 s (the knob ramps over 0.1 s)
        for (int w = 0; w < 75; ++w)
        {
            const auto level = rms (out.data() + w * 128, 128);
            const auto reference = rms (expected.data() + w * 128, 128);
            ASSERT_GT (reference, 1.0e-4f) << "window " << w;
            ASSERT_NEAR (level / reference, 1.0f, 0.02f) << "window " << w;
        }
    }
}

// The same with the embedded models, whose networks remember: the channel
// coming in at rest last played in the middle of a note (the knob left it
// then), and that state must not colour the next note's onset. The engine
// starts it from a model's state at rest, as after a silence of its own.
TEST (UnidialAmpDSP, ChannelChosenDuringSilenceStartsTheNextNoteFromRest)
{
    auto moved = std::make_unique<Amp>();
    moved->setKnob (0.9f, true);
    moved->prepare (48000.0, 64);
    if (! moved->allModelsLoaded())
        GTEST_SKIP() << "the embedded amp models are not built in";

    auto fixed = std::make_unique<Amp>();
    fixed->setKnob (0.9f, true);
    fixed->prepare (48000.0, 64);

    // the moved amp leaves channel 3 for channel 1 in the middle of a note
    // and comes back to it while silent
    const auto first = pluck (200 * 64, 0.3f);
    for (int b = 0; b < 200; ++b)
    {
        if (b == 40)
            moved->setKnob (0.1f, false);

        std::vector<float> x (first.begin() + b * 64, first.begin() + (b + 1) * 64), y = x;
        moved->process (x.data(), 64);
        fixed->process (y.data(), 64);
    }
    ASSERT_EQ (moved->getActiveChannel(), 0);

    const auto out = playNoteSilenceNote (*moved, 0.9f);
    const auto expected = playNoteSilenceNote (*fixed, 0.9f);
    EXPECT_EQ (moved->getActiveChannel(), 2);

    for (int w = 0; w < 75; ++w)
    {
        const auto level = rms (out.data() + w * 128, 128);
        const auto reference = rms (expected.data() + w * 128, 128);
        ASSERT_GT (reference, 1.0e-3f) << "window " << w;
        ASSERT_NEAR (level / reference, 1.0f, 0.05f) << "window " << w;
    }
}
