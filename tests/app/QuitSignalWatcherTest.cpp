#include "app/QuitSignalWatcher.h"
#include "common/MessageLoop.h"

#include <gtest/gtest.h>

#include <csignal>

namespace
{
// Ctrl-C used to end the message loop without saving, and SIGTERM killed the
// program outright; both must arrive as a quit request on the message thread.
TEST (QuitSignalWatcher, TerminationSignalsBecomeQuitRequestsOnTheMessageThread)
{
    for (const auto signalNumber : { SIGTERM, SIGINT, SIGHUP })
    {
        SCOPED_TRACE (signalNumber);
        auto requests = 0;
        auto onMessageThread = false;

        kd::QuitSignalWatcher watcher ([&]
                                       {
                                           ++requests;
                                           onMessageThread = juce::MessageManager::getInstance()->isThisTheMessageThread();
                                       });
        ASSERT_TRUE (watcher.isWatching());

        std::raise (signalNumber);
        std::raise (signalNumber);

        EXPECT_TRUE (kd::test::pumpMessagesUntil ([&] { return requests > 0; }, 10000));
        EXPECT_TRUE (onMessageThread);
    }
}

TEST (QuitSignalWatcher, RestoresThePreviousHandlers)
{
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    struct sigaction before {};
    sigaction (SIGTERM, &ignore, &before);

    {
        kd::QuitSignalWatcher watcher ([] {});
    }

    struct sigaction after {};
    sigaction (SIGTERM, &before, &after);
    EXPECT_EQ (after.sa_handler, SIG_IGN);
}
} // namespace
