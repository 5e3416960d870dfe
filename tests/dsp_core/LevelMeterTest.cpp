/*
 * Checks a two-channel peak meter that measures audio blocks and publishes falling peaks as
 * ValueTree properties. Audio enters through process, while publishTick or publish moves the
 * latest peak to the tree and applies the decay for the time passed. The rig connects and prepares
 * the meter first, feeds constant blocks, and reads the results back from the tree, so the tests
 * see what a listener on the tree would see.
 */
#include <gtest/gtest.h>

#include "dsp/TreeConnectedLevelMeterProcessor.h"

#include <cmath>
#include <vector>

namespace
{
struct MeterRig
{
    juce::ValueTree tree { "GuiState" };
    kd::TreeConnectedLevelMeterProcessor<2> meter;

    explicit MeterRig (int combine) : meter (combine, 60.0f)
    {
        meter.connectToTree (tree, "peakL", "peakR");
        meter.prepare ({ 48000.0, 4800, 2 });
    }

    // A block long enough for the 1 ms attack to settle.
    void feed (float left, float right, int channels = 2)
    {
        // 4800 samples are 100 ms at 48 kHz. Each channel after the first gets the right value, so
        // a three-channel feed repeats it.
        juce::AudioBuffer<float> b (channels, 4800);
        for (int ch = 0; ch < channels; ++ch)
            juce::FloatVectorOperations::fill (b.getWritePointer (ch), ch == 0 ? left : right, 4800);
        meter.process (juce::dsp::AudioBlock<const float> (b.getArrayOfReadPointers(), (size_t) channels, 4800));
    }

    float left() const { return (float) tree.getProperty ("peakL"); }
    float right() const { return (float) tree.getProperty ("peakR"); }
};
} // namespace

TEST (LevelMeter, FullScalePeakDecaysGeometricallyPerTick)
{
    MeterRig rig (0);
    // exp(-16 / 200) = 0.9231163: a 16 ms tick against a 200 ms decay time.
    EXPECT_NEAR (rig.meter.getDecayCoefficient(), 0.9231163, 1.0e-6);
    rig.feed (1.0f, 1.0f);
    rig.meter.publishTick();
    EXPECT_NEAR (rig.left(), 1.0f, 1.0e-5f);

    // No new block arrives after the first tick, so only the decay acts: exp(-0.08 * 10) = 0.4493
    // and exp(-0.08 * 30) = 0.0907.
    struct Case { int ticks; float expected; } cases[] = { { 1, 0.9231163f }, { 10, 0.4493289f }, { 30, 0.0907179f } };
    int done = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.ticks);
        // The count carries over between cases, so the later ones add only 9 and 20 ticks to reach
        // 10 and 30 in total.
        for (; done < c.ticks; ++done)
            rig.meter.publishTick();
        EXPECT_NEAR (rig.left(), c.expected, 1.0e-4f);
        EXPECT_NEAR (rig.right(), c.expected, 1.0e-4f);
    }
}

