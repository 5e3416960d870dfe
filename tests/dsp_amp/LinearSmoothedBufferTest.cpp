#include <gtest/gtest.h>

#include "smoothed_buffer/LinearSmoothedBuffer.h"

#include <algorithm>
#include <vector>

namespace
{
struct Smoother : ::testing::Test
{
    kd::LinearSmoothedBuffer<float> value;

    void SetUp() override
    {
        value.prepare (1000.0, 64, 0.0105); // floor (10.5) = 10 steps
        value.setCurrentAndTarget (0.0f);
    }

    std::vector<float> run (float target, int n)
    {
        value.process (target, n);
        return { value.getSmoothedBuffer(), value.getSmoothedBuffer() + n };
    }
};
} // namespace

TEST_F (Smoother, RampTakesFloorOfSecondsTimesRateStepsAndLandsExactlyOnTarget)
{
    EXPECT_EQ (value.getRampLengthInSamples(), 10);

    const auto out = run (1.0f, 12);
    for (int i = 0; i < 10; ++i)
        EXPECT_NEAR (out[(size_t) i], 0.1f * (float) (i + 1), 1.0e-6f) << i;

    EXPECT_EQ (out[9], 1.0f);
    EXPECT_EQ (out[11], 1.0f);
    EXPECT_FALSE (value.isSmoothing());
}

TEST_F (Smoother, NewTargetMidRampRestartsFromTheCurrentValue)
{
    run (1.0f, 5); // at 0.5
    const auto out = run (0.0f, 10);
    EXPECT_NEAR (out[0], 0.45f, 1.0e-6f);
    EXPECT_EQ (out[9], 0.0f);
}

TEST_F (Smoother, ReportsWhetherTheBlockRampedIncludingTheLandingBlock)
{
    run (1.0f, 8);
    EXPECT_TRUE (value.wasSmoothingInLastBlock());
    EXPECT_TRUE (value.isSmoothing());

    run (1.0f, 8); // lands on sample 2 of this block
    EXPECT_TRUE (value.wasSmoothingInLastBlock());
    EXPECT_FALSE (value.isSmoothing());

    run (1.0f, 8);
    EXPECT_FALSE (value.wasSmoothingInLastBlock());
}

TEST_F (Smoother, JumpsAndZeroLengthRampsHaveNoRamp)
{
    value.setCurrentAndTarget (0.7f);
    EXPECT_EQ (run (0.7f, 4)[0], 0.7f);

    value.prepare (1000.0, 64, 0.0);
    EXPECT_EQ (run (0.2f, 3)[0], 0.2f);
    EXPECT_FALSE (value.wasSmoothingInLastBlock());
}

TEST_F (Smoother, LongerBlockThanPreparedAdvancesWithoutWritingPastTheBuffer)
{
    value.process (1.0f, 200); // buffer holds 64
    EXPECT_EQ (value.getCurrentValue(), 1.0f);
    EXPECT_EQ (value.getSmoothedBuffer()[63], 1.0f);
}

// After a ramp has left its steps in the buffer, a settled block must hold
// the value in every sample it covers, whatever its length (past the
// prepared size only the prepared samples are written).
TEST_F (Smoother, SettledBlocksHoldTheValueInEverySample)
{
    for (int n : { 1, 12, 63, 64, 200 })
    {
        SCOPED_TRACE (n);
        value.setCurrentAndTarget (0.0f);
        run (1.0f, 64);  // ramp values in samples 0..9
        run (-0.25f, 5); // a new ramp, part way
        value.setCurrentAndTarget (0.5f);
        const std::vector<float> before (value.getSmoothedBuffer(), value.getSmoothedBuffer() + 64);

        value.process (0.5f, n);
        EXPECT_FALSE (value.wasSmoothingInLastBlock());

        for (int i = 0; i < 64; ++i)
            ASSERT_EQ (value.getSmoothedBuffer()[i], i < n ? 0.5f : before[(size_t) i]) << i;
    }
}
