// The per-sample LSTM kernel, written once over a vector width and compiled
// twice: LstmKernelPortable.cpp (4 floats, baseline x86-64) and
// LstmKernelAvx2.cpp (8 floats, AVX2 with FMA). Include it only from those two
// files, after defining KD_LSTM_VECTOR_WIDTH.
//
// Everything here sits in an unnamed namespace and uses no inline function of
// the standard library: code built for AVX2 must never be merged by the linker
// into the portable build.

#include "dsp/LstmTypes.h"

#if defined(__SSE__)
 #include <immintrin.h>
#endif

#ifndef KD_LSTM_VECTOR_WIDTH
 #error "define KD_LSTM_VECTOR_WIDTH before including this file"
#endif

namespace
{
constexpr int vectorWidth = KD_LSTM_VECTOR_WIDTH;

typedef float Vec __attribute__ ((vector_size (vectorWidth * 4), may_alias));
typedef int IVec __attribute__ ((vector_size (vectorWidth * 4), may_alias));

inline Vec splat (float x) noexcept
{
#if KD_LSTM_VECTOR_WIDTH == 8
    return Vec { x, x, x, x, x, x, x, x };
#elif KD_LSTM_VECTOR_WIDTH == 4
    return Vec { x, x, x, x };
#else
    return Vec {} + x;
#endif
}
inline Vec load (const float* p) noexcept { return *reinterpret_cast<const Vec*> (p); }
inline void store (float* p, Vec v) noexcept { *reinterpret_cast<Vec*> (p) = v; }

// x < bound ? bound : x, and x > bound ? bound : x: a NaN stays NaN. The
// CPU's max and min give their second operand when either is NaN, so with the
// bound first they are exactly these (one instruction instead of two).
inline Vec atLeast (Vec x, float lowest) noexcept
{
    const Vec bound = splat (lowest);
#if KD_LSTM_VECTOR_WIDTH == 8 && defined(__AVX__)
    return (Vec) _mm256_max_ps ((__m256) bound, (__m256) x);
#elif KD_LSTM_VECTOR_WIDTH == 4 && defined(__SSE__)
    return (Vec) _mm_max_ps ((__m128) bound, (__m128) x);
#else
    return x < bound ? bound : x;
#endif
}

inline Vec atMost (Vec x, float highest) noexcept
{
    const Vec bound = splat (highest);
#if KD_LSTM_VECTOR_WIDTH == 8 && defined(__AVX__)
    return (Vec) _mm256_min_ps ((__m256) bound, (__m256) x);
#elif KD_LSTM_VECTOR_WIDTH == 4 && defined(__SSE__)
    return (Vec) _mm_min_ps ((__m128) bound, (__m128) x);
#else
    return x > bound ? bound : x;
#endif
}

inline float horizontalSum (Vec v) noexcept
{
    float sum = 0.0f;
    for (int i = 0; i < vectorWidth; ++i)
        sum += v[i];
    return sum;
}

// Estimate of 1/sqrt(x), about 12 bits; the tanh refines it by a Newton step.
inline Vec reciprocalSqrtEstimate (Vec x) noexcept
{
#if KD_LSTM_VECTOR_WIDTH == 8 && defined(__AVX__)
    return (Vec) _mm256_rsqrt_ps ((__m256) x);
#elif KD_LSTM_VECTOR_WIDTH == 4 && defined(__SSE__)
    return (Vec) _mm_rsqrt_ps ((__m128) x);
#else
    Vec r;
    for (int i = 0; i < vectorWidth; ++i)
        r[i] = 1.0f / __builtin_sqrtf (x[i]);
    return r;
#endif
}

template <kd::LstmActivationSet>
struct Coefficients;

// P(phi) ~ 2^phi = 1 + phi * (a1 + phi * (a2 + ...)); s(x) = x * (1 + x^2 * (b3 + x^2 * (b5 + ...)))
template <>
struct Coefficients<kd::LstmActivationSet::full>
{
    static constexpr int numExp = 6;
    static constexpr float exp2[numExp] = { 0.693147f, 0.24022979f, 0.05548331f, 0.009679117f, 0.0012435939f, 0.00021718781f };
    static constexpr int numOdd = 4;
    static constexpr float odd[numOdd] = { 0.16665888f, 0.008347773f, 0.00019221811f, 3.5480862e-06f };
};

template <>
struct Coefficients<kd::LstmActivationSet::light>
{
    static constexpr int numExp = 4;
    static constexpr float exp2[numExp] = { 0.69303215f, 0.24137975f, 0.0520324f, 0.013555724f };
    static constexpr int numOdd = 2;
    static constexpr float odd[numOdd] = { 0.16532698f, 0.009702402f };
};

// Exponent range of the sigmoid's 2^t: keeps 2^n inside the float exponent
// field in both directions (above 126 the value would wrap to a tiny number
// and the sigmoid would return 1 for very negative inputs).
constexpr float minExponent = -126.0f;
constexpr float maxExponent = 126.0f;

// Beyond |x| = 32 both tanh forms are 1 to single precision; clamping there
// keeps s^2 finite, so the tanh never yields NaN (which would then stay in the
// cell state for ever).
constexpr float tanhInputLimit = 32.0f;

template <kd::LstmActivationSet A>
inline Vec sigmoid (Vec z) noexcept
{
    using C = Coefficients<A>;

    Vec t = z * splat (-1.442695f);
    t = atMost (atLeast (t, minExponent), maxExponent);

    // n = trunc (t), minus 1 when t < 0 (the comparison gives -1 per true lane)
    const IVec n = __builtin_convertvector (t, IVec) + (IVec) (t < splat (0.0f));
    const Vec phi = t - __builtin_convertvector (n, Vec);
    const Vec twoToN = (Vec) ((n << 23) + 0x3f800000);

    Vec p = splat (C::exp2[C::numExp - 1]);
    for (int i = C::numExp - 2; i >= 0; --i)
        p = splat (C::exp2[i]) + phi * p;
    p = splat (1.0f) + phi * p;

    return splat (1.0f) / (splat (1.0f) + p * twoToN);
}

template <kd::LstmActivationSet A>
inline Vec tanhApprox (Vec x) noexcept
{
    using C = Coefficients<A>;

    x = atLeast (atMost (x, tanhInputLimit), -tanhInputLimit);

    const Vec x2 = x * x;
    Vec poly = splat (C::odd[C::numOdd - 1]);
    for (int i = C::numOdd - 2; i >= 0; --i)
        poly = splat (C::odd[i]) + x2 * poly;
    const Vec s = x * (splat (1.0f) + x2 * poly);

    const Vec q = splat (1.0f) + s * s;
    const Vec r0 = reciprocalSqrtEstimate (q);
    const Vec r = r0 * (splat (1.5f) - splat (0.5f) * q * r0 * r0);
    return s * r;
}

template <int H, int N, kd::LstmActivationSet A>
struct Kernel
{
    static constexpr int numGroups = H / vectorWidth;
    static_assert (H % vectorWidth == 0);

