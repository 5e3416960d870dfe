#pragma once

#include "dsp/LstmModelLoader.h"
#include "dsp/LstmTrial.h"
#include "dsp/LstmTypes.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <time.h>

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
        best,     // the quicker of the widest build the CPU runs and AVX2 (timed)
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

    /** Replaces all weights. The set must be sized for H units and N inputs.
        The first weights of this size of network in the process also time
        the kernel builds and the two ways to step a stereo pair (see
        getPairing() and getKernelTrial()). Off the audio thread. */
    void setWeights (const kd::LstmWeightSet& set)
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
        weightsSet = true;
        chooseWays();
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

    /** True when stepping two channels through one copy of the weights
        (processPair) was found quicker on this machine, with this kernel, than
        running them one after the other; see getPairing(). */
    bool pairsPay() const noexcept { return pairing.paired; }

    /** Both ways' times per channel step and the way chosen. They were taken
        once per process for this size of network and kernel build, on the
        first weights set (zero rounds: KD_LSTM_PAIR decided instead). */
    const kd::LstmPairingFigures& getPairing() const noexcept { return pairing; }

    /** Picks the kernel; false when the CPU cannot run the one asked for,
        which then leaves the portable one in place. Off the audio thread: a
        kernel build not met before in the process is timed (see getPairing()). */
    bool useKernel (KernelChoice choice)
    {
        kernelChoice = choice;
        const bool ran = pickKernel (choice);
        if (weightsSet)
            chooseWays();
        return ran;
    }

    /** Times two channels apart and as a pair through these weights and the
        kernel in use, each channel from its own copy of the present state, so
        the model's own state stays as it was: the trial the first weights of
        each size run (under a millisecond at 48 units), run again now, for
        benches. Off the audio thread. */
    kd::LstmPairingFigures timePairing() const
    {
        juce::ScopedNoDenormals noDenormals;
        TrialSignal s;
        auto leftState = state, rightState = state;

        auto runApart = [&]
        {
            s.refill();
            kernel (weights, leftState, s.left, s.steps, s.gain, s.conditioning);
            kernel (weights, rightState, s.right, s.steps, s.gain, s.conditioning);
        };

        auto runPaired = [&]
        {
            s.refill();
            pairKernel (weights, leftState, rightState, s.left, s.right, s.steps, s.gain, s.gain, s.conditioning,
                        s.conditioning);
        };

        return kd::timeLstmPairing (runApart, runPaired, &TrialSignal::now, s.rounds, 2 * s.steps);
    }

    /** The build of the kernel in use. */
    kd::LstmKernelWidth getKernelWidth() const noexcept { return kernelWidth; }

    /** Where the best kernel was asked for on a CPU with AVX-512: the times of
        the AVX-512 and AVX2 builds, one channel a step, and which was taken
        (the AVX-512 one unless AVX2 was quicker by more than the margin; both
        give the same bits). Zero rounds where there was no such choice. */
    const kd::LstmKernelFigures& getKernelTrial() const noexcept { return kernelTrial; }

    const juce::String& getLastError() const noexcept { return lastError; }
    double getSampleRate() const noexcept { return sampleRate; }

    float getInputWeight (int gate, int j, int n) const noexcept { return weights.inputT[n][gate][j]; }
    float getRecurrentWeight (int gate, int j, int k) const noexcept { return weights.recurrentT[k][gate][j]; }
    float getBias (int gate, int j) const noexcept { return weights.bias[gate][j]; }
    float getDenseWeight (int j) const noexcept { return weights.dense[j]; }
    float getDenseBias() const noexcept { return weights.denseBias; }
    const kd::LstmState<H>& getState() const noexcept { return state; }

private:
    bool pickKernel (KernelChoice choice) noexcept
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

    // The kernel build and the way to step a stereo pair that trials found
    // quicker for this network's size. Message thread, while processing is
    // stopped (setWeights, useKernel).
    void chooseWays()
    {
        // once per process for each size of network and kernel build: the
        // weights' values do not change the time a step takes
        struct Trials
        {
            std::mutex lock;
            bool kernelDone = false;
            kd::LstmKernelFigures kernel;
            bool pairingDone[3] {};
            kd::LstmPairingFigures pairing[3];
        };

        static Trials trials;
        const std::lock_guard<std::mutex> guard (trials.lock);

        kernelTrial = {};
        if (kernelChoice == KernelChoice::best && kd::lstmWidestKernel() == kd::LstmKernelWidth::avx512)
        {
            if (! trials.kernelDone)
            {
                trials.kernel = tryKernels();
                trials.kernelDone = true;
            }

            kernelTrial = trials.kernel;
            pickKernel (kernelTrial.avx2Chosen ? KernelChoice::avx2 : KernelChoice::best);
        }

        const auto forced = kd::lstmPairingOverride();
        if (forced != kd::LstmPairingOverride::none)
        {
            pairing = {};
            pairing.paired = forced == kd::LstmPairingOverride::always;
            return;
        }

        const auto index = (size_t) kernelWidth;
        if (! trials.pairingDone[index])
        {
            trials.pairing[index] = timePairing();
            trials.pairingDone[index] = true;
        }

        pairing = trials.pairing[index];
    }

    // A tone like a guitar's for the trials, at unit gain and mid conditioning.
    struct TrialSignal
    {
        static constexpr int steps = 96;
        static constexpr int rounds = 9;
        alignas (32) float input[steps], left[steps], right[steps], gain[steps], conditioning[steps];

        TrialSignal()
        {
            for (int i = 0; i < steps; ++i)
            {
                input[i] = 0.3f * std::sin (0.0144f * (float) i) + 0.1f * std::sin (0.0431f * (float) i);
                gain[i] = 1.0f;
                conditioning[i] = 0.5f;
            }
        }

        void refill() noexcept
        {
            std::memcpy (left, input, sizeof (input));
            std::memcpy (right, input, sizeof (input));
        }

        // this thread's own CPU time: the time another program takes the core
        // away from the trial does not count against either way
        static double now() noexcept
        {
            timespec t {};
            clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
            return (double) t.tv_sec + 1.0e-9 * (double) t.tv_nsec;
        }
    };

    // Times the AVX-512 build (the default) against the AVX2 one, one channel
    // through these weights from a copy of the present state.
    kd::LstmKernelFigures tryKernels() const
    {
        kd::LstmKernelFigures figures;
#if KD_LSTM_HAS_AVX2_KERNEL
        juce::ScopedNoDenormals noDenormals;
        TrialSignal s;
        auto wideState = state, narrowState = state;

        auto runWide = [&]
        {
            s.refill();
            kd::lstmRunAvx512<H, N, A> (weights, wideState, s.left, s.steps, s.gain, s.conditioning);
        };

        auto runNarrow = [&]
        {
            s.refill();
            kd::lstmRunAvx2<H, N, A> (weights, narrowState, s.left, s.steps, s.gain, s.conditioning);
        };

        const auto times = kd::timeInTurns (runWide, runNarrow, &TrialSignal::now, s.rounds);
        figures.widestNs = kd::lstmMedianNsPerStep (times.first, s.steps);
        figures.avx2Ns = kd::lstmMedianNsPerStep (times.second, s.steps);
        figures.rounds = s.rounds;
        figures.avx2Chosen = kd::lstmSecondWayWins (times);
#endif
        return figures;
    }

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
    KernelChoice kernelChoice = KernelChoice::best;
    bool weightsSet = false;
    kd::LstmKernelFigures kernelTrial;
    kd::LstmPairingFigures pairing;
    double sampleRate = 96000.0;
    juce::String lastError;
};
