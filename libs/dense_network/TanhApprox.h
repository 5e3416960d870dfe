#pragma once

#if defined(__SSE__) || defined(__x86_64__) || defined(_M_X64)
 #include <xmmintrin.h>
 #define KD_DENSE_NETWORK_SSE 1
#else
 #include <cmath>
 #define KD_DENSE_NETWORK_SSE 0
#endif

namespace kd::nn
{
/*  Fast tanh for the network's hidden layers: an odd polynomial that follows
    sinh, mapped onto (-1, 1) by h / sqrt (h^2 + 1). The reciprocal square root
    is the CPU's 4-lane estimate refined by one Newton step.

    The argument is clamped to +-tanhArgumentLimit first: beyond about 580 the
    polynomial's square overflows and the result would be NaN. NaN arguments
    also come out finite (the clamp maps them onto the lower limit), so a bad
    value never poisons the state that feeds the next evaluation. At the limit
    the result is 1 to single precision. */
inline constexpr float tanhArgumentLimit = 10.0f;

namespace detail
{
    inline constexpr float c1 = 0.16665888f;
    inline constexpr float c2 = 0.008347773f;
    inline constexpr float c3 = 0.00019221811f;
    inline constexpr float c4 = 3.5480862e-6f;
} // namespace detail

/** Replaces four consecutive values by their tanh approximation. No alignment needed. */
inline void tanhApprox4 (float* values) noexcept
{
#if KD_DENSE_NETWORK_SSE
    auto v = _mm_loadu_ps (values);
    // _mm_max_ps returns its second operand when the first is NaN
    v = _mm_min_ps (_mm_max_ps (v, _mm_set1_ps (-tanhArgumentLimit)), _mm_set1_ps (tanhArgumentLimit));
    const auto v2 = _mm_mul_ps (v, v);
    auto p = _mm_add_ps (_mm_set1_ps (detail::c3), _mm_mul_ps (v2, _mm_set1_ps (detail::c4)));
    p = _mm_add_ps (_mm_set1_ps (detail::c2), _mm_mul_ps (v2, p));
    p = _mm_add_ps (_mm_set1_ps (detail::c1), _mm_mul_ps (v2, p));
    p = _mm_add_ps (_mm_set1_ps (1.0f), _mm_mul_ps (v2, p));
    const auto h = _mm_mul_ps (v, p);
    const auto w = _mm_add_ps (_mm_mul_ps (h, h), _mm_set1_ps (1.0f));
    auto r = _mm_rsqrt_ps (w);
    r = _mm_mul_ps (_mm_mul_ps (_mm_set1_ps (0.5f), r),
                    _mm_sub_ps (_mm_set1_ps (3.0f), _mm_mul_ps (w, _mm_mul_ps (r, r))));
    _mm_storeu_ps (values, _mm_mul_ps (h, r));
#else
    for (int i = 0; i < 4; ++i)
    {
        auto v = values[i];
        v = v != v ? -tanhArgumentLimit : (v < -tanhArgumentLimit ? -tanhArgumentLimit : (v > tanhArgumentLimit ? tanhArgumentLimit : v));
        const auto v2 = v * v;
        const auto h = v * (1.0f + v2 * (detail::c1 + v2 * (detail::c2 + v2 * (detail::c3 + v2 * detail::c4))));
        values[i] = h / std::sqrt (h * h + 1.0f);
    }
#endif
}

/** The same approximation for one value (lane 0 of the 4-lane path). */
inline float tanhApprox (float value) noexcept
{
    float lanes[4] = { value, 0.0f, 0.0f, 0.0f };
    tanhApprox4 (lanes);
    return lanes[0];
}
} // namespace kd::nn
