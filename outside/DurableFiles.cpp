#include "outside/DurableFiles.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kd::storage
{
bool syncFolder (const juce::File& folder)
{
    const auto fd = ::open (folder.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);

    if (fd < 0)
        return false;

    const auto synced = ::fsync (fd) == 0;
    ::close (fd);
    return synced;
}

int writeFully (int fd, const void* data, size_t size, juce::int64 offset)
{
    const auto* bytes = static_cast<const char*> (data);

    while (size > 0)
    {
        const auto n = offset < 0 ? ::write (fd, bytes, size) : ::pwrite (fd, bytes, size, (off_t) offset);

        if (n < 0 && errno == EINTR)
            continue;

        if (n <= 0)
        {
            if (n == 0)
                errno = EIO; // never for a regular file; no loop for ever
            return errno;
        }

        bytes += n;
        size -= (size_t) n;

        if (offset >= 0)
            offset += n;
    }

    return 0;
}

juce::Result writeFileDurably (const juce::File& file, const void* data, size_t numBytes)
{
    const auto failed = [&file] (int error)
    {
        return juce::Result::fail (file.getFullPathName().quoted() + " could not be written: " + juce::String (std::strerror (error)) + ".");
    };

    // The temporary file's name, and its removal on every way out but the rename.
    juce::TemporaryFile temp (file);

    // Written by hand: a full disk first takes part of a write and refuses only
    // the next, and the system's reason is what the user is told.
    const auto fd = ::open (temp.getFile().getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);

    if (fd < 0)
        return failed (errno);

    auto error = writeFully (fd, data, numBytes);

    if (error == 0 && ::fsync (fd) != 0)
        error = errno;

    if (::close (fd) != 0 && error == 0)
        error = errno;

    if (error != 0)
        return failed (error);

    // A rename of our own: JUCE's replacement falls back to removing the target
    // and copying, which takes an empty folder in the file's place without a
    // word, and reports whatever error its last try left (a folder there said
    // "Directory not empty" where the truth is "Is a directory").
    if (::rename (temp.getFile().getFullPathName().toRawUTF8(), file.getFullPathName().toRawUTF8()) != 0)
        return failed (errno);

    syncFolder (file.getParentDirectory());
    return juce::Result::ok();
}

bool replaceFileDurably (const juce::File& file, const void* data, size_t numBytes)
{
    return writeFileDurably (file, data, numBytes).wasOk();
}

bool isWritableFolder (const juce::File& folder)
{
    return folder.isDirectory() && ::access (folder.getFullPathName().toRawUTF8(), W_OK | X_OK) == 0;
}

bool isLeftoverTemporaryName (const juce::String& name, const juce::File& file)
{
    // TemporaryFile (target): stem + "_temp" + String::toHexString (a random
    // int) + extension; a taken name gets a number after it ("_" first when
    // the name ends in a digit).
    // The hidden form (replaceWithText's) starts with a ".".
    const auto prefix = (name.startsWithChar ('.') && ! file.getFileName().startsWithChar ('.') ? "." : "")
                        + file.getFileNameWithoutExtension() + "_temp";
    const auto extension = file.getFileExtension();

    if (! name.startsWith (prefix) || ! name.endsWith (extension) || name.length() <= prefix.length() + extension.length())
        return false;

    const auto middle = name.substring (prefix.length(), name.length() - extension.length());
    int hexDigits = 0;

    while (hexDigits < middle.length() && hexDigits < 8 && juce::String ("0123456789abcdef").containsChar (middle[hexDigits]))
        ++hexDigits;

    if (hexDigits == 0)
        return false;

    auto number = middle.substring (hexDigits);

    if (number.startsWithChar ('_'))
        number = number.substring (1);

    return (number.isEmpty() && ! middle.endsWithChar ('_')) || (number.length() <= 6 && number.containsOnly ("0123456789"));
}

int removeLeftoverTemporaryFiles (const juce::File& file)
{
    int removed = 0;

    for (const auto& entry : juce::RangedDirectoryIterator (file.getParentDirectory(), false, "*", juce::File::findFiles))
    {
        const auto candidate = entry.getFile();

        if (! isLeftoverTemporaryName (candidate.getFileName(), file))
            continue;

        // Regular files only, looked at without following a link.
        struct stat info {};

        if (::lstat (candidate.getFullPathName().toRawUTF8(), &info) != 0 || ! S_ISREG (info.st_mode))
            continue;

        if (::unlink (candidate.getFullPathName().toRawUTF8()) == 0)
        {
            juce::Logger::writeToLog ("Removed " + candidate.getFullPathName() + ", left by a save that did not finish");
            ++removed;
        }
    }

    return removed;
}

void refuseWritesPastFileSizeLimit()
{
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset (&ignore.sa_mask);
    ::sigaction (SIGXFSZ, &ignore, nullptr);
}
} // namespace kd::storage
