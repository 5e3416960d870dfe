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
    and streams through the recurrent weights once per sample. */
template <int H, int N>
struct LstmWeights
{
    static_assert (H % 8 == 0, "the kernels handle the hidden units eight at a time");

    alignas (32) float inputT[N][4][H] {};     // [input n][gate][unit j] = W_gate[j][n]
    alignas (32) float recurrentT[H][4][H] {}; // [previous unit k][gate][unit j] = U_gate[j][k]
    alignas (32) float bias[4][H] {};          // b_ih + b_hh
    alignas (32) float dense[H] {};            // dense weights w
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
/** The AVX2/FMA kernel; call it only when lstmCpuHasAvx2Fma() is true. */
template <int H, int N, LstmActivationSet A>
void lstmRunAvx2 (const LstmWeights<H, N>&, LstmState<H>&, float*, int, const float*, const float*) noexcept;
template <int H, int N, LstmActivationSet A>
void lstmRunPairAvx2 (const LstmWeights<H, N>&, LstmState<H>&, LstmState<H>&, float*, float*, int, const float*,
                      const float*, const float*, const float*) noexcept;
#else
 #define KD_LSTM_HAS_AVX2_KERNEL 0
#endif

/** True when stepping two channels through one copy of weightBytes of
    weights pays: when they overflow the L1 data cache, so that each step of a
    channel on its own would fetch them again from L2. Where they fit, two
    separate runs are as quick or quicker (the pair adds work to share the
    loads). Reads the cache size once; call it off the audio thread. */
bool lstmPairingPays (unsigned long weightBytes) noexcept;

/** True when the CPU running us executes AVX2 and FMA instructions. */
bool lstmCpuHasAvx2Fma() noexcept;

/** The activation approximations on single values, as the kernels compute them
    (portable build): the logistic sigmoid and the hyperbolic tangent. */
float lstmSigmoid (float z, LstmActivationSet set) noexcept;
float lstmTanh (float x, LstmActivationSet set) noexcept;
} // namespace kd
