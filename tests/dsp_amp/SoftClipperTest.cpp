#include <gtest/gtest.h>

#include "dsp/SoftClipper.h"

#include <cstring>
#include <limits>
#include <vector>

// The block form runs four lanes at a time and the rest one by one: every
// sample, wherever it falls, must get the single-sample form's bits, also
// at the limits, for signed zeros and for non-finite input.
TEST (SoftClipper, BlockGivesEachSampleTheSingleSampleBits)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float values[] = { 0.0f, -0.0f, 0.3f, -0.7f, 1.0714f, -1.0715f, 1.2f, -5.0f, 1.0e30f, -1.0e-40f,
                             inf, -inf, nan, 0.999f, -0.5f, 0.05f, 2.0f, -1.0f, 1.0f, 0.25f, -0.125f };

    for (float gain : { 1.0f, 0.63095737f, 3.1622777f })
    {
        for (int length : { 1, 3, 4, 7, 21 })
        {
            SCOPED_TRACE (testing::Message() << "gain " << gain << ", length " << length);
            std::vector<float> x (values, values + length);
            kd::SoftClipper::block (x.data(), length, gain);

            for (int i = 0; i < length; ++i)
            {
                const auto expected = kd::SoftClipper::sample (values[i], gain, 1.0f);
                ASSERT_EQ (std::memcmp (&x[(size_t) i], &expected, sizeof (float)), 0)
                    << "input " << values[i] << ": " << x[(size_t) i] << " instead of " << expected;
            }
        }
    }
}
