// The AVX-512 LSTM kernel: the gate sums sixteen floats at a time, all of a
// step's sums held in the 32 vector registers at once; the activations, the
// state update and the output as the AVX2 kernel computes them, eight floats
// at a time with the same instructions, so both give the same results. This
// file alone is built with -mavx512f; LstmModel calls it only when the CPU
// (and the system, which must save the wider registers) reports AVX-512F
// along with AVX2 and FMA.
#define KD_LSTM_VECTOR_WIDTH 8
#define KD_LSTM_SUM_WIDTH 16
#include "dsp/LstmKernelBody.h"

namespace kd
{
template <int H, int N, LstmActivationSet A>
void lstmRunAvx512 (const LstmWeights<H, N>& w, LstmState<H>& st, float* x, int numSamples,
                    const float* gain, const float* conditioning) noexcept
{
    SumKernel<H, N, A, 1>::runOne (w, st, x, numSamples, gain, conditioning);
}

template <int H, int N, LstmActivationSet A>
void lstmRunPairAvx512 (const LstmWeights<H, N>& w, LstmState<H>& a, LstmState<H>& b, float* xa, float* xb,
                        int numSamples, const float* gainA, const float* gainB, const float* conditioningA,
                        const float* conditioningB) noexcept
{
    SumKernel<H, N, A, 2>::runPair (w, a, b, xa, xb, numSamples, gainA, gainB, conditioningA, conditioningB);
}
} // namespace kd

KD_LSTM_INSTANTIATE_ALL (lstmRunAvx512)
KD_LSTM_INSTANTIATE_ALL_PAIRS (lstmRunPairAvx512)
