/*
 * Proves the guard that the realtime tests rely on, in three directions. Forbidden actions must
 * raise its count, permitted ones must leave it at zero, and work on another thread must not be
 * counted. In each test the guard is armed just before the action and disarmed before the result
 * is examined, so that gtest's own allocations stay out of the count.
 */
#include <gtest/gtest.h>

#include "common/RealtimeGuard.h"

#include <juce_core/juce_core.h>

#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace
{
// Keeps the optimiser from removing an allocation whose result is unused.
void* volatile escape = nullptr;
} // namespace

// The guard is only worth something if it really sees what real-time code must
// not do, and stays quiet about what it may do.

TEST (RealtimeGuard, CatchesEveryKindOfAllocationAndBlockingLock)
{
#ifdef KD_SANITIZERS
    GTEST_SKIP() << "the sanitizers' allocator and interceptors stand in for the guard's replacements";
#endif

    struct Case
    {
        const char* name;
        std::function<void()> action;
    };

    std::mutex mutex;
    juce::CriticalSection section;
    const Case cases[] = {
        { "operator new", [] { auto p = std::make_unique<int> (3); escape = p.get(); } },
        { "vector growth", [] { std::vector<float> v; v.resize (100); } },
        { "juce::String", [] { juce::String s ("a rather long text that does not fit inline"); } },
        { "malloc", [] { escape = std::malloc (16); std::free (escape); } },
        { "std::mutex", [&] { std::lock_guard<std::mutex> lock (mutex); } },
        { "juce::CriticalSection", [&] { const juce::ScopedLock lock (section); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        kd::test::RealtimeGuard guard;
        c.action();
        guard.disarm();
        // Any count above zero will do, since one action can count several times: a malloc is
        // followed by its free.
        EXPECT_GT (guard.violations(), 0);
    }
}

TEST (RealtimeGuard, StaysQuietForWhatRealtimeCodeMayDo)
{
    std::mutex mutex;
    juce::CriticalSection section;
    std::vector<float> preallocated (256);
    std::atomic<int> counter { 0 };

    kd::test::RealtimeGuard guard;
    // A try-lock returns at once instead of waiting, so it is allowed where a plain lock is not.
    if (mutex.try_lock())
        mutex.unlock();
    if (section.tryEnter())
        section.exit();
    for (auto& x : preallocated)
        x = 0.5f * x + 1.0f;
    counter.fetch_add (1);
    guard.disarm();

    EXPECT_EQ (guard.violations(), 0) << guard.firstViolation();
}

TEST (RealtimeGuard, OnlyWatchesTheThreadThatArmedIt)
{
    // Earlier cases leave pointers here; without the reset the wait below could end before the
    // other thread has allocated.
    escape = nullptr;
    std::atomic<bool> go { false };
    // Started before the guard is armed, because creating a thread allocates on this one.
    std::thread other ([&go] {
        while (! go.load())
            std::this_thread::yield();
        auto p = std::make_unique<std::vector<int>> (1000);
        escape = p.get();
    });

    kd::test::RealtimeGuard guard;
    go = true;
    while (escape == nullptr)
        std::this_thread::yield();
    guard.disarm();
    other.join();

    EXPECT_EQ (guard.violations(), 0) << guard.firstViolation();
}
