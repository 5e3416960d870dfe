// The amp engine around silence: the fade to exact zeros, a reset, and a knob
// turned or a channel chosen while the engines rest.

#include <gtest/gtest.h>

#include "UnidialAmpFixtures.h"

#include "envelope_follower/EnvelopeFollower.h"

#include <algorithm>
#include <cmath>
#include <vector>

using namespace unidialtest;

TEST (UnidialAmpDSP, SilenceFadesOutOver5msThenOutputsExactZeros)
{
    amptest::ScopedModelSource source;
    addConstantModels (source);

    constexpr double rate = 48000.0;
    constexpr int blockSize = 64;
    auto amp = std::make_unique<Amp>();
    amp->setKnob (0.1f, true);
    amp->prepare (rate, blockSize);

    // the gate's own level detector, fed the same input, says when it closes
    kd::EnvelopeFollower level;
    level.prepare (rate);
    level.setTimes (1.0f, 5.0f);

    std::vector<float> output;
    int firstSilentBlock = -1;

    for (int b = 0; b < 120; ++b)
    {
        auto x = b < 20 ? sine (blockSize, 0.5f, rate, 1000.0, b * blockSize) : std::vector<float> (blockSize, 0.0f);
        for (auto v : x)
            level.processSample (std::abs (v));
        if (firstSilentBlock < 0 && level.getLevel() < 1.1920929e-7f)
            firstSilentBlock = b;

        amp->process (x.data(), blockSize);
        output.insert (output.end(), x.begin(), x.end());
    }

    ASSERT_GT (firstSilentBlock, 20);
    const auto fadeStart = (size_t) (firstSilentBlock * blockSize);
    const size_t fadeLength = 240; // floor (0.005 * 48000)

    EXPECT_NE (output[fadeStart - 1], 0.0f);
    for (size_t i = fadeStart + 1; i < fadeStart + fadeLength; ++i)
        EXPECT_LT (std::abs (output[i]), std::abs (output[i - 1])) << i;
    for (size_t i = fadeStart + fadeLength - 1; i < output.size(); ++i)
        ASSERT_EQ (output[i], 0.0f) << i;

    // signal returns at full gain, with no fade-in
    auto x = sine (blockSize, 0.5f, rate);
    amp->process (x.data(), blockSize);
    EXPECT_GT (std::abs (x[0]), 0.8f * std::abs (output[fadeStart - 1]));
}

TEST (UnidialAmpDSP, AfterResetSilenceGivesZerosAndSignalPlays)
{
    amptest::ScopedModelSource source;
    addConstantModels (source);

    auto amp = std::make_unique<Amp>();
    amp->prepare (44100.0, 128);
    auto x = sine (128, 0.5f, 44100.0);
    amp->process (x.data(), 128);
    amp->reset();

    std::vector<float> quiet (128, 0.0f);
    amp->process (quiet.data(), 128);
    for (auto v : quiet)
        ASSERT_EQ (v, 0.0f);

    auto again = sine (128, 0.5f, 44100.0);
    amp->process (again.data(), 128);
    EXPECT_GT (rms (again.data(), 128), 0.01f);
}

namespace
{
// A plucked note at 48 kHz: a string's first harmonics (220 Hz), dying away.
std::vector<float> pluck (int n, float amplitude)
{
    std::vector<float> x ((size_t) n);
    for (int i = 0; i < n; ++i)
    {
        const auto t = i / 48000.0;
        double v = 0.0;
        for (int h = 1; h <= 4; ++h)
            v += std::sin (2.0 * juce::MathConstants<double>::pi * 220.0 * h * t) / h;
        x[(size_t) i] = amplitude * (float) (v * std::exp (-3.0 * t));
    }
    return x;
}

// Plays a note, a silence long enough for the gate to close and the engines to
// rest (the knob moves to `toKnob` in the middle of it), then a second note;
// returns the output of the second note. 48 kHz, blocks of 64.
std::vector<float> playNoteSilenceNote (Amp& amp, float toKnob)
{
    constexpr int blockSize = 64, noteBlocks = 300, silentBlocks = 300;
    const auto note = pluck (noteBlocks * blockSize, 0.3f);
    std::vector<float> second;

    for (int b = 0; b < 2 * noteBlocks + silentBlocks; ++b)
    {
        if (b == noteBlocks + silentBlocks / 2)
            amp.setKnob (toKnob, false);

        const auto inSecond = b >= noteBlocks + silentBlocks;
        std::vector<float> x (blockSize, 0.0f);
        if (b < noteBlocks || inSecond)
            std::copy_n (note.begin() + ((b % (noteBlocks + silentBlocks)) * blockSize), blockSize, x.begin());

        amp.process (x.data(), blockSize);
        if (inSecond)
            second.insert (second.end(), x.begin(), x.end());
    }
    return second;
}
} // namespace

