#pragma once

#include <juce_core/juce_core.h>

namespace kd
{
/*  Holds an exclusive lock on a file for as long as the object lives; a second
    process asking for the same file is refused. The application locks a file in
    the user's product folder, so each user (and each settings folder) runs one
    instance, rather than the first user on the machine locking out all others.

    The lock is the kernel's (flock): it ends with the process, even after a crash,
    so a stale file never blocks a later start. */
class SingleInstanceLock
{
public:
    explicit SingleInstanceLock (const juce::File& lockFile);
    ~SingleInstanceLock();

    bool isLocked() const noexcept { return fd >= 0; }

    // True only when another process holds the lock. A lock that could not be
    // taken for another reason (no folder, no file) does not count: a start is not
    // refused because of it.
    bool isHeldElsewhere() const noexcept { return heldElsewhere; }

private:
    int fd = -1;
    bool heldElsewhere = false;

    JUCE_DECLARE_NON_COPYABLE (SingleInstanceLock)
};
} // namespace kd
