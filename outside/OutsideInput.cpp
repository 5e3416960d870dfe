/*
 * Turns outside files, base-64 text and wrapped XML into streams, memory blocks or XML trees,
 * checking size and shape first. A file passes through openChecked while a scope guard holds its
 * descriptor; openFile then moves the descriptor into a stream, which readFile drains in one call
 * and readXmlFile hands on to parseXml as bytes. Saved states reach the same parseXml once
 * parseBinaryXml has stepped over their eight-byte header. No state is kept between calls, and
 * output blocks are emptied before the first check, so a refusal leaves no stale data in them.
 */
#include "outside/OutsideInput.h"

#include "outside/XmlSafety.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace kd::outside
{
namespace
{
// Gives the name without its folder. reasonAfterNaming looks for this exact form followed by a
// space, so the two must change together.
juce::String quotedName (const juce::File& file)
{
    return "\"" + file.getFileName() + "\"";
}

// One decimal place, in units of 1024 * 1024 bytes: 1572864 gives "1.5 MB".
juce::String megabytes (juce::int64 bytes)
{
    return juce::String ((double) bytes / (1024.0 * 1024.0), 1) + " MB";
}

// An open file descriptor, closed on every way out.
struct Descriptor
{
    explicit Descriptor (int f) noexcept : fd (f) {}
    ~Descriptor() { if (fd >= 0) ::close (fd); }
    Descriptor (const Descriptor&) = delete;
    Descriptor& operator= (const Descriptor&) = delete;
    // Gives up ownership: fd becomes -1, which the destructor takes as nothing to close.
    int release() noexcept { return std::exchange (fd, -1); }
    int fd;
};

// Opens without blocking (a named pipe with no writer would block the open),
// then looks at what was opened, not at the name: a link swapped in between
// cannot slip a device past the check.
juce::Result openChecked (const juce::File& file, juce::int64 maxBytes, Descriptor& descriptor, juce::int64& size)
{
    if (file == juce::File())
        return juce::Result::fail ("No file was given.");

    // O_CLOEXEC keeps the descriptor out of programs started by exec, and O_NOCTTY keeps a
    // terminal opened by mistake from becoming the controlling one.
    descriptor.fd = ::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);

    if (descriptor.fd < 0)
    {
        if (errno == ENOENT)
            return juce::Result::fail (quotedName (file) + " could not be found.");

        return juce::Result::fail (quotedName (file) + " could not be opened: " + juce::String (std::strerror (errno)) + ".");
    }

    struct stat info {};

    if (::fstat (descriptor.fd, &info) != 0)
        return juce::Result::fail (quotedName (file) + " could not be read: " + juce::String (std::strerror (errno)) + ".");

    if (! S_ISREG (info.st_mode))
        return juce::Result::fail (quotedName (file) + " is not an ordinary file (it is a folder, a device or a pipe).");

    // A file of exactly maxBytes is accepted. This must come after the regular-file test, since
    // st_size says nothing useful about a pipe or a device.
    if ((juce::int64) info.st_size > maxBytes)
        return juce::Result::fail (quotedName (file) + " is too large (" + megabytes (info.st_size) + "; at most "
                                   + megabytes (maxBytes) + " is read).");

    // A regular file never blocks; reads go on as usual.
    const auto flags = ::fcntl (descriptor.fd, F_GETFL);

    if (flags >= 0)
        ::fcntl (descriptor.fd, F_SETFL, flags & ~O_NONBLOCK);

    size = (juce::int64) info.st_size;
    return juce::Result::ok();
}

// A stream over a checked descriptor. Its length is what the file held when
// it was checked: a file that grows later is read no further.
class DescriptorInputStream final : public juce::InputStream
{
public:
    // Takes ownership of the descriptor; the destructor closes it, so the caller must not.
    DescriptorInputStream (int fdToOwn, juce::int64 length) : fd (fdToOwn), total (length) {}
    ~DescriptorInputStream() override { ::close (fd); }

    juce::int64 getTotalLength() override { return total; }
    bool isExhausted() override { return position >= total; }
    juce::int64 getPosition() override { return position; }

    bool setPosition (juce::int64 newPosition) override
    {
        // Out-of-range positions are clamped, not refused: with a total of 100, asking for 150
        // lands on 100 and the stream counts as exhausted. This keeps position within 0 to total,
        // which read relies on when it subtracts.
        position = juce::jlimit ((juce::int64) 0, total, newPosition);
        return true;
    }

    int read (void* destination, int maxBytes) override
    {
        // The smaller of what is asked for and what is left, never negative: at position 90 of
        // 100, a request for 64 bytes becomes 10. The subtraction is done in 64 bits because the
        // total may exceed an int.
        const auto wanted = (size_t) juce::jmax ((juce::int64) 0, juce::jmin ((juce::int64) maxBytes, total - position));
        size_t done = 0;

        while (done < wanted)
        {
            // pread takes its offset from position, so the descriptor's own file offset is neither
            // used nor moved. A call may return fewer bytes than asked for, hence the loop.
            const auto n = ::pread (fd, static_cast<char*> (destination) + done, wanted - done, (off_t) (position + (juce::int64) done));

            if (n < 0 && errno == EINTR)
                continue;

            // Zero means the file has become shorter than it was when checked, negative a read
            // error. Both end the loop, and the caller sees only a short count.
            if (n <= 0)
                break;

            done += (size_t) n;
        }

        position += (juce::int64) done;
        return (int) done;
    }

private:
    int fd;
    juce::int64 total;
    juce::int64 position = 0;
};
} // namespace

