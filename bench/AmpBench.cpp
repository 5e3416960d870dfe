// Prints the cost of the neural amp's parts. Models are random networks of the
// real sizes (the figures do not depend on the weight values), unless the
// embedded models are present, which the DSP figures then use.

#include "EigenLstmAnchor.h"

#include "dsp/LstmModel.h"
#include "dsp/LstmModelLoader.h"
#include "dsp/UnidialAmpDSP.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <ctime>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <random>
#include <vector>

namespace
{
// CPU time of this thread: the machines running this are shared, and time
// spent descheduled says nothing about the code.
struct Clock
{
    using time_point = double;

    // Gives seconds as a double, so 2 s and 500,000,000 ns become 2.5. Only differences between
    // two calls on the same thread mean anything, and work handed to another thread would not be
    // counted.
    static double now()
    {
        timespec t {};
        clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
        return (double) t.tv_sec + 1.0e-9 * (double) t.tv_nsec;
    }
};

double secondsSince (double start)
{
    return Clock::now() - start;
}

// The seed alone decides the weights: two calls with the same sizes and seed give identical sets,
// which is how a model, its partner and the Eigen yardstick come to run the same network.
kd::LstmWeightSet randomWeights (int H, int N, unsigned seed)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> dist (-0.3f, 0.3f);
    kd::LstmWeightSet w;
    // Sizes the arrays first, because the loop below only overwrites elements that exist. The
    // order of the arrays in that loop is part of the result too: another order gives other
    // weights for the same seed.
    w.resize (H, N);
    for (auto* v : { &w.input, &w.recurrent, &w.bias, &w.dense })
        for (auto& x : *v)
            x = dist (rng);
    return w;
}

// A decaying 110 Hz tone with its third harmonic at half level and a little noise. The generator's
// seed is fixed, so equal arguments give the same samples on every call.
std::vector<float> guitarLikeSignal (int n, double rate)
{
    std::vector<float> x ((size_t) n);
    std::mt19937 rng (1);
    std::normal_distribution<float> noise (0.0f, 0.01f);
    for (int i = 0; i < n; ++i)
    {
        const auto t = (double) i / rate;
        // The envelope starts again at each whole second: at t = 1.25 s fmod leaves 0.25, and
        // exp(-0.75) is about 0.47. Just before the next second it has fallen to about 0.05.
        const auto envelope = (float) std::exp (-3.0 * std::fmod (t, 1.0));
        x[(size_t) i] = envelope * 0.4f * (float) (std::sin (2.0 * juce::MathConstants<double>::pi * 110.0 * t)
                                                  + 0.5 * std::sin (2.0 * juce::MathConstants<double>::pi * 330.0 * t))
                        + noise (rng);
    }
    return x;
}

