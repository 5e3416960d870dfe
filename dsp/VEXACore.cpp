/*
 * Runs a network with feedback over a block of samples, each sample needing the state that the one
 * before it left. The constructors load the network, design the low-pass for 96 kHz and pick the
 * evaluation, so a core can run even before prepare brings the real rate. process and processPair
 * choose a loop once per block, and every loop ends in step, which holds the arithmetic; apart
 * from reset, step alone changes the state and the filter memory.
 */
#include "dsp/VEXACore.h"

#include <NetworkData.h>
#include <juce_core/juce_core.h>

#include <cmath>

VEXACore::VEXACore()
{
    int size = 0;
    const auto* data = NetworkData::getNamedResource (networkResourceName, size);

    if (data == nullptr || size <= 0)
    {
        juce::Logger::writeToLog ("VEXACore: the saturation network \"" + juce::String (networkResourceName)
                                  + "\" is missing; the stage passes the signal through");
    }
    else
    {
        // With false the stream reads the embedded bytes in place, without a copy; they outlast
        // this scope.
        juce::MemoryInputStream stream (data, (size_t) size, false);
        loadNetwork (stream.readEntireStreamAsString().toStdString(), networkResourceName);
    }

    designLowpass (96000.0);
    chooseEvaluation();
}

VEXACore::VEXACore (const std::string& jsonText)
{
    loadNetwork (jsonText, "the given text");
    designLowpass (96000.0);
    chooseEvaluation();
}

void VEXACore::loadNetwork (const std::string& jsonText, const char* source)
{
    std::string error;

    if (! network.loadFromJsonText (jsonText, error))
        juce::Logger::writeToLog ("VEXACore: could not load the saturation network from " + juce::String (source)
                                  + ": " + juce::String (error) + "; the stage passes the signal through");
}

void VEXACore::chooseEvaluation() noexcept
{
#if KD_DENSE_NETWORK_WIDE
    wide = Network::wideAvailable();
#endif
}

void VEXACore::designLowpass (double sampleRate) noexcept
{
    // Bilinear transform prewarped at the cutoff 0.42 fs, in single precision.
    // The cutoff follows the rate, so the coefficients come out the same at every rate.
    const auto fs = (float) sampleRate;
    const auto wc = (0.42f * fs) * 6.2831855f;
    const auto k = wc / std::tan (wc / (2.0f * fs));
    // k / wc is 1 / tan (0.42 pi), about 0.257, which makes g about 0.796 and a1 about 0.591. The
    // gain at zero frequency, (b0 + b1) / (1 + a1), is then 1, so the filter does not pull a
    // steady state towards zero.
    const auto g = 1.0f / (k / wc + 1.0f);
    b0 = g;
    b1 = g;
    a1 = g * (1.0f - k / wc);
}

void VEXACore::prepare (double sampleRate)
{
    // Negated so that NaN is caught along with zero and negative rates, which would spoil the
    // scale below.
    if (! (sampleRate > 0.0))
        sampleRate = 96000.0;

    // At 48 kHz this is 2, at 192 kHz 0.5: fewer steps per second each have to move the state
    // further.
    incrementScale = (float) (96000.0 / sampleRate);
    designLowpass (sampleRate);
    reset();
}

void VEXACore::reset() noexcept
{
    state = 0.0f;
    z1 = 0.0f;
}

// One sample, inlined into the loops of process and processPair (four-lane
// network) or of runWide and runPairWide, which are built for AVX so that the
// eight-lane network inlines too.
template <bool Wide>
__attribute__ ((always_inline)) inline void VEXACore::step (float* samples, int i, float mix) noexcept
{
    const auto x = samples[i];
    const float in[2] = { x, state };
    float u = 0.0f;

#if KD_DENSE_NETWORK_WIDE
    if constexpr (Wide)
        network.forwardWide (in, &u);
    else
#endif
        network.forward (in, &u);

    const auto v = u * incrementScale + state;
    const auto y = b0 * v + z1;
    z1 = b1 * v - a1 * y;
    state = y;

    if (! std::isfinite (state) || ! std::isfinite (z1))
        reset(); // start again from silence instead of carrying Inf or NaN for ever

    // A mix of 0 gives x and 1 gives the state. With x = 0.5, state = 0.3 and mix = 0.4 the result
    // is 0.42. After the reset above, a finite x leaves as x * (1 - mix).
    samples[i] = (state - x) * mix + x;
}

template <bool Wide>
__attribute__ ((always_inline)) inline void VEXACore::run (float* samples, int numSamples, float mix) noexcept
{
    for (int i = 0; i < numSamples; ++i)
        step<Wide> (samples, i, mix);
}

template <bool Wide>
__attribute__ ((always_inline)) inline void VEXACore::runPair (VEXACore& left, float* l, VEXACore& right, float* r,
                                                               int numSamples) noexcept
{
    // Read once per block, so a setAmount during the block is heard from the next one.
    const auto leftMix = left.amount.load (std::memory_order_relaxed);
    const auto rightMix = right.amount.load (std::memory_order_relaxed);

    for (int i = 0; i < numSamples; ++i)
    {
        left.step<Wide> (l, i, leftMix);
        right.step<Wide> (r, i, rightMix);
    }
}

void VEXACore::process (float* samples, int numSamples) noexcept
{
    if (! network.isLoaded())
        return;

    const auto mix = amount.load (std::memory_order_relaxed);

#if KD_DENSE_NETWORK_WIDE
    if (wide)
    {
        runWide (samples, numSamples, mix);
        return;
    }
#endif

    run<false> (samples, numSamples, mix);
}

void VEXACore::processPair (VEXACore& left, float* l, VEXACore& right, float* r, int numSamples) noexcept
{
    // cores that differ in what they run go one after the other
    if (! left.network.isLoaded() || ! right.network.isLoaded() || left.wide != right.wide || l == r)
    {
        // process returns at once for a core without a network, so the other channel is still
        // processed.
        left.process (l, numSamples);
        right.process (r, numSamples);
        return;
    }

#if KD_DENSE_NETWORK_WIDE
    if (left.wide)
    {
        runPairWide (left, l, right, r, numSamples);
        return;
    }
#endif

    runPair<false> (left, l, right, r, numSamples);
}

#if KD_DENSE_NETWORK_WIDE
// Call only while wide is true: a CPU without AVX cannot execute this function.
void VEXACore::runWide (float* samples, int numSamples, float mix) noexcept
{
    run<true> (samples, numSamples, mix);
}

void VEXACore::runPairWide (VEXACore& left, float* l, VEXACore& right, float* r, int numSamples) noexcept
{
    runPair<true> (left, l, right, r, numSamples);
}
#endif