TEST (LevelMeter, FallFollowsTheTimeElapsedNotTheNumberOfPublishes)
{
    struct Case
    {
        const char* name;
        std::vector<double> publishesMs;
    };
    // Each list adds up to 160 ms, for example 5 + 40 + 3 + 100 + 12, so all three must end at
    // exp(-0.8), about 0.449.
    const Case cases[] = {
        { "ten nominal periods", std::vector<double> (10, 16.0) },
        { "one late publish", { 160.0 } },
        { "irregular publishes", { 5.0, 40.0, 3.0, 100.0, 12.0 } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        MeterRig rig (0);
        rig.feed (1.0f, 1.0f);
        rig.meter.publishTick();
        for (auto ms : c.publishesMs)
            rig.meter.publish (ms);
        EXPECT_NEAR (rig.left(), std::exp (-160.0 / 200.0), 1.0e-4);
    }
}

TEST (LevelMeter, SilenceFallsToZeroAndThenLeavesTheTreeAlone)
{
    MeterRig rig (0);
    rig.feed (1.0f, 1.0f);
    rig.meter.publishTick();

    struct Counter : juce::ValueTree::Listener
    {
        int changes = 0;
        void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override { ++changes; }
    } counter;
    rig.tree.addListener (&counter);

    int publishes = 0;
    // Geometric decay alone would still stand near exp(-24) after 300 ticks, which is above 0, so
    // meeting the limit takes a cut to exactly zero at some small level.
    while (rig.left() > 0.0f && publishes < 100000)
    {
        rig.feed (0.0f, 0.0f);
        rig.meter.publishTick();
        ++publishes;
    }
    EXPECT_EQ (rig.left(), 0.0f);
    EXPECT_LT (publishes, 60 * 5) << "silence shows as silence within five seconds";

    // Once at zero, further silent ticks must change no property, so whatever listens to the tree
    // has nothing to react to.
    const auto changes = counter.changes;
    for (int i = 0; i < 100; ++i)
    {
        rig.feed (0.0f, 0.0f);
        rig.meter.publishTick();
    }
    EXPECT_EQ (counter.changes, changes);
    // The counter is destroyed before the rig, so it must be removed while the tree still holds a
    // pointer to it.
    rig.tree.removeListener (&counter);
}

TEST (LevelMeter, DecayBelowAThousandthOfAMillisecondHolds)
{
    MeterRig rig (0);
    // With so short a decay time the peak is held: after 20 ticks without a new block it still
    // reads 0.5.
    rig.meter.setDecayTime (0.0005f);
    rig.feed (0.5f, 0.5f);
    for (int i = 0; i < 20; ++i)
        rig.meter.publishTick();
    EXPECT_NEAR (rig.left(), 0.5f, 1.0e-4f);
}

TEST (LevelMeter, CombinedMeterPublishesTheLouderChannelFirst)
{
    MeterRig rig (1);
    rig.feed (0.2f, 0.8f);
    rig.meter.publishTick();
    // In combined mode both properties carry the maximum, so 0.2 and 0.8 publish as 0.8 twice.
    EXPECT_NEAR (rig.left(), 0.8f, 1.0e-4f);
    EXPECT_NEAR (rig.right(), 0.8f, 1.0e-4f);
}

TEST (LevelMeter, OnlyTheLatestBlockBeforeATickCounts)
{
    MeterRig rig (0);
    rig.feed (1.0f, 1.0f);
    rig.feed (0.0f, 0.0f); // still carries the loud block's release
    rig.feed (0.0f, 0.0f); // the 10 ms release has let go long before this one
    rig.meter.publishTick();
    // A meter that kept the maximum since the last tick would publish about 1 here. The third
    // block starts after 100 ms of release, ten times the 10 ms constant, so its peak is close to
    // zero.
    EXPECT_LT (rig.left(), 0.01f);
}

TEST (LevelMeter, BlocksWiderThanPreparedAreBounded)
{
    MeterRig rig (0);
    // Preparing again for one channel bounds what process reads: the second channel's 0.9 must not
    // reach the right property.
    rig.meter.prepare ({ 48000.0, 4800, 1 });
    rig.feed (0.5f, 0.9f, 2); // two channels into a one-channel meter
    rig.meter.publishTick();
    EXPECT_NEAR (rig.left(), 0.5f, 1.0e-3f);
    EXPECT_EQ (rig.right(), 0.0f);

    // Three channels into a two-channel meter, and an unprepared meter.
    rig.meter.prepare ({ 48000.0, 4800, 2 });
    rig.feed (0.1f, 0.2f, 3);
    kd::TreeConnectedLevelMeterProcessor<2> unprepared (0, 60.0f);
    juce::AudioBuffer<float> b (2, 16);
    b.clear();
    unprepared.process (juce::dsp::AudioBlock<const float> (b.getArrayOfReadPointers(), 2, 16));
    EXPECT_EQ (unprepared.getLatestPeak (0), 0.0f);
}
