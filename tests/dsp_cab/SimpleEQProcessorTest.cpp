/*
 * Runs sines and noise through the equaliser and compares levels or samples with the input.
 * Settings go in through the property tree; the band values follow at once, and the filters take
 * them up with the next block. Level checks use the second half of a buffer, after the filters
 * have settled, while bypass, the channels beyond the second and the unprepared case are compared
 * bit for bit. A second, identically driven processor serves as the reference for filter state,
 * and a guard watches the block call for allocations and locks.
 */
#include "CabTestHelpers.h"
#include "common/RealtimeGuard.h"
#include "dsp/SimpleEQProcessor.h"
#include "identifiers/Identifiers.h"

#include <gtest/gtest.h>

#include <cmath>

using kd::SimpleEQProcessor;

namespace
{
// Writes the same 0.5-amplitude sine to all channels, starting at phase zero. A sample depends
// only on its index, the frequency and the rate, so buffers of different lengths agree where they
// overlap.
juce::AudioBuffer<float> sine (int channels, int n, double hz, double rate)
{
    juce::AudioBuffer<float> b (channels, n);
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < n; ++i)
            b.setSample (ch, i, 0.5f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * hz * i / rate));
    return b;
}

// Feeds the buffer in pieces no longer than the prepared 512 samples. The view owns no memory and
// points into the buffer, so the filtering happens in place. The last piece may be shorter: 32000
// samples make 62 full blocks and one of 256.
void process (SimpleEQProcessor& eq, juce::AudioBuffer<float>& buffer, int blockSize = 512)
{
    juce::MidiBuffer midi;
    for (int start = 0; start < buffer.getNumSamples(); start += blockSize)
    {
        juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), start,
                                       juce::jmin (blockSize, buffer.getNumSamples() - start));
        eq.processBlock (view, midi);
    }
}

// Level of the second half of channel `ch` relative to a 0.5-amplitude sine, in dB.
double levelDb (const juce::AudioBuffer<float>& b, int ch)
{
    // A 0.5-amplitude sine has an RMS of 0.5 / sqrt (2), about 0.354, which is the 0 dB reference
    // here. Half that RMS reads as about -6 dB. Leaving out the first half keeps the filters'
    // start-up out of the figure.
    const auto n = b.getNumSamples();
    return juce::Decibels::gainToDecibels ((double) b.getRMSLevel (ch, n / 2, n / 2) / (0.5 / std::sqrt (2.0)));
}
} // namespace

TEST (SimpleEQProcessor, DefaultsPassTheSignal)
{
    struct Case { double rate, hz; };
    const Case cases[] = { { 44100.0, 100.0 }, { 48000.0, 1000.0 }, { 48000.0, 8000.0 }, { 96000.0, 5000.0 } }; // well below the 22 kHz high cut

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.hz) + " Hz at " + juce::String (c.rate));
        SimpleEQProcessor eq;
        eq.prepareToPlay (c.rate, 512);
        auto b = sine (2, 8192, c.hz, c.rate);
        process (eq, b);
        EXPECT_NEAR (levelDb (b, 0), 0.0, 0.05);
        EXPECT_NEAR (levelDb (b, 1), 0.0, 0.05);
    }

    // without the high cut the default chain is the input itself, to rounding
    SimpleEQProcessor eq;
    // The high cut is on by default. It barely changes the level of the tones above, but it does
    // alter the samples, so it has to be off for a sample-by-sample comparison.
    eq.getModuleTree().setProperty (kd::ids::highCutOn, false, nullptr);
    eq.prepareToPlay (48000.0, 512);
    auto b = sine (2, 4096, 440.0, 48000.0);
    const auto input = b;
    process (eq, b);
    for (int i = 0; i < 4096; ++i)
        ASSERT_NEAR (b.getSample (0, i), input.getSample (0, i), 1.0e-5f);
}

TEST (SimpleEQProcessor, APropertyChangeReachesTheFiltersAtTheNextBlock)
{
    SimpleEQProcessor eq;
    eq.prepareToPlay (48000.0, 512);

    auto tree = eq.getModuleTree();
    // The band holds a linear gain, not decibels: 12 dB becomes 10^0.6, about 3.98. It is updated
    // by the property change itself, before any block runs.
    tree.setProperty (kd::ids::midMidPeakGain, 12.0, nullptr);
    EXPECT_NEAR (eq.getBand (3).gain, std::pow (10.0f, 0.6f), 1.0e-5f);

    auto b = sine (2, 16384, 1000.0, 48000.0);
    process (eq, b);
    EXPECT_NEAR (levelDb (b, 0), 12.0, 0.1);

    // The property and the band's Q are on different scales: a property of sqrt (2) arrives as a Q
    // of 1.
    tree.setProperty (kd::ids::midMidPeakQ, std::sqrt (2.0), nullptr);
    EXPECT_NEAR (eq.getBand (3).q, 1.0f, 1.0e-6f);

    // a band switched off is skipped; its settings stay
    tree.setProperty (kd::ids::midMidPeakOn, false, nullptr);
    auto off = sine (2, 8192, 1000.0, 48000.0);
    process (eq, off);
    EXPECT_NEAR (levelDb (off, 0), 0.0, 0.05);
}

