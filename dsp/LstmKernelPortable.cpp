// The portable LSTM kernel: four floats at a time, baseline instruction set.
#define KD_LSTM_VECTOR_WIDTH 4
#include "dsp/LstmKernelBody.h"

#include <unistd.h>

namespace kd
{
template <int H, int N, LstmActivationSet A>
void lstmRunPortable (const LstmWeights<H, N>& w, LstmState<H>& st, float* x, int numSamples,
                      const float* gain, const float* conditioning) noexcept
{
    Kernel<H, N, A>::run (w, st, x, numSamples, gain, conditioning);
}

template <int H, int N, LstmActivationSet A>
void lstmRunPairPortable (const LstmWeights<H, N>& w, LstmState<H>& a, LstmState<H>& b, float* xa, float* xb, int numSamples,
                      const float* gainA, const float* gainB, const float* conditioningA, const float* conditioningB) noexcept
{
    PairKernel<H, N, A>::run (w, a, b, xa, xb, numSamples, gainA, gainB, conditioningA, conditioningB);
}

bool lstmPairingPays (unsigned long weightBytes) noexcept
{
    // 0 where the system does not say: then pair, as on a small cache
    static const long l1 = sysconf (_SC_LEVEL1_DCACHE_SIZE);
    return l1 <= 0 || weightBytes > (unsigned long) l1;
}

bool lstmCpuHasAvx2Fma() noexcept
{
#if KD_LSTM_HAS_AVX2_KERNEL
    static const bool supported = __builtin_cpu_supports ("avx2") && __builtin_cpu_supports ("fma");
    return supported;
#else
    return false;
#endif
}

float lstmSigmoid (float z, LstmActivationSet set) noexcept
{
    const auto v = splat (z);
    return set == LstmActivationSet::full ? sigmoid<LstmActivationSet::full> (v)[0]
                                          : sigmoid<LstmActivationSet::light> (v)[0];
}

float lstmTanh (float x, LstmActivationSet set) noexcept
{
    const auto v = splat (x);
    return set == LstmActivationSet::full ? tanhApprox<LstmActivationSet::full> (v)[0]
                                          : tanhApprox<LstmActivationSet::light> (v)[0];
}
} // namespace kd

KD_LSTM_INSTANTIATE_ALL (lstmRunPortable)
KD_LSTM_INSTANTIATE_ALL_PAIRS (lstmRunPairPortable)
