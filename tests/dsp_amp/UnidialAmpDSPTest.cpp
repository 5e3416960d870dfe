// The amp engine on its own: the knob's map onto channels and engines, the
// clipper, the stereo pass, a missing model, a bad pedal value, long host
// blocks and input that is not a number.

#include <gtest/gtest.h>

#include "UnidialAmpFixtures.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

using namespace unidialtest;

TEST (UnidialAmpDSP, KnobMapsOntoChannelsAndEngineRangesAtTheCrossovers)
{
    struct Case
    {
        float knob;
        int channel;
        float engineKnobs[3];
    };
    const Case cases[] = {
        { 0.0f, 0, { 0.0f, 0.0f, 0.0f } },   { 0.15f, 0, { 0.5f, 0.0f, 0.0f } },  { 0.3f, 1, { 1.0f, 0.0f, 0.0f } },
        { 0.45f, 1, { 1.0f, 0.5f, 0.0f } },  { 0.6f, 2, { 1.0f, 1.0f, 0.0f } },   { 0.8f, 2, { 1.0f, 1.0f, 0.5f } },
        { 1.0f, 2, { 1.0f, 1.0f, 1.0f } },   { -0.2f, 0, { 0.0f, 0.0f, 0.0f } },  { 1.3f, 2, { 1.0f, 1.0f, 1.0f } },
    };

    amptest::ScopedModelSource source;
    auto amp = std::make_unique<Amp>();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.knob);
        EXPECT_EQ (Amp::channelForKnob (c.knob), c.channel);
        amp->setKnob (c.knob, true);

        for (int e = 0; e < Amp::numEngines; ++e)
        {
            const auto& s = Amp::engineSetups[(size_t) e];
            const auto engineKnob = c.engineKnobs[e / 2];
            EXPECT_NEAR (Amp::engineKnobFor (e / 2, c.knob), engineKnob, 1.0e-6f);

            const auto dB = s.inputGainMinDB + (s.inputGainMaxDB - s.inputGainMinDB) * engineKnob;
            EXPECT_NEAR (amp->getEngine (e).getInputGainTarget(), std::pow (10.0f, dB * 0.05f), 1.0e-5f) << "engine " << e;
            EXPECT_NEAR (amp->getEngine (e).getConditioningTarget(), s.conditioningMin + (s.conditioningMax - s.conditioningMin) * engineKnob, 1.0e-6f);
        }
    }
}

TEST (UnidialAmpDSP, ClipperValues)
{
    const auto minus4 = juce::Decibels::decibelsToGain (-4.0f);
    const auto plus3 = juce::Decibels::decibelsToGain (3.0f);

    struct Case
    {
        float in, gainIn, gainOut, expected, tolerance;
    };
    const Case cases[] = {
        { 2.0f, 1.0f, 1.0f, 1.0f, 0.0f },
        { -5.0f, 1.0f, 1.0f, -1.0f, 0.0f },
        { 15.0f / 14.0f, 1.0f, 1.0f, 1.0f, 0.0f },
        { 0.001f, 1.0f, 1.0f, 0.001f, 1.0e-7f },
        { 0.001f, minus4, plus3, 0.001f * minus4 * plus3, 1.0e-7f },
        { 100.0f, minus4, plus3, plus3, 1.0e-6f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.in);
        EXPECT_NEAR (Amp::clipSample (c.in, c.gainIn, c.gainOut), c.expected, c.tolerance);
    }
}

