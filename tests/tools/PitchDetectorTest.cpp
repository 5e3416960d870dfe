#include "modules/KD_core/tools/PitchDetector.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace
{
std::vector<float> tone (double hz, double rate, int length, double phase = 0.3)
{
    std::vector<float> out ((size_t) length);

    for (int i = 0; i < length; ++i)
        out[(size_t) i] = (float) (0.5 * std::sin (2.0 * juce::MathConstants<double>::pi * hz * i / rate + phase));

    return out;
}

double cents (double measured, double expected)
{
    return 1200.0 * std::log2 (measured / expected);
}
} // namespace

// Windows at the detector's own rate: the period is found to a small fraction
// of a cent.
TEST (PitchDetector, FindsThePeriodOfTonesAtItsOwnRate)
{
    for (const double hz : { 60.0, 100.0, 220.0, 440.0, 1000.0, 2000.0 })
    {
        SCOPED_TRACE (hz);
        PitchDetector detector (2048, 44100.0f);
        const auto window = tone (hz, 44100.0, 2048);
        const float pitch = detector.getPitch (window.data());
        EXPECT_LT (std::abs (cents (pitch, hz)), 1.0) << pitch;
    }
}

TEST (PitchDetector, ReturnsNoPitchForSilenceNoiseAndTooLowResults)
{
    PitchDetector detector (2048, 44100.0f);

    const std::vector<float> zeros (2048, 0.0f);
    EXPECT_EQ (detector.getPitch (zeros.data()), -1.0f);

    // a short burst followed by zeros: the overlap at large lags has no energy
    std::vector<float> burst (2048, 0.0f);
    for (int i = 0; i < 300; ++i)
        burst[(size_t) i] = std::sin (0.3f * (float) i);
    const float burstPitch = detector.getPitch (burst.data());
    EXPECT_FALSE (std::isnan (burstPitch));

    std::mt19937 rng (42);
    std::uniform_real_distribution<float> uniform (-1.0f, 1.0f);
    std::vector<float> noise (2048);
    for (auto& v : noise)
        v = uniform (rng);
    EXPECT_EQ (detector.getPitch (noise.data()), -1.0f);

    // 40 Hz lies below the 42 Hz floor of the result
    const auto low = tone (40.0, 44100.0, 2048);
    EXPECT_EQ (detector.getPitch (low.data()), -1.0f);
}

TEST (PitchDetector, PrefersTheShortestPeriodWithinSevenPercentOfTheHighestPeak)
{
    // A tone plus its subharmonic at a third of the level: the NSDF peak at the
    // long period is higher, the one at the short period still above 0.93 of
    // it, so the short one (the tone) wins.
    PitchDetector detector (2048, 44100.0f);
    std::vector<float> window (2048);

    for (int i = 0; i < 2048; ++i)
        window[(size_t) i] = (float) (std::sin (2.0 * juce::MathConstants<double>::pi * 300.0 * i / 44100.0)
                                      + 0.15 * std::sin (2.0 * juce::MathConstants<double>::pi * 150.0 * i / 44100.0));

    EXPECT_LT (std::abs (cents (detector.getPitch (window.data()), 300.0)), 5.0);
}
