#include "outside/DurableFiles.h"

#include <cerrno>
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

    int error = 0;

    for (size_t done = 0; done < numBytes && error == 0;)
    {
        const auto n = ::write (fd, static_cast<const char*> (data) + done, numBytes - done);

        if (n < 0)
            error = errno == EINTR ? 0 : errno;
        else if (n == 0)
            error = EIO; // never for a regular file; no loop for ever
        else
            done += (size_t) n;
    }

    if (error == 0 && ::fsync (fd) != 0)
        error = errno;

    if (::close (fd) != 0 && error == 0)
        error = errno;

    if (error != 0)
        return failed (error);

    if (! temp.overwriteTargetFileWithTemporary())
        return failed (errno != 0 ? errno : EIO);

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
} // namespace kd::storage
