#pragma once

#include <juce_core/juce_core.h>

#include <cstring>

/*  JUCE's WAV and AIFF readers allocate, and scan, whatever size a chunk
    header declares: a "bext" chunk claiming a gigabyte in a file of a few
    kilobytes makes them take a gigabyte and stall. Before an impulse response
    from outside (a user's file, the WAV embedded in a state) reaches them, its
    chunk headers are walked here. Any thread; reads the chunk headers only. */
namespace kd::audiofile
{
// False when the stream is a RIFF/WAVE or FORM/AIFF file in which a chunk
// other than the sample data claims more bytes than the file holds. The sample
// data may be cut short (the readers take what is there, and the caller's
// length checks see the claim). Other formats are not walked and pass.
inline bool hasPlausibleChunkSizes (juce::InputStream& in)
{
    const auto total = in.getTotalLength();
    char id[4] {};

    if (total < 12 || ! in.setPosition (0) || in.read (id, 4) != 4)
        return true; // too short for either: the readers refuse it themselves

    const bool riff = std::memcmp (id, "RIFF", 4) == 0;
    const bool form = std::memcmp (id, "FORM", 4) == 0;

    if (! riff && ! form)
        return true;

    for (juce::int64 position = 12; position + 8 <= total;)
    {
        char chunk[4] {};

        if (! in.setPosition (position) || in.read (chunk, 4) != 4)
            break;

        const auto size = (juce::int64) (juce::uint32) (riff ? in.readInt() : in.readIntBigEndian());

        if (position + 8 + size > total)
            return std::memcmp (chunk, riff ? "data" : "SSND", 4) == 0;

        position += 8 + size + (size & 1); // chunks are padded to an even length
    }

    return true;
}
} // namespace kd::audiofile