// Times one network size on each kernel this CPU can run, first one channel alone and then two
// channels through processPair, and prints both beside the model's own pairing decision.
template <int H, int N, kd::LstmActivationSet A>
void benchStep (const char* label)
{
    using Model = LstmModel<H, N, A>;
    constexpr int block = 512;
    constexpr int blocks = 40;

    for (auto choice : { Model::KernelChoice::best, Model::KernelChoice::avx2, Model::KernelChoice::portable })
    {
        auto model = std::make_unique<Model>();
        auto partner = std::make_unique<Model>();
        const auto weights = randomWeights (H, N, 7);

        // the first weights of a size in the process time its kernel and
        // pairing (this loop's best comes first): what a start pays for them
        const auto setStart = Clock::now();
        model->setWeights (weights);
        const auto setSeconds = secondsSince (setStart);
        if (choice == Model::KernelChoice::best)
            std::printf ("  %-30s first weights, trials included: %.2f ms\n", label, setSeconds * 1000.0);

        partner->setWeights (weights);
        // A kernel that cannot be selected gets no row. Both models are switched, so the pair
        // timing below runs with the same choice on each side.
        if (! model->useKernel (choice) || ! partner->useKernel (choice))
            continue;
        if (choice == Model::KernelChoice::avx2 && kd::lstmWidestKernel() == kd::LstmKernelWidth::avx2)
            continue; // the same kernel as best

        std::vector<float> x (block), y (block), gain (block, 1.0f), conditioning (block, 0.5f);
        const auto input = guitarLikeSignal (block, 96000.0);

        // one channel alone, then two channels through the pair kernel
        double alone = 1.0e9, pair = 1.0e9;
        // The quickest of 40 rounds counts, since a disturbance such as a cold cache can only add
        // time. The starting value of 1.0e9 seconds merely has to be larger than the first round.
        for (int round = 0; round < 40; ++round)
        {
            auto start = Clock::now();
            for (int b = 0; b < blocks; ++b)
            {
                // process writes its output over x, so the input is copied in again before each
                // block; otherwise the model would be fed its own output. The copy falls inside
                // the timing, once per channel here and in the paired loop alike.
                std::copy (input.begin(), input.end(), x.begin());
                model->process (x.data(), block, gain.data(), conditioning.data());
            }
            alone = std::min (alone, secondsSince (start));

            start = Clock::now();
            for (int b = 0; b < blocks; ++b)
            {
                std::copy (input.begin(), input.end(), x.begin());
                std::copy (input.begin(), input.end(), y.begin());
                model->processPair (*partner, x.data(), y.data(), block, gain.data(), gain.data(),
                                    conditioning.data(), conditioning.data());
            }
            pair = std::min (pair, secondsSince (start));
        }

        // and what the model's own trial at its first weights found: the way
        // the chain steps a stereo pair of this size on this kernel
        const auto steps = blocks * (double) block;
        // A round is 40 blocks of 512, or 20480 steps: 0.006144 s alone prints as 0.300 us. A
        // paired round advances two channels, hence the division by twice the steps: 0.008192 s
        // prints as 0.200 us.
        const auto& tried = model->getPairing();
        std::printf ("  %-30s %-9s %7.3f us per step, %7.3f us per channel step in pairs; stereo steps %s", label,
                     kd::lstmKernelName (model->getKernelWidth()), alone / steps * 1.0e6, pair / (2.0 * steps) * 1.0e6,
                     tried.paired ? "paired" : "apart");
        // Trial times are printed only when the model counted at least one trial round; otherwise
        // the row names KD_LSTM_PAIR in their place.
        if (tried.rounds > 0)
            std::printf (" (trial: %.3f us apart, %.3f us paired)\n", tried.apartNs * 1.0e-3, tried.pairedNs * 1.0e-3);
        else
            std::printf (" (KD_LSTM_PAIR)\n");
    }
}

// The pairing trial run again and again, as the first prepare of a process
// would run it at different moments: how often it pairs, and the spread of
// the paired way's time over the apart way's.
template <int H, int N, kd::LstmActivationSet A>
void benchPairingTrial (const char* label)
{
    using Model = LstmModel<H, N, A>;
    // Kept odd so that the sorted list has a true middle, ratios[7] of 15. The heading printed in
    // main spells out the number 15 and has to change along with this.
    constexpr int trials = 15;

    for (auto choice : { Model::KernelChoice::best, Model::KernelChoice::avx2 })
    {
        auto model = std::make_unique<Model>();
        model->setWeights (randomWeights (H, N, 7));
        if (! model->useKernel (choice))
            continue;
        if (choice == Model::KernelChoice::avx2 && kd::lstmWidestKernel() == kd::LstmKernelWidth::avx2)
            continue;

        std::vector<double> ratios;
        int paired = 0;
        for (int t = 0; t < trials; ++t)
        {
            // Each call yields a fresh verdict and fresh times on the kernel chosen above. A ratio
            // below 1 means pairing was quicker: 450 ns paired over 500 ns apart is 0.9.
            const auto figures = model->timePairing();
            paired += figures.paired ? 1 : 0;
            ratios.push_back (figures.pairedNs / figures.apartNs);
        }

        // The median, the smallest and the largest ratio are read by position below, so they are
        // right only after this sort.
        std::sort (ratios.begin(), ratios.end());
        std::printf ("  %-30s %-9s paired in %2d of %d trials; paired over apart: median %.3f (%.3f to %.3f)\n", label,
                     kd::lstmKernelName (model->getKernelWidth()), paired, trials, ratios[trials / 2], ratios.front(),
                     ratios.back());
    }
}

