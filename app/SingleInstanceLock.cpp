/*
 * Takes a non-blocking flock on the file and keeps its descriptor open as the sign of success.
 */
#include "app/SingleInstanceLock.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace kd
{
SingleInstanceLock::SingleInstanceLock (const juce::File& lockFile)
{
    if (! lockFile.getParentDirectory().createDirectory())
        return;

    // O_CLOEXEC keeps a program started from here from inheriting the descriptor, and the lock
    // with it.
    fd = ::open (lockFile.getFullPathName().toRawUTF8(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);

    if (fd < 0)
    {
        juce::Logger::writeToLog ("Could not open the instance lock " + lockFile.getFullPathName());
        return;
    }

    if (::flock (fd, LOCK_EX | LOCK_NB) != 0)
    {
        // Read before close, which may change errno.
        heldElsewhere = (errno == EWOULDBLOCK);
        ::close (fd);
        fd = -1;
    }
}

SingleInstanceLock::~SingleInstanceLock()
{
    if (fd >= 0)
        ::close (fd); // releases the lock
}
} // namespace kd
