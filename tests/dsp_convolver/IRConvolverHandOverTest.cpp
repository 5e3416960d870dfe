#include "common/RealtimeGuard.h"
#include "dsp_cab/ConvolverTestHelpers.h"
#include "dsp/IRConvolver.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <random>
#include <thread>
#include <vector>

using kd::IRConvolver;
using Trim = IRConvolver::Trim;
using Normalise = IRConvolver::Normalise;

namespace
{
constexpr double rate = 48000.0;

kd::ImpulseResponse makeIR (const std::vector<float>& samples)
{
    return cabtest::makeIR ({ samples }, rate);
}

using cabtest::convolve;
using cabtest::expectClose;
using cabtest::noise;
using cabtest::run;
using cabtest::settle;
} // namespace

TEST (IRConvolverHandOver, ResponsesArrivingWhileTheAudioThreadPlaysNeverMakeItAllocateOrLock)
{
    // Three responses of different lengths, so the running one can be told apart.
    const std::vector<std::vector<float>> responses { noise (300, 1, 0.05f), noise (1100, 2, 0.02f), noise (70, 3, 0.1f) };
    constexpr int requests = 40;

    IRConvolver conv;
    conv.prepare (256, rate);

    std::atomic<bool> writing { true };
    std::thread messageThread ([&]
    {
        for (int i = 0; i < requests; ++i)
        {
            conv.setImpulseResponse (makeIR (responses[(size_t) i % responses.size()]), Trim::no, Normalise::no);
            std::this_thread::sleep_for (std::chrono::milliseconds (i % 4));
        }
        writing = false;
    });

    const auto block = noise (256, 4);
    auto played = block;
    bool finite = true;
    int blocks = 0;
    {
        kd::test::RealtimeGuard guard;
        while (writing || blocks < 200)
        {
            std::copy (block.begin(), block.end(), played.begin());
            float* ch = played.data();
            conv.process (juce::dsp::AudioBlock<float> (&ch, 1, played.size()));
            for (auto s : played)
                finite = finite && std::isfinite (s);
            ++blocks;
        }
        guard.disarm();
        EXPECT_EQ (guard.violations(), 0) << guard.firstViolation();
    }
    messageThread.join();
    EXPECT_TRUE (finite);

    // The last request wins, whatever happened to the ones before it.
    const auto& last = responses[(requests - 1) % responses.size()];
    ASSERT_TRUE (settle (conv, (int) last.size()));
    const auto x = noise (3000, 5);
    expectClose (run (conv, x, 100), convolve (x, last), 1.0e-5f);
}

TEST (IRConvolverHandOver, ANewResponseFadesInLinearlyOverFiftyMilliseconds)
{
    // From +1 to -1 on a steady input: the output must glide, never jump.
    IRConvolver conv;
    ASSERT_TRUE (conv.setImpulseResponse (makeIR ({ 1.0f }), Trim::no, Normalise::no));
    conv.prepare (64, rate);
    ASSERT_TRUE (conv.setImpulseResponse (makeIR ({ -1.0f }), Trim::no, Normalise::no));

    std::vector<float> output;
    for (int attempt = 0; attempt < 5000 && (output.empty() || output.back() > -0.999999f); ++attempt)
    {
        const auto y = run (conv, std::vector<float> (64, 1.0f), 64);
        output.insert (output.end(), y.begin(), y.end());
        if (y.back() > 0.999999f)
            std::this_thread::sleep_for (std::chrono::milliseconds (1)); // still waiting for the loader
    }

    ASSERT_NEAR (output.front(), 1.0f, 1.0e-6f);
    ASSERT_NEAR (output.back(), -1.0f, 1.0e-6f);

    const auto fadeLength = (int) (IRConvolver::crossFadeSeconds * rate);
    int between = 0;
    for (size_t i = 1; i < output.size(); ++i)
    {
        ASSERT_LE (std::abs (output[i] - output[i - 1]), 2.0f / (float) fadeLength + 1.0e-5f) << "sample " << i;
        ASSERT_LE (output[i], output[i - 1] + 1.0e-6f) << "sample " << i;
        between += std::abs (output[i]) < 0.999999f ? 1 : 0;
    }
    EXPECT_NEAR (between, fadeLength, 2);
}