    // Groups of units whose gate sums stay in registers while the recurrent
    // weights stream past: 3 groups x 4 gates = 12 accumulators.
    static constexpr int groupsPerPass = 3;

    template <int firstGroup, int count>
    static void pass (const kd::LstmWeights<H, N>& w, kd::LstmState<H>& st, const float (&u)[N], float* hNew) noexcept
    {
        Vec acc[count][4];

        for (int g = 0; g < count; ++g)
        {
            const int offset = (firstGroup + g) * vectorWidth;

            for (int q = 0; q < 4; ++q)
            {
                acc[g][q] = load (&w.bias[q][offset]);

                for (int n = 0; n < N; ++n)
                    acc[g][q] += load (&w.inputT[n][q][offset]) * splat (u[n]);
            }
        }

        // Four previous units per trip (H is a multiple of eight): a quarter of
        // the loop's own counting, and every sum still takes its terms in the
        // order of k.
        for (int k0 = 0; k0 < H; k0 += 4)
        {
#pragma GCC unroll 4
            for (int dk = 0; dk < 4; ++dk)
            {
                const int k = k0 + dk;
                const Vec hk = splat (st.h[k]);
                const float* row = &w.recurrentT[k][0][firstGroup * vectorWidth];

#pragma GCC unroll 4
                for (int g = 0; g < count; ++g)
                {
#pragma GCC unroll 4
                    for (int q = 0; q < 4; ++q)
                        acc[g][q] += load (row + q * H + g * vectorWidth) * hk;
                }
            }
        }

        for (int g = 0; g < count; ++g)
        {
            const int offset = (firstGroup + g) * vectorWidth;
            const Vec f = sigmoid<A> (acc[g][kd::forgetGate]);
            const Vec i = sigmoid<A> (acc[g][kd::inputGate]);
            const Vec o = sigmoid<A> (acc[g][kd::outputGate]);
            const Vec candidate = tanhApprox<A> (acc[g][kd::cellGate]);

            const Vec c = f * load (&st.c[offset]) + i * candidate;
            store (&st.c[offset], c);
            store (&hNew[offset], o * tanhApprox<A> (c));
        }
    }

    template <int firstGroup>
    static void passesFrom (const kd::LstmWeights<H, N>& w, kd::LstmState<H>& st, const float (&u)[N], float* hNew) noexcept
    {
        if constexpr (firstGroup < numGroups)
        {
            constexpr int left = numGroups - firstGroup;
            constexpr int count = left < groupsPerPass ? left : groupsPerPass;
            pass<firstGroup, count> (w, st, u, hNew);
            passesFrom<firstGroup + count> (w, st, u, hNew);
        }
    }

