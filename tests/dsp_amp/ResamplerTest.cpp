/*
 * Checks the conversion between a host's sample rate and an internal rate of 96 kHz, where a
 * callback gets each block at the internal rate before it is converted back in place. Most tests
 * go through a small mono harness whose callback notes block sizes and leaves the audio alone, so
 * what comes back is the input after both conversions. The resampler has to be prepared before the
 * first block, and it carries state from block to block, so the order and number of blocks matter.
 */
#include <gtest/gtest.h>

#include "dsp/Resampler.h"

#include <cmath>
#include <numeric>
#include <vector>

namespace
{
struct ResamplerRun
{
    kd::Resampler resampler;
    std::vector<int> internalSizes;
    // The lambda holds this object's address, so a copied or moved run would still write to the
    // sizes of the old one.
    kd::Resampler::Callback callback = [this] (juce::dsp::AudioBlock<float>& b) { internalSizes.push_back ((int) b.getNumSamples()); };

    void process (std::vector<float>& samples, size_t start, size_t n)
    {
        // The block only refers to the vector's memory, so the result overwrites the n samples
        // from start on; start + n must stay within the vector.
        float* channels[] = { samples.data() + start };
        juce::dsp::AudioBlock<float> block (channels, 1, n);
        resampler.process (block, callback);
    }
};
} // namespace

TEST (Resampler, MaxInternalBlockAndMarginPerRate)
{
    struct Case
    {
        double rate;
        int block, maxInternal, margin;
    };
    // The largest internal block is block x 96000 / rate, rounded up: 512 x 96000 / 44100 =
    // 1114.56 gives 1115.
    const Case cases[] = {
        { 44100.0, 512, 1115, 8 }, { 48000.0, 512, 1024, 8 },  { 88200.0, 512, 558, 4 },
        { 96000.0, 512, 512, 0 },  { 176400.0, 512, 279, 2 }, { 192000.0, 512, 256, 2 },
        // 96000 x 30000 overflows 32 bits: the size must still come out right
        { 44100.0, 30000, 65307, 8 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.rate);
        kd::Resampler r;
        EXPECT_EQ (r.prepare (c.block, c.rate, 96000.0), c.maxInternal);
        EXPECT_EQ (r.getOutputMargin(), c.margin);
    }
}

TEST (Resampler, InternalBlockSizesPerCall)
{
    struct Case
    {
        double rate;
        int first, low, high;
    };
    for (auto c : { Case { 48000.0, 1016, 1024, 1024 }, Case { 44100.0, 1106, 1114, 1115 } })
    {
        SCOPED_TRACE (c.rate);
        ResamplerRun run;
        const auto maxInternal = run.resampler.prepare (512, c.rate, 96000.0);
        std::vector<float> x (512, 0.1f);
        for (int i = 0; i < 200; ++i)
            run.process (x, 0, 512);

        // The first block comes out 8 samples short, the output margin at these rates: 1024 - 8 =
        // 1016 and 1114 - 8 = 1106.
        EXPECT_EQ (run.internalSizes.front(), c.first);
        // At 44.1 kHz a block is worth 1114.56 internal samples, so later sizes may only alternate
        // between 1114 and 1115 and must fit what prepare announced.
        for (size_t i = 1; i < run.internalSizes.size(); ++i)
        {
            EXPECT_GE (run.internalSizes[i], c.low);
            EXPECT_LE (run.internalSizes[i], c.high);
            EXPECT_LE (run.internalSizes[i], maxInternal);
        }
    }
}

TEST (Resampler, TinyFirstBlockStillCallsBackWithNothing)
{
    ResamplerRun run;
    run.resampler.prepare (512, 48000.0, 96000.0);
    // 4 samples at 48 kHz make 8 internal ones, which the margin of 8 uses up: the callback must
    // still run once, with an empty block.
    std::vector<float> x (4, 0.5f);
    run.process (x, 0, 4);
    ASSERT_EQ (run.internalSizes.size(), 1u);
    EXPECT_EQ (run.internalSizes[0], 0);
}

TEST (Resampler, HostRateOf96kIsHandedOverUntouched)
{
    kd::Resampler r;
    EXPECT_EQ (r.prepare (256, 96000.0, 96000.0), 256);

    std::vector<float> x (256);
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = std::sin ((float) i * 0.3f);
    const auto original = x;

    float* seen = nullptr;
    kd::Resampler::Callback callback = [&] (juce::dsp::AudioBlock<float>& b) { seen = b.getChannelPointer (0); };
    float* channels[] = { x.data() };
    juce::dsp::AudioBlock<float> block (channels, 1, x.size());
    r.process (block, callback);

    // The same address shows that the callback works directly on the host's samples at this rate.
    EXPECT_EQ (seen, x.data());
    EXPECT_EQ (x, original);
}