// Both channels in one pass give what two amps give one after the other, to
// the bit: through knob, pedal and quality switches, and with the right
// channel falling silent for a while, so its resampler makes 96 kHz blocks of
// other lengths than the left one's when it plays again (44.1 kHz).
TEST (UnidialAmpDSP, StereoPassPlaysEachChannelAsItsOwnAmpWould)
{
    amptest::ScopedModelSource source;
    unsigned seed = 40;
    for (const auto& setup : Amp::engineSetups)
    {
        source.add (setup.fullModel, amptest::randomWeights (48, setup.numInputs, seed++, 0.3f));
        source.add (setup.performanceModel, amptest::randomWeights (40, setup.numInputs, seed++, 0.3f));
    }

    Amp left, right, leftAlone, rightAlone;
    for (auto* amp : { &left, &right, &leftAlone, &rightAlone })
    {
        amp->setKnob (0.2f, true);
        amp->prepare (44100.0, 128);
    }

    auto everyAmp = [&] (auto&& change)
    {
        for (auto* amp : { &left, &right, &leftAlone, &rightAlone })
            change (*amp);
    };

    for (int b = 0; b < 400; ++b)
    {
        if (b == 30)
            everyAmp ([] (Amp& a) { a.setKnob (0.5f, false); });
        if (b == 90)
            everyAmp ([] (Amp& a) { a.setPedal (1); });
        if (b == 160)
            everyAmp ([] (Amp& a) { a.setPerformanceMode (true); });
        if (b == 230)
            everyAmp ([] (Amp& a) { a.setKnob (0.9f, false); });

        const auto n = b % 7 == 3 ? 61 : 128; // now and then a shorter block
        auto l = sine (n, 0.4f, 44100.0, 220.0, b * 128);
        auto r = sine (n, 0.3f, 44100.0, 330.0, b * 128);
        if (b >= 100 && b < 140)
            std::fill (r.begin(), r.end(), 0.0f);

        auto lAlone = l, rAlone = r;
        Amp::processStereo (left, l.data(), right, r.data(), n);
        leftAlone.process (lAlone.data(), n);
        rightAlone.process (rAlone.data(), n);

        for (int i = 0; i < n; ++i)
        {
            ASSERT_EQ (l[(size_t) i], lAlone[(size_t) i]) << "left, block " << b << " sample " << i;
            ASSERT_EQ (r[(size_t) i], rAlone[(size_t) i]) << "right, block " << b << " sample " << i;
        }
    }

    EXPECT_EQ (left.getActivePedal(), 1);
    EXPECT_EQ (right.getActiveChannel(), 2);
}

TEST (UnidialAmpDSP, MissingModelIsLoggedAndItsEngineStaysSilent)
{
    amptest::ScopedModelSource source;
    addConstantModels (source, 2); // channel 1 without pedal has no models
    amptest::ScopedLogCapture log;

    auto amp = std::make_unique<Amp>();
    amp->setKnob (0.45f, true);
    amp->prepare (96000.0, 64);

    EXPECT_FALSE (amp->allModelsLoaded());
    EXPECT_EQ (log.count ("Error: amp model not loaded"), 1);
    EXPECT_TRUE (log.lines.joinIntoString ("\n").contains (Amp::engineSetups[2].fullModel));

    for (int b = 0; b < 10; ++b)
    {
        auto x = sine (64, 0.5f, 96000.0, 1000.0, b * 64);
        amp->process (x.data(), 64);
        for (auto v : x)
            ASSERT_EQ (v, 0.0f);
    }

    // the other engines still play (the pedal's engine after its switch)
    amp->setPedal (1);
    auto x = sine (64, 0.5f, 96000.0);
    for (int b = 0; b < 2 * longSwitchBlocks (64); ++b)
        amp->process (x.data(), 64);
    EXPECT_GT (std::abs (x[63]), 0.01f);
}

TEST (UnidialAmpDSP, PedalOutsideZeroAndOneIsIgnored)
{
    auto amp = std::make_unique<Amp>();
    amp->setPedal (1);
    for (int bad : { 2, -1, 100 })
    {
        amp->setPedal (bad);
        EXPECT_EQ (amp->getPedal(), 1) << bad;
    }
}

TEST (UnidialAmpDSP, LongerHostBlockPlaysLikeThePreparedPieces)
{
    amptest::ScopedModelSource source;
    addNearlyLinearModels (source);

    auto whole = std::make_unique<Amp>();
    auto pieces = std::make_unique<Amp>();
    for (auto* amp : { whole.get(), pieces.get() })
        amp->prepare (48000.0, 64);

    auto a = sine (640, 0.3f, 48000.0);
    auto b = a;
    whole->process (a.data(), 640);
    for (int start = 0; start < 640; start += 64)
        pieces->process (b.data() + start, 64);

    EXPECT_EQ (a, b);
}

TEST (UnidialAmpDSP, RecoversFromNonFiniteInput)
{
    amptest::ScopedModelSource source;
    addNearlyLinearModels (source);

    for (double rate : { 48000.0, 96000.0 })
    {
        SCOPED_TRACE (rate);
        auto amp = std::make_unique<Amp>();
        amp->prepare (rate, 64);

        auto poisoned = sine (64, 0.5f, rate);
        poisoned[3] = std::numeric_limits<float>::quiet_NaN();
        poisoned[9] = std::numeric_limits<float>::infinity();
        poisoned[10] = -std::numeric_limits<float>::infinity();
        amp->process (poisoned.data(), 64);

        for (int b = 1; b < 20; ++b)
        {
            auto x = sine (64, 0.5f, rate, 1000.0, b * 64);
            amp->process (x.data(), 64);
            for (auto v : x)
                ASSERT_TRUE (std::isfinite (v));
        }
    }
}
