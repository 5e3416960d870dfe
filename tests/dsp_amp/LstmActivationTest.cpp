/*
 * Checks the scalar sigmoid and tanh that the LSTM code offers in a full and a light form. The
 * tests run over one table of forms, which carries the error each form is allowed, so a new form
 * is covered by adding a row. Between them they pin exact values at zero, accuracy in the working
 * range, the limits far outside it and the sigmoid's order.
 */
#include <gtest/gtest.h>

#include "dsp/LstmTypes.h"

#include <cmath>
#include <limits>

namespace
{
using kd::LstmActivationSet;

struct FormCase
{
    const char* name;
    LstmActivationSet set;
    float sigmoidTolerance; // against the exact logistic function
    float tanhTolerance;    // against std::tanh
};

const FormCase forms[] = {
    { "full", LstmActivationSet::full, 2.0e-6f, 2.0e-6f },
    { "light", LstmActivationSet::light, 1.0e-4f, 3.0e-4f },
};
} // namespace

TEST (LstmActivations, ExactAtZeroAndTanhIsOdd)
{
    for (const auto& form : forms)
    {
        SCOPED_TRACE (form.name);
        EXPECT_EQ (kd::lstmSigmoid (0.0f, form.set), 0.5f);
        EXPECT_EQ (kd::lstmTanh (0.0f, form.set), 0.0f);

        // Growing x by a factor samples the small values near zero as densely, in proportion, as
        // the large ones up to 40.
        for (float x = 0.01f; x < 40.0f; x *= 1.37f)
            EXPECT_EQ (kd::lstmTanh (-x, form.set), -kd::lstmTanh (x, form.set)) << x;
    }
}

TEST (LstmActivations, StayCloseToTheFunctionsTheyApproximate)
{
    for (const auto& form : forms)
    {
        SCOPED_TRACE (form.name);

        float worstSigmoid = 0.0f, worstTanh = 0.0f;
        for (float z = -30.0f; z <= 30.0f; z += 0.0137f)
        {
            worstSigmoid = std::max (worstSigmoid, std::abs (kd::lstmSigmoid (z, form.set) - 1.0f / (1.0f + std::exp (-z))));
            worstTanh = std::max (worstTanh, std::abs (kd::lstmTanh (z, form.set) - std::tanh (z)));
        }

        EXPECT_LT (worstSigmoid, form.sigmoidTolerance);
        EXPECT_LT (worstTanh, form.tanhTolerance);
    }
}

// Far out the sigmoid must reach 0 (not wrap round to 1) and the tanh must
// reach +-1 (not NaN, which would stay in the cell state for ever).
TEST (LstmActivations, ExtremeInputsGiveTheLimitsNotGarbage)
{
    const float infinity = std::numeric_limits<float>::infinity();
    const float extremes[] = { 88.0f, 89.0f, 100.0f, 557.0f, 600.0f, 18000.0f, 20000.0f, 1.0e6f, 1.0e30f, infinity };

    for (const auto& form : forms)
    {
        SCOPED_TRACE (form.name);

        for (auto x : extremes)
        {
            SCOPED_TRACE (x);
            // The mildest case, -88, has a true value near 6e-39, so the bound leaves room for a
            // form that stops just short of zero.
            EXPECT_LT (kd::lstmSigmoid (-x, form.set), 1.0e-30f);
            EXPECT_EQ (kd::lstmSigmoid (x, form.set), 1.0f);
            EXPECT_NEAR (kd::lstmTanh (x, form.set), 1.0f, 1.0e-6f);
            EXPECT_NEAR (kd::lstmTanh (-x, form.set), -1.0f, 1.0e-6f);
        }
    }
}

TEST (LstmActivations, SigmoidIsMonotonicAcrossItsWholeRange)
{
    for (const auto& form : forms)
    {
        SCOPED_TRACE (form.name);
        // Starting from 0 also makes the first value prove that it is not negative. The ASSERT
        // stops at the first drop instead of reporting thousands.
        float previous = 0.0f;
        for (float z = -120.0f; z <= 120.0f; z += 0.01f)
        {
            const auto y = kd::lstmSigmoid (z, form.set);
            ASSERT_GE (y, previous) << z;
            previous = y;
        }
    }
}