size_t utf8ByteOrderMarkLength (const void* data, size_t size) noexcept
{
    const auto* bytes = static_cast<const unsigned char*> (data);
    // The size test must stand before the byte tests, which would otherwise read past a shorter
    // text.
    return data != nullptr && size >= 3 && bytes[0] == 0xef && bytes[1] == 0xbb && bytes[2] == 0xbf ? 3 : 0;
}

juce::String reasonAfterNaming (const juce::String& reason, const juce::String& fileName)
{
    const auto named = "\"" + fileName + "\" ";
    // The closing quotation mark and the space are part of the match, so a reason about "a.wav2"
    // is not taken for one about "a.wav".
    if (fileName.isNotEmpty() && reason.startsWith (named))
        return "It " + reason.substring (named.length());
    return reason;
}

juce::Result readFile (const juce::File& file, juce::int64 maxBytes, juce::MemoryBlock& destination)
{
    destination.reset();
    auto result = juce::Result::ok();
    // One read call takes at most an int's worth of bytes.
    auto stream = openFile (file, juce::jmin (maxBytes, (juce::int64) std::numeric_limits<int>::max()), result);

    if (stream == nullptr)
        return result;

    const auto size = stream->getTotalLength();

    // An empty file is a success with an empty block, not a failure.
    if (size == 0)
        return juce::Result::ok();

    destination.setSize ((size_t) size);

    // setSize does not clear the new bytes, so anything short of a full read must be thrown away.
    // The casts to int hold because openFile was given a limit no larger than an int.
    if (stream->read (destination.getData(), (int) size) != (int) size)
    {
        destination.reset();
        return juce::Result::fail (quotedName (file) + " could not be read to its end.");
    }

    return juce::Result::ok();
}

std::unique_ptr<juce::InputStream> openFile (const juce::File& file, juce::int64 maxBytes, juce::Result& result)
{
    Descriptor descriptor (-1);
    juce::int64 size = 0;
    result = openChecked (file, maxBytes, descriptor, size);

    // The guard closes the descriptor on this path if the open itself had succeeded.
    if (result.failed())
        return {};

    return std::make_unique<DescriptorInputStream> (descriptor.release(), size);
}