TEST (SimpleEQProcessor, SettingsThatBreakJucesMakersStillGiveFiniteOutput)
{
    struct Case { const char* name; const juce::Identifier* property; double value; };
    const Case cases[] = {
        { "Q of 0", &kd::ids::lowMidPeakQ, 0.0 },
        { "negative Q", &kd::ids::lowShelfQ, -3.0 },
        { "gain of -100 dB", &kd::ids::highMidPeakGain, -100.0 },
        { "gain far below -100 dB", &kd::ids::lowShelfGain, -400.0 },
        { "frequency above Nyquist", &kd::ids::highShelfFreq, 30000.0 },
        { "high cut above Nyquist at 32 kHz", &kd::ids::highCutFreq, 22000.0 },
        { "negative frequency", &kd::ids::lowMidPeakFreq, -10.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        SimpleEQProcessor eq;
        // Writing to the tree goes around the editor's slider ranges, so these values reach the
        // module as they are, as they could from a restored state. They are in place before
        // prepareToPlay, so the very first block already runs with them.
        eq.getModuleTree().setProperty (*c.property, c.value, nullptr);
        eq.prepareToPlay (32000.0, 512);

        // One second of noise at 32 kHz gives an unstable filter time to grow past the limit of
        // 100, even where its coefficients are finite.
        juce::AudioBuffer<float> b (2, 32000);
        for (int ch = 0; ch < 2; ++ch)
            b.copyFrom (ch, 0, cabtest::noise (32000, 1 + (unsigned) ch).data(), 32000);
        process (eq, b);

        for (int i = 0; i < b.getNumSamples(); ++i)
            ASSERT_TRUE (std::isfinite (b.getSample (0, i)) && std::abs (b.getSample (0, i)) < 100.0f) << i;
    }
}

TEST (SimpleEQProcessor, BypassLeavesTheBlockAndTheFiltersUntouched)
{
    // Both processors get the same settings and the same audio, except for the one bypassed block
    // that the twin never sees.
    SimpleEQProcessor eq, twin;
    for (auto* e : { &eq, &twin })
    {
        e->getModuleTree().setProperty (kd::ids::lowShelfGain, 9.0, nullptr);
        e->prepareToPlay (48000.0, 512);
    }

    // Leaves energy from a boosted 150 Hz tone in both sets of filters. Without it, a bypass that
    // cleared the filter state would go unnoticed.
    auto first = sine (2, 512, 150.0, 48000.0), firstTwin = first;
    process (eq, first);
    process (twin, firstTwin);

    eq.bypassParameter->setValueNotifyingHost (1.0f);
    auto bypassed = sine (2, 512, 3000.0, 48000.0);
    const auto input = bypassed;
    process (eq, bypassed);
    for (int i = 0; i < 512; ++i)
        ASSERT_EQ (bypassed.getSample (0, i), input.getSample (0, i));

    // back on, it continues where it stopped, like a twin that never saw the bypassed block
    eq.bypassParameter->setValueNotifyingHost (0.0f);
    // Exact equality shows two things: the bypassed block did not advance the filters, and it did
    // not reset them either.
    auto after = sine (2, 512, 200.0, 48000.0), afterTwin = after;
    process (eq, after);
    process (twin, afterTwin);
    for (int i = 0; i < 512; ++i)
        ASSERT_EQ (after.getSample (0, i), afterTwin.getSample (0, i));
}

TEST (SimpleEQProcessor, OnlyTheFirstTwoChannelsAreFiltered)
{
    SimpleEQProcessor eq;
    eq.getModuleTree().setProperty (kd::ids::lowMidPeakGain, -12.0, nullptr);
    eq.prepareToPlay (48000.0, 512);

    auto b = sine (4, 8192, 500.0, 48000.0);
    const auto input = b;
    process (eq, b);
    // The dip is set to -12 dB, and the check asks for just 6 dB of loss, so it tells filtered
    // from unfiltered channels without measuring the curve.
    EXPECT_LT (levelDb (b, 0), -6.0);
    EXPECT_LT (levelDb (b, 1), -6.0);
    for (int ch = 2; ch < 4; ++ch)
        for (int i = 0; i < 8192; ++i)
            ASSERT_EQ (b.getSample (ch, i), input.getSample (ch, i));

    // and a block before any preparation passes untouched
    SimpleEQProcessor unprepared;
    auto raw = sine (2, 256, 500.0, 48000.0);
    process (unprepared, raw);
    // The two buffers hold the same sine, so the longer one can serve as the reference. Sample 100
    // lies 15 degrees into a cycle and is about 0.129, so a silenced block would fail too.
    EXPECT_EQ (raw.getSample (0, 100), input.getSample (0, 100));
}

TEST (SimpleEQProcessor, TheBlockTakesNewCoefficientsWithoutAllocatingOrLocking)
{
    SimpleEQProcessor eq;
    eq.prepareToPlay (48000.0, 512);
    auto b = sine (2, 512, 1000.0, 48000.0);
    juce::MidiBuffer midi;

    for (int round = 0; round < 5; ++round)
    {
        // Changed outside the guard, since designing the filter may allocate. From the second
        // round on the gain differs from the one before, so the guarded block has new coefficients
        // to pick up.
        eq.getModuleTree().setProperty (kd::ids::highMidPeakGain, (double) round, nullptr);
        kd::test::RealtimeGuard guard;
        eq.processBlock (b, midi);
        // Ends the watch before the assertion, whose message may allocate.
        guard.disarm();
        ASSERT_EQ (guard.violations(), 0) << guard.firstViolation();
    }
}
