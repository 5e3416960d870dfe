#pragma once

#include <string>

namespace kd::test
{
/*  While a guard is alive on a thread, any heap allocation or release, and any
    blocking mutex lock or condition wait taken on that thread, is recorded as
    a violation (try-locks are fine). Use it around processBlock calls:

        kd::test::RealtimeGuard guard;
        processor.processBlock (buffer, midi);
        EXPECT_EQ (guard.violations(), 0) << guard.firstViolation();

    Linking kd_realtime_guard into a test executable replaces the global
    allocation functions and interposes the pthread lock calls for that
    executable. Recording itself never allocates. */
class RealtimeGuard
{
public:
    RealtimeGuard();
    ~RealtimeGuard();

    RealtimeGuard (const RealtimeGuard&) = delete;
    RealtimeGuard& operator= (const RealtimeGuard&) = delete;

    int violations() const;
    std::string firstViolation() const; // call after disarming or from the test body

    void disarm();

private:
    bool armed = true;
};
} // namespace kd::test
