/*
 * Checks a mixer that crossfades between a dry and a wet signal over 50 ms when a bypass parameter
 * changes. The rig feeds a constant dry 1 and wet 0, so the output reads directly as the dry gain,
 * and fade lengths and positions can be checked as step counts. A run needs prepare first, then a
 * parameter change to start a fade, then blocks in which the dry samples are pushed before the wet
 * ones are mixed in place.
 */
#include <gtest/gtest.h>

#include "dsp/BypassMixer.h"

namespace
{
// One mixer following its own parameter; dry signal 1, wet signal 0, so the
// output of each sample is the dry gain at that sample.
struct MixerRig
{
    // Declared before the mixer, which is given its address: members are built in this order and
    // destroyed in reverse, so the parameter outlives the mixer.
    juce::AudioParameterBool bypass { juce::ParameterID { "bypass", 0 }, "Bypass", false };
    kd::BypassMixer<float> mixer { 0, &bypass };
    juce::AudioBuffer<float> dry, wet;

    void prepare (double rate, int block, int channels)
    {
        mixer.prepare ({ rate, (juce::uint32) block, (juce::uint32) channels });
    }

    // Runs one block through the fade and returns the dry gain per sample.
    std::vector<float> run (int numSamples, int channels = 1)
    {
        dry.setSize (channels, numSamples);
        wet.setSize (channels, numSamples);
        for (int ch = 0; ch < channels; ++ch)
        {
            juce::FloatVectorOperations::fill (dry.getWritePointer (ch), 1.0f, numSamples);
            wet.clear (ch, 0, numSamples);
        }

        // The dry block has to be pushed first, since the mix takes its dry part from what was
        // pushed. The result overwrites the wet buffer, and only its channel 0 is returned.
        mixer.pushDrySamples (juce::dsp::AudioBlock<const float> (dry.getArrayOfReadPointers(), (size_t) channels, (size_t) numSamples));
        mixer.mixWetSamples (juce::dsp::AudioBlock<float> (wet));
        return { wet.getReadPointer (0), wet.getReadPointer (0) + numSamples };
    }

    // Samples until the dry gain reaches 1 after switching to bypass.
    int measureFadeLength (int block)
    {
        // The notification reaches the mixer within this call, so isFading is already true when
        // the loop first tests it. The count grows by whole blocks, and the limit of 100000 ends
        // the loop if a fade never finishes.
        bypass.setValueNotifyingHost (1.0f);
        int n = 0;
        while (mixer.isFading() && n < 100000)
        {
            run (block);
            n += block;
        }
        return n;
    }
};
} // namespace

TEST (BypassMixer, FadeLastsFiftyMillisecondsAtEveryRate)
{
    // 50 ms in samples: 0.05 * 44100 = 2205, 0.05 * 48000 = 2400, 0.05 * 96000 = 4800.
    struct Case { double rate; int expected; } cases[] = { { 44100.0, 2205 }, { 48000.0, 2400 }, { 96000.0, 4800 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.rate);
        MixerRig rig;
        rig.prepare (c.rate, 1, 1);
        // A block of one sample per step counts the ramp exactly.
        EXPECT_EQ (rig.measureFadeLength (1), c.expected);
    }

    // Never prepared: no FIFO, but the wet ramp runs at the 44.1 kHz default.
    MixerRig unprepared;
    unprepared.bypass.setValueNotifyingHost (1.0f);
    juce::AudioBuffer<float> wet (1, 4);
    juce::FloatVectorOperations::fill (wet.getWritePointer (0), 1.0f, 4);
    unprepared.mixer.mixWetSamples (juce::dsp::AudioBlock<float> (wet));
    // The ramp steps before the first sample is scaled, so sample 0 already has the gain 1 -
    // 1/2205, about 0.99955.
    EXPECT_NEAR (wet.getSample (0, 0), 1.0f - 1.0f / 2205.0f, 1.0e-6f);
}

