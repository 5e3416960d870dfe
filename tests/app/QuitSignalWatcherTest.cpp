#include "app/QuitSignalWatcher.h"

#include <gtest/gtest.h>

#include <csignal>

namespace juce
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace
{
bool pumpMessagesUntil (const std::function<bool()>& done, int timeoutMs = 10000)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

    while (! done() && juce::Time::getMillisecondCounter() < end)
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (5);

    return done();
}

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

        EXPECT_TRUE (pumpMessagesUntil ([&] { return requests > 0; }));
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
