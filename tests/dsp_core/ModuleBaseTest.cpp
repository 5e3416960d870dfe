/*
 * Checks how KalderProcessorModuleBase handles bypass, muting, linked bypass, saved state and bus
 * layouts, using a module that halves its input. Blocks of constant 1.0 let one sample tell the
 * path: 0.5 is processed, 1.0 is passed through, values between are a crossfade and values below
 * 0.5 are the mute ramp. Mute and link settings go in before prepareToPlay, then blocks run
 * through process(). The module's counters show when the base calls its hooks.
 */
#include <gtest/gtest.h>

#include "dsp/KalderProcessorModuleBase.h"

namespace
{
// A module whose own processing halves the signal and counts resets.
class HalvingModule : public KalderProcessorModuleBase
{
public:
    HalvingModule()
        : KalderProcessorModuleBase ("Half", 0,
                                     BusesProperties()
                                         .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                         .withOutput ("Output", juce::AudioChannelSet::stereo(), true))
    {
        moduleTree.setProperty ("gain", 0.5, nullptr);
    }

    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) override
    {
        // The lambda is only the wet path; processWithBypass decides whether it runs and how its
        // result is mixed or faded.
        processWithBypass (buffer, [] (juce::AudioBuffer<float>& b) { b.applyGain (0.5f); });
    }
    using juce::AudioProcessor::processBlock;

    void reset() override { ++resets; }
    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override { ++changes; }

    juce::ValueTree& tree() { return moduleTree; }

    int resets = 0, changes = 0;
};

juce::AudioBuffer<float> ones (int channels, int samples)
{
    juce::AudioBuffer<float> b (channels, samples);
    for (int ch = 0; ch < channels; ++ch)
        juce::FloatVectorOperations::fill (b.getWritePointer (ch), 1.0f, samples);
    return b;
}

float process (HalvingModule& m, juce::AudioBuffer<float>& b)
{
    juce::MidiBuffer midi;
    m.processBlock (b, midi);
    // The last sample is where a fade has moved furthest in this block. The buffer is changed in
    // place, so callers can still inspect its other samples.
    return b.getSample (0, b.getNumSamples() - 1);
}
} // namespace

TEST (ModuleBase, BypassedModuleLeavesTheBlockUntouched)
{
    HalvingModule m;
    m.prepareToPlay (48000.0, 512);
    m.bypassParameter->setValueNotifyingHost (1.0f);

    // Let the crossfade finish, then the input must pass bit for bit.
    for (int i = 0; i < 10; ++i)
    {
        // Ten blocks of 512 are 5120 samples, about 107 ms at 48 kHz. Each needs a fresh buffer,
        // because process() overwrites its input.
        auto b = ones (2, 512);
        process (m, b);
    }
    EXPECT_EQ (m.resets, 1); // once at the end of the crossfade

    juce::Random rng (7);
    juce::AudioBuffer<float> b (2, 512), copy;
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 512; ++i)
            b.setSample (ch, i, rng.nextFloat() * 2.0f - 1.0f);
    copy.makeCopyOf (b);
    process (m, b);

    // Comparing bytes is stricter than comparing floats, which would take 0.0 and -0.0 as equal.
    for (int ch = 0; ch < 2; ++ch)
        EXPECT_EQ (std::memcmp (b.getReadPointer (ch), copy.getReadPointer (ch), 512 * sizeof (float)), 0);
}