TEST (IRConvolverHandOver, ResetDuringACrossFadeLeavesOnlyTheNewResponse)
{
    const std::vector<float> older (500, 0.01f), newer { 0.4f, 0.0f, -0.2f };
    IRConvolver conv;
    ASSERT_TRUE (conv.setImpulseResponse (makeIR (older), Trim::no, Normalise::no));
    conv.prepare (256, rate);
    run (conv, noise (2000, 6)); // the older engine holds a tail of loud input

    ASSERT_TRUE (conv.setImpulseResponse (makeIR (newer), Trim::no, Normalise::no));
    for (int attempt = 0; attempt < 2000 && conv.getCurrentEngineIRSize() != (int) newer.size(); ++attempt)
    {
        run (conv, std::vector<float> (16, 0.0f), 16); // short blocks: the fade has only begun when the size changes
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }
    ASSERT_EQ (conv.getCurrentEngineIRSize(), (int) newer.size());

    conv.reset();
    const auto x = noise (1000, 7);
    expectClose (run (conv, x), convolve (x, newer), 1.0e-6f);
}

TEST (IRConvolverHandOver, PrepareWhileARequestIsOnItsWayKeepsTheLatestResponse)
{
    // A request the loader may be building at the old rate when prepare comes
    // must never replace what prepare installed from the latest request.
    const std::vector<float> older (3000, 0.001f), latest { 0.5f, 0.25f, 0.125f };

    for (int round = 0; round < 5; ++round)
    {
        SCOPED_TRACE (round);
        IRConvolver conv;
        conv.prepare (256, 44100.0);
        ASSERT_TRUE (conv.setImpulseResponse (makeIR (older), Trim::no, Normalise::no));
        run (conv, std::vector<float> (256, 0.0f)); // passes the older request on to the loader
        ASSERT_TRUE (conv.setImpulseResponse (makeIR (latest), Trim::no, Normalise::no));
        conv.prepare (128, rate);
        EXPECT_EQ (conv.getCurrentEngineIRSize(), (int) latest.size());

        for (int i = 0; i < 30; ++i)
        {
            run (conv, std::vector<float> (128, 0.0f), 128);
            std::this_thread::sleep_for (std::chrono::milliseconds (round));
        }
        EXPECT_EQ (conv.getCurrentEngineIRSize(), (int) latest.size());

        const auto x = noise (600, 8);
        expectClose (run (conv, x, 128), convolve (x, latest), 1.0e-6f);
    }
}

TEST (IRConvolverHandOver, WithNothingOnItsWayTheLoaderRestsAndANewRequestStillArrivesAtOnce)
{
    // A response in place and nothing on its way: the loader has nothing to
    // look for and must not wake ten times a second per convolver for ever
    // (a stereo cabinet idles with two); a request made then still arrives.
    IRConvolver conv;
    conv.prepare (256, rate);
    ASSERT_TRUE (conv.setImpulseResponse (makeIR ({ 0.5f, -0.25f }), Trim::no, Normalise::no));
    ASSERT_TRUE (settle (conv, 2));
    for (int i = 0; i < 20; ++i) // the outgoing pass-through fades out and the loader's busy spell ends
    {
        run (conv, std::vector<float> (256, 0.0f), 256);
        std::this_thread::sleep_for (std::chrono::milliseconds (20));
    }

    const auto before = conv.getNumLoaderPolls();
    std::this_thread::sleep_for (std::chrono::milliseconds (1500));
    EXPECT_LE (conv.getNumLoaderPolls() - before, 3) << "the loader should rest while nothing is on its way";

    const std::vector<float> next { 0.25f, 0.125f, -0.5f };
    ASSERT_TRUE (conv.setImpulseResponse (makeIR (next), Trim::no, Normalise::no));
    ASSERT_TRUE (settle (conv, (int) next.size()));
    const auto x = noise (800, 10);
    expectClose (run (conv, x), convolve (x, next), 1.0e-6f);
}

TEST (IRConvolverHandOver, ARequestNobodyPlaysLetsTheLoaderRestAndStillArrivesWhenPlayed)
{
    // A convolver that is not played (its module bypassed) keeps its request on
    // the way; the loader must not look for it 200 times a second forever.
    const std::vector<float> response { 0.5f, -0.25f };
    IRConvolver conv;
    conv.prepare (256, rate);
    ASSERT_TRUE (conv.setImpulseResponse (makeIR (response), Trim::no, Normalise::no));

    std::this_thread::sleep_for (std::chrono::milliseconds (600));
    const auto before = conv.getNumLoaderPolls();
    std::this_thread::sleep_for (std::chrono::milliseconds (1000));
    const auto polls = conv.getNumLoaderPolls() - before;
    EXPECT_LE (polls, 30) << "the loader should poll at its idle rate (10 a second), not every 5 ms";
    EXPECT_GE (polls, 3) << "the loader should still look now and then";

    // Played again: the request is taken, built and installed.
    ASSERT_TRUE (settle (conv, (int) response.size()));
    const auto x = noise (800, 9);
    expectClose (run (conv, x), convolve (x, response), 1.0e-6f);
}
