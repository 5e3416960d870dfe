#pragma once

#include <juce_events/juce_events.h>

#include <functional>

// JUCE's own dispatch step (juce_events, Linux); runDispatchLoopUntil is not
// there with modal loops off, so tests pump with it directly.
namespace juce
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace kd::test
{
// Dispatches messages and timer callbacks on this (the message) thread until
// condition() holds or timeoutMs have passed. Returns whether it held.
inline bool pumpMessagesUntil (const std::function<bool()>& condition, int timeoutMs)
{
    const auto end = juce::Time::getMillisecondCounterHiRes() + timeoutMs;
    for (;;)
    {
        if (condition())
            return true;
        if (juce::Time::getMillisecondCounterHiRes() >= end)
            return false;
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
    }
}

// Dispatches whatever arrives during timeoutMs.
inline void pumpMessagesFor (int timeoutMs)
{
    pumpMessagesUntil ([] { return false; }, timeoutMs);
}
} // namespace kd::test
