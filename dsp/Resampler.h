#pragma once

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

namespace kd
{
/** Runs one processing step at a fixed internal rate around a host-rate mono
    signal: channel 0 of each host block is converted to the internal rate,
    handed to a callback that processes it in place, converted back and
    written over channel 0 of the same block.

    Both directions use one 8-tap, 32-phase windowed-sinc interpolator with
    linear interpolation between phases; an 8th-order Butterworth low-pass runs
    on the higher-rate side. The signal comes back (M + 6) internal samples
    late (7 host samples at 48 kHz), plus the low-pass's phase delay; at a
    host rate equal to the internal rate the callback gets the block itself.

    prepare() allocates (processing stopped); process() never does (audio
    thread).
*/
class Resampler
{
public:
    using Callback = std::function<void (juce::dsp::AudioBlock<float>&)>;

    static constexpr int numTaps = 8;
    static constexpr int numPhases = 32;
    static constexpr int inputHistory = 8;

    /** (Re)initialises for host blocks of up to maxBlockSize samples and
        returns the largest internal block one call hands to the callback. */
    int prepare (int maxBlockSize, double hostRate, double internalRate);

    /** Converts, calls back and converts back. Blocks longer than prepared
        are handled in prepared-size pieces, one callback per piece. */
    void process (juce::dsp::AudioBlock<float>& block, Callback& callback) noexcept;

    /** The two halves of process() for a caller that runs the internal stage
        of several resamplers together. beginBlock converts x (n samples, at
        most the prepared block size) up and returns the internal block, which
        stays valid until endBlock; endBlock converts it back over the same x.
        Each beginBlock is followed by its endBlock before the next. */
    struct InternalBlock
    {
        float* samples = nullptr;
        int numSamples = 0;
    };

    InternalBlock beginBlock (float* x, int n) noexcept;
    void endBlock (float* x, int n) noexcept;

    /** The output margin M in internal samples (the up-conversion's 4-sample
        look-ahead). */
    int getOutputMargin() const noexcept { return outputMargin; }
    int getMaxInternalBlock() const noexcept { return maxInternalBlock; }

    /** The interpolation table, 33 rows of 8 taps. */
    const std::vector<float>& getInterpolationTable() const noexcept { return table; }

    /** Absolute timeline origins of the two buffers. */
    int64_t getInputOrigin() const noexcept { return inputOrigin; }
    int64_t getOutputOrigin() const noexcept { return outputOrigin; }

private:
    void buildTable();
    float readKernel (const float* x, double position) const noexcept;
    void lowPass (float* samples, int numSamples) noexcept;
    void processPiece (juce::dsp::AudioBlock<float>& block, Callback& callback) noexcept;

    std::vector<float> inputBuffer;
    int64_t inputWriteIndex = inputHistory;
    int64_t inputOrigin = -inputHistory;

    std::vector<float> outputBuffer;
    int64_t outputWriteIndex = 0;
    int64_t outputOrigin = 0;
    int outputHistory = 0;

    // what beginBlock left for endBlock
    int64_t pendingBlockStart = 0;
    int64_t pendingFirstNew = 0;
    int pendingMade = 0;

    int maxBlockSize = 0;
    int hostRate = 0;
    int internalRate = 0;
    int maxInternalBlock = 0;
    int outputMargin = 0;
    bool passThrough = true;

    std::vector<float> table;

    // The low-pass: JUCE's Butterworth design of order 8, four second-order
    // sections (normalised b0 b1 b2 a1 a2 and the two states of the
    // transposed direct form II that JUCE's IIR filter runs them in).
    static constexpr int lowPassOrder = 8;
    struct Section
    {
        float b0 = 0.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;
        float s1 = 0.0f, s2 = 0.0f;
    };
    std::array<Section, lowPassOrder / 2> sections {};
    int numSections = 0; // 0 when passing through
};
} // namespace kd
