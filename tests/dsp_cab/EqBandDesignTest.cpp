/*
 * Checks the band designer by computing what its five coefficients do to a sine, so the
 * expectations are decibels at a probe frequency and not coefficient values. Finite settings that
 * are out of range must still give a stable filter, while non-finite settings, a zero rate and an
 * unknown type must give no result. The last test covers the mailbox that carries such coefficient
 * sets from one thread to another, first in a fixed order of calls and then with a writer and a
 * reader running at once.
 */
#include "dsp/EqBandDesign.h"
#include "dsp/LatestValueMailbox.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <cmath>
#include <complex>
#include <limits>
#include <thread>

using namespace kd::eq;

namespace
{
// Evaluates the transfer function on the unit circle at z^-1 = e^(-jw). The coefficient order is
// b0, b1, b2, a1, a2, already divided by a0, which is why the denominator starts with a plain 1.
// The set { 1, 0, 0, 0, 0 } gives 0 dB at any frequency.
double magnitudeDb (const BiquadCoefficients& c, double hz, double rate)
{
    const auto w = 2.0 * juce::MathConstants<double>::pi * hz / rate;
    const std::complex<double> z1 = std::polar (1.0, -w), z2 = z1 * z1;
    const auto h = ((double) c[0] + (double) c[1] * z1 + (double) c[2] * z2) / (1.0 + (double) c[3] * z1 + (double) c[4] * z2);
    return 20.0 * std::log10 (std::abs (h));
}

float dbToGain (float db) { return std::pow (10.0f, db / 20.0f); }
} // namespace

