#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace kd
{
/*  An owned block of float samples, one row per channel, every row starting
    on a 16-byte boundary. One allocation holds the rows and the table of row
    pointers. Copies are deep; moves hand the allocation over.

    Not for the audio thread: construction, copying and assignment allocate. */
class AlignedChannelBuffer
{
public:
    AlignedChannelBuffer() noexcept = default;
    AlignedChannelBuffer (int numChannels, int numSamples); // zeroed
    ~AlignedChannelBuffer();

    AlignedChannelBuffer (const AlignedChannelBuffer& other);
    AlignedChannelBuffer& operator= (const AlignedChannelBuffer& other);
    AlignedChannelBuffer (AlignedChannelBuffer&& other) noexcept;
    AlignedChannelBuffer& operator= (AlignedChannelBuffer&& other) noexcept;

    /** Replaces the contents with a copy of `numSamples` samples of every row of `source`. */
    void copyFrom (const float* const* source, int numChannels, int numSamples);
    void copyFrom (const juce::AudioBuffer<float>& source);

    int getNumChannels() const noexcept { return numChannels; }
    int getNumSamples() const noexcept { return numSamples; }
    bool isEmpty() const noexcept { return numChannels == 0 || numSamples == 0; }

    const float* getReadPointer (int channel) const noexcept;
    float* getWritePointer (int channel) noexcept;
    const float* const* getArrayOfReadPointers() const noexcept { return rows; }

private:
    void allocate (int channels, int samples);
    void release() noexcept;

    float** rows = nullptr; // row pointers, inside the allocation; null when empty
    void* storage = nullptr;
    int numChannels = 0;
    int numSamples = 0;
};
} // namespace kd