// The 48-unit, two-input step of our kernels against the Eigen yardstick
// (EigenLstmAnchor.h) on the same weights and input, in alternating rounds so
// that both meet the same load; the best round of each counts.
void benchAgainstEigen()
{
    using Model = LstmModel<48, 2, kd::LstmActivationSet::full>;
    constexpr int block = 512;
    constexpr int blocks = 40;

    std::printf ("\nOne step, 48 units, 2 inputs, against a compile-time Eigen LSTM built for x86-64-v3\n"
                 "(goal AVX2/FMA: at most 0.80 of its time; the ratio is ours over Eigen's, the difference\n"
                 "the largest between the two outputs, which use different activation approximations)\n");

    const auto weights = randomWeights (48, 2, 7);
    // The yardstick is owned by this function as a raw pointer: whatever is created here must go
    // through destroyEigenLstm48. A null result means there is nothing to compare with, and the
    // return below then has nothing to release.
    auto* eigen = anchor::createEigenLstm48 (weights.input.data(), weights.recurrent.data(), weights.bias.data(),
                                             weights.dense.data(), weights.denseBias);
    if (eigen == nullptr)
    {
        std::printf ("  not measured: Eigen was not found at configure time (libeigen3-dev) or this CPU lacks x86-64-v3\n");
        return;
    }

    const auto input = guitarLikeSignal (block, 96000.0);
    std::vector<float> x (block), y (block), gain (block, 1.0f), conditioning (block, 0.5f);

    // AVX2 goes first, so that a CPU whose best kernel is also AVX2 can skip the second pass
    // instead of printing the same row twice.
    for (auto choice : { Model::KernelChoice::avx2, Model::KernelChoice::best })
    {
        auto model = std::make_unique<Model>();
        model->setWeights (weights);
        if (! model->useKernel (choice))
            continue;
        if (choice == Model::KernelChoice::best && model->getKernelWidth() == kd::LstmKernelWidth::avx2)
            continue; // measured already

        // both from a zero state over the same block: the outputs agree
        anchor::destroyEigenLstm48 (eigen);
        eigen = anchor::createEigenLstm48 (weights.input.data(), weights.recurrent.data(), weights.bias.data(),
                                           weights.dense.data(), weights.denseBias);
        std::copy (input.begin(), input.end(), x.begin());
        model->process (x.data(), block, gain.data(), conditioning.data());
        anchor::processEigenLstm48 (*eigen, input.data(), y.data(), block, gain.data(), conditioning.data());
        // Compares this first block only, sample by sample, before the timing rounds run both
        // networks on.
        float difference = 0.0f;
        for (int i = 0; i < block; ++i)
            difference = std::max (difference, std::abs (x[(size_t) i] - y[(size_t) i]));

        double ours = 1.0e9, theirs = 1.0e9;
        for (int round = 0; round < 40; ++round)
        {
            auto start = Clock::now();
            for (int b = 0; b < blocks; ++b)
            {
                // Our side needs this copy because it works in place, while Eigen reads input and
                // writes y. The copy's time is therefore part of our figure and of the ratio.
                std::copy (input.begin(), input.end(), x.begin());
                model->process (x.data(), block, gain.data(), conditioning.data());
            }
            ours = std::min (ours, secondsSince (start));

            start = Clock::now();
            for (int b = 0; b < blocks; ++b)
                anchor::processEigenLstm48 (*eigen, input.data(), y.data(), block, gain.data(), conditioning.data());
            theirs = std::min (theirs, secondsSince (start));
        }

        const auto steps = blocks * (double) block;
        std::printf ("  %-9s %7.1f ns per step, Eigen %7.1f ns: ratio %.3f%s (difference %.1e)\n",
                     kd::lstmKernelName (model->getKernelWidth()), ours / steps * 1.0e9, theirs / steps * 1.0e9,
                     ours / theirs, model->getKernelWidth() == kd::LstmKernelWidth::avx2 ? " (goal 0.80)" : "",
                     (double) difference);
    }

    anchor::destroyEigenLstm48 (eigen);
}