TEST (ModuleBase, MuteRampFadesOutThenIdles)
{
    // After 4096 of 4410 steps the ramp gain is 314 / 4410, about 0.071, and the halved input
    // makes that about 0.036.
    struct Case { const char* name; double rampSeconds; int block; float lastOfFirstBlock; int resetsAfterEnd; } cases[] = {
        // 4410 steps at 44.1 kHz: the 4096-sample block is still ramping.
        { "ramp of 0.1 s", 0.1, 4096, 0.5f * (1.0f - 4096.0f / 4410.0f), 1 },
        // No ramp: idle in the same block, input passes, no reset.
        { "no ramp", 0.0, 4096, 1.0f, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        HalvingModule m;
        std::atomic<bool> silent { true };
        m.muteFlag = &silent;
        m.muteRampSeconds = c.rampSeconds;
        m.prepareToPlay (44100.0, 4096);

        auto b = ones (2, c.block);
        EXPECT_NEAR (process (m, b), c.lastOfFirstBlock, 1.0e-4f);

        // The block that crosses the end of the ramp: remaining steps, then 0.
        auto b2 = ones (2, c.block);
        // Only 314 steps remain, so sample 0 is still above zero while sample 4095 lies well past
        // the end and must be exactly 0.
        process (m, b2);
        if (c.rampSeconds > 0.0)
        {
            EXPECT_EQ (b2.getSample (0, c.block - 1), 0.0f);
            EXPECT_GT (b2.getSample (0, 0), 0.0f);
        }
        EXPECT_EQ (m.resets, c.resetsAfterEnd);

        // Muted and silent afterwards: the module is idle, its input passes.
        auto b3 = ones (2, 64);
        EXPECT_EQ (process (m, b3), 1.0f);
        EXPECT_EQ (m.resets, c.resetsAfterEnd);
    }
}

TEST (ModuleBase, MuteClearedMidRampRestoresFullGainAtOnce)
{
    HalvingModule m;
    std::atomic<bool> silent { true };
    m.muteFlag = &silent;
    m.muteRampSeconds = 0.1;
    m.prepareToPlay (44100.0, 1024);

    auto b = ones (1, 1024);
    // 1024 of 4410 steps bring the gain to about 0.77 and the output to about 0.38, so a gradual
    // return would start the next block below 0.5.
    process (m, b);
    silent = false;
    auto b2 = ones (1, 1024);
    process (m, b2);
    EXPECT_EQ (b2.getSample (0, 0), 0.5f);
}

TEST (ModuleBase, LinkedBypassIsFollowedAtTheNextBlock)
{
    HalvingModule leader, follower;
    // The leader is never prepared or processed here; its parameter alone drives the follower.
    follower.linkedBypassParameter = leader.bypassParameter;
    follower.prepareToPlay (48000.0, 256);

    leader.bypassParameter->setValueNotifyingHost (1.0f);
    auto b = ones (1, 256);
    process (follower, b);
    EXPECT_TRUE (follower.bypassParameter->get());
    EXPECT_GT (b.getSample (0, 255), 0.5f); // cross-fading towards the dry input

    // Setting the follower against its leader is undone at its next block.
    for (int i = 0; i < 20; ++i)
    {
        // Twenty blocks of 256 are the same 5120 samples that finish the crossfade in the bypass
        // test.
        auto c = ones (1, 256);
        process (follower, c);
    }
    follower.bypassParameter->setValueNotifyingHost (0.0f);
    auto d = ones (1, 256);
    process (follower, d);
    EXPECT_TRUE (follower.bypassParameter->get());

    // A link whose module is gone is skipped.
    HalvingModule lonely;
    {
        HalvingModule gone;
        lonely.linkedBypassParameter = gone.bypassParameter;
    }
    lonely.prepareToPlay (48000.0, 64);
    auto e = ones (1, 64);
    EXPECT_EQ (process (lonely, e), 0.5f);
}

TEST (ModuleBase, StateRoundTripAndBadStatesKeepTheSettings)
{
    HalvingModule m;
    // 0.25 differs from the constructor's 0.5, so a restore that fell back to the default would
    // show.
    m.tree().setProperty ("gain", 0.25, nullptr);
    juce::MemoryBlock saved;
    m.getStateInformation (saved);
    EXPECT_TRUE (saved.toString().contains ("<Half"));

    m.setStateInformation (saved.getData(), (int) saved.getSize());
    EXPECT_EQ ((double) m.tree().getProperty ("gain"), 0.25);

    // Restoring the same bytes again changes nothing.
    const auto changesBefore = m.changes;
    m.setStateInformation (saved.getData(), (int) saved.getSize());
    EXPECT_EQ (m.changes, changesBefore);

    // Being well-formed is not enough: "<Half/>" parses and has the right tag but carries no gain,
    // and it too must leave 0.25 in place.
    const juce::String bad[] = { "", "not xml at all", "<Half gain=", "<Half/>", "\x01\x02\x03" };
    for (const auto& text : bad)
    {
        SCOPED_TRACE (text);
        m.setStateInformation (text.toRawUTF8(), (int) text.getNumBytesAsUTF8());
        EXPECT_EQ ((double) m.tree().getProperty ("gain"), 0.25);
        EXPECT_EQ (m.changes, changesBefore);
    }
    m.setStateInformation (nullptr, 0);
    EXPECT_EQ ((double) m.tree().getProperty ("gain"), 0.25);
}

TEST (ModuleBase, WideLayoutsAreRefused)
{
    HalvingModule m;
    auto layout = m.getBusesLayout();
    layout.outputBuses.getReference (0) = juce::AudioChannelSet::create5point1();
    EXPECT_FALSE (m.setBusesLayout (layout));
    // The same layout object is reused, so both sides are overwritten before the second try.
    layout.outputBuses.getReference (0) = juce::AudioChannelSet::mono();
    layout.inputBuses.getReference (0) = juce::AudioChannelSet::mono();
    EXPECT_TRUE (m.setBusesLayout (layout));
}