// The resampler itself delays by 7 host samples at 48 kHz; its low-pass adds
// some group delay on top and smears the impulse.
TEST (Resampler, ImpulseComesBackSevenSamplesLateAt48k)
{
    ResamplerRun run;
    run.resampler.prepare (64, 48000.0, 96000.0);
    constexpr size_t at = 20;
    std::vector<float> x (64 * 4, 0.0f);
    x[at] = 1.0f;
    for (size_t b = 0; b < 4; ++b)
        run.process (x, b * 64, 64);

    for (size_t i = 0; i < at + 7; ++i)
        EXPECT_LT (std::abs (x[i]), 0.01f) << i;

    double sum = 0.0, weighted = 0.0;
    for (size_t i = 0; i < x.size(); ++i)
    {
        sum += (double) x[i];
        weighted += (double) x[i] * (double) i;
    }
    // A sum of 1 means unity gain at DC; the centre of gravity below then measures the whole
    // delay, smearing included, in host samples.
    EXPECT_NEAR (sum, 1.0, 0.01);
    const auto centre = weighted / sum - (double) at;
    EXPECT_GT (centre, 7.0);
    EXPECT_LT (centre, 11.0);
}

// A sine well inside the band comes back at its level at every host rate.
TEST (Resampler, PassesAnInBandSineAtUnityGain)
{
    for (double rate : { 44100.0, 48000.0, 88200.0, 176400.0, 192000.0 })
    {
        SCOPED_TRACE (rate);
        ResamplerRun run;
        run.resampler.prepare (256, rate, 96000.0);

        std::vector<float> x ((size_t) rate / 4);
        for (size_t i = 0; i < x.size(); ++i)
            x[i] = 0.5f * std::sin (2.0f * juce::MathConstants<float>::pi * 1000.0f * (float) i / (float) rate);

        for (size_t start = 0; start + 256 <= x.size(); start += 256)
            run.process (x, start, 256);

        float peak = 0.0f;
        // The first half is left out to let the start settle, and the last 256 samples because the
        // loop above runs whole blocks only: 11025 samples at 44.1 kHz leave 17 unprocessed.
        for (size_t i = x.size() / 2; i < x.size() - 256; ++i)
            peak = std::max (peak, std::abs (x[i]));
        EXPECT_NEAR (peak, 0.5f, 0.005f);
    }
}

TEST (Resampler, LongerBlockThanPreparedIsTakenInPieces)
{
    ResamplerRun run;
    const auto maxInternal = run.resampler.prepare (128, 44100.0, 96000.0);
    std::vector<float> x (1000, 0.25f);
    run.process (x, 0, 1000);

    EXPECT_EQ (run.internalSizes.size(), 8u); // ceil (1000 / 128)
    for (auto n : run.internalSizes)
        EXPECT_LE (n, maxInternal);
}

TEST (Resampler, OriginsStayWithinASecondOverLongRuns)
{
    ResamplerRun run;
    run.resampler.prepare (512, 44100.0, 96000.0);
    std::vector<float> x (512, 0.0f);
    // About 30 seconds of audio, checked after every block: positions that merely ran on with the
    // samples would leave these limits within a few seconds.
    for (int i = 0; i < 44100 * 30 / 512; ++i)
    {
        run.process (x, 0, 512);
        ASSERT_GT (run.resampler.getOutputOrigin(), -96000);
        ASSERT_LT (run.resampler.getOutputOrigin(), 96000);
        ASSERT_LT (std::abs (run.resampler.getInputOrigin()), 2 * 44100 + 512);
    }
}

TEST (Resampler, TableRowsSumToOneAndSurviveAnotherPrepare)
{
    kd::Resampler r;
    r.prepare (256, 48000.0, 96000.0);
    const auto table = r.getInterpolationTable();
    ASSERT_EQ (table.size(), 264u);

    for (size_t row = 0; row < 33; ++row)
    {
        // The start value 0.0 makes the sum run in double, so rounding in the addition does not
        // eat into the tolerance.
        const auto sum = std::accumulate (table.begin() + (long) (row * 8), table.begin() + (long) (row * 8 + 8), 0.0);
        EXPECT_NEAR (sum, 1.0, 1.0e-6) << row;
    }
    // The table is 33 rows of 8 taps. The first row puts full weight on tap 3 and the last on tap
    // 4, so the rows lead from one sample to the next.
    EXPECT_EQ (table[3], 1.0f);
    EXPECT_EQ (table[32 * 8 + 4], 1.0f);

    r.prepare (100, 44100.0, 96000.0);
    EXPECT_EQ (r.getInterpolationTable(), table);
}