juce::Result decodeBase64 (const juce::String& text, juce::MemoryBlock& destination, juce::int64 maxBytes)
{
    destination.reset();
    const auto damaged = juce::Result::fail ("The encoded data is damaged.");
    const auto dot = text.indexOfChar ('.');

    // Covers a missing dot (-1) and a missing count (0). At most 12 digits remain, which always
    // fit in 64 bits.
    if (dot <= 0 || dot > 12)
        return damaged;

    const auto countText = text.substring (0, dot);

    if (! countText.containsOnly ("0123456789"))
        return damaged;

    const auto declared = countText.getLargeIntValue();
    const auto payloadChars = (juce::int64) (text.length() - dot - 1);

    // Six bits a character: a count beyond what the characters carry is a lie.
    if (declared > (payloadChars * 6 + 7) / 8)
        return damaged;

    if (declared > maxBytes)
        return juce::Result::fail ("The encoded data is too large (" + megabytes (declared) + "; at most " + megabytes (maxBytes) + ").");

    // The decoder allocates the declared count, so both limits above must be tested first.
    if (! destination.fromBase64Encoding (text))
    {
        destination.reset();
        return damaged;
    }

    return juce::Result::ok();
}

std::unique_ptr<juce::XmlElement> parseXml (const void* data, size_t size, const juce::String& what, juce::Result& result)
{
    // Many editors begin a UTF-8 file with a byte-order mark; JUCE's parser
    // would take it for text before the document and find no element.
    const auto bom = utf8ByteOrderMarkLength (data, size);
    data = static_cast<const char*> (data) + bom;
    size -= bom;

    if (const auto* reason = kd::xml::check (data, size))
    {
        result = juce::Result::fail (what + " is not readable: " + reason + ".");
        return {};
    }

    // The cast to int relies on check having refused larger sizes.
    juce::XmlDocument document (juce::String::fromUTF8 (static_cast<const char*> (data), (int) size));
    auto xml = document.getDocumentElement();

    if (xml == nullptr || document.getLastParseError().isNotEmpty())
    {
        const auto error = document.getLastParseError();
        result = juce::Result::fail (what + " is not readable: " + (error.isNotEmpty() ? error : juce::String ("it holds no XML")) + ".");
        return {};
    }

    result = juce::Result::ok();
    return xml;
}

std::unique_ptr<juce::XmlElement> parseXml (const juce::String& text, const juce::String& what, juce::Result& result)
{
    // The byte count leaves out the terminating zero, which the strict UTF-8 check would refuse.
    return parseXml (text.toRawUTF8(), text.getNumBytesAsUTF8(), what, result);
}

std::unique_ptr<juce::XmlElement> readXmlFile (const juce::File& file, juce::int64 maxBytes, juce::Result& result)
{
    juce::MemoryBlock bytes;
    result = readFile (file, maxBytes, bytes);

    if (result.failed())
        return {};

    // Passing the quoted name as the subject makes parse failures begin like the file failures, so
    // reasonAfterNaming works on both.
    return parseXml (bytes.getData(), bytes.getSize(), quotedName (file), result);
}

std::unique_ptr<juce::XmlElement> parseBinaryXml (const void* data, size_t size, juce::Result& result)
{
    constexpr juce::uint32 binaryXmlMagic = 0x21324356; // AudioProcessor::copyXmlToBinary's
    const auto notAState = juce::Result::fail ("The file does not hold a saved state.");

    if (size > (size_t) maxStateBytes)
    {
        result = juce::Result::fail ("The saved state is too large (" + megabytes ((juce::int64) size) + "; at most "
                                     + megabytes (maxStateBytes) + ").");
        return {};
    }

    // The size test guards the four-byte reads here and below, and makes sure at least one byte of
    // text follows the header.
    if (data == nullptr || size <= 8 || juce::ByteOrder::littleEndianInt (data) != binaryXmlMagic)
    {
        result = notAState;
        return {};
    }

    // Going through a signed 32-bit value turns counts of 0x80000000 and above negative, so the
    // next test refuses them.
    const auto declared = (juce::int64) (juce::int32) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4));

    if (declared <= 0)
    {
        result = notAState;
        return {};
    }

    // Never reads beyond the block: 108 bytes declaring 200 yield 100 bytes of text. A smaller
    // count wins, which leaves out trailing bytes such as a terminating zero.
    const auto length = (size_t) juce::jmin ((juce::int64) size - 8, declared);
    return parseXml (static_cast<const char*> (data) + 8, length, "The saved state", result);
}

