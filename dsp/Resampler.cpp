#include "dsp/Resampler.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <tuple>

namespace kd
{
namespace
{
constexpr float smallestNormal = std::numeric_limits<float>::min();
constexpr int numRows = Resampler::numPhases + 1;

// Second-order sections (fields b0 b1 b2 a1 a2 s1 s2) in series over a block,
// in place: Count of them, or count when Count is 0.
template <int Count, typename Section>
void runSections (Section* sections, float* samples, int numSamples, int count = Count) noexcept
{
    if constexpr (Count > 0)
        count = Count;

    for (int i = 0; i < numSamples; ++i)
    {
        auto x = samples[i];

        for (int k = 0; k < count; ++k)
        {
            auto& q = sections[k];
            const auto y = (x * q.b0) + q.s1;
            q.s1 = (x * q.b1) - (y * q.a1) + q.s2;
            q.s2 = (x * q.b2) - (y * q.a2);
            x = y;
        }

        samples[i] = x;
    }
}
} // namespace

void Resampler::buildTable()
{
    table.assign ((size_t) (numRows * numTaps), 0.0f);

    const double singlePrecisionPi = 3.1415927410125732;

    for (int r = 0; r < numPhases; ++r)
    {
        for (int k = 0; k < numTaps; ++k)
        {
            // offset of tap k from the read position, in 1/32 of a sample
            const int x = r + numPhases * (7 - k) - 128;
            double tap = 1.0;

            if (x != 0)
            {
                const double s = x * 0.03125 * singlePrecisionPi;
                const double c = std::cos (x * 1.5707963267948966 * 0.0078125);
                tap = std::sin (s) / s * c * c;
            }

            table[(size_t) (r * numTaps + k)] = std::abs (tap) < (double) smallestNormal ? 0.0f : (float) tap;
        }
    }

    // the row for position i + 1: row 0 moved one tap on
    auto* last = &table[(size_t) (numPhases * numTaps)];
    last[0] = 0.0f;
    for (int k = 1; k < numTaps; ++k)
        last[k] = table[(size_t) (k - 1)];
    last[4] = 1.0f;

    // every row sums to one
    for (int r = 0; r < numRows; ++r)
    {
        auto* row = &table[(size_t) (r * numTaps)];
        double sum = 0.0;
        for (int k = 0; k < numTaps; ++k)
            sum += (double) row[k];

        const auto divisor = (float) sum;
        for (int k = 0; k < numTaps; ++k)
        {
            const auto q = row[k] / divisor;
            row[k] = std::abs (q) < smallestNormal ? 0.0f : q;
        }
    }
}

int Resampler::prepare (int newMaxBlockSize, double newHostRate, double newInternalRate)
{
    maxBlockSize = std::max (1, newMaxBlockSize);
    hostRate = (int) newHostRate;
    internalRate = (int) newInternalRate;

    // equal rates (or nonsense ones) hand the host block straight to the callback
    passThrough = hostRate == internalRate || hostRate <= 0 || internalRate <= 0;

    if (table.empty())
        buildTable();

    inputBuffer.assign ((size_t) maxBlockSize + inputHistory, 0.0f);
    inputWriteIndex = inputHistory;
    inputOrigin = -inputHistory;

    sections = {};
    numSections = 0;

    if (passThrough)
    {
        maxInternalBlock = maxBlockSize;
        outputMargin = 0;
        outputHistory = 10;
        outputWriteIndex = outputHistory;
        outputOrigin = -outputHistory;
        outputBuffer.assign ((size_t) outputHistory, 0.0f);
        return maxInternalBlock;
    }

    const auto design = juce::dsp::FilterDesign<float>::designIIRLowpassHighOrderButterworthMethod (
        0.49f * (float) std::min (hostRate, 44100), (double) internalRate, lowPassOrder);

    for (auto* coefficients : design)
    {
        // an even order gives second-order sections only
        jassert (coefficients->getFilterOrder() == 2 && numSections < (int) sections.size());

        if (coefficients->getFilterOrder() != 2 || numSections >= (int) sections.size())
            continue;

        const auto* c = coefficients->getRawCoefficients();
        sections[(size_t) numSections++] = { c[0], c[1], c[2], c[3], c[4], 0.0f, 0.0f };
    }

    // 64-bit: the product overflows 32 bits for blocks above about 22000 samples
    const auto ceiling = ((int64_t) hostRate + (int64_t) internalRate * maxBlockSize - 1) / hostRate;
    maxInternalBlock = (int) std::min<int64_t> (ceiling, std::numeric_limits<int>::max() / 2);

    outputMargin = (int) ((double) internalRate / (double) hostRate * 8.0 * 0.5);
    outputHistory = outputMargin + 10;
    outputWriteIndex = outputHistory;
    outputOrigin = -outputHistory;
    outputBuffer.assign ((size_t) maxInternalBlock + (size_t) outputHistory, 0.0f);

    return maxInternalBlock;
}

// inlined into the two conversion loops: one call per sample would cost a
// fifth of the interpolation itself
forcedinline float Resampler::readKernel (const float* x, double position) const noexcept
{
    const auto t = (float) position;
    const auto i = (int) t;
    const auto f = (t - (float) i) * (float) numPhases;
    const auto row = (int) f;
    const auto w = f - (float) row;

    const auto* taps = &table[(size_t) (row * numTaps)];
    const auto* samples = x + i - 3;

    float s0 = 0.0f;
    for (int k = 0; k < numTaps; ++k)
        s0 += taps[k] * samples[k];

    // A position on a row of the table needs no second row: between rates in
    // a whole-number ratio (48 and 96 kHz) every position falls on one, and
    // the next row's sum would only be weighted by zero.
    if (w == 0.0f)
        return s0;

    float s1 = 0.0f;
    for (int k = 0; k < numTaps; ++k)
        s1 += taps[k + numTaps] * samples[k];

    return s0 + (s1 - s0) * w;
}

void Resampler::lowPass (float* samples, int numSamples) noexcept
{
    if (numSamples <= 0)
        return;

    // Every section on one sample before the next, each with the operations
    // of JUCE's IIR filter in their order (so the same bits as running the
    // sections' filters over the block one after another), with coefficients
    // and states held locally instead of four passes through the block.
    auto s = sections;
    const auto count = numSections;

    if (count == (int) s.size())
        runSections<(int) std::tuple_size_v<decltype (s)>> (s.data(), samples, numSamples);
    else
        runSections<0> (s.data(), samples, numSamples, count);

    // the states snap to zero at the end of the block, as the filter's do
    for (int k = 0; k < count; ++k)
        for (auto* state : { &s[(size_t) k].s1, &s[(size_t) k].s2 })
            if (! (*state < -1.0e-8f || *state > 1.0e-8f))
                *state = 0.0f;

    sections = s;
}

void Resampler::process (juce::dsp::AudioBlock<float>& block, Callback& callback) noexcept
{
    const auto total = block.getNumSamples();

    if (total <= (size_t) maxBlockSize)
    {
        processPiece (block, callback);
        return;
    }

    // a block longer than prepared: never overrun the buffers, take it in pieces
    for (size_t start = 0; start < total; start += (size_t) maxBlockSize)
    {
        auto piece = block.getSubBlock (start, std::min ((size_t) maxBlockSize, total - start));
        processPiece (piece, callback);
    }
}

void Resampler::processPiece (juce::dsp::AudioBlock<float>& block, Callback& callback) noexcept
{
    const auto n = (int) block.getNumSamples();
    auto* x = block.getChannelPointer (0);

    const auto internal = beginBlock (x, n);
    float* internalChannels[] = { internal.samples };
    juce::dsp::AudioBlock<float> internalBlock (internalChannels, 1, (size_t) internal.numSamples);
    callback (internalBlock);
    endBlock (x, n);
}

Resampler::InternalBlock Resampler::beginBlock (float* x, int n) noexcept
{
    jassert (n <= maxBlockSize || passThrough);

    if (passThrough || maxBlockSize == 0)
        return { x, juce::jmax (0, n) };

    n = juce::jlimit (0, maxBlockSize, n);

    if (internalRate < hostRate)
        lowPass (x, n);

    pendingBlockStart = inputWriteIndex + inputOrigin;

    // append the block to the input buffer, keeping 8 samples of history
    if ((int64_t) inputBuffer.size() - inputWriteIndex < n)
    {
        std::memmove (inputBuffer.data(), inputBuffer.data() + inputWriteIndex - inputHistory, inputHistory * sizeof (float));
        inputOrigin += inputWriteIndex - inputHistory;
        inputWriteIndex = inputHistory;
    }

    std::copy (x, x + n, inputBuffer.data() + inputWriteIndex);
    inputWriteIndex += n;

    if (outputWriteIndex > outputHistory)
    {
        std::memmove (outputBuffer.data(), outputBuffer.data() + outputWriteIndex - outputHistory, (size_t) outputHistory * sizeof (float));
        outputOrigin += outputWriteIndex - outputHistory;
        outputWriteIndex = outputHistory;
    }

    // up: read the input at the exact time of each new internal sample
    const auto step = (double) hostRate / (double) internalRate;
    auto position = (double) (outputWriteIndex + outputOrigin) * step - (double) inputOrigin;
    const auto readLimit = inputWriteIndex - 4;
    const auto outputEnd = (int64_t) outputBuffer.size();
    pendingFirstNew = outputWriteIndex;

    while ((int64_t) (float) position < readLimit && outputWriteIndex < outputEnd)
    {
        outputBuffer[(size_t) outputWriteIndex++] = readKernel (inputBuffer.data(), position);
        position += step;
    }

    pendingMade = (int) (outputWriteIndex - pendingFirstNew);
    return { outputBuffer.data() + pendingFirstNew, pendingMade };
}

void Resampler::endBlock (float* x, int n) noexcept
{
    if (passThrough || maxBlockSize == 0)
        return;

    n = juce::jlimit (0, maxBlockSize, n);

    if (internalRate > hostRate)
        lowPass (outputBuffer.data() + pendingFirstNew, pendingMade);

    // down: read M + 6 internal samples behind the block's own time
    const auto stepBack = (double) internalRate / (double) hostRate;
    auto readPosition = (double) pendingBlockStart * stepBack - (double) outputOrigin + 4.0 - (double) outputHistory;

    for (int j = 0; j < n; ++j)
    {
        x[j] = readKernel (outputBuffer.data(), readPosition);
        readPosition += stepBack;
    }

    // keep both origins within a second of samples so positions stay precise
    const auto seconds = outputOrigin / internalRate;
    outputOrigin -= seconds * internalRate;
    inputOrigin -= seconds * hostRate;
}
} // namespace kd