    static void run (const kd::LstmWeights<H, N>& w, kd::LstmState<H>& st, float* x, int numSamples,
                     const float* gain, const float* conditioning) noexcept
    {
        alignas (32) float hNew[H];

        for (int s = 0; s < numSamples; ++s)
        {
            float u[N];
            u[0] = x[s] * gain[s];
            if constexpr (N > 1)
                u[1] = conditioning[s];

            passesFrom<0> (w, st, u, hNew);

            Vec y = splat (0.0f);
            for (int g = 0; g < numGroups; ++g)
            {
                const Vec h = load (&hNew[g * vectorWidth]);
                store (&st.h[g * vectorWidth], h);
                y += load (&w.dense[g * vectorWidth]) * h;
            }

            x[s] = horizontalSum (y) + w.denseBias;
        }
    }
};

// Two channels through the same weights in one pass: each weight vector is
// loaded once and multiplied into both channels' sums, so a stereo step streams
// the weights (about 39 KB at 48 units, more than the L1 cache holds) once
// instead of twice. Each channel's state is its own, and every sum takes its
// terms in the same order as Kernel's, so each channel's result is the one
// Kernel gives it alone.
template <int H, int N, kd::LstmActivationSet A>
struct PairKernel
{
    static constexpr int numGroups = H / vectorWidth;

    // The gate sums of one step, all four gates of all units, lie in memory as
    // 4H contiguous floats in every weight row (input, recurrent and bias
    // alike), so a pass takes any run of vectors of them regardless of gate.
    static constexpr int numSumVectors = 4 * H / vectorWidth;

    // Vectors of sums per pass for each channel: 2 x 6 accumulators leave room
    // for the two broadcast h values and a weight in the 16 AVX registers; the
    // four-float build, without fused multiply-add, keeps 2 x 4 and its products.
    static constexpr int vectorsPerPass = vectorWidth == 8 ? 6 : 4;

    template <int first, int count>
    static void pass (const kd::LstmWeights<H, N>& w, const kd::LstmState<H>& sa, const kd::LstmState<H>& sb,
                      const float (&ua)[N], const float (&ub)[N], float* za, float* zb) noexcept
    {
        const float* bias = &w.bias[0][0];
        Vec acc[2][count];

        for (int v = 0; v < count; ++v)
        {
            const int offset = (first + v) * vectorWidth;
            const Vec b = load (bias + offset);
            acc[0][v] = b;
            acc[1][v] = b;

            for (int n = 0; n < N; ++n)
            {
                const Vec wn = load (&w.inputT[n][0][0] + offset);
                acc[0][v] += wn * splat (ua[n]);
                acc[1][v] += wn * splat (ub[n]);
            }
        }

        for (int k0 = 0; k0 < H; k0 += 4)
        {
#pragma GCC unroll 4
            for (int dk = 0; dk < 4; ++dk)
            {
                const int k = k0 + dk;
                const Vec ha = splat (sa.h[k]);
                const Vec hb = splat (sb.h[k]);
                const float* row = &w.recurrentT[k][0][0] + first * vectorWidth;

#pragma GCC unroll 8
                for (int v = 0; v < count; ++v)
                {
                    const Vec wk = load (row + v * vectorWidth);
                    acc[0][v] += wk * ha;
                    acc[1][v] += wk * hb;
                }
            }
        }

        for (int v = 0; v < count; ++v)
        {
            store (za + (first + v) * vectorWidth, acc[0][v]);
            store (zb + (first + v) * vectorWidth, acc[1][v]);
        }
    }

    template <int first>
    static void passesFrom (const kd::LstmWeights<H, N>& w, const kd::LstmState<H>& sa, const kd::LstmState<H>& sb,
                            const float (&ua)[N], const float (&ub)[N], float* za, float* zb) noexcept
    {
        if constexpr (first < numSumVectors)
        {
            constexpr int left = numSumVectors - first;
            constexpr int count = left < vectorsPerPass ? left : vectorsPerPass;
            pass<first, count> (w, sa, sb, ua, ub, za, zb);
            passesFrom<first + count> (w, sa, sb, ua, ub, za, zb);
        }
    }

    // The new cell and hidden state from one channel's gate sums.
    static void update (kd::LstmState<H>& st, const float* z, float* hNew) noexcept
    {
        for (int g = 0; g < numGroups; ++g)
        {
            const int offset = g * vectorWidth;
            const Vec f = sigmoid<A> (load (z + kd::forgetGate * H + offset));
            const Vec i = sigmoid<A> (load (z + kd::inputGate * H + offset));
            const Vec o = sigmoid<A> (load (z + kd::outputGate * H + offset));
            const Vec candidate = tanhApprox<A> (load (z + kd::cellGate * H + offset));

            const Vec c = f * load (&st.c[offset]) + i * candidate;
            store (&st.c[offset], c);
            store (&hNew[offset], o * tanhApprox<A> (c));
        }
    }