bool emptyAttributeWithInvalidUtf8 (const void* data, size_t size, const char* attributeName, juce::MemoryBlock& repaired)
{
    repaired.reset();

    if (data == nullptr || size <= 8 || size > (size_t) maxStateBytes)
        return false;

    const auto declared = (juce::int64) (juce::int32) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4));

    if (declared <= 0)
        return false;

    const auto* text = static_cast<const char*> (data) + 8;
    const auto length = (size_t) juce::jmin ((juce::int64) size - 8, declared);

    if (kd::xml::isStrictUtf8 (text, length))
        return false;

    // Copies the text, leaving out every value of the attribute that is not
    // UTF-8: name, optional spaces, '=', optional spaces, a quoted value.
    const auto nameLength = std::strlen (attributeName);
    juce::MemoryOutputStream out (length + 8);
    out.writeInt (0); // magic and length are written below
    out.writeInt (0);
    size_t copiedTo = 0;

    const auto isSpace = [] (char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };

    // Starts at 1 because the byte before the name must be a space, so a longer name that merely
    // ends the same way does not match. The bound keeps the memcmp inside the text.
    for (size_t i = 1; i + nameLength < length; ++i)
    {
        if (! isSpace (text[i - 1]) || std::memcmp (text + i, attributeName, nameLength) != 0)
            continue;

        auto j = i + nameLength;

        while (j < length && isSpace (text[j]))
            ++j;

        // Also passes over longer names that begin with this one, since their next character is
        // not '='.
        if (j >= length || text[j] != '=')
            continue;

        ++j;

        while (j < length && isSpace (text[j]))
            ++j;

        if (j >= length || (text[j] != '"' && text[j] != '\''))
            continue;

        const auto quote = text[j];
        const auto valueStart = j + 1;
        auto valueEnd = valueStart;

        while (valueEnd < length && text[valueEnd] != quote)
            ++valueEnd;

        // With no closing quote there is no value to empty; the rest is copied as it stands and
        // judged by the check below.
        if (valueEnd >= length)
            break;

        // Copies up to and including the opening quote, then resumes at the closing one. In <a
        // f="X" g="1"/> with X an invalid byte, valueStart is 6 and valueEnd 7: bytes 0 to 5 are
        // written, copying goes on from 7, and f="" results. Valid values stay untouched.
        if (! kd::xml::isStrictUtf8 (text + valueStart, valueEnd - valueStart))
        {
            out.write (text + copiedTo, valueStart - copiedTo);
            copiedTo = valueEnd;
        }

        i = valueEnd;
    }

    out.write (text + copiedTo, length - copiedTo);
    const auto newLength = out.getDataSize() - 8;

    // Invalid bytes outside the emptied values remain in the copy and are caught here, while
    // `repaired` is still empty.
    if (! kd::xml::isStrictUtf8 (static_cast<const char*> (out.getData()) + 8, newLength))
        return false;

    out.writeByte (0); // as JUCE's writer ends the text
    repaired = out.getMemoryBlock();
    std::memcpy (repaired.getData(), data, 4); // the magic number
    // The count is stored little-endian, as parseBinaryXml reads it, and excludes the header and
    // the final zero byte.
    const auto lengthField = juce::ByteOrder::swapIfBigEndian ((juce::uint32) newLength);
    std::memcpy (static_cast<char*> (repaired.getData()) + 4, &lengthField, 4);
    return true;
}
} // namespace kd::outside
