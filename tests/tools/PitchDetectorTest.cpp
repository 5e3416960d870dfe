#include "modules/KD_core/tools/PitchDetector.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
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
// of a cent, over the whole range of a bass's and a guitar's fundamentals.
TEST (PitchDetector, FindsThePeriodOfTonesAtItsOwnRate)
{
    for (const double rate : { 22050.0, 24000.0 })
        for (const double hz : { 27.0, 30.87, 60.0, 100.0, 220.0, 440.0, 1000.0, 1450.0 })
        {
            SCOPED_TRACE (juce::String (hz) + " Hz at " + juce::String (rate));
            PitchDetector detector (2048, (float) rate);
            const auto window = tone (hz, rate, 2048);
            const float pitch = detector.getPitch (window.data());
            EXPECT_LT (std::abs (cents (pitch, hz)), 1.0) << pitch;
        }
}

// The detector looks for fundamentals from 25 Hz to 1.5 kHz only: a lower tone
// gives no pitch; a higher one is no guitar's fundamental, and gives at most a
// whole fraction of its frequency within the range, never the tone itself.
TEST (PitchDetector, ResultsStayWithinTheInstrumentsRange)
{
    PitchDetector detector (2048, 22050.0f);

    for (const double hz : { 15.0, 20.0, 23.0 })
    {
        SCOPED_TRACE (hz);
        const auto window = tone (hz, 22050.0, 2048);
        EXPECT_EQ (detector.getPitch (window.data()), -1.0f);
    }

    for (const double hz : { 1600.0, 2000.0, 2637.0, 4000.0 })
    {
        SCOPED_TRACE (hz);
        const auto window = tone (hz, 22050.0, 2048);
        const float pitch = detector.getPitch (window.data());
        EXPECT_LE (pitch, PitchDetector::highestPitch);

        if (pitch > 0.0f)
        {
            const double fraction = hz / (double) pitch;
            EXPECT_NEAR (fraction, std::round (fraction), 0.01) << pitch;
        }
    }
}

TEST (PitchDetector, ReturnsNoPitchForSilenceAndNoise)
{
    PitchDetector detector (2048, 22050.0f);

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
}

// A window that repeats only loosely (a thumped attack's noise over the string)
// gives no pitch rather than a guess; the same string under a little noise is read.
TEST (PitchDetector, WithholdsALooselyPeriodicWindow)
{
    const double rate = 22050.0;
    const double twoPi = 2.0 * juce::MathConstants<double>::pi;

    struct Case
    {
        const char* name;
        double noiseToTone; // power of the noise against the tone's
        bool read;
    };

    const Case cases[] = {
        { "A2 under a tenth of its power in noise", 0.1, true },
        { "A2 under noise as strong as itself", 1.0, false },
        { "A2 under noise twice as strong", 2.0, false },
    };

    PitchDetector detector (2048, (float) rate);

    for (const auto& c : cases)
    {
        std::mt19937 rng (7);
        std::normal_distribution<double> gauss (0.0, 1.0);
        // three partials, 1 : 0.5 : 0.3, power 0.67
        const double noiseLevel = std::sqrt (c.noiseToTone * 0.5 * (1.0 + 0.25 + 0.09));
        std::vector<float> window (2048);

        for (size_t i = 0; i < window.size(); ++i)
        {
            const double t = (double) i / rate;
            window[i] = (float) (std::sin (twoPi * 110.0 * t) + 0.5 * std::sin (twoPi * 220.0 * t) + 0.3 * std::sin (twoPi * 330.0 * t)
                                 + noiseLevel * gauss (rng));
        }

        const float hz = detector.getPitch (window.data());

        if (c.read)
            EXPECT_NEAR (hz, 110.0f, 0.5f) << c.name;
        else
            EXPECT_EQ (hz, PitchDetector::noPitch) << c.name;
    }
}