TEST (BypassMixer, OnlyARealStateChangeStartsAFade)
{
    // The threshold is 0.5 inclusive. Each value is sent twice, so a repeated state must neither
    // start a fade nor end the one under way.
    struct Case { const char* name; float first, second; bool fades; } cases[] = {
        { "same processed state", 0.0f, 0.0f, false },
        { "half counts as bypassed", 0.5f, 0.5f, true },
        { "below half is processed", 0.49f, 0.49f, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        MixerRig rig;
        rig.prepare (48000.0, 64, 1);
        rig.mixer.parameterValueChanged (0, c.first);
        rig.mixer.parameterValueChanged (0, c.second);
        EXPECT_EQ (rig.mixer.isFading(), c.fades);
    }
}

TEST (BypassMixer, ReversalRestartsAFullRampFromTheGainReached)
{
    MixerRig rig;
    rig.prepare (44100.0, 1000, 1);
    rig.bypass.setValueNotifyingHost (1.0f);
    const auto first = rig.run (1000);
    const auto reached = first.back();
    EXPECT_NEAR (reached, 1000.0f / 2205.0f, 1.0e-4f);

    rig.bypass.setValueNotifyingHost (0.0f);
    const auto second = rig.run (1);
    // The way back takes the full 2205 steps however little gain is left to cover. From about
    // 0.4535 each step is 0.4535 / 2205, so the slope is gentler than that of a fade from 1.
    EXPECT_NEAR (second[0], reached - reached / 2205.0f, 1.0e-4f);

    // Starts at 1 to count the single-sample run above.
    int remaining = 1;
    while (rig.mixer.isFading())
    {
        rig.run (1);
        ++remaining;
    }
    EXPECT_EQ (remaining, 2205);
}

TEST (BypassMixer, RefusedBlocksGetNoDryPartAndDoNotCrash)
{
    struct Case { const char* name; int channelsAllowed, blockChannels, blockLength; bool refused; } cases[] = {
        { "fits", 2, 2, 480, false },
        { "longer than the FIFO of 512", 2, 1, 600, true },
        { "more channels than the mixer holds", 1, 2, 64, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        MixerRig rig;
        rig.prepare (48000.0, 480, 2);
        // Preparing for 480 samples gives a FIFO of 512, so the limit that matters to the
        // 600-sample case is 512, not the prepared block length.
        EXPECT_EQ (rig.mixer.getFifoSize(), 512);
        rig.mixer.setNumChannels (c.channelsAllowed);
        rig.bypass.setValueNotifyingHost (1.0f);
        // Index 1 is read, the second step of the fade, hence 2/2400 for the accepted block. A
        // refused block yields exactly 0 because the wet signal is 0 as well.
        const auto out = rig.run (c.blockLength, c.blockChannels);

        // Dry gain after one step is 1/2400; a refused block carries none.
        if (c.refused)
            EXPECT_EQ (out[1], 0.0f);
        else
            EXPECT_NEAR (out[1], 2.0f / 2400.0f, 1.0e-6f);
    }
}

TEST (BypassMixer, ChannelChangeDuringAFadeKeepsItsStorageAndFade)
{
    MixerRig rig;
    rig.prepare (48000.0, 256, 2);
    rig.bypass.setValueNotifyingHost (1.0f);
    rig.run (256, 2);

    // A layout change on the message thread while the audio thread fades.
    rig.mixer.setNumChannels (1);
    EXPECT_TRUE (rig.mixer.isFading());
    rig.mixer.setNumChannels (2);
    const auto out = rig.run (256, 2);
    // 256 steps were taken before the layout changes, so the next sample is step 257, about 0.107.
    // A ramp begun again from zero would give 1/2400.
    EXPECT_NEAR (out[0], 257.0f / 2400.0f, 1.0e-5f);
}

TEST (BypassMixer, StartsProcessedWhateverTheParameterSays)
{
    // The parameter is true from the start, yet no change is ever notified. The mixer must begin
    // fully wet and wait for a change, not fade on its first block.
    juce::AudioParameterBool bypass { juce::ParameterID { "bypass", 0 }, "Bypass", true };
    kd::BypassMixer<float> mixer { 0, &bypass };
    mixer.prepare ({ 48000.0, 64, 1 });
    EXPECT_FALSE (mixer.isFading());
    EXPECT_EQ (mixer.getCurrentWetGain(), 1.0f);
    EXPECT_EQ (mixer.getCurrentDryGain(), 0.0f);
}
