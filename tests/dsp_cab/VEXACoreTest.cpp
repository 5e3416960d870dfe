/*
 * Checks a sample processor that runs a small network with internal state and blends the result
 * over its input. Each test builds cores from JSON text, except one that uses the embedded
 * resource, then calls prepare with a sample rate and runs buffers in place through process or
 * processPair. The value from getState shows what the network did even where the amount keeps it
 * out of the output. Noise inputs are seeded or copied, so cores given the same network and
 * samples can be compared exactly.
 */
#include "CabTestHelpers.h"
#include "dsp/VEXACore.h"

#include <NetworkData.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

TEST (VEXACore, RateFactorFollowsTheRateAndTheLowpassDoesNot)
{
    // The expected scale is 96000 / rate: 96000 / 48000 = 2, 96000 / 44100 = 2.1768708, and 0.5 at
    // 192 kHz.
    struct Case { double rate; float scale; };
    const Case cases[] = { { 96000.0, 1.0f }, { 48000.0, 2.0f }, { 44100.0, 2.1768708f }, { 192000.0, 0.5f } };

    VEXACore core (cabtest::makeNetworkJson (1));
    ASSERT_TRUE (core.isNetworkLoaded());

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.rate);
        // One core is prepared again for each rate, so prepare must replace the earlier scale and
        // not multiply onto it.
        core.prepare (c.rate);
        EXPECT_NEAR (core.getIncrementScale(), c.scale, 1.0e-6f);
        const auto lp = core.getLowpassCoefficients();
        EXPECT_NEAR (lp.b0, 0.795699f, 2.0e-5f);
        EXPECT_NEAR (lp.b1, 0.795699f, 2.0e-5f);
        EXPECT_NEAR (lp.a1, 0.591398f, 2.0e-5f);
        // A first-order section has the gain (b0 + b1) / (1 + a1) at DC, here 1.591398 / 1.591398
        // = 1.
        EXPECT_NEAR ((lp.b0 + lp.b1) / (1.0f + lp.a1), 1.0f, 1.0e-6f); // unity at DC
    }
}

TEST (VEXACore, AmountBlendsBetweenTheInputAndTheState)
{
    const auto x = cabtest::noise (512, 2, 0.4f);

    {
        SCOPED_TRACE ("amount 0: the input, while the state moves on");
        VEXACore core (cabtest::makeNetworkJson (3));
        core.prepare (48000.0);
        core.setAmount (0.0f);
        auto y = x;
        core.process (y.data(), (int) y.size());
        EXPECT_EQ (y, x);
        // The state must advance even when none of it is heard; the twin in the next block relies
        // on this.
        EXPECT_NE (core.getState(), 0.0f);
    }

    {
        SCOPED_TRACE ("amount 1: the state");
        // Both cores share a network and an input, so their states agree. The twin runs at amount
        // 0, which makes its state an independent reference for the core's output at amount 1.
        VEXACore core (cabtest::makeNetworkJson (3)), twin (cabtest::makeNetworkJson (3));
        core.prepare (48000.0);
        twin.prepare (48000.0);
        core.setAmount (1.0f);
        twin.setAmount (0.0f);

        for (auto sample : x)
        {
            auto a = sample, b = sample;
            // One sample per call, because getState only tells the state after the last sample of
            // a call.
            core.process (&a, 1);
            twin.process (&b, 1);
            ASSERT_FLOAT_EQ (a, twin.getState());
        }
    }
}

TEST (VEXACore, ResetStartsFromSilence)
{
    VEXACore core (cabtest::makeNetworkJson (4)), fresh (cabtest::makeNetworkJson (4));
    core.prepare (44100.0);
    fresh.prepare (44100.0);

    auto warmup = cabtest::noise (300, 5);
    core.process (warmup.data(), (int) warmup.size());
    core.reset();
    EXPECT_EQ (core.getState(), 0.0f);

    auto a = cabtest::noise (300, 6), b = a;
    core.process (a.data(), (int) a.size());
    fresh.process (b.data(), (int) b.size());
    // Exact equality is intended: anything left over from the warm-up, in whatever part of the
    // core, would make the two outputs drift apart.
    EXPECT_EQ (a, b);
}

