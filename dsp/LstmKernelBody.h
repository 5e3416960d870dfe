// The per-sample LSTM kernel, written once over a vector width and compiled
// three times: LstmKernelPortable.cpp (4 floats, baseline x86-64: Kernel and
// PairKernel), LstmKernelAvx2.cpp (8 floats, AVX2 with FMA: the activations
// here, run by LstmKernelInterleaved.h's kernel) and LstmKernelAvx512.cpp
// (SumKernel: gate sums 16 floats at a time, the rest as the AVX2 build).
// Include it only from those files, after defining KD_LSTM_VECTOR_WIDTH (the
// width of the activations and the state update) and optionally
// KD_LSTM_SUM_WIDTH (the width of the gate sums; the vector width when not
// defined).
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

#ifndef KD_LSTM_SUM_WIDTH
 #define KD_LSTM_SUM_WIDTH KD_LSTM_VECTOR_WIDTH
#endif

namespace
{
constexpr int vectorWidth = KD_LSTM_VECTOR_WIDTH;
constexpr int sumWidth = KD_LSTM_SUM_WIDTH;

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

// The vectors the gate sums are taken in: the activations' width, or twice it
// in the AVX-512 build. Every lane takes its terms in the same order whatever
// the width, so the sums come out the same.
typedef float SumVec __attribute__ ((vector_size (sumWidth * 4), may_alias));

inline SumVec splatSum (float x) noexcept
{
#if KD_LSTM_SUM_WIDTH == 16
    return SumVec { x, x, x, x, x, x, x, x, x, x, x, x, x, x, x, x };
#elif KD_LSTM_SUM_WIDTH == 8
    return SumVec { x, x, x, x, x, x, x, x };
#elif KD_LSTM_SUM_WIDTH == 4
    return SumVec { x, x, x, x };
#else
 #error "unsupported sum width"
#endif
}
inline SumVec loadSum (const float* p) noexcept { return *reinterpret_cast<const SumVec*> (p); }
inline void storeSum (float* p, SumVec v) noexcept { *reinterpret_cast<SumVec*> (p) = v; }

// acc + (the weights at w) * h. Where the CPU fuses multiply and add, the
// weights are read by the multiply-add itself, also when another channel's
// multiply-add has just read them: left to itself the compiler loads them
// once into a register for both, one instruction more for every two products
// (the second read finds them in the L1 cache either way).
inline SumVec addWeighted (SumVec acc, const float* w, SumVec h) noexcept
{
#if defined(__FMA__) && (KD_LSTM_SUM_WIDTH == 8 || KD_LSTM_SUM_WIDTH == 16)
    asm ("vfmadd231ps %[w], %[h], %[acc]"
         : [acc] "+v"(acc)
         : [h] "v"(h), [w] "m"(*reinterpret_cast<const SumVec*> (w)));
    return acc;
#else
    return acc + loadSum (w) * h;
#endif
}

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

#if KD_LSTM_SUM_WIDTH == 16
// The same operations on sixteen floats, for the AVX-512 build's activations,
// written without AVX-512 intrinsics: GCC 12's own forms of max, min and the
// half extraction and insertion start from an undefined vector and set off
// its -Wmaybe-uninitialized in its header. The comparisons compile to max
// and min with the bound first, as above.
typedef int ISumVec __attribute__ ((vector_size (64), may_alias));

inline SumVec atLeast (SumVec x, float lowest) noexcept
{
    const SumVec bound = splatSum (lowest);
    return x < bound ? bound : x;
}

inline SumVec atMost (SumVec x, float highest) noexcept
{
    const SumVec bound = splatSum (highest);
    return x > bound ? bound : x;
}

// The AVX2 estimate on each half (AVX-512's own estimate is another one), so
// that the two kernels give the same bits.
inline SumVec reciprocalSqrtEstimate (SumVec x) noexcept
{
    const Vec low = __builtin_shufflevector (x, x, 0, 1, 2, 3, 4, 5, 6, 7);
    const Vec high = __builtin_shufflevector (x, x, 8, 9, 10, 11, 12, 13, 14, 15);
    const Vec a = reciprocalSqrtEstimate (low);
    const Vec b = reciprocalSqrtEstimate (high);
    return __builtin_shufflevector (a, b, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
}
#endif

// The integer vector of a float vector's size. Keyed by the size, since a
// vector type's may_alias attribute would be dropped (with a warning) where
// the type itself named a template specialisation.
template <int bytes>
struct IntVectorOfSize
{
    using Type = IVec;
};

#if KD_LSTM_SUM_WIDTH == 16
template <>
struct IntVectorOfSize<64>
{
    using Type = ISumVec;
};
#endif

template <typename V>
inline V broadcast (float x) noexcept
{
    if constexpr (sizeof (V) == sizeof (Vec))
        return splat (x);
    else
        return splatSum (x);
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

template <kd::LstmActivationSet A, typename V>
inline V sigmoid (V z) noexcept
{
    using C = Coefficients<A>;
    using I = typename IntVectorOfSize<(int) sizeof (V)>::Type;

    V t = z * broadcast<V> (-1.442695f);
    t = atMost (atLeast (t, minExponent), maxExponent);

    // n = trunc (t), minus 1 when t < 0 (the comparison gives -1 per true lane)
    const I n = __builtin_convertvector (t, I) + (I) (t < broadcast<V> (0.0f));
    const V phi = t - __builtin_convertvector (n, V);
    const V twoToN = (V) ((n << 23) + 0x3f800000);

    V p = broadcast<V> (C::exp2[C::numExp - 1]);
    for (int i = C::numExp - 2; i >= 0; --i)
        p = broadcast<V> (C::exp2[i]) + phi * p;
    p = broadcast<V> (1.0f) + phi * p;

    return broadcast<V> (1.0f) / (broadcast<V> (1.0f) + p * twoToN);
}

template <kd::LstmActivationSet A, typename V>
inline V tanhApprox (V x) noexcept
{
    using C = Coefficients<A>;

    x = atLeast (atMost (x, tanhInputLimit), -tanhInputLimit);

    const V x2 = x * x;
    V poly = broadcast<V> (C::odd[C::numOdd - 1]);
    for (int i = C::numOdd - 2; i >= 0; --i)
        poly = broadcast<V> (C::odd[i]) + x2 * poly;
    const V s = x * (broadcast<V> (1.0f) + x2 * poly);

    const V q = broadcast<V> (1.0f) + s * s;
    const V r0 = reciprocalSqrtEstimate (q);
    const V r = r0 * (broadcast<V> (1.5f) - broadcast<V> (0.5f) * q * r0 * r0);
    return s * r;
}

// The entry points' shapes, one channel and a pair, over a kernel whose
// run() takes C channels as arrays (passing the wrong count does not compile).
template <typename Derived, int H, int N>
struct ChannelEntryPoints
{
    static void runOne (const kd::LstmWeights<H, N>& w, kd::LstmState<H>& st, float* x, int numSamples,
                        const float* gain, const float* conditioning) noexcept
    {
        kd::LstmState<H>* const states[1] = { &st };
        float* const xs[1] = { x };
        const float* const gains[1] = { gain };
        const float* const conds[1] = { conditioning };
        Derived::run (w, states, xs, numSamples, gains, conds);
    }

    static void runPair (const kd::LstmWeights<H, N>& w, kd::LstmState<H>& sa, kd::LstmState<H>& sb, float* xa,
                         float* xb, int numSamples, const float* gainA, const float* gainB, const float* conditioningA,
                         const float* conditioningB) noexcept
    {
        kd::LstmState<H>* const states[2] = { &sa, &sb };
        float* const xs[2] = { xa, xb };
        const float* const gains[2] = { gainA, gainB };
        const float* const conds[2] = { conditioningA, conditioningB };
        Derived::run (w, states, xs, numSamples, gains, conds);
    }
};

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

// One or two channels through the same weights in one pass: every gate sum of
// the step, for each channel, then each channel's state update. With two
// channels each weight vector comes into the L1 cache once for both, so a
// stereo step streams the weights (about 39 KB at 48 units, more than some L1
// caches hold) once instead of twice. Each channel's state is its own, and every sum takes its
// terms in the same order as Kernel's, so each channel's result is the one
// Kernel gives it alone.
template <int H, int N, kd::LstmActivationSet A, int C>
struct SumKernel : ChannelEntryPoints<SumKernel<H, N, A, C>, H, N>
{
    static_assert (C == 1 || C == 2);
    static constexpr int numGroups = H / vectorWidth;

    // The gate sums of one step, all four gates of all units, lie in memory as
    // 4H contiguous floats in every weight row (input, recurrent and bias
    // alike), so a pass takes any run of vectors of them regardless of gate.
    static_assert ((4 * H) % sumWidth == 0);
    static constexpr int numSumVectors = 4 * H / sumWidth;

    // Vectors of sums per pass and channel, so that the accumulators, the
    // broadcast h values and a weight fit the registers: the 32 of AVX-512
    // hold all sums of a 48-unit step for two channels; the four-float build,
    // without fused multiply-add, keeps 2 x 4 and its products.
    static constexpr int vectorsPerPass = sumWidth == 16 ? 12 : 8 / C;

    // Channels whose sums one pass takes together: all of them, each
    // broadcast h and weight then serving every channel.
    static constexpr int channelsPerPass = C;

    struct Channel
    {
        kd::LstmState<H>* state;
        float u[N];
        alignas (64) float z[4 * H];
    };

    template <int first, int count>
    static void pass (const kd::LstmWeights<H, N>& w, Channel (&ch)[C]) noexcept
    {
        for (int c0 = 0; c0 < C; c0 += channelsPerPass)
            passOver<first, count> (w, ch + c0);
    }

    // One pass's sums for channelsPerPass channels from ch on.
    template <int first, int count>
    static void passOver (const kd::LstmWeights<H, N>& w, Channel* ch) noexcept
    {
        const float* bias = &w.bias[0][0];
        SumVec acc[channelsPerPass][count];

        for (int v = 0; v < count; ++v)
        {
            const int offset = (first + v) * sumWidth;

            for (int c = 0; c < channelsPerPass; ++c)
            {
                acc[c][v] = loadSum (bias + offset);

                for (int n = 0; n < N; ++n)
                    acc[c][v] += loadSum (&w.inputT[n][0][0] + offset) * splatSum (ch[c].u[n]);
            }
        }

        for (int k0 = 0; k0 < H; k0 += 4)
        {
#pragma GCC unroll 4
            for (int dk = 0; dk < 4; ++dk)
            {
                const int k = k0 + dk;
                SumVec h[channelsPerPass];
                for (int c = 0; c < channelsPerPass; ++c)
                    h[c] = splatSum (ch[c].state->h[k]);

                const float* row = &w.recurrentT[k][0][0] + first * sumWidth;

#pragma GCC unroll 16
                for (int v = 0; v < count; ++v)
                    for (int c = 0; c < channelsPerPass; ++c)
                        acc[c][v] = addWeighted (acc[c][v], row + v * sumWidth, h[c]);
            }
        }

        for (int v = 0; v < count; ++v)
            for (int c = 0; c < channelsPerPass; ++c)
                storeSum (ch[c].z + (first + v) * sumWidth, acc[c][v]);
    }

    template <int first>
    static void passesFrom (const kd::LstmWeights<H, N>& w, Channel (&ch)[C]) noexcept
    {
        if constexpr (first < numSumVectors)
        {
            constexpr int left = numSumVectors - first;
            constexpr int count = left < vectorsPerPass ? left : vectorsPerPass;
            pass<first, count> (w, ch);
            passesFrom<first + count> (w, ch);
        }
    }

    // The new cell and hidden state from one channel's gate sums: sixteen
    // units at a time where the build has the vectors for it, the rest eight
    // or four at a time. Every lane computes the same whatever the width.
    static void update (kd::LstmState<H>& st, const float* z, float* hNew) noexcept
    {
        int offset = 0;

        if constexpr (sumWidth > vectorWidth)
            for (; offset + sumWidth <= H; offset += sumWidth)
                updateUnits<SumVec> (st, z, hNew, offset);

        for (; offset < H; offset += vectorWidth)
            updateUnits<Vec> (st, z, hNew, offset);
    }

    template <typename V>
    static void updateUnits (kd::LstmState<H>& st, const float* z, float* hNew, int offset) noexcept
    {
        // a gate's sums start at a multiple of H floats, which need not be a
        // multiple of the vector's alignment
        typedef V Unaligned __attribute__ ((aligned (4)));
        const auto in = [] (const float* p) { return (V) *reinterpret_cast<const Unaligned*> (p); };
        const auto out = [] (float* p, V v) { *reinterpret_cast<Unaligned*> (p) = v; };

        const V f = sigmoid<A> (in (z + kd::forgetGate * H + offset));
        const V i = sigmoid<A> (in (z + kd::inputGate * H + offset));
        const V o = sigmoid<A> (in (z + kd::outputGate * H + offset));
        const V candidate = tanhApprox<A> (in (z + kd::cellGate * H + offset));

        const V c = f * in (&st.c[offset]) + i * candidate;
        out (&st.c[offset], c);
        out (&hNew[offset], o * tanhApprox<A> (c));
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

    static void run (const kd::LstmWeights<H, N>& w, kd::LstmState<H>* const (&states)[C], float* const (&x)[C],
                     int numSamples, const float* const (&gain)[C], const float* const (&conditioning)[C]) noexcept
    {
        Channel ch[C];
        alignas (64) float hNew[H];

        for (int c = 0; c < C; ++c)
            ch[c].state = states[c];

        for (int s = 0; s < numSamples; ++s)
        {
            for (int c = 0; c < C; ++c)
            {
                ch[c].u[0] = x[c][s] * gain[c][s];
                if constexpr (N > 1)
                    ch[c].u[1] = conditioning[c][s];
            }

            passesFrom<0> (w, ch);

            for (int c = 0; c < C; ++c)
            {
                update (*ch[c].state, ch[c].z, hNew);
                x[c][s] = output (w, *ch[c].state, hNew);
            }
        }
    }
};

template <int H, int N, kd::LstmActivationSet A>
using PairKernel = SumKernel<H, N, A, 2>;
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
