#pragma once

#include <juce_core/juce_core.h>

#include <algorithm>
#include <vector>

namespace kd
{
/*  Delays each channel by a whole number of samples, block by block: the
    block's first `delay` outputs are what the channel's last block left, the
    rest its own input moved on, so a block costs two copies instead of a
    push and an interpolating read per sample. Starts (and restarts on
    prepare, reset and setDelay) from silence.

    Threads: prepare on the message thread (allocates, processing stopped);
    setDelay, reset and process on the audio thread (no allocation). */
class WholeSampleDelay
{
public:
    void prepare (int numChannels, int maximumDelay)
    {
        channels = std::max (0, numChannels);
        capacity = std::max (0, maximumDelay);
        history.assign ((size_t) (channels * capacity), 0.0f);
        delay = std::min (delay, capacity);
    }

    /** 0 to the prepared maximum (beyond it the maximum); clears the history. */
    void setDelay (int samples) noexcept
    {
        delay = juce::jlimit (0, capacity, samples);
        reset();
    }

    int getDelay() const noexcept { return delay; }

    void reset() noexcept { std::fill (history.begin(), history.end(), 0.0f); }

    /** out[i] = the channel's input `delay` samples before in[i]. `in` and
        `out` hold numSamples samples and must not overlap. */
    void process (int channel, const float* in, float* out, int numSamples) noexcept
    {
        jassert (channel >= 0 && channel < channels && in != out);

        if (numSamples <= 0 || channel < 0 || channel >= channels)
            return;

        if (delay == 0)
        {
            std::copy (in, in + numSamples, out);
            return;
        }

        auto* held = history.data() + (size_t) (channel * capacity); // the channel's last `delay` inputs, oldest first

        if (numSamples >= delay)
        {
            std::copy (held, held + delay, out);
            std::copy (in, in + numSamples - delay, out + delay);
            std::copy (in + numSamples - delay, in + numSamples, held);
            return;
        }

        std::copy (held, held + numSamples, out);
        std::copy (held + numSamples, held + delay, held);
        std::copy (in, in + numSamples, held + delay - numSamples);
    }

private:
    std::vector<float> history; // [channel][capacity]
    int channels = 0;
    int capacity = 0;
    int delay = 0;
};
} // namespace kd
