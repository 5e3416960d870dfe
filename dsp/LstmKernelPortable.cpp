// The portable LSTM kernel: four floats at a time, baseline instruction set.
#define KD_LSTM_VECTOR_WIDTH 4
#include "dsp/LstmKernelBody.h"

#include <stdlib.h>
#include <string.h>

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
    PairKernel<H, N, A>::runPair (w, a, b, xa, xb, numSamples, gainA, gainB, conditioningA, conditioningB);
}

namespace
{
    // The environment's say on a choice made once per process, or nullptr.
    const char* environmentChoice (const char* name) noexcept
    {
        const char* value = getenv (name);
        // A variable set to an empty string counts as unset, so it leaves the detected width
        // alone. The pointer belongs to the environment: compare it at once, don't free or keep
        // it.
        return value != nullptr && *value != 0 ? value : nullptr;
    }

    bool sameText (const char* a, const char* b) noexcept
    {
        return strcmp (a, b) == 0;
    }
} // namespace

// The static local is initialised on the first call, so later changes to the environment have no
// effect and every caller gets the same width.
LstmKernelWidth lstmWidestKernel() noexcept
{
    static const LstmKernelWidth widest = []
    {
        auto width = LstmKernelWidth::portable;
#if KD_LSTM_HAS_AVX2_KERNEL
        // AVX-512 is considered only once AVX2 and FMA are both present; a CPU lacking either
        // stays portable.
        if (__builtin_cpu_supports ("avx2") && __builtin_cpu_supports ("fma"))
            width = __builtin_cpu_supports ("avx512f") ? LstmKernelWidth::avx512 : LstmKernelWidth::avx2;
#endif
        if (const char* forced = environmentChoice ("KD_LSTM_KERNEL"))
        {
            // The override can only lower the detected width: "avx2" on a portable-only CPU
            // changes nothing, and other text, "avx512" included, is ignored. Matching is
            // case-sensitive.
            if (sameText (forced, "portable"))
                width = LstmKernelWidth::portable;
            else if (sameText (forced, "avx2") && width == LstmKernelWidth::avx512)
                width = LstmKernelWidth::avx2;
        }
        return width;
    }();

    return widest;
}

const char* lstmKernelName (LstmKernelWidth width) noexcept
{
    switch (width)
    {
        case LstmKernelWidth::avx512: return "AVX-512";
        case LstmKernelWidth::avx2: return "AVX2/FMA";
        // Leaving the switch here lets a value outside the enum share the portable name.
        case LstmKernelWidth::portable: break;
    }
    return "portable";
}

// Fills a vector with z and reads lane 0, so a scalar caller gets the kernel's own approximation.
// The set is a template argument there, hence the runtime branch; anything but full means light.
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
