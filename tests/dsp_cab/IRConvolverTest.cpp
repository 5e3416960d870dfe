/*
 * Compares the convolver's output with a direct convolution and follows how a new impulse response
 * gets into its engine. A response set before prepare is installed by prepare itself; one set
 * later stays pending until the next processed block, or a direct call, hands it over. The
 * hand-over counter shows how many requests got that far, and the engine's response length shows
 * which one is playing. Because the engine changes over gradually, the tests wait for the expected
 * length before they compare samples.
 */
#include "ConvolverTestHelpers.h"
#include "common/RealtimeGuard.h"
#include "dsp/IRConvolver.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using kd::IRConvolver;
using Trim = IRConvolver::Trim;
using Normalise = IRConvolver::Normalise;

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 256;

using cabtest::expectClose;
using cabtest::run;
using cabtest::settle;
} // namespace

TEST (IRConvolver, WithoutAnImpulseResponseTheInputPassesThrough)
{
    const auto x = cabtest::noise (3000, 1);

    // The unprepared convolver has to return the input bit for bit. The prepared one is held to a
    // tolerance, which leaves room for rounding in the engine.
    IRConvolver unprepared;
    EXPECT_EQ (run (unprepared, x), x); // untouched, bit for bit

    IRConvolver prepared;
    prepared.prepare (blockSize, rate);
    EXPECT_EQ (prepared.getNumHandOvers(), 0);
    expectClose (run (prepared, x), x, 1.0e-5f);
}

TEST (IRConvolver, PrepareInstallsTheStoredResponseAtOnceAndConvolvesOnlyItsFirstChannel)
{
    const std::vector<float> first { 0.5f, 0.0f, 0.0f, -0.25f, 0.1f };
    const std::vector<float> second { 0.0f, 1.0f, 1.0f, 1.0f, 1.0f };

    IRConvolver conv;
    // Trimming and normalising would change the samples, so both are off wherever the output is
    // compared with a convolution by the raw response.
    ASSERT_TRUE (conv.setImpulseResponse (cabtest::makeIR ({ first, second }, rate), Trim::no, Normalise::no));
    conv.prepare (blockSize, rate);
    EXPECT_EQ (conv.getCurrentEngineIRSize(), (int) first.size());
    EXPECT_FALSE (conv.hasPendingHandOver());

    const auto x = cabtest::noise (2000, 2);
    expectClose (run (conv, x), cabtest::convolve (x, first), 1.0e-5f);

    // the stored copy keeps both channels as given
    EXPECT_EQ (conv.getStoredImpulseResponse().buffer.getNumChannels(), 2);
}

TEST (IRConvolver, EachRequestIsHandedOverOnceAndOnlyTheLatestOne)
{
    IRConvolver conv;
    conv.prepare (blockSize, rate);
    // The later checks compare against this starting count, so they do not depend on what prepare
    // itself adds to it.
    const auto handOversAtStart = conv.getNumHandOvers();

    // The lengths differ, 100 against 40, so the engine's response size tells which of the two
    // requests won.
    const std::vector<float> older (100, 0.01f), newer (40, 0.02f);
    ASSERT_TRUE (conv.setImpulseResponse (cabtest::makeIR ({ older }, rate), Trim::no, Normalise::no));
    ASSERT_TRUE (conv.setImpulseResponse (cabtest::makeIR ({ newer }, rate), Trim::no, Normalise::no));
    EXPECT_TRUE (conv.hasPendingHandOver());
    EXPECT_EQ (conv.getNumHandOvers(), handOversAtStart); // nothing reaches the engine off the audio thread

    // One silent block performs the hand-over. Two requests were made, yet the count rises by one,
    // because the second replaced the first while it was pending.
    run (conv, std::vector<float> (blockSize, 0.0f));
    EXPECT_EQ (conv.getNumHandOvers(), handOversAtStart + 1);
    EXPECT_FALSE (conv.hasPendingHandOver());

    run (conv, std::vector<float> (blockSize, 0.0f));
    EXPECT_EQ (conv.getNumHandOvers(), handOversAtStart + 1);

    ASSERT_TRUE (settle (conv, (int) newer.size()));
    const auto x = cabtest::noise (1500, 3);
    expectClose (run (conv, x), cabtest::convolve (x, newer), 1.0e-5f);
}