// A knob turned while the input is silent (the engines rest) takes effect
// before the next note: from its first samples, the note plays at the level
// it has with the knob set there from the start, within a channel and across
// channels, not at the old setting until a ramp catches up.
TEST (UnidialAmpDSP, KnobTurnedDuringSilencePlaysTheNextNoteAtTheNewSetting)
{
    struct Case
    {
        const char* name;
        float fromKnob, toKnob;
    };
    const Case cases[] = {
        { "within channel 1, up", 0.0f, 0.28f },
        { "within channel 3, down", 1.0f, 0.62f },
        { "channel 1 to 3", 0.0f, 1.0f },
        { "channel 3 to 2", 0.9f, 0.45f },
        { "channel 2 to 1", 0.5f, 0.1f },
    };

    amptest::ScopedModelSource source;
    addNearlyLinearModels (source);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto moved = std::make_unique<Amp>();
        moved->setKnob (c.fromKnob, true);
        moved->prepare (48000.0, 64);

        auto fixed = std::make_unique<Amp>();
        fixed->setKnob (c.toKnob, true);
        fixed->prepare (48000.0, 64);

        const auto out = playNoteSilenceNote (*moved, c.toKnob);
        const auto expected = playNoteSilenceNote (*fixed, c.toKnob);
        EXPECT_EQ (moved->getActiveChannel(), Amp::channelForKnob (c.toKnob));

        // 2.7 ms windows over the note's first 0.2 s (the knob ramps over 0.1 s)
        for (int w = 0; w < 75; ++w)
        {
            const auto level = rms (out.data() + w * 128, 128);
            const auto reference = rms (expected.data() + w * 128, 128);
            ASSERT_GT (reference, 1.0e-4f) << "window " << w;
            ASSERT_NEAR (level / reference, 1.0f, 0.02f) << "window " << w;
        }
    }
}

// The same with the embedded models, whose networks remember: the channel
// coming in at rest last played in the middle of a note (the knob left it
// then), and that state must not colour the next note's onset. The engine
// starts it from a model's state at rest, as after a silence of its own.
TEST (UnidialAmpDSP, ChannelChosenDuringSilenceStartsTheNextNoteFromRest)
{
    auto moved = std::make_unique<Amp>();
    moved->setKnob (0.9f, true);
    moved->prepare (48000.0, 64);
    if (! moved->allModelsLoaded())
        GTEST_SKIP() << "the embedded amp models are not built in";

    auto fixed = std::make_unique<Amp>();
    fixed->setKnob (0.9f, true);
    fixed->prepare (48000.0, 64);

    // the moved amp leaves channel 3 for channel 1 in the middle of a note
    // and comes back to it while silent
    const auto first = pluck (200 * 64, 0.3f);
    for (int b = 0; b < 200; ++b)
    {
        if (b == 40)
            moved->setKnob (0.1f, false);

        std::vector<float> x (first.begin() + b * 64, first.begin() + (b + 1) * 64), y = x;
        moved->process (x.data(), 64);
        fixed->process (y.data(), 64);
    }
    ASSERT_EQ (moved->getActiveChannel(), 0);

    const auto out = playNoteSilenceNote (*moved, 0.9f);
    const auto expected = playNoteSilenceNote (*fixed, 0.9f);
    EXPECT_EQ (moved->getActiveChannel(), 2);

    for (int w = 0; w < 75; ++w)
    {
        const auto level = rms (out.data() + w * 128, 128);
        const auto reference = rms (expected.data() + w * 128, 128);
        ASSERT_GT (reference, 1.0e-3f) << "window " << w;
        ASSERT_NEAR (level / reference, 1.0f, 0.05f) << "window " << w;
    }
}
