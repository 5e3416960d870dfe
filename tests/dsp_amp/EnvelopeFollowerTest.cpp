/*
 * Feeds the envelope follower steps and silence to pin down its attack and release timing, its
 * fall to true zero and its reset.
 */
#include <gtest/gtest.h>

#include "envelope_follower/EnvelopeFollower.h"

#include <cmath>

TEST (EnvelopeFollower, AttackAndReleaseFollowTheirTimeConstants)
{
    constexpr double rate = 48000.0;
    kd::EnvelopeFollower follower;
    follower.prepare (rate);
    follower.setTimes (1.0f, 5.0f);

    // after one time constant of a step the level is 1 - 1/e of the way up
    const int attackSamples = 48;
    for (int i = 0; i < attackSamples; ++i)
        follower.processSample (1.0f);
    EXPECT_NEAR (follower.getLevel(), 1.0 - std::exp (-1.0), 0.01);

    // With the first 48 samples this makes eleven attack time constants, leaving the level within
    // about 2e-5 of 1, so the release starts from a settled top.
    for (int i = 0; i < 10 * attackSamples; ++i)
        follower.processSample (1.0f);
    const auto top = follower.getLevel();

    const int releaseSamples = 240;
    for (int i = 0; i < releaseSamples; ++i)
        follower.processSample (0.0f);
    EXPECT_NEAR (follower.getLevel() / top, std::exp (-1.0), 0.01);
}

TEST (EnvelopeFollower, DecaysToExactlyZeroInsteadOfDenormals)
{
    kd::EnvelopeFollower follower;
    follower.prepare (48000.0);
    follower.setTimes (1.0f, 5.0f);
    follower.processSample (1.0f);

    // These are 200 release time constants; e^-200 lies far below the smallest float, so any level
    // left here means the decay got stuck.
    for (int i = 0; i < 48000; ++i)
        follower.processSample (0.0f);

    EXPECT_EQ (follower.getLevel(), 0.0f);
}

TEST (EnvelopeFollower, ResetClearsTheLevel)
{
    kd::EnvelopeFollower follower;
    follower.prepare (44100.0);
    follower.processSample (0.5f);
    follower.reset();
    EXPECT_EQ (follower.getLevel(), 0.0f);
}
