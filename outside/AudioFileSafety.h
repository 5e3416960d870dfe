#pragma once

#include <juce_core/juce_core.h>

#include <cstring>

/*  JUCE's WAV and AIFF readers allocate, and scan, whatever size a chunk
    header declares: a "bext" chunk claiming a gigabyte in a file of a few
    kilobytes makes them take a gigabyte and stall. They also take a format
    chunk's channel count as it stands (read as a signed 16-bit number and
    widened), and build a channel layout of that many channels before anyone
    can look at it: thousands of channels, or 0xffff read as four billion,
    reach arithmetic the sanitizers report. The AIFF reader also takes a
    COMM chunk's sample size as it stands and frames the data by it: 0 bits
    divides by zero, tens of thousands of bits leave it reading no frames in
    a loop that never ends, and sizes between whole bytes frame the data
    wrongly; and it starts the samples wherever the SSND chunk's offset
    field points, inside the chunk or not. Before an impulse response from
    outside (a user's file, the WAV embedded in a state) reaches them, its
    chunk headers are walked here, chunk by chunk as the readers walk them.
    Any thread; reads the chunk headers only. */
namespace kd::audiofile
{
namespace detail
{
    struct HeaderFacts
    {
        bool plausibleSizes = true;
        unsigned int fewestChannels = 0xffffu, mostChannels = 0; // over every format chunk
        bool formatSeen = false;
        bool readableSampleSizes = true; // every AIFF COMM chunk: 8, 16, 24 or 32 bits
        bool samplesWithinChunk = true;  // every AIFF SSND chunk: its offset lies inside it
    };

    // Walks the chunks of a RIFF, RF64 or FORM (AIFF, AIFC) file; other
    // formats are not walked and give the default facts.
    inline HeaderFacts walk (juce::InputStream& in)
    {
        HeaderFacts facts;
        const auto total = in.getTotalLength();
        char id[4] {};

        if (total < 12 || ! in.setPosition (0) || in.read (id, 4) != 4)
            return facts; // too short for any: the readers refuse it themselves

        const bool riff = std::memcmp (id, "RIFF", 4) == 0;
        const bool rf64 = std::memcmp (id, "RF64", 4) == 0;
        const bool form = std::memcmp (id, "FORM", 4) == 0;

        if (! riff && ! rf64 && ! form)
            return facts;

        // An RF64 file gives the sample data's 64-bit size in its "ds64"
        // chunk, which must come first; the reader steps over the data by it.
        juce::int64 rf64DataSize = 0;

        if (rf64 && in.setPosition (12))
        {
            char first[4] {};

            if (in.read (first, 4) == 4 && std::memcmp (first, "ds64", 4) == 0)
            {
                in.readInt();     // chunk size
                in.readInt64();   // RIFF size
                rf64DataSize = in.readInt64();
            }
        }

        for (juce::int64 position = 12; position + 8 <= total;)
        {
            char chunk[4] {};

            if (! in.setPosition (position) || in.read (chunk, 4) != 4)
                break;

            auto size = (juce::int64) (juce::uint32) (form ? in.readIntBigEndian() : in.readInt());
            const bool samples = std::memcmp (chunk, form ? "SSND" : "data", 4) == 0;

            if (samples && rf64 && rf64DataSize > 0)
                size = rf64DataSize;

            if (std::memcmp (chunk, form ? "COMM" : "fmt ", 4) == 0)
            {
                // Where each reader reads it, whatever the chunk's own size.
                if (! form)
                    in.readShort(); // format tag

                const auto channels = (unsigned int) (juce::uint16) (form ? in.readShortBigEndian() : in.readShort());
                facts.formatSeen = true;
                facts.fewestChannels = juce::jmin (facts.fewestChannels, channels);
                facts.mostChannels = juce::jmax (facts.mostChannels, channels);

                // JUCE's WAV reader refuses sizes above 32 bits itself and
                // frames the data by the block size; the AIFF reader does not.
                if (form)
                {
                    in.readIntBigEndian(); // sample frames
                    const auto bits = (juce::uint16) in.readShortBigEndian();

                    if (bits != 8 && bits != 16 && bits != 24 && bits != 32)
                        facts.readableSampleSizes = false;
                }
            }

            // JUCE's AIFF reader starts the samples at the SSND chunk's offset
            // field, read as a signed number and never held against the
            // chunk: 0xFFFFFF00 starts them 256 bytes before the chunk, in
            // the header. The offset and block-size fields must fit, and the
            // offset must leave the samples inside the chunk (and the file).
            if (form && samples)
            {
                const auto available = juce::jmin (size, total - position - 8);
                const auto offset = (juce::int64) (juce::uint32) in.readIntBigEndian();

                if (available < 8 || offset > available - 8)
                    facts.samplesWithinChunk = false;
            }

            if (position + 8 + size > total)
            {
                // The sample data may be cut short (the readers take what is
                // there, and the caller's length checks see the claim).
                facts.plausibleSizes = samples;
                break;
            }

            position += 8 + size + (size & 1); // chunks are padded to an even length
        }

        return facts;
    }
} // namespace detail

// False when the stream is a RIFF/RF64/WAVE or FORM/AIFF file in which a
// chunk other than the sample data claims more bytes than the file holds.
// Other formats are not walked and pass.
inline bool hasPlausibleChunkSizes (juce::InputStream& in)
{
    return detail::walk (in).plausibleSizes;
}

// False when a format chunk of a WAV or AIFF file gives no channels or more
// than maxChannels. Other formats, and files without a format chunk (which the
// readers refuse), pass.
inline bool hasUsableChannelCount (juce::InputStream& in, unsigned int maxChannels)
{
    const auto facts = detail::walk (in);
    return ! facts.formatSeen || (facts.fewestChannels >= 1 && facts.mostChannels <= maxChannels);
}

// Every check in one walk (chunk sizes, channel counts, AIFF sample sizes
// and sample-data offsets): nullptr when JUCE's readers may see the stream,
// else why not, in words for a message ("its ... ").
inline const char* whyUnsafeToRead (juce::InputStream& in, unsigned int maxChannels)
{
    const auto facts = detail::walk (in);

    if (! facts.plausibleSizes)
        return "a part of its header claims more bytes than the file holds";

    if (! facts.samplesWithinChunk)
        return "its sample data is said to start beyond the end of its sound-data chunk";

    if (! facts.readableSampleSizes)
        return "its sample size is not 8, 16, 24 or 32 bits";

    if (facts.formatSeen && (facts.fewestChannels < 1 || facts.mostChannels > maxChannels))
        return "its channel count is not one any impulse response has";

    return nullptr;
}

// True when whyUnsafeToRead finds nothing.
inline bool isSafeToRead (juce::InputStream& in, unsigned int maxChannels)
{
    return whyUnsafeToRead (in, maxChannels) == nullptr;
}
} // namespace kd::audiofile
