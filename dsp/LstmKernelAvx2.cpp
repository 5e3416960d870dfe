// The AVX2/FMA LSTM kernel: eight floats at a time, the activations woven in
// between the gate sums (LstmKernelInterleaved.h). This file alone is built
// with -mavx2 -mfma; LstmModel calls it only when the CPU reports both.
#define KD_LSTM_VECTOR_WIDTH 8
#include "dsp/LstmKernelBody.h"
#include "dsp/LstmKernelInterleaved.h"

namespace kd
{
template <int H, int N, LstmActivationSet A>
void lstmRunAvx2 (const LstmWeights<H, N>& w, LstmState<H>& st, float* x, int numSamples,
                  const float* gain, const float* conditioning) noexcept
{
    InterleavedKernel<H, N, A, 1>::runOne (w, st, x, numSamples, gain, conditioning);
}

template <int H, int N, LstmActivationSet A>
void lstmRunPairAvx2 (const LstmWeights<H, N>& w, LstmState<H>& a, LstmState<H>& b, float* xa, float* xb, int numSamples,
                      const float* gainA, const float* gainB, const float* conditioningA, const float* conditioningB) noexcept
{
    InterleavedKernel<H, N, A, 2>::runPair (w, a, b, xa, xb, numSamples, gainA, gainB, conditioningA, conditioningB);
}
} // namespace kd

KD_LSTM_INSTANTIATE_ALL (lstmRunAvx2)
KD_LSTM_INSTANTIATE_ALL_PAIRS (lstmRunPairAvx2)
