#include "dsp/CabProcessor.h"
#include "dsp/VEXA1Processor.h"

#include <BinaryData.h>
#include <NetworkData.h>
#include <gtest/gtest.h>

#include <cmath>
#include <random>

// The cabinets and the saturation network as the product embeds them. These
// checks run once the assets are part of the build.

namespace
{
juce::AudioBuffer<float> noise (int n)
{
    juce::AudioBuffer<float> b (2, n);
    std::mt19937 rng (1);
    std::uniform_real_distribution<float> dist (-0.3f, 0.3f);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < n; ++i)
            b.setSample (ch, i, dist (rng));
    return b;
}
} // namespace

TEST (EmbeddedAssets, BothCabinetsLoadAndSound)
{
    int firstSize = 0, secondSize = 0;
    const auto* first = BinaryData::getNamedResource ("ZEV_T100Orx_IR_Modern_v7_wav", firstSize);
    const auto* second = BinaryData::getNamedResource ("ZEV_T100Orx_IR_Vintage_v7_wav", secondSize);

    if (first == nullptr || second == nullptr)
        GTEST_SKIP() << "the cabinet impulse responses are not embedded in this build";

    CabProcessor cab (first, firstSize, second, secondSize, false, 96000.0, 96000.0, false);

    for (const auto* ir : { &cab.getFirstIR(), &cab.getSecondIR() })
    {
        EXPECT_TRUE (ir->isPresent());
        EXPECT_EQ (ir->sampleRate, 96000.0);
        EXPECT_EQ (ir->buffer.getNumSamples(), 22140);
    }

    for (int choice : { 0, 3 })
    {
        SCOPED_TRACE (choice);
        cab.setSelectedIR (choice, true);
        cab.prepareToPlay (48000.0, 512);
        auto buffer = noise (48000);
        juce::MidiBuffer midi;
        for (int start = 0; start < 48000; start += 512)
        {
            juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), 2, start, juce::jmin (512, 48000 - start));
            cab.processBlock (view, midi);
        }

        const auto rms = buffer.getRMSLevel (0, 24000, 24000);
        EXPECT_TRUE (std::isfinite (rms));
        EXPECT_GT (rms, 0.001f);
        EXPECT_LT (rms, 2.0f);
    }
}

TEST (EmbeddedAssets, TheSaturationNetworkLoadsAndShapesTheSignal)
{
    int size = 0;
    if (NetworkData::getNamedResource (VEXACore::networkResourceName, size) == nullptr)
        GTEST_SKIP() << "the saturation network is not embedded in this build";

    VEXA1Processor vexa;
    ASSERT_TRUE (vexa.isNetworkLoaded());
    vexa.setTrimDB (1.5f, 3.0f);
    vexa.prepareToPlay (48000.0, 512);

    auto buffer = noise (512);
    const auto input = buffer;
    juce::MidiBuffer midi;
    vexa.processBlock (buffer, midi);

    double difference = 0.0;
    for (int i = 0; i < 512; ++i)
    {
        ASSERT_TRUE (std::isfinite (buffer.getSample (0, i)));
        difference += (double) std::abs (buffer.getSample (0, i) - input.getSample (0, i) * vexa.getInputGain() * vexa.getOutputGain());
    }
    EXPECT_GT (difference, 0.0);
}