// Installs random models of the real sizes when the embedded ones are absent.
bool installRandomModelsIfNeeded()
{
    // Only the first setup's full model is looked up; its presence stands for the whole set, and
    // the model source is then left as it is.
    std::string probe;
    if (kd::fetchModelText (UnidialAmpDSP<>::engineSetups[0].fullModel, probe))
        return false;

    // Static because the lambda below captures nothing and is still called after this function has
    // returned.
    static std::map<juce::String, std::string> texts;
    unsigned seed = 100;
    for (const auto& s : UnidialAmpDSP<>::engineSetups)
    {
        // The seed advances with every model, so the first setup gets 100 and 101, the next 102
        // and 103. The sizes of 48 and 40 units match the full and lighter networks timed in main.
        texts[s.fullModel] = kd::lstmModelToJson (randomWeights (48, s.numInputs, seed++));
        texts[s.performanceModel] = kd::lstmModelToJson (randomWeights (40, s.numInputs, seed++));
    }

    kd::setModelTextSource ([] (const juce::String& name, std::string& text)
    {
        // Looks up with find, because operator[] would insert an empty text for an unknown name
        // instead of reporting it as absent.
        const auto it = texts.find (name);
        if (it == texts.end())
            return false;
        text = it->second;
        return true;
    });
    return true;
}

void benchDsp (double rate, bool performanceMode)
{
    constexpr int block = 256;
    const int seconds = 4;
    const auto input = guitarLikeSignal ((int) rate * seconds, rate);

    auto amp = std::make_unique<UnidialAmpDSP<>>();
    amp->setKnob (0.5f, true);
    amp->setPerformanceMode (performanceMode);
    amp->prepare (rate, block);

    auto x = input;
    const auto start = Clock::now();
    // Takes whole blocks only. At 44.1 kHz the 176400 samples make 689 blocks and the last 16
    // samples are left out; at 48 and 96 kHz the blocks come out even.
    for (size_t i = 0; i + block <= x.size(); i += block)
        amp->process (x.data() + i, block);
    const auto elapsed = secondsSince (start);

    std::printf ("  %6.1f kHz  %-7s  %6.2f %% of one core (real-time factor %.4f)\n", rate / 1000.0,
                 performanceMode ? "Normal" : "High", 100.0 * elapsed / seconds, elapsed / seconds);
}
} // namespace

int main()
{
    // Holds for this thread until main returns, so it covers every measurement. Without it,
    // decaying values could reach the denormal range, where arithmetic can be many times slower,
    // and distort the figures.
    juce::ScopedNoDenormals noDenormals;

    std::printf ("One LSTM step (goal AVX2/FMA: full 0.3 us, lighter 0.25 us; portable: 0.75 us, 0.6 us)\n");
    benchStep<48, 2, kd::LstmActivationSet::full> ("full, 48 units, 2 inputs");
    benchStep<48, 1, kd::LstmActivationSet::full> ("full, 48 units, 1 input");
    benchStep<40, 2, kd::LstmActivationSet::light> ("lighter, 40 units, 2 inputs");
    benchStep<40, 1, kd::LstmActivationSet::light> ("lighter, 40 units, 1 input");

    std::printf ("\nThe trial of stereo steps apart against paired, run 15 times over (each as a process's first\n"
                 "prepare runs it: pairs only where quicker by more than 3 %% in the median ratio and the quickest rounds)\n");
    benchPairingTrial<48, 2, kd::LstmActivationSet::full> ("full, 48 units, 2 inputs");
    benchPairingTrial<40, 2, kd::LstmActivationSet::light> ("lighter, 40 units, 2 inputs");

    benchAgainstEigen();

    // Has to come before the first prepare below, so that the DSPs find a model source in place
    // when no embedded models exist.
    const bool randomModels = installRandomModelsIfNeeded();
    std::printf ("\nPreparing the amp module's two DSPs, 48 kHz, 256 samples (%s models)\n", randomModels ? "random" : "embedded");
    // Each round builds new DSPs, so whatever makes the later rounds cheaper is kept by the
    // process and not by the objects. Only the two prepare calls are timed.
    for (int round = 0; round < 3; ++round)
    {
        auto left = std::make_unique<UnidialAmpDSP<>>();
        auto right = std::make_unique<UnidialAmpDSP<>>();
        const auto start = Clock::now();
        left->prepare (48000.0, 256);
        right->prepare (48000.0, 256);
        std::printf ("  %-38s %.1f ms\n", round == 0 ? "first (twelve parses, 24 warm-ups)" : "again (24 warm-ups)",
                     secondsSince (start) * 1000.0);
    }

    std::printf ("\nUnidialAmpDSP, one channel, 256-sample blocks\n");
    for (double rate : { 44100.0, 48000.0, 96000.0 })
        for (bool performanceMode : { false, true })
            benchDsp (rate, performanceMode);

    return 0;
}
