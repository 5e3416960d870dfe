/*
 * Manages one heap block through a single allocate and release pair, with every copy going through
 * copyFrom. That method fills a fresh temporary and move-assigns it, so the old contents stay
 * until the new block is ready. The object is either empty, with null pointers and zero counts, or
 * holds a block with both counts above zero.
 */
#include "dsp/AlignedChannelBuffer.h"

#include <cstring>
#include <new>
#include <utility>

namespace kd
{
static constexpr size_t rowAlignment = 16;

AlignedChannelBuffer::AlignedChannelBuffer (int channels, int samples)
{
    allocate (channels, samples);
}

AlignedChannelBuffer::~AlignedChannelBuffer()
{
    release();
}

AlignedChannelBuffer::AlignedChannelBuffer (const AlignedChannelBuffer& other)
{
    copyFrom (other.rows, other.numChannels, other.numSamples);
}

AlignedChannelBuffer& AlignedChannelBuffer::operator= (const AlignedChannelBuffer& other)
{
    if (this != &other)
        copyFrom (other.rows, other.numChannels, other.numSamples);

    return *this;
}

AlignedChannelBuffer::AlignedChannelBuffer (AlignedChannelBuffer&& other) noexcept
    : rows (std::exchange (other.rows, nullptr)),
      storage (std::exchange (other.storage, nullptr)),
      numChannels (std::exchange (other.numChannels, 0)),
      numSamples (std::exchange (other.numSamples, 0))
{
}

AlignedChannelBuffer& AlignedChannelBuffer::operator= (AlignedChannelBuffer&& other) noexcept
{
    if (this != &other)
    {
        // Frees the old block before its pointer is overwritten. Without the self check above, a
        // self-move would lose the contents here.
        release();
        rows = std::exchange (other.rows, nullptr);
        storage = std::exchange (other.storage, nullptr);
        numChannels = std::exchange (other.numChannels, 0);
        numSamples = std::exchange (other.numSamples, 0);
    }

    return *this;
}

void AlignedChannelBuffer::copyFrom (const float* const* source, int channels, int samples)
{
    // build the copy first, so that copying from a view of our own rows stays valid
    AlignedChannelBuffer copy (channels, samples);

    // A null source, or a null row within it, leaves zeros, since the new block starts out
    // cleared.
    if (source != nullptr)
        for (int ch = 0; ch < copy.numChannels; ++ch)
            if (source[ch] != nullptr && copy.numSamples > 0)
                std::memcpy (copy.rows[ch], source[ch], sizeof (float) * (size_t) copy.numSamples);

    *this = std::move (copy);
}

void AlignedChannelBuffer::copyFrom (const juce::AudioBuffer<float>& source)
{
    copyFrom (source.getArrayOfReadPointers(), source.getNumChannels(), source.getNumSamples());
}

const float* AlignedChannelBuffer::getReadPointer (int channel) const noexcept
{
    jassert (juce::isPositiveAndBelow (channel, numChannels));
    return rows[channel];
}

float* AlignedChannelBuffer::getWritePointer (int channel) noexcept
{
    jassert (juce::isPositiveAndBelow (channel, numChannels));
    return rows[channel];
}

void AlignedChannelBuffer::allocate (int channels, int samples)
{
    // Empties the object first, so a size of zero or less, or a throwing operator new, ends with
    // null pointers and zero counts.
    release();

    if (channels <= 0 || samples <= 0)
        return;

    // rows first, each rounded up to a multiple of 16 bytes, then the row pointers
    const auto stride = ((size_t) samples * sizeof (float) + rowAlignment - 1) & ~(rowAlignment - 1);
    // Five samples take 20 bytes, rounded up to a stride of 32; two channels with 8-byte pointers
    // then need 2 * 32 + 2 * 8 = 80 bytes.
    const auto bytes = stride * (size_t) channels + sizeof (float*) * (size_t) channels;

    storage = ::operator new (bytes, std::align_val_t { rowAlignment });
    std::memset (storage, 0, bytes);

    auto* base = static_cast<char*> (storage);
    rows = reinterpret_cast<float**> (base + stride * (size_t) channels);

    for (int ch = 0; ch < channels; ++ch)
        rows[ch] = reinterpret_cast<float*> (base + stride * (size_t) ch);

    numChannels = channels;
    numSamples = samples;
}

void AlignedChannelBuffer::release() noexcept
{
    // Memory from the aligned operator new must go back through the delete that takes the same
    // alignment.
    if (storage != nullptr)
        ::operator delete (storage, std::align_val_t { rowAlignment });

    storage = nullptr;
    rows = nullptr;
    numChannels = 0;
    numSamples = 0;
}
} // namespace kd