    static float output (const kd::LstmWeights<H, N>& w, kd::LstmState<H>& st, const float* hNew) noexcept
    {
        Vec y = splat (0.0f);
        for (int g = 0; g < numGroups; ++g)
        {
            const Vec h = load (&hNew[g * vectorWidth]);
            store (&st.h[g * vectorWidth], h);
            y += load (&w.dense[g * vectorWidth]) * h;
        }

        return horizontalSum (y) + w.denseBias;
    }

    static void run (const kd::LstmWeights<H, N>& w, kd::LstmState<H>& sa, kd::LstmState<H>& sb, float* xa, float* xb,
                     int numSamples, const float* gainA, const float* gainB, const float* conditioningA,
                     const float* conditioningB) noexcept
    {
        alignas (32) float za[4 * H];
        alignas (32) float zb[4 * H];
        alignas (32) float hNew[H];

        for (int s = 0; s < numSamples; ++s)
        {
            float ua[N], ub[N];
            ua[0] = xa[s] * gainA[s];
            ub[0] = xb[s] * gainB[s];
            if constexpr (N > 1)
            {
                ua[1] = conditioningA[s];
                ub[1] = conditioningB[s];
            }

            passesFrom<0> (w, sa, sb, ua, ub, za, zb);

            update (sa, za, hNew);
            xa[s] = output (w, sa, hNew);
            update (sb, zb, hNew);
            xb[s] = output (w, sb, hNew);
        }
    }
};
} // namespace

// Instantiates the kernel entry point NAME for every network shape in use:
// the amp's full (48 units) and lighter (40 units) models with one or two
// inputs, and the small 8-unit networks of the tests.
#define KD_LSTM_INSTANTIATE(NAME, H, N, A) \
    template void kd::NAME<H, N, kd::LstmActivationSet::A> (const kd::LstmWeights<H, N>&, kd::LstmState<H>&, float*, int, const float*, const float*) noexcept;

#define KD_LSTM_INSTANTIATE_ALL(NAME)         \
    KD_LSTM_INSTANTIATE (NAME, 48, 1, full)   \
    KD_LSTM_INSTANTIATE (NAME, 48, 2, full)   \
    KD_LSTM_INSTANTIATE (NAME, 40, 1, light)  \
    KD_LSTM_INSTANTIATE (NAME, 40, 2, light)  \
    KD_LSTM_INSTANTIATE (NAME, 48, 1, light)  \
    KD_LSTM_INSTANTIATE (NAME, 48, 2, light)  \
    KD_LSTM_INSTANTIATE (NAME, 40, 1, full)   \
    KD_LSTM_INSTANTIATE (NAME, 40, 2, full)   \
    KD_LSTM_INSTANTIATE (NAME, 8, 1, full)    \
    KD_LSTM_INSTANTIATE (NAME, 8, 2, full)    \
    KD_LSTM_INSTANTIATE (NAME, 8, 1, light)   \
    KD_LSTM_INSTANTIATE (NAME, 8, 2, light)

#define KD_LSTM_INSTANTIATE_PAIR(NAME, H, N, A)                                                                     \
    template void kd::NAME<H, N, kd::LstmActivationSet::A> (const kd::LstmWeights<H, N>&, kd::LstmState<H>&,        \
                                                             kd::LstmState<H>&, float*, float*, int, const float*, \
                                                             const float*, const float*, const float*) noexcept;

#define KD_LSTM_INSTANTIATE_ALL_PAIRS(NAME)        \
    KD_LSTM_INSTANTIATE_PAIR (NAME, 48, 1, full)   \
    KD_LSTM_INSTANTIATE_PAIR (NAME, 48, 2, full)   \
    KD_LSTM_INSTANTIATE_PAIR (NAME, 40, 1, light)  \
    KD_LSTM_INSTANTIATE_PAIR (NAME, 40, 2, light)  \
    KD_LSTM_INSTANTIATE_PAIR (NAME, 48, 1, light)  \
    KD_LSTM_INSTANTIATE_PAIR (NAME, 48, 2, light)  \
    KD_LSTM_INSTANTIATE_PAIR (NAME, 40, 1, full)   \
    KD_LSTM_INSTANTIATE_PAIR (NAME, 40, 2, full)   \
    KD_LSTM_INSTANTIATE_PAIR (NAME, 8, 1, full)    \
    KD_LSTM_INSTANTIATE_PAIR (NAME, 8, 2, full)    \
    KD_LSTM_INSTANTIATE_PAIR (NAME, 8, 1, light)   \
    KD_LSTM_INSTANTIATE_PAIR (NAME, 8, 2, light)