TEST (EqBandDesign, BandsHaveTheirResponseAtTheirFrequency)
{
    struct Case { const char* name; BandType type; float hz; float q; float gainDb; double probeHz; double expectDb; double tol; };
    // Peaks are probed at their centre, where they reach their full gain. Shelves are probed a
    // factor of 20 below or 10 above their frequency, where the plateau is nearly reached, hence
    // the wider tolerances. A cut's gain at its corner equals its Q, and 20 * log10 (0.7071) is
    // -3.01 dB.
    const Case cases[] = {
        { "peak +6 dB at 1 kHz", BandType::peak, 1000.0f, 0.70710677f, 6.0f, 1000.0, 6.0, 0.01 },
        { "peak -12 dB at 4 kHz", BandType::peak, 4000.0f, 1.0f, -12.0f, 4000.0, -12.0, 0.01 },
        { "low shelf +6 dB far below", BandType::lowShelf, 200.0f, 0.70710677f, 6.0f, 10.0, 6.0, 0.1 },
        { "high shelf -6 dB far above", BandType::highShelf, 2000.0f, 0.70710677f, -6.0f, 20000.0, -6.0, 0.2 },
        { "low cut -3 dB at its Butterworth corner", BandType::lowCut, 100.0f, 0.70710677f, 0.0f, 100.0, -3.01, 0.05 },
        { "high cut -3 dB at its Butterworth corner", BandType::highCut, 5000.0f, 0.70710677f, 0.0f, 5000.0, -3.01, 0.05 },
        { "flat peak at 0 dB", BandType::peak, 500.0f, 1.0f, 0.0f, 500.0, 0.0, 1.0e-4 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto coeffs = designBand (c.type, 48000.0, c.hz, c.q, dbToGain (c.gainDb));
        // Has to be an ASSERT, because the next line dereferences the optional.
        ASSERT_TRUE (coeffs.has_value());
        EXPECT_NEAR (magnitudeDb (*coeffs, c.probeHz, 48000.0), c.expectDb, c.tol);
    }
}

TEST (EqBandDesign, OutOfRangeSettingsStillGiveStableFilters)
{
    struct Case { const char* name; BandType type; double rate; float hz; float q; float gain; };
    // These settings are finite, so the designer has to return coefficients and not refuse. The
    // frequency limit depends on the rate: 22 kHz is valid at 48 kHz but lies above the 16 kHz
    // Nyquist limit of a 32 kHz stream.
    const Case cases[] = {
        { "Q of zero", BandType::peak, 48000.0, 1000.0f, 0.0f, 2.0f },
        { "negative Q", BandType::lowShelf, 48000.0, 200.0f, -1.0f, 2.0f },
        { "huge Q", BandType::peak, 48000.0, 1000.0f, 1.0e6f, 2.0f },
        { "gain of exactly zero (-100 dB)", BandType::peak, 48000.0, 1000.0f, 0.7f, 0.0f },
        { "zero gain shelf", BandType::highShelf, 48000.0, 8000.0f, 0.7f, 0.0f },
        { "high cut 22 kHz at 32 kHz", BandType::highCut, 32000.0, 22000.0f, 0.7f, 1.0f },
        { "high cut above Nyquist at 44.1 kHz", BandType::highCut, 44100.0, 30000.0f, 0.7f, 1.0f },
        { "peak at 20 kHz at 22.05 kHz", BandType::peak, 22050.0, 20000.0f, 0.7f, 4.0f },
        { "low cut at 1 Hz", BandType::lowCut, 96000.0, 1.0f, 0.7f, 1.0f },
        { "negative frequency peak", BandType::peak, 48000.0, -50.0f, 0.7f, 2.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto coeffs = designBand (c.type, c.rate, c.hz, c.q, c.gain);
        ASSERT_TRUE (coeffs.has_value());
        EXPECT_TRUE (isStable (*coeffs));
        for (auto v : *coeffs)
            EXPECT_TRUE (std::isfinite (v));
    }
}

TEST (EqBandDesign, CutsAtZeroHertzPassTheSignalExactly)
{
    for (auto type : { BandType::lowCut, BandType::highCut })
    {
        // Both cuts share one rule at 0 Hz: the result is the identity filter, even for the high
        // cut, whose limit would be silence. The comparison is exact, so nearly flat coefficients
        // fail.
        const auto coeffs = designBand (type, 44100.0, 0.0f, 0.70710677f, 1.0f);
        ASSERT_TRUE (coeffs.has_value());
        EXPECT_EQ (*coeffs, (BiquadCoefficients { 1.0f, 0.0f, 0.0f, 0.0f, 0.0f }));
    }
}

TEST (EqBandDesign, NonFiniteSettingsDesignNothing)
{
    const auto nan = std::numeric_limits<float>::quiet_NaN();
    const auto inf = std::numeric_limits<float>::infinity();

    EXPECT_FALSE (designBand (BandType::peak, 48000.0, nan, 1.0f, 1.0f));
    EXPECT_FALSE (designBand (BandType::peak, 48000.0, 1000.0f, inf, 1.0f));
    EXPECT_FALSE (designBand (BandType::peak, 48000.0, 1000.0f, 1.0f, nan));
    EXPECT_FALSE (designBand (BandType::peak, 0.0, 1000.0f, 1.0f, 1.0f));
    // A type outside the enumerators used above must end in an empty result and not fall through
    // to some other band's formula.
    EXPECT_FALSE (designBand ((BandType) 7, 48000.0, 1000.0f, 1.0f, 1.0f));
}

TEST (LatestValueMailbox, TheReaderSeesWholeValuesAndTheLatestOne)
{
    kd::LatestValueMailbox<BiquadCoefficients> box;
    BiquadCoefficients got {};
    EXPECT_FALSE (box.fetch (got));

    box.publish ({ 1, 1, 1, 1, 1 });
    // Overwrites the first set before it was read. The mailbox is no queue: the older value is
    // lost, and after one successful fetch there is nothing left until the next publish.
    box.publish ({ 2, 2, 2, 2, 2 });
    ASSERT_TRUE (box.fetch (got));
    EXPECT_EQ (got, (BiquadCoefficients { 2, 2, 2, 2, 2 }));
    EXPECT_FALSE (box.fetch (got));

    // a writer and a reader running at once: every value read is one that was written whole
    std::atomic<bool> done { false };
    // All five elements carry the same number, so a set mixed from two writes shows up as unequal
    // elements. A float holds integers exactly up to 2^24, so the counter up to 199999 keeps its
    // order.
    std::thread writer ([&]
    {
        for (int i = 0; i < 200000; ++i)
        {
            const auto v = (float) i;
            box.publish ({ v, v, v, v, v });
        }
        done = true;
    });

    int torn = 0;
    // Starts below the first published value, 0, so that value does not count as a step backwards.
    float last = -1.0f;
    bool backwards = false;
    while (! done)
    {
        if (box.fetch (got))
        {
            for (auto v : got)
                torn += v != got[0] ? 1 : 0;
            backwards |= got[0] < last;
            last = got[0];
        }
    }
    // The thread refers to locals of this test, so it must end before they do. The reader may have
    // left its loop without the final value, and nothing below relies on having seen it.
    writer.join();

    EXPECT_EQ (torn, 0);
    EXPECT_FALSE (backwards);
}