TEST (VEXACore, NonFiniteValuesNeverStayInTheState)
{
    struct Case { const char* name; std::string network; float input; };
    // The first two inputs are non-finite themselves. 1.0e30f is finite but its square exceeds
    // float's maximum of about 3.4e38, and the last case pairs an ordinary input of 0.5 with a
    // network built from 3.0e38f.
    const Case cases[] = {
        { "NaN input", cabtest::makeNetworkJson (7), std::numeric_limits<float>::quiet_NaN() },
        { "infinite input", cabtest::makeNetworkJson (7), std::numeric_limits<float>::infinity() },
        { "huge input", cabtest::makeNetworkJson (7), 1.0e30f },
        { "overflowing network", cabtest::makeNetworkJson (8, 3.0e38f), 0.5f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        VEXACore core (c.network);
        ASSERT_TRUE (core.isNetworkLoaded());
        core.prepare (48000.0);
        // At amount 1 the output is the state, so a NaN kept there would reach the samples checked
        // below.
        core.setAmount (1.0f);

        float burst[8];
        std::fill (std::begin (burst), std::end (burst), c.input);
        core.process (burst, 8);
        EXPECT_TRUE (std::isfinite (core.getState()));

        // Ordinary input after the burst shows that the core recovers and plays on, not merely
        // that it ended the burst with a finite state.
        auto after = cabtest::noise (64, 9, 0.1f);
        core.process (after.data(), (int) after.size());
        EXPECT_TRUE (std::isfinite (core.getState()));
        for (auto v : after)
            ASSERT_TRUE (std::isfinite (v));
    }
}

TEST (VEXACore, AnUnusableNetworkLeavesTheSignalUntouched)
{
    // Empty text, malformed JSON, and well-formed JSON whose layer list is empty must all count as
    // not loaded.
    const std::string texts[] = { "", "{ broken", R"({"in_shape": [null, 3], "layers": []})" };

    for (const auto& text : texts)
    {
        SCOPED_TRACE (text);
        VEXACore core (text);
        EXPECT_FALSE (core.isNetworkLoaded());
        core.prepare (48000.0);
        // Full amount is the strictest setting here: with a loaded network none of the input would
        // be passed on directly.
        core.setAmount (1.0f);
        const auto x = cabtest::noise (128, 10);
        auto y = x;
        core.process (y.data(), (int) y.size());
        EXPECT_EQ (y, x);
    }
}

TEST (VEXACore, EmbeddedNetworkLoadsWhenPresentAndIsSafeWhenMissing)
{
    int size = 0;
    // The resource is looked up at run time, so the test holds for builds with and without an
    // embedded network.
    const bool present = NetworkData::getNamedResource (VEXACore::networkResourceName, size) != nullptr;

    VEXACore core;
    EXPECT_EQ (core.isNetworkLoaded(), present);
    core.prepare (48000.0);
    auto y = cabtest::noise (256, 11);
    core.process (y.data(), (int) y.size());
    for (auto v : y)
        ASSERT_TRUE (std::isfinite (v));
}

// Two cores run in one loop give each channel what its own process() gives,
// to the bit: other amounts, other states, a core that meets a non-finite
// input and starts again from silence while the other plays on.
TEST (VEXACore, APairGivesEachCoreItsOwnOutputToTheBit)
{
    struct Case
    {
        const char* name;
        float leftAmount, rightAmount;
        int badSample; // where the left input turns to NaN, or -1
    };

    const Case cases[] = {
        { "same amounts", 0.4f, 0.4f, -1 },
        { "other amounts", 1.0f, 0.25f, -1 },
        { "left meets NaN", 0.7f, 0.7f, 100 },
    };

    const auto network = cabtest::makeNetworkJson (4);
    const auto leftInput = cabtest::noise (400, 5, 0.5f);
    const auto rightInput = cabtest::noise (400, 6, 0.3f);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        VEXACore pairLeft (network), pairRight (network), aloneLeft (network), aloneRight (network);

        for (auto* core : { &pairLeft, &pairRight, &aloneLeft, &aloneRight })
            core->prepare (48000.0);
        pairLeft.setAmount (c.leftAmount);
        aloneLeft.setAmount (c.leftAmount);
        pairRight.setAmount (c.rightAmount);
        aloneRight.setAmount (c.rightAmount);

        auto l = leftInput;
        // Sample 100 lies in the first block of 150, so the second block starts from the state
        // left after the recovery. The expected buffers are copied after this line and therefore
        // carry the same NaN.
        if (c.badSample >= 0)
            l[(size_t) c.badSample] = std::numeric_limits<float>::quiet_NaN();
        auto r = rightInput;
        auto expectedL = l;
        auto expectedR = r;

        // two blocks, so the states carry from one call into the next
        for (int start : { 0, 150 })
        {
            const auto n = start == 0 ? 150 : 250;
            VEXACore::processPair (pairLeft, l.data() + start, pairRight, r.data() + start, n);
            aloneLeft.process (expectedL.data() + start, n);
            aloneRight.process (expectedR.data() + start, n);
        }

        // Bytes are compared because == would call two identical NaNs different and would accept
        // +0 for -0.
        EXPECT_EQ (std::memcmp (l.data(), expectedL.data(), l.size() * sizeof (float)), 0);
        EXPECT_EQ (std::memcmp (r.data(), expectedR.data(), r.size() * sizeof (float)), 0);
        EXPECT_EQ (pairLeft.getState(), aloneLeft.getState());
        EXPECT_TRUE (std::isfinite (pairLeft.getState()));
    }
}
