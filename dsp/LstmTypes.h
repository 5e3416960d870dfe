#pragma once

namespace kd
{
/** The two activation approximations of the amp networks: the full models use
    higher-degree polynomials, the lighter "_perf" models cheaper ones. */
enum class LstmActivationSet
{
    full,
    light
};

/** Gate order of every gate-wise group in memory. */
enum LstmGate
{
    forgetGate = 0,
    inputGate = 1,
    outputGate = 2,
    cellGate = 3
};

/** The weights of one LSTM layer of H units over N inputs with a dense output,
    laid out for the per-sample kernel: for each input or previous hidden unit,
    the weights of all four gates follow each other, and within a gate the H
    units are contiguous. So the kernel reads each gate group as whole vectors
    and streams through the recurrent weights once per sample. Every row
    starts a cache line (rows are 16 H bytes), so no vector of sixteen floats
    straddles two. */
template <int H, int N>
struct LstmWeights
{
    static_assert (H % 8 == 0, "the kernels handle the hidden units eight at a time");

    alignas (64) float inputT[N][4][H] {};     // [input n][gate][unit j] = W_gate[j][n]
    alignas (64) float recurrentT[H][4][H] {}; // [previous unit k][gate][unit j] = U_gate[j][k]
    alignas (64) float bias[4][H] {};          // b_ih + b_hh
    alignas (64) float dense[H] {};            // dense weights w
    float denseBias = 0.0f;                    // dense bias d
};

/** Hidden and cell state of one LSTM layer. */
template <int H>
struct LstmState
{
    alignas (32) float h[H] {};
    alignas (32) float c[H] {};
};

/** One run of the network over numSamples samples, in place: x[k] becomes the
    network output for the input x[k] * gain[k] (and conditioning[k] for
    two-input networks; it is not read otherwise). */
template <int H, int N>
using LstmKernel = void (*) (const LstmWeights<H, N>&, LstmState<H>&, float* x, int numSamples,
                             const float* gain, const float* conditioning) noexcept;

/** One run of the same network over two channels at once, each with its own
    state, input, gains and conditioning: what two LstmKernel runs give, with
    each weight read once for both. */
template <int H, int N>
using LstmPairKernel = void (*) (const LstmWeights<H, N>&, LstmState<H>& a, LstmState<H>& b, float* xa, float* xb,
                                 int numSamples, const float* gainA, const float* gainB, const float* conditioningA,
                                 const float* conditioningB) noexcept;

/** The portable kernel, built for the baseline instruction set of the target. */
template <int H, int N, LstmActivationSet A>
void lstmRunPortable (const LstmWeights<H, N>&, LstmState<H>&, float*, int, const float*, const float*) noexcept;
template <int H, int N, LstmActivationSet A>
void lstmRunPairPortable (const LstmWeights<H, N>&, LstmState<H>&, LstmState<H>&, float*, float*, int, const float*,
                          const float*, const float*, const float*) noexcept;

#if defined(__x86_64__) || defined(__i386__)
 #define KD_LSTM_HAS_AVX2_KERNEL 1
/** The AVX2/FMA kernel; call it only when lstmWidestKernel() is avx2 or wider. */
template <int H, int N, LstmActivationSet A>
void lstmRunAvx2 (const LstmWeights<H, N>&, LstmState<H>&, float*, int, const float*, const float*) noexcept;
template <int H, int N, LstmActivationSet A>
void lstmRunPairAvx2 (const LstmWeights<H, N>&, LstmState<H>&, LstmState<H>&, float*, float*, int, const float*,
                      const float*, const float*, const float*) noexcept;

/** The AVX-512 kernel (its results are the AVX2 kernel's); call it only when
    lstmWidestKernel() is avx512. */
template <int H, int N, LstmActivationSet A>
void lstmRunAvx512 (const LstmWeights<H, N>&, LstmState<H>&, float*, int, const float*, const float*) noexcept;
template <int H, int N, LstmActivationSet A>
void lstmRunPairAvx512 (const LstmWeights<H, N>&, LstmState<H>&, LstmState<H>&, float*, float*, int, const float*,
                        const float*, const float*, const float*) noexcept;
#else
 #define KD_LSTM_HAS_AVX2_KERNEL 0
#endif

/** The builds of the kernel, narrowest first. */
enum class LstmKernelWidth
{
    portable, // the baseline instruction set, four floats at a time
    avx2,     // AVX2 with fused multiply-add, eight floats at a time
    avx512    // gate sums sixteen floats at a time
};

/** The widest kernel the CPU running us executes. The environment variable
    KD_LSTM_KERNEL set to "portable" or "avx2" narrows it, so that a bench
    can stand in for a machine without the wider instructions. Read once;
    call it off the audio thread. */
LstmKernelWidth lstmWidestKernel() noexcept;

/** "portable", "AVX2/FMA" or "AVX-512", for benches and logs. */
const char* lstmKernelName (LstmKernelWidth) noexcept;

/** The activation approximations on single values, as the kernels compute them
    (portable build): the logistic sigmoid and the hyperbolic tangent. */
float lstmSigmoid (float z, LstmActivationSet set) noexcept;
float lstmTanh (float x, LstmActivationSet set) noexcept;
} // namespace kd
