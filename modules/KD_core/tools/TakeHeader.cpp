#include "modules/KD_core/tools/TakeHeader.h"

#include "outside/DurableFiles.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kd
{
namespace
{
constexpr int maxChunksBeforeData = 64;  // the recorder writes three
constexpr juce::uint32 sizeInDs64 = 0xffffffffu; // an RF64 chunk's size field: see ds64
constexpr juce::int64 largestRiffSize = 0xffffffffLL;
constexpr int ds64Bytes = 28; // RIFF size, data size, sample count (8 bytes each), table length (4)

bool readAt (int fd, void* destination, size_t size, juce::int64 position)
{
    auto* bytes = static_cast<char*> (destination);

    while (size > 0)
    {
        const auto n = ::pread (fd, bytes, size, (off_t) position);

        if (n < 0 && errno == EINTR)
            continue;

        if (n <= 0)
            return false;

        bytes += n;
        size -= (size_t) n;
        position += n;
    }

    return true;
}

bool writeAt (int fd, const void* source, size_t size, juce::int64 position)
{
    return kd::storage::writeFully (fd, source, size, position) == 0;
}

juce::uint32 le32 (const unsigned char* p)
{
    return (juce::uint32) p[0] | ((juce::uint32) p[1] << 8) | ((juce::uint32) p[2] << 16) | ((juce::uint32) p[3] << 24);
}

juce::uint64 le64 (const unsigned char* p)
{
    return (juce::uint64) le32 (p) | ((juce::uint64) le32 (p + 4) << 32);
}

void putLe32 (unsigned char* p, juce::uint32 v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = (unsigned char) (v >> (8 * i));
}

void putLe64 (unsigned char* p, juce::uint64 v)
{
    putLe32 (p, (juce::uint32) v);
    putLe32 (p + 4, (juce::uint32) (v >> 32));
}

bool isChunkId (const unsigned char* id)
{
    for (int i = 0; i < 4; ++i)
        if (id[i] < 0x20 || id[i] > 0x7e)
            return false;
    return true;
}

struct Parsed
{
    juce::String problem; // empty when understood
    bool rf64 = false;
    juce::int64 fileSize = 0;
    juce::int64 dataHeader = -1; // where the "data" chunk's id is
    juce::uint32 dataSize32 = 0, riffSize32 = 0;
    juce::int64 ds64 = -1;       // where a ds64 chunk's id is (or the room for one)
    juce::uint32 ds64Size = 0;
    juce::uint64 ds64Riff = 0, ds64Data = 0;
    int blockAlign = 0;
    juce::uint32 sampleRate = 0;

    juce::int64 dataStart() const { return dataHeader + 8; }
    juce::int64 claimedData() const { return rf64 && dataSize32 == sizeInDs64 ? (juce::int64) ds64Data : (juce::int64) dataSize32; }
    juce::int64 claimedRiff() const { return rf64 && riffSize32 == sizeInDs64 ? (juce::int64) ds64Riff : (juce::int64) riffSize32; }
};

Parsed refused (Parsed p, const char* why)
{
    p.problem = why;
    return p;
}

Parsed parse (int fd, juce::int64 fileSize)
{
    Parsed p;
    p.fileSize = fileSize;
    unsigned char head[12] {};

    if (fileSize < 12 || ! readAt (fd, head, sizeof (head), 0))
        return refused (p, "shorter than a WAV header");

    p.rf64 = std::memcmp (head, "RF64", 4) == 0;

    if ((! p.rf64 && std::memcmp (head, "RIFF", 4) != 0) || std::memcmp (head + 8, "WAVE", 4) != 0)
        return refused (p, "not a WAV file");

    p.riffSize32 = le32 (head + 4);
    juce::int64 position = 12;

    for (int i = 0; i < maxChunksBeforeData && p.dataHeader < 0; ++i)
    {
        unsigned char chunk[8] {};

        if (position + 8 > fileSize || ! readAt (fd, chunk, sizeof (chunk), position))
            return refused (p, "no data chunk");

        if (! isChunkId (chunk))
            return refused (p, "a damaged chunk before the samples");

        const auto size = le32 (chunk + 4);

        if (std::memcmp (chunk, "data", 4) == 0)
        {
            p.dataHeader = position;
            p.dataSize32 = size;
            break;
        }

        if (std::memcmp (chunk, "fmt ", 4) == 0)
        {
            unsigned char format[16] {};

            if (size < sizeof (format) || ! readAt (fd, format, sizeof (format), position + 8))
                return refused (p, "a damaged format chunk");

            p.sampleRate = le32 (format + 4);
            p.blockAlign = (int) format[12] | ((int) format[13] << 8);
        }
        else if (std::memcmp (chunk, "ds64", 4) == 0 || (i == 0 && std::memcmp (chunk, "JUNK", 4) == 0))
        {
            // The recorder's first chunk: JUNK, which becomes ds64 when a
            // take outgrows a RIFF header.
            const bool isDs64 = chunk[0] == 'd';
            unsigned char fields[16] {};

            if (isDs64 && (size < (juce::uint32) ds64Bytes || ! readAt (fd, fields, sizeof (fields), position + 8)))
                return refused (p, "a damaged ds64 chunk");

            if (isDs64 || p.ds64 < 0)
            {
                p.ds64 = position;
                p.ds64Size = size;
                p.ds64Riff = isDs64 ? le64 (fields) : 0;
                p.ds64Data = isDs64 ? le64 (fields + 8) : 0;
            }
        }

        position += 8 + (juce::int64) size + (size & 1);
    }

    if (p.dataHeader < 0)
        return refused (p, "no data chunk");

    if (p.blockAlign <= 0 || p.blockAlign > 4096)
        return refused (p, "no usable format chunk before the samples");

    if (p.rf64 && (p.ds64 < 0 || p.ds64Size < (juce::uint32) ds64Bytes))
        return refused (p, "an RF64 file without its ds64 chunk");

    return p;
}

// Whether the bytes from `from` to the end of the file are whole chunks: then
// the data chunk is not the file's last, and its size is not the recorder's to mend.
bool chunksReachEnd (int fd, juce::int64 from, juce::int64 fileSize)
{
    for (int i = 0; i < maxChunksBeforeData; ++i)
    {
        if (from == fileSize)
            return true;

        unsigned char chunk[8] {};

        if (from + 8 > fileSize || ! readAt (fd, chunk, sizeof (chunk), from) || ! isChunkId (chunk))
            return false;

        const auto size = le32 (chunk + 4);
        from += 8 + (juce::int64) size + (size & 1);
    }

    return false;
}

juce::String seconds (juce::int64 bytes, const Parsed& p)
{
    if (p.sampleRate == 0)
        return juce::String (bytes) + " bytes";
    return juce::String ((double) (bytes / p.blockAlign) / (double) p.sampleRate, 3) + " s";
}

// What failed, and the system's words for why (errno).
TakeHeaderRepair systemFailure (const juce::String& what)
{
    return { TakeHeaderRepair::Kind::failed, what + ": " + juce::String (std::strerror (errno)) };
}

struct Descriptor
{
    int fd = -1;
    ~Descriptor()
    {
        if (fd >= 0)
            ::close (fd);
    }
};

// Opens a regular file for reading and writing, never through a link, never
// blocking on a pipe or a device that stands in the take's place.
int openRegular (const juce::File& take, int flags, struct stat& info)
{
    const auto* path = take.getFullPathName().toRawUTF8();

    if (::lstat (path, &info) != 0 || ! S_ISREG (info.st_mode))
        return -1;

    const auto fd = ::open (path, flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);

    if (fd < 0)
        return -1;

    struct stat opened {};

    if (::fstat (fd, &opened) != 0 || ! S_ISREG (opened.st_mode) || opened.st_ino != info.st_ino)
    {
        ::close (fd);
        return -1;
    }

    info = opened;
    return fd;
}
} // namespace

TakeHeaderRepair::Layout TakeHeaderRepair::readLayout (const juce::File& take)
{
    struct stat info {};
    Descriptor file { openRegular (take, O_RDONLY, info) };

    if (file.fd < 0)
        return {};

    const auto p = parse (file.fd, (juce::int64) info.st_size);

    if (p.problem.isNotEmpty())
        return {};

    return { p.dataStart(), p.claimedData(), p.claimedRiff(), p.blockAlign, p.rf64 };
}

TakeHeaderRepair TakeHeaderRepair::bringUpToDate (const juce::File& take)
{
    struct stat info {};
    Descriptor file { openRegular (take, O_RDWR, info) };

    if (file.fd < 0)
        return { Kind::notUnderstood, "not a regular file that can be written" };

    const auto fd = file.fd;
    const auto p = parse (fd, (juce::int64) info.st_size);

    if (p.problem.isNotEmpty())
        return { Kind::notUnderstood, p.problem };

    const auto fileSize = p.fileSize;
    const auto onDisk = fileSize - p.dataStart();
    const auto claimed = p.claimedData();
    const auto claimedEnd = p.dataStart() + claimed + (claimed & 1);

    // A data chunk whose end is the file's (or followed by chunks of their own).
    if (claimedEnd == fileSize && p.claimedRiff() == fileSize - 8)
        return { Kind::upToDate, {} };

    if (claimedEnd < fileSize && chunksReachEnd (fd, claimedEnd, fileSize))
        return { Kind::upToDate, "chunks follow the samples" };

    // Every whole frame on disk; a partial one (a write the disk cut short) goes.
    const auto dataBytes = onDisk - onDisk % p.blockAlign;
    auto newSize = p.dataStart() + dataBytes;

    if ((dataBytes & 1) != 0)
    {
        // An odd-sized chunk is followed by a pad byte.
        const unsigned char zero = 0;
        if (writeAt (fd, &zero, 1, newSize))
            ++newSize;
    }

    const auto riffBytes = newSize - 8;
    const auto detail = "the header said " + seconds (juce::jmax ((juce::int64) 0, claimed), p) + ", the file holds "
                        + seconds (dataBytes, p);

    unsigned char field[8] {};

    if (riffBytes > largestRiffSize || p.rf64)
    {
        if (p.ds64 < 0 || p.ds64Size < (juce::uint32) ds64Bytes)
            return { Kind::failed, detail + ", more than a RIFF header can say, and there is no room for an RF64 one" };

        // The ds64 chunk first (in the recorder's JUNK chunk), then the sizes
        // that point at it: a kill in between leaves a RIFF file that a
        // later repair still understands.
        unsigned char ds64[8 + ds64Bytes] {};
        std::memcpy (ds64, "ds64", 4);
        putLe32 (ds64 + 4, p.ds64Size);
        putLe64 (ds64 + 8, (juce::uint64) riffBytes);
        putLe64 (ds64 + 16, (juce::uint64) dataBytes);
        putLe64 (ds64 + 24, (juce::uint64) (dataBytes / p.blockAlign));

        putLe32 (field, sizeInDs64);
        if (! writeAt (fd, ds64, sizeof (ds64), p.ds64) || ! writeAt (fd, field, 4, p.dataHeader + 4)
            || ! writeAt (fd, "RF64", 4, 0) || ! writeAt (fd, field, 4, 4))
            return systemFailure (detail);
    }
    else
    {
        putLe32 (field, (juce::uint32) dataBytes);
        putLe32 (field + 4, (juce::uint32) riffBytes);
        if (! writeAt (fd, field, 4, p.dataHeader + 4) || ! writeAt (fd, field + 4, 4, 4))
            return systemFailure (detail);
    }

    if (newSize < fileSize && ::ftruncate (fd, (off_t) newSize) != 0)
        return systemFailure (detail + ": the partial frame at the end could not be cut");

    // The take keeps its time: the rescue names it after it, also when a kill
    // comes between this and the move.
    const struct timespec times[2] = { info.st_atim, info.st_mtim };
    ::futimens (fd, times);

    if (::fsync (fd) != 0)
        return systemFailure (detail);

    return { Kind::repaired, detail };
}
} // namespace kd
