#pragma once

#include <dense_network/DenseNetwork.h>

#include <atomic>
#include <string>

/*  One channel of the saturation stage: a small dense network drives a
    state-space update, whose low-passed state is blended with the input.

    Per sample x, with state s from the previous sample:
        u = net (x, s);  v = u * k + s;  y = lowpass (v);  s = y;
        out = (s - x) * amount + x
    k = 96000 / sampleRate keeps the state's rate of change independent of
    the sample rate; the first-order low-pass sits at 0.42 x the sample rate.

    A network that could not be loaded leaves the core transparent: process()
    then does nothing. A state that turns non-finite is reset to silence, so one
    bad sample cannot lock the core up.

    Threads: construction and prepare on the message thread; process and reset
    on the audio thread (never concurrently with prepare); setAmount anywhere. */
class VEXACore
{
public:
    using Network = kd::nn::DenseNetwork<2, 16, 16, 1>;

    static constexpr const char* networkResourceName = "Ved1960Edevera_best_data_2x16_json";

    VEXACore();                                       // the embedded network
    explicit VEXACore (const std::string& jsonText); // a network description given as text

    bool isNetworkLoaded() const noexcept { return network.isLoaded(); }

    void prepare (double sampleRate);
    void process (float* samples, int numSamples) noexcept;

    /** left.process (l) and right.process (r) in one loop: the two cores'
        chains of dependent operations (each sample's network waits on the
        sample before) then overlap, for the same output to the bit. */
    static void processPair (VEXACore& left, float* l, VEXACore& right, float* r, int numSamples) noexcept;

    void reset() noexcept;
    void setAmount (float newAmount) noexcept { amount.store (newAmount, std::memory_order_relaxed); }

    float getAmount() const noexcept { return amount.load (std::memory_order_relaxed); }
    float getIncrementScale() const noexcept { return incrementScale; }
    float getState() const noexcept { return state; }
    struct LowpassCoefficients { float b0, b1, a1; };
    LowpassCoefficients getLowpassCoefficients() const noexcept { return { b0, b1, a1 }; }

private:
    void loadNetwork (const std::string& jsonText, const char* source);
    void designLowpass (double sampleRate) noexcept;
    void chooseEvaluation() noexcept;

    template <bool Wide>
    void step (float* samples, int i, float mix) noexcept;
    template <bool Wide>
    void run (float* samples, int numSamples, float mix) noexcept;
    template <bool Wide>
    static void runPair (VEXACore& left, float* l, VEXACore& right, float* r, int numSamples) noexcept;
#if KD_DENSE_NETWORK_WIDE
    __attribute__ ((target ("avx"))) void runWide (float* samples, int numSamples, float mix) noexcept;
    __attribute__ ((target ("avx"))) static void runPairWide (VEXACore& left, float* l, VEXACore& right, float* r,
                                                             int numSamples) noexcept;
#endif

    Network network;
    bool wide = false; // the CPU takes the network's eight-lane evaluation (same output, fewer instructions)
    float incrementScale = 1.0f; // 96000 / sample rate
    float state = 0.0f;
    std::atomic<float> amount { 0.4f };
    float b0 = 0.0f, b1 = 0.0f, a1 = 0.0f; // first-order low-pass, a0 = 1
    float z1 = 0.0f;
};