TEST (IRConvolver, AResponseAtAnotherRateIsResampledButStoredAsGiven)
{
    IRConvolver conv;
    const auto ir = cabtest::makeIR ({ cabtest::noise (960, 4, 0.1f) }, 96000.0);
    ASSERT_TRUE (conv.setImpulseResponse (ir, Trim::no, Normalise::yes));
    conv.prepare (blockSize, 48000.0);

    // 960 samples at 96 kHz last 10 ms, which is 480 samples at 48 kHz. The stored copy keeps the
    // original rate and length, so a later prepare at another rate can resample from the source
    // and not from a resampled version.
    EXPECT_EQ (conv.getCurrentEngineIRSize(), 480);
    EXPECT_EQ (conv.getStoredImpulseResponse().sampleRate, 96000.0);
    EXPECT_EQ (conv.getStoredImpulseResponse().buffer.getNumSamples(), 960);
}

TEST (IRConvolver, AbsentOrBrokenResponsesAreNeverHandedOver)
{
    IRConvolver conv;
    conv.prepare (blockSize, rate);
    const auto start = conv.getNumHandOvers();

    // a pending request is cancelled by a response without a rate
    ASSERT_TRUE (conv.setImpulseResponse (cabtest::makeIR ({ { 0.5f, 0.5f } }, rate)));
    // A rate of 0 stands for "no response": the call succeeds, replaces the stored response and
    // drops the pending request. A NaN or infinite sample is different, as that call returns
    // false.
    ASSERT_TRUE (conv.setImpulseResponse (cabtest::makeIR ({ { 0.5f, 0.5f } }, 0.0)));
    EXPECT_FALSE (conv.hasPendingHandOver());
    EXPECT_EQ (conv.getStoredImpulseResponse().sampleRate, 0.0);

    const float bad[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity() };
    for (auto value : bad)
    {
        SCOPED_TRACE (value);
        EXPECT_FALSE (conv.setImpulseResponse (cabtest::makeIR ({ { 0.5f, value, 0.1f } }, rate)));
        EXPECT_FALSE (conv.hasPendingHandOver());
    }

    conv.prepare (blockSize, rate); // nothing present to hand over again
    // The last accepted response is the one with rate 0, so there is nothing to convolve with and
    // the noise comes back unchanged. The counter has not moved since the start of the test.
    const auto x = cabtest::noise (1000, 5);
    expectClose (run (conv, x), x, 1.0e-5f);
    EXPECT_EQ (conv.getNumHandOvers(), start);
}

TEST (IRConvolver, BlocksLongerThanPreparedAreSplitEvenDuringACrossFade)
{
    const std::vector<float> h { 0.3f, 0.2f, -0.1f };
    IRConvolver conv;
    conv.prepare (64, rate);
    ASSERT_TRUE (conv.setImpulseResponse (cabtest::makeIR ({ h }, rate), Trim::no, Normalise::no));

    // blocks of 1000 against a prepared size of 64, while the engine cross-fades
    for (int i = 0; i < 200 && conv.getCurrentEngineIRSize() != (int) h.size(); ++i)
    {
        // Keeps oversized blocks running while the response is exchanged. The wait is bounded at
        // 200 rounds with 2 ms sleeps, about 0.4 s, after which the assertion below reports a
        // response that never arrived.
        run (conv, cabtest::noise (1000, 6), 1000);
        juce::Thread::sleep (2);
    }
    ASSERT_EQ (conv.getCurrentEngineIRSize(), (int) h.size());
    // 6000 zeros are 125 ms at 48 kHz. They flush the earlier noise out of the convolver and give
    // the cross-fade time to end, since the comparison below assumes silence before its first
    // sample.
    run (conv, std::vector<float> (6000, 0.0f), 1000);

    const auto x = cabtest::noise (3000, 7);
    expectClose (run (conv, x, 1000), cabtest::convolve (x, h), 1.0e-5f);
}

TEST (IRConvolver, TheAudioThreadHandOverNeitherAllocatesNorLocks)
{
    // The engine's own FFT work is not covered here: FFTW's in-place real transforms
    // take a scratch buffer from the heap on every call.
    IRConvolver conv;
    conv.prepare (blockSize, rate);

    for (int round = 0; round < 3; ++round)
    {
        SCOPED_TRACE (round);
        // The length grows by one per round (2000, 2001, 2002), so settle can tell the new
        // response from the one before it. Setting a response happens outside the guard and is
        // free to allocate.
        ASSERT_TRUE (conv.setImpulseResponse (cabtest::makeIR ({ cabtest::noise (2000 + round, 8, 0.1f) }, rate)));
        const auto before = conv.getNumHandOvers();

        kd::test::RealtimeGuard guard;
        conv.applyPendingHandOver();
        // Disarm before the checks, so the guard covers the hand-over alone and not the test's own
        // reporting.
        guard.disarm();
        EXPECT_EQ (guard.violations(), 0) << guard.firstViolation();
        EXPECT_EQ (conv.getNumHandOvers(), before + 1);

        // Lets this exchange finish, so the next round starts from an engine that already plays a
        // response.
        ASSERT_TRUE (settle (conv, 2000 + round));
    }
}
