/*
 * Checks that a file-based lock tells three outcomes apart: taken, held by another holder, and
 * impossible to take.
 */
#include "app/SingleInstanceLock.h"

#include <gtest/gtest.h>

namespace
{
TEST (SingleInstanceLock, SecondHolderIsRefusedUntilTheFirstEnds)
{
    juce::TemporaryFile folder;
    // The "sub" folder does not exist yet, so taking the lock has to create it.
    const auto lockFile = folder.getFile().getChildFile ("sub/.instance.lock");

    {
        kd::SingleInstanceLock first (lockFile);
        ASSERT_TRUE (first.isLocked());

        kd::SingleInstanceLock second (lockFile);
        EXPECT_FALSE (second.isLocked());
        EXPECT_TRUE (second.isHeldElsewhere());
    }

    // Both earlier locks ended with their scope, which frees the file.
    kd::SingleInstanceLock afterwards (lockFile);
    EXPECT_TRUE (afterwards.isLocked());
    folder.getFile().deleteRecursively();
}

// A folder that cannot be made must not stop the application from starting.
TEST (SingleInstanceLock, UnavailableLockIsNotTakenForARunningInstance)
{
    juce::TemporaryFile blocker;
    ASSERT_TRUE (blocker.getFile().replaceWithText ("a file where a folder should be"));

    kd::SingleInstanceLock lock (blocker.getFile().getChildFile (".instance.lock"));
    EXPECT_FALSE (lock.isLocked());
    EXPECT_FALSE (lock.isHeldElsewhere());
}
} // namespace
