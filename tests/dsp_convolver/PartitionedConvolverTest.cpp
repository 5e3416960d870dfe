#include "common/RealtimeGuard.h"
#include "dsp_cab/CabTestHelpers.h"
#include "dsp/PartitionedConvolver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

using kd::PartitionedConvolver;

namespace
{
using cabtest::noise;

// A decaying noise response, as a cabinet's is.
std::vector<float> decayingResponse (int n, unsigned seed)
{
    auto h = noise (n, seed, 1.0f);
    for (size_t i = 0; i < h.size(); ++i)
        h[i] *= std::exp (-4.0f * (float) i / (float) n);
    return h;
}

// Direct convolution in double, truncated to x's length.
std::vector<double> directConvolution (const std::vector<float>& x, const std::vector<float>& h)
{
    std::vector<double> y (x.size(), 0.0);
    for (size_t n = 0; n < x.size(); ++n)
        for (size_t k = 0; k < h.size() && k <= n; ++k)
            y[n] += (double) h[k] * (double) x[n - k];
    return y;
}

// Runs x through the engine in place, in calls whose lengths cycle through `calls`.
std::vector<float> runInCalls (PartitionedConvolver& engine, std::vector<float> x, const std::vector<int>& calls)
{
    size_t start = 0;
    for (size_t i = 0; start < x.size(); ++i)
    {
        const auto n = std::min ((size_t) calls[i % calls.size()], x.size() - start);
        engine.process (x.data() + start, x.data() + start, (int) n);
        start += n;
    }
    return x;
}

// Largest error over the reference's peak: the engine's float transforms
// round at about 1e-7 of the output's scale.
double relativeError (const std::vector<float>& actual, const std::vector<double>& expected)
{
    double worst = 0.0, peak = 1.0e-30;
    for (size_t i = 0; i < actual.size(); ++i)
    {
        worst = std::max (worst, std::abs ((double) actual[i] - expected[i]));
        peak = std::max (peak, std::abs (expected[i]));
    }
    return worst / peak;
}
} // namespace

TEST (PartitionedConvolver, MatchesADirectConvolutionForEveryResponseLengthAndCallLength)
{
    struct Calls
    {
        const char* name;
        std::vector<int> lengths;
    };

    const Calls callPatterns[] = {
        { "1", { 1 } },
        { "17", { 17 } },
        { "256", { 256 } },
        { "4096", { 4096 } },
        { "mixed", { 1, 17, 256, 4096, 3, 300 } },
    };
    // shorter than a partition, exactly one, one sample past, several, many
    const int irLengths[] = { 1, 5, 63, 64, 65, 256, 257, 1000, 2900 };
    const int partitionSizes[] = { 64, 256 };

    const auto x = noise (9000, 1, 0.5f);

    for (auto partition : partitionSizes)
    {
        for (auto length : irLengths)
        {
            const auto h = decayingResponse (length, (unsigned) length);
            const auto expected = directConvolution (x, h);

            for (const auto& calls : callPatterns)
            {
                SCOPED_TRACE ("partition " + std::to_string (partition) + ", response " + std::to_string (length)
                              + ", calls of " + calls.name);
                PartitionedConvolver engine (h.data(), length, partition);
                EXPECT_EQ (engine.getIRSize(), length);
                EXPECT_LT (relativeError (runInCalls (engine, x, calls.lengths), expected), 2.0e-6);
            }
        }
    }
}

TEST (PartitionedConvolver, OutputDoesNotLagTheInput)
{
    // A unit sample in the middle of a partition comes out at once, scaled by h[0].
    const std::vector<float> h { 0.5f, -0.25f };
    PartitionedConvolver engine (h.data(), (int) h.size(), 256);

    for (int position : { 0, 1, 100, 255 })
    {
        SCOPED_TRACE (position);
        engine.reset();
        std::vector<float> silence ((size_t) position, 0.0f);
        engine.process (silence.data(), silence.data(), position);

        float sample = 1.0f;
        engine.process (&sample, &sample, 1);
        EXPECT_NEAR (sample, 0.5f, 1.0e-6f);

        sample = 0.0f;
        engine.process (&sample, &sample, 1);
        EXPECT_NEAR (sample, -0.25f, 1.0e-6f);
    }
}

TEST (PartitionedConvolver, ResetForgetsEveryPastInput)
{
    const auto h = decayingResponse (700, 2);
    PartitionedConvolver engine (h.data(), (int) h.size(), 64);

    // Loud input, stopped in the middle of a partition, then reset: an impulse
    // must bring back the response alone, with nothing of the noise's tail.
    runInCalls (engine, noise (1000, 3, 1.0f), { 37 });
    engine.reset();

    std::vector<float> impulse (1200, 0.0f);
    impulse[0] = 1.0f;
    const auto y = runInCalls (engine, impulse, { 100 });

    for (size_t i = 0; i < y.size(); ++i)
        ASSERT_NEAR (y[i], i < h.size() ? h[i] : 0.0f, 1.0e-6f) << "sample " << i;
}

TEST (PartitionedConvolver, ProcessAndResetNeitherAllocateNorLock)
{
    // Every partition size the convolvers choose, and the extremes the engine takes:
    // FFTW's transforms of these sizes run on the plan's own buffers.
    for (int partition : { 16, 64, 128, 256, 512, 1024, 8192 })
    {
        SCOPED_TRACE (partition);
        const auto h = decayingResponse (3 * partition + 5, 4);
        PartitionedConvolver engine (h.data(), (int) h.size(), partition);
        auto x = noise (2 * partition + 300, 5, 0.5f);

        kd::test::RealtimeGuard guard;
        for (int n : { 1, 17, partition, 300 })
            engine.process (x.data(), x.data(), n);
        engine.reset();
        engine.process (x.data(), x.data(), (int) x.size());
        guard.disarm();
        EXPECT_EQ (guard.violations(), 0) << guard.firstViolation();
    }
}
