#pragma once

#include "dsp/LstmModelLoader.h"
#include "dsp/LstmTypes.h"

#include <juce_core/juce_core.h>

#include <cstdint>

/** One amp network: an LSTM layer of H units over N inputs followed by a dense
    layer with one output, run one sample at a time at the model's rate.
    A chooses the activation approximations (full or light).

    Weights and state live in fixed-size arrays inside the object. Loading
    happens on the message thread while processing is stopped; process() runs
    on the audio thread and never allocates, locks or calls the maths library.
*/
template <int H, int N, kd::LstmActivationSet A>
class LstmModel
{
public:
    static constexpr int hiddenSize = H;
    static constexpr int numInputs = N;
    static constexpr kd::LstmActivationSet activations = A;

    enum class KernelChoice
    {
        best,     // the widest build the CPU runs (see kd::lstmWidestKernel)
        avx2,     // AVX2/FMA, where the CPU has them
        portable  // the baseline build, on any CPU
    };

    LstmModel() noexcept { useKernel (KernelChoice::best); }

    /** Loads the named model resource. All weights are replaced only when the
        whole file reads correctly; otherwise the weights stay as they were,
        the reason is kept (getLastError) and false comes back. The hidden and
        cell state stay untouched. */
    bool loadModel (const juce::String& resourceName, double newSampleRate)
    {
        sampleRate = newSampleRate;
        kd::LstmWeightSet set;

        if (! kd::loadLstmWeightSet (resourceName, H, N, set, lastError))
            return false;

        setWeights (set);
        lastError = {};
        return true;
    }

    /** Replaces all weights. The set must be sized for H units and N inputs. */
    void setWeights (const kd::LstmWeightSet& set) noexcept
    {
        jassert (set.hiddenSize == H && set.numInputs == N);
        if (set.hiddenSize != H || set.numInputs != N)
            return;

        for (int gate = 0; gate < 4; ++gate)
        {
            for (int j = 0; j < H; ++j)
            {
                for (int n = 0; n < N; ++n)
                    weights.inputT[n][gate][j] = set.inputWeight (gate, j, n);

                for (int k = 0; k < H; ++k)
                    weights.recurrentT[k][gate][j] = set.recurrentWeight (gate, j, k);

                weights.bias[gate][j] = set.gateBias (gate, j);
            }
        }

        for (int j = 0; j < H; ++j)
            weights.dense[j] = set.dense[(size_t) j];

        weights.denseBias = set.denseBias;
        weightsFingerprint = fingerprintOf (weights);
        pairingPays = kd::lstmPairingPays (sizeof (weights));
    }

    /** Clears the hidden and cell state. */
    void reset() noexcept { state = {}; }

    /** Puts a hidden and cell state back, one taken earlier with getState(). */
    void setState (const kd::LstmState<H>& newState) noexcept { state = newState; }

    /** Runs the network over x in place. gain holds one input gain per sample;
        conditioning one conditioning value per sample (read by two-input
        networks only). Audio thread. */
    void process (float* x, int numSamples, const float* gain, const float* conditioning) noexcept
    {
        kernel (weights, state, x, numSamples, gain, conditioning);
    }

    /** Runs this network over two channels at once: x with this model's state,
        partnerX with partner's, both through this model's weights, each weight
        read once for both. Each channel comes out as its own process() call
        would give it (the kernels sum in the same order). Call it only when
        sharesWeightsWith (partner). Audio thread. */
    void processPair (LstmModel& partner, float* x, float* partnerX, int numSamples, const float* gain,
                      const float* partnerGain, const float* conditioning, const float* partnerConditioning) noexcept
    {
        pairKernel (weights, state, partner.state, x, partnerX, numSamples, gain, partnerGain, conditioning,
                    partnerConditioning);
    }

    /** True when both hold the same weights (compared by a fingerprint taken
        when they were set) and so may run as one pair. */
    bool sharesWeightsWith (const LstmModel& other) const noexcept
    {
        return weightsFingerprint == other.weightsFingerprint && kernel == other.kernel;
    }

    /** True when this machine's L1 data cache cannot hold the weights, so that
        running two channels as a pair saves fetching them twice per step. */
    bool pairsPay() const noexcept { return pairingPays; }

    /** Picks the kernel; false when the CPU cannot run the one asked for,
        which then leaves the portable one in place. */
    bool useKernel (KernelChoice choice) noexcept
    {
        const auto widest = kd::lstmWidestKernel();
        kernelWidth = kd::LstmKernelWidth::portable;
        kernel = &kd::lstmRunPortable<H, N, A>;
        pairKernel = &kd::lstmRunPairPortable<H, N, A>;

#if KD_LSTM_HAS_AVX2_KERNEL
        if (choice == KernelChoice::best && widest == kd::LstmKernelWidth::avx512)
        {
            kernelWidth = kd::LstmKernelWidth::avx512;
            kernel = &kd::lstmRunAvx512<H, N, A>;
            pairKernel = &kd::lstmRunPairAvx512<H, N, A>;
            return true;
        }

        if (choice != KernelChoice::portable && widest != kd::LstmKernelWidth::portable)
        {
            kernelWidth = kd::LstmKernelWidth::avx2;
            kernel = &kd::lstmRunAvx2<H, N, A>;
            pairKernel = &kd::lstmRunPairAvx2<H, N, A>;
            return true;
        }
#endif
        return choice == KernelChoice::portable || widest == kd::LstmKernelWidth::portable;
    }

    /** The build of the kernel in use. */
    kd::LstmKernelWidth getKernelWidth() const noexcept { return kernelWidth; }

    const juce::String& getLastError() const noexcept { return lastError; }
    double getSampleRate() const noexcept { return sampleRate; }

    float getInputWeight (int gate, int j, int n) const noexcept { return weights.inputT[n][gate][j]; }
    float getRecurrentWeight (int gate, int j, int k) const noexcept { return weights.recurrentT[k][gate][j]; }
    float getBias (int gate, int j) const noexcept { return weights.bias[gate][j]; }
    float getDenseWeight (int j) const noexcept { return weights.dense[j]; }
    float getDenseBias() const noexcept { return weights.denseBias; }
    const kd::LstmState<H>& getState() const noexcept { return state; }

private:
    // FNV-1a over the weights' values, field by field (the struct's padding
    // holds no defined bytes). Message thread, at setWeights.
    static uint64_t fingerprintOf (const kd::LstmWeights<H, N>& w) noexcept
    {
        uint64_t hash = 14695981039346656037ull;

        auto add = [&hash] (const void* data, size_t size)
        {
            const auto* bytes = static_cast<const unsigned char*> (data);
            for (size_t i = 0; i < size; ++i)
                hash = (hash ^ bytes[i]) * 1099511628211ull;
        };

        add (w.inputT, sizeof (w.inputT));
        add (w.recurrentT, sizeof (w.recurrentT));
        add (w.bias, sizeof (w.bias));
        add (w.dense, sizeof (w.dense));
        add (&w.denseBias, sizeof (w.denseBias));
        return hash;
    }

    kd::LstmWeights<H, N> weights;
    kd::LstmState<H> state;
    kd::LstmKernel<H, N> kernel = nullptr;
    kd::LstmPairKernel<H, N> pairKernel = nullptr;
    kd::LstmKernelWidth kernelWidth = kd::LstmKernelWidth::portable;
    uint64_t weightsFingerprint = fingerprintOf (weights);
    bool pairingPays = true;
    double sampleRate = 96000.0;
    juce::String lastError;
};
