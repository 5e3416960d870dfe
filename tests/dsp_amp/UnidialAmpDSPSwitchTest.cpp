// The amp engine's switches: the knob crossing a channel boundary, resting
// within its stretch, and the pedal and quality switches, each rebuilt sample
// for sample from constant models.

#include <gtest/gtest.h>

#include "UnidialAmpFixtures.h"

#include "dsp/TptStateVariableFilter.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

using namespace unidialtest;

namespace
{
// What engine e plays with constant models: the network's level minus the
// offset, times the output gain, in the engine's own arithmetic.
float engineOutput (int e)
{
    const auto& s = Amp::engineSetups[(size_t) e];
    const auto gain = s.outputGainDB > -100.0f ? std::pow (10.0f, s.outputGainDB * 0.05f) : 0.0f;
    return (fullLevel (e) - s.offset) * gain;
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
