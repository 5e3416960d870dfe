#pragma once

#include <juce_core/juce_core.h>

#if defined(__SSE__) || defined(__x86_64__) || defined(_M_X64)
 #include <xmmintrin.h>
 #define KD_SOFT_CLIPPER_SSE 1
#else
 #define KD_SOFT_CLIPPER_SSE 0
#endif

namespace kd
{
/*  The amp's input clipper: x * inputGain * 0.93333334 limited to [-1, 1],
    then y = (x - x^15 / 15) * 1.0714285 (odd, flat at +-1), times outputGain.
    A NaN stays NaN. The block form gives each sample the same bits as the
    single-sample form, four at a time where the CPU has SSE. */
struct SoftClipper
{
    static float sample (float x, float inputGain, float outputGain) noexcept
    {
        x *= inputGain;
        x *= 0.93333334f;
        x = juce::jlimit (-1.0f, 1.0f, x);
        const auto x2 = x * x;
        const auto x4 = x2 * x2;
        const auto x8 = x4 * x4;
        const auto x15 = x8 * x4 * x2 * x;
        x -= x15 * 0.06666667f;
        x *= 1.0714285f;
        return x * outputGain;
    }

    /** sample (x[i], inputGain, 1) for every sample, in place. */
    static void block (float* x, int numSamples, float inputGain) noexcept
    {
        int i = 0;

#if KD_SOFT_CLIPPER_SSE
        // The compiler keeps the loop above scalar: it turns the limit into
        // branches to the two constant results. The same operations on four
        // lanes; the bound comes first in max and min, which then return the
        // other operand for a NaN as the limit does.
        const auto gain = _mm_set1_ps (inputGain);
        for (; i + 4 <= numSamples; i += 4)
        {
            auto v = _mm_mul_ps (_mm_mul_ps (_mm_loadu_ps (x + i), gain), _mm_set1_ps (0.93333334f));
            v = _mm_min_ps (_mm_set1_ps (1.0f), _mm_max_ps (_mm_set1_ps (-1.0f), v));
            const auto v2 = _mm_mul_ps (v, v);
            const auto v4 = _mm_mul_ps (v2, v2);
            const auto v8 = _mm_mul_ps (v4, v4);
            const auto v15 = _mm_mul_ps (_mm_mul_ps (_mm_mul_ps (v8, v4), v2), v);
            v = _mm_sub_ps (v, _mm_mul_ps (v15, _mm_set1_ps (0.06666667f)));
            _mm_storeu_ps (x + i, _mm_mul_ps (v, _mm_set1_ps (1.0714285f)));
        }
#endif

        for (; i < numSamples; ++i)
            x[i] = sample (x[i], inputGain, 1.0f);
    }
};
} // namespace kd