TEST (PitchDetector, PrefersTheFundamentalToASubharmonicAndToADominantPartial)
{
    const double rate = 22050.0;
    const double twoPi = 2.0 * juce::MathConstants<double>::pi;

    struct Case
    {
        const char* name;
        double expectedHz;
        std::function<double (int)> sample;
    };

    const Case cases[] = {
        // a tone plus its subharmonic at a sixth of the level: read as either
        // (the display ignores octaves), never as a fifth
        { "tone over its subharmonic", 300.0,
          [&] (int i) { return std::sin (twoPi * 300.0 * i / rate) + 0.15 * std::sin (twoPi * 150.0 * i / rate); } },
        // A2 whose tenth partial (1.1 kHz, C#) holds most of the energy and fades
        // fast, as in a bright attack: its peak falls clearly short of the
        // fundamental's, whose peaks the fading does not lower
        { "fading dominant tenth partial", 110.0,
          [&] (int i) {
              const double t = i / rate;
              double v = 0.0;
              for (int n = 1; n <= 12; ++n)
                  v += std::sin (twoPi * 110.0 * n * t + n) / n;
              return 0.3 * v + 3.0 * std::exp (-t / 0.03) * std::sin (twoPi * 1100.0 * t);
          } },
        // a steady fifth of an octave up (partial 3) at twice the fundamental's
        // level: still the fundamental
        { "strong third partial", 98.0,
          [&] (int i) { return std::sin (twoPi * 98.0 * i / rate) + 2.0 * std::sin (twoPi * 294.0 * i / rate + 0.5); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        PitchDetector detector (2048, (float) rate);
        std::vector<float> window (2048);
        for (int i = 0; i < 2048; ++i)
            window[(size_t) i] = (float) c.sample (i);

        // octaves folded: the tuner shows the note's name and its deviation
        const double deviation = cents (detector.getPitch (window.data()), c.expectedHz);
        EXPECT_LT (std::abs (deviation - 1200.0 * std::round (deviation / 1200.0)), 5.0) << deviation;
    }
}

// A miked bass fading out: its 2nd partial stands highest, the fundamental
// 15 to 25 dB under it, and a body or room resonance rings near 2/3 of the
// note, 5 to 9 dB under the 2nd partial and well above the fundamental. The
// resonance lines up with the even partials at 3/2 of the note's period, where
// the correlation then peaks highest; but the harmonics that longer period
// adds (its 2nd, 4th, 5th, ...) are not there, while the note's 3rd and 5th
// are. The note is read, not the fifth under it.
TEST (PitchDetector, ALowNoteOverAResonanceAtTwoThirdsOfItReadsTheNote)
{
    struct Case
    {
        double hz;
        double resonanceDb;   // against the 2nd partial
        double partialsDb[6]; // 1st to 6th
    };

    const Case cases[] = {
        { 41.2, -6.0, { -20.0, 0.0, -10.0, -20.0, -26.0, -30.0 } },  // E1
        { 41.2, -6.0, { -15.0, 0.0, -10.0, -20.0, -26.0, -30.0 } },
        { 41.2, -8.0, { -20.0, 0.0, -12.0, -18.0, -26.0, -30.0 } },
        { 38.9, -5.0, { -20.0, 0.0, -10.0, -20.0, -26.0, -30.0 } },  // D#1
        { 43.65, -9.0, { -25.0, 0.0, -14.0, -18.0, -20.0, -30.0 } }, // F1
        { 49.0, -8.0, { -20.0, 0.0, -10.0, -20.0, -26.0, -30.0 } },  // G1
    };

    for (const double rate : { 22050.0, 24000.0 })
        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (c.hz) + " Hz, resonance " + juce::String (c.resonanceDb) + " dB, at " + juce::String (rate));
            std::vector<float> window (2048);

            for (int i = 0; i < 2048; ++i)
            {
                const double t = i / rate;
                // the resonance a little off 2/3 of the note
                double v = std::pow (10.0, c.resonanceDb / 20.0)
                           * std::sin (2.0 * juce::MathConstants<double>::pi * c.hz * 2.0 / 3.0 * 0.997 * t + 0.4);
                for (int h = 1; h <= 6; ++h)
                    v += std::pow (10.0, c.partialsDb[h - 1] / 20.0)
                         * std::sin (2.0 * juce::MathConstants<double>::pi * c.hz * h * t + 0.7 * h);
                window[(size_t) i] = (float) (0.3 * v);
            }

            PitchDetector detector (2048, (float) rate);
            const float pitch = detector.getPitch (window.data());
            // the resonance, in no whole ratio to the note, pulls the period by
            // a few cents; the fifth under the note is 700 cents off
            EXPECT_LT (std::abs (cents (pitch, c.hz)), 10.0) << pitch;
        }
}
