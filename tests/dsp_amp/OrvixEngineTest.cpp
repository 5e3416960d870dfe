#include <gtest/gtest.h>

#include "AmpTestModels.h"

#include "dsp/OrvixEngine.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <vector>

namespace
{
using Engine2 = OrvixEngine<48, 40, 2>;
using Engine1 = OrvixEngine<48, 40, 1>;

constexpr double rate = 96000.0;

// Full model ~ 0.01 * u0, lighter model ~ 0.02 * u0: the output of a block
// of ones divided by 0.01 shows the input gain in use (and which model ran).
struct LinearEngine : ::testing::Test
{
    amptest::ScopedModelSource source;
    std::unique_ptr<Engine2> engine;

    void SetUp() override
    {
        source.add ("full", amptest::nearlyLinearWeights (48, 2, 1.0f));
        source.add ("perf", amptest::nearlyLinearWeights (40, 2, 2.0f));

        // input gain -20..0 dB, no offset, unity output
        engine = std::make_unique<Engine2> (-20.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f);
        engine->setKnob (0.0f, true);
        ASSERT_TRUE (engine->loadModels ("full", "perf", rate));
        engine->prepare (512, rate);
    }

    std::vector<float> gainsSeen (int n)
    {
        std::vector<float> x ((size_t) n, 1.0f);
        OrvixEngineBlock block;
        block.numChannels = 1;
        block.numSamples = n;
        block.channels[0] = x.data();
        engine->process (block);
        for (auto& v : x)
            v /= 0.01f;
        return x;
    }
};

float gainAt (float dB) { return std::pow (10.0f, dB * 0.05f); }
} // namespace

TEST_F (LinearEngine, ForcedKnobAppliesFromTheFirstSample)
{
    engine->setKnob (0.5f, true);
    EXPECT_NEAR (gainsSeen (4)[0], gainAt (-10.0f), 1.0e-3f);
}

TEST_F (LinearEngine, UnforcedKnobRampsOver4800SamplesAt96k)
{
    engine->setKnob (1.0f, false);
    const auto first = gainsSeen (512);
    EXPECT_LT (first[0], 0.2f);

    std::vector<float> all = first;
    for (int i = 0; i < 9; ++i)
    {
        const auto more = gainsSeen (512);
        all.insert (all.end(), more.begin(), more.end());
    }

    // from 0.1 (-20 dB) to 1 in 4800 linear steps, one per sample
    EXPECT_NEAR (all[2399], 0.55f, 2.0e-3f);
    EXPECT_LT (all[4700], 0.985f);
    EXPECT_NEAR (all[4799], 1.0f, 1.0e-3f);
    EXPECT_NEAR (all[5000], 1.0f, 1.0e-3f);
}

TEST_F (LinearEngine, KnobOutsideItsRangeActsAsTheNearerEnd)
{
    struct Case
    {
        float knob, expectedDB;
    };
    for (auto c : { Case { -0.5f, -20.0f }, Case { 1.5f, 0.0f } })
    {
        SCOPED_TRACE (c.knob);
        engine->setKnob (c.knob, true);
        EXPECT_NEAR (gainsSeen (2)[1], gainAt (c.expectedDB), 1.0e-3f);
    }
}

TEST_F (LinearEngine, PerformanceModeSwitchesModelAtTheNextBlock)
{
    engine->setKnob (1.0f, true);
    EXPECT_NEAR (gainsSeen (8)[7], 1.0f, 1.0e-3f);
    engine->setPerformanceMode (true);
    EXPECT_NEAR (gainsSeen (8)[0], 2.0f, 2.0e-3f);
    engine->setPerformanceMode (false);
    EXPECT_NEAR (gainsSeen (8)[0], 1.0f, 1.0e-3f);
}

TEST_F (LinearEngine, BlocksLongerThanPreparedAreProcessedWhole)
{
    engine->setKnob (1.0f, true);
    const auto out = gainsSeen (1500); // prepared for 512
    EXPECT_NEAR (out[1499], 1.0f, 1.0e-3f);
}

TEST (OrvixEngine, OffsetAndOutputGainApplyAfterTheNetwork)
{
    amptest::ScopedModelSource source;
    source.add ("constant", amptest::constantWeights (48, 1, 0.25f));
    source.add ("constant_perf", amptest::constantWeights (40, 1, 0.25f));

    struct Case
    {
        const char* name;
        float outputDB, offset, expected;
    };
    const Case cases[] = {
        { "plain", 0.0f, 0.0f, 0.25f },
        { "offset", 0.0f, 0.05f, 0.2f },
        { "+6 dB and offset", 6.0f, 0.05f, 0.2f * std::pow (10.0f, 0.3f) },
        { "-100 dB is silence", -100.0f, 0.05f, 0.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto engine = std::make_unique<Engine1> (-6.0f, 0.0f, 0.0f, 0.0f, c.outputDB, c.offset);
        engine->setKnob (0.5f, true);
        ASSERT_TRUE (engine->loadModels ("constant", "constant_perf", rate));
        engine->prepare (64, rate);

        std::vector<float> x (16, 0.5f);
        OrvixEngineBlock block;
        block.numChannels = 1;
        block.numSamples = 16;
        block.channels[0] = x.data();
        engine->process (block);
        EXPECT_NEAR (x[15], c.expected, 1.0e-6f);
    }
}

// The level curve sets each model's output gain along the knob, on top of
// the fixed output gain: the full and the lighter model each by its own
// points, in dB linearly between them; a knob moved without force moves the
// gain as the input gain moves, in straight ramps over each piece.
TEST (OrvixEngine, LevelCurveSetsEachModelsOutputGainAlongTheKnob)
{
    amptest::ScopedModelSource source;
    source.add ("constant", amptest::constantWeights (48, 1, 0.25f));
    source.add ("constant_perf", amptest::constantWeights (40, 1, 0.25f));

    OrvixLevelCurve curve;
    const float fullDB[] = { 0.0f, -1.0f, -2.0f, -4.0f, -8.0f };
    const float lighterDB[] = { 2.0f, 0.0f, 0.0f, 0.0f, -1.0f };
    std::copy (std::begin (fullDB), std::end (fullDB), curve.fullDB);
    std::copy (std::begin (lighterDB), std::end (lighterDB), curve.lighterDB);

    struct Case
    {
        float knob;
        bool lighter;
        float expectedDB; // the curve's, before the engine's +6 dB
    };
    const Case cases[] = {
        { 0.0f, false, 0.0f },   { 0.5f, false, -2.0f }, { 0.625f, false, -3.0f }, { 1.0f, false, -8.0f },
        { 1.3f, false, -8.0f },  { 0.0f, true, 2.0f },   { 0.125f, true, 1.0f },   { 0.9f, true, -0.6f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String ("knob ") + juce::String (c.knob) + (c.lighter ? ", lighter" : ", full"));
        auto engine = std::make_unique<Engine1> (-6.0f, 0.0f, 0.0f, 0.0f, 6.0f, 0.0f);
        engine->setLevelCurve (curve);
        engine->setKnob (c.knob, true);
        engine->setPerformanceMode (c.lighter);
        ASSERT_TRUE (engine->loadModels ("constant", "constant_perf", rate));
        engine->prepare (64, rate);

        const auto expected = gainAt (6.0f + c.expectedDB);
        EXPECT_NEAR (engine->getOutputGainTarget (c.lighter), expected, 1.0e-5f);

        std::vector<float> x (16, 0.5f);
        OrvixEngineBlock block;
        block.numChannels = 1;
        block.numSamples = 16;
        block.channels[0] = x.data();
        engine->process (block);
        EXPECT_NEAR (x[0], 0.25f * expected, 1.0e-6f);
        EXPECT_NEAR (x[15], 0.25f * expected, 1.0e-6f);
    }

    // knob 0 -> 0.5 without force on the full model: the input gain ramps
    // from -6 to -3 dB (linear in gain) over 50 ms, and the curve's gain
    // follows the knob position the input gain stands at, not the knob's
    // target; each piece ramps to where the input gain got to at its end.
    // A curve that jumped to the target at once (to -2 dB within the first
    // piece) lifted the output ahead of a gain still on its way when the knob
    // was turned down fast, and the sound overshot both settings.
    auto engine = std::make_unique<Engine1> (-6.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f);
    engine->setLevelCurve (curve);
    engine->setKnob (0.0f, true);
    ASSERT_TRUE (engine->loadModels ("constant", "constant_perf", rate));
    engine->prepare (64, rate);
    engine->setKnob (0.5f, false);

    const auto rampLength = (int) std::floor (0.05 * rate);
    const auto curveAfter = [&] (int samples)
    {
        const auto from = gainAt (-6.0f), to = gainAt (-3.0f);
        const auto g = from + (to - from) * (float) std::min (samples, rampLength) / (float) rampLength;
        return gainAt (OrvixLevelCurve::at (fullDB, (20.0f * std::log10 (g) + 6.0f) / 6.0f));
    };

    std::vector<float> x (16);
    OrvixEngineBlock block;
    block.numChannels = 1;
    block.numSamples = 16;
    block.channels[0] = x.data();
    auto before = 1.0f;

    for (int done = 16; done <= rampLength + 32; done += 16)
    {
        SCOPED_TRACE (juce::String (done) + " samples after the move");
        std::fill (x.begin(), x.end(), 0.5f);
        engine->process (block);
        const auto now = curveAfter (done);
        EXPECT_NEAR (x[15], 0.25f * now, 2.0e-5f);
        EXPECT_NEAR (x[7], 0.25f * (before + (now - before) * 8.0f / 16.0f), 2.0e-5f);
        before = now;
    }

    // the first piece is still near 0 dB, the last one on -2 dB
    EXPECT_GT (curveAfter (16), gainAt (-0.05f));
    EXPECT_NEAR (x[15], 0.25f * gainAt (-2.0f), 1.0e-6f);
}

TEST (OrvixEngine, EngineWithoutItsModelsIsSilentNotBroken)
{
    amptest::ScopedModelSource source; // holds nothing
    auto engine = std::make_unique<Engine2> (-9.0f, 1.6f, 0.0f, 1.0f, -0.81f, -0.00026747f);
    engine->setKnob (0.5f, true);

    EXPECT_FALSE (engine->loadModels ("ZEV_Tamb_100_Ch1_NoPed_json", "ZEV_Tamb_100_Ch1_NoPed_perf_json", rate));
    EXPECT_TRUE (engine->getLoadError().contains ("ZEV_Tamb_100_Ch1_NoPed_json"));
    engine->prepare (128, rate);

    std::vector<float> x (128, 0.7f);
    OrvixEngineBlock block;
    block.numChannels = 1;
    block.numSamples = 128;
    block.channels[0] = x.data();
    engine->process (block);

    for (auto v : x)
        ASSERT_EQ (v, 0.0f);
}

TEST (OrvixEngine, WarmUpRunsOnlyAtRatesOfTenAndAbove)
{
    amptest::ScopedModelSource source;
    source.add ("m", amptest::randomWeights (48, 1, 4));
    source.add ("p", amptest::randomWeights (40, 1, 5));

    struct Case
    {
        double rate;
        bool warmed;
    };
    for (auto c : { Case { 96000.0, true }, Case { 9.0, false } })
    {
        SCOPED_TRACE (c.rate);
        auto engine = std::make_unique<Engine1> (-6.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f);
        engine->setKnob (0.5f, true);
        ASSERT_TRUE (engine->loadModels ("m", "p", c.rate));
        engine->prepare (512, c.rate);

        float energy = 0.0f;
        for (auto v : engine->getFullModel().getState().c)
            energy += std::abs (v);
        for (auto v : engine->getPerformanceModel().getState().c)
            energy += std::abs (v);

        EXPECT_EQ (energy > 0.0f, c.warmed);
    }
}
