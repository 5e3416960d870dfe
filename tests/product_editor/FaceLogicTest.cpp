/*
 * Checks the decisions behind the amplifier face without opening an editor: opening width, channel
 * lamp, fades, meter, file stepping and message texts. The plain functions are driven by tables of
 * inputs and expected results, with a trace naming the row that fails. The fades and the meter
 * carry state from one tick or update to the next, so in those tests the order and number of calls
 * are part of what is checked.
 */
#include "editor/FaceLogic.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace kd::face;

// The width is clamped to 500..5000, both limits included, so 499 gives 500 and 5001 gives 5000.
// The int extremes show that no arithmetic on a damaged stored value may overflow before the
// clamp.
TEST (FaceLogic, StoredWidthOutsideTheWindowLimitsOpensAtTheNearestLimit)
{
    const struct
    {
        int stored, opened;
    } cases[] = { { 0, 500 }, { -1, 500 }, { 499, 500 }, { 500, 500 }, { 1000, 1000 }, { 5000, 5000 }, { 5001, 5000 }, { 1000000, 5000 },
                  { std::numeric_limits<int>::min(), 500 }, { std::numeric_limits<int>::max(), 5000 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.stored);
        EXPECT_EQ (openingWidthFor (c.stored), c.opened);
    }
}

TEST (FaceLogic, ChannelLampFollowsTheAmpAtTheCrossOverPoints)
{
    // The amp hands the knob "Amp-Gain" x 0.1 in single precision; 3.00 and
    // 6.00 already play the next channel, which a double division by 10
    // compared with 0.3f / 0.6f would miss.
    const struct
    {
        float gain;
        int channel;
    } cases[] = { { 0.0f, 0 }, { 2.99f, 0 }, { 3.0f, 1 }, { 3.01f, 1 }, { 5.99f, 1 }, { 6.0f, 2 }, { 10.0f, 2 } };
    // At gain 3, 3.0f x 0.1f rounds to exactly 0.3f and counts as channel 1. In double, 3.0 / 10
    // is slightly less than 0.3f, so the lamp would still show channel 0.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.gain);
        EXPECT_EQ (channelForGain (c.gain), c.channel);
    }
}

TEST (FaceLogic, ChannelLampWaitsFiveTicksThenFadesOverThirtyTwo)
{
    ChannelLampFade fade;
    fade.fading = true;
    fade.fadeUp = true;

    // A delay tick returns false because nothing visible has changed; true is returned once the
    // step moves.
    for (int t = 0; t < 5; ++t)
    {
        EXPECT_FALSE (fade.tick()) << "delay tick " << t;
        EXPECT_FLOAT_EQ (fade.alpha(), 0.0f);
    }
    // Each step adds 1/32, so step 16 gives an alpha of 0.5 and step 32 gives 1.
    for (int t = 1; t <= 32; ++t)
    {
        EXPECT_TRUE (fade.tick());
        EXPECT_FLOAT_EQ (fade.alpha(), juce::jmin (1.0f, (float) t / 32.0f)) << "step " << t;
    }
    // Reaching the end clears the fading flag and the delay count within the same tick, with no
    // extra call needed.
    EXPECT_FALSE (fade.fading);
    EXPECT_EQ (fade.delayCount, 0) << "the next fade waits again";

    // Reversal in the middle of a fade goes back from where it stands, with no new delay.
    fade.fading = true;
    fade.fadeUp = false;
    for (int t = 0; t < 5 + 5; ++t) // the delay again, then five steps down
        fade.tick();
    // The lamp stood at step 32 after the full fade in; five ticks go to the delay and five lower
    // it to 27.
    const auto stepBefore = fade.step;
    EXPECT_EQ (stepBefore, 27);
    // The fade is still running, so its delay is already used up and the very next tick climbs to
    // 28.
    fade.fadeUp = true;
    fade.tick();
    EXPECT_EQ (fade.step, stepBefore + 1);
}

TEST (FaceLogic, ChannelLampFadeDownNeverGoesBelowDark)
{
    ChannelLampFade fade;
    fade.fading = true;
    fade.fadeUp = false;
    // Without a delay the first tick tries to step down from 0 at once. It must stop there and end
    // the fade, or alpha would turn negative.
    fade.delayTicks = 0;
    fade.tick();
    EXPECT_EQ (fade.step, 0);
    EXPECT_FALSE (fade.fading);
    EXPECT_FLOAT_EQ (fade.alpha(), 0.0f);
}

TEST (FaceLogic, LedBandLightsOnlyInTheSecondHalfOfAFadeIn)
{
    LedBandFade fade;
    fade.fading = true;
    fade.fadeUp = true;
    // The band has no delay and takes 47 ticks, with alpha 2 x step / 47 - 1 cut off at 0. Step 23
    // gives 46/47 - 1, still dark; step 24 gives 48/47 - 1, about 0.02.
    const struct
    {
        int tick;
        float alpha;
    } table[] = { { 1, 0.0f }, { 23, 0.0f }, { 24, 2.0f * 24 / 47 - 1 }, { 40, 2.0f * 40 / 47 - 1 }, { 47, 1.0f } };
    int t = 0;
    for (const auto& row : table)
    {
        while (t < row.tick)
        {
            fade.tick();
            ++t;
        }
        SCOPED_TRACE (row.tick);
        EXPECT_NEAR (fade.alpha(), juce::jmax (0.0f, row.alpha), 1.0e-6f);
    }
    EXPECT_FALSE (fade.fading);

    // Fading out, the band is dark again halfway.
    fade.fading = true;
    fade.fadeUp = false;
    // From step 47, 24 ticks down leave step 23, the highest step that is dark.
    for (int i = 0; i < 24; ++i)
        fade.tick();
    EXPECT_FLOAT_EQ (fade.alpha(), 0.0f);
}

TEST (FaceLogic, MeterRisesAtOnceFallsByFivePercentAndHoldsClip)
{
    MeterBallistics m;
    EXPECT_TRUE (m.update (0.5f));
    EXPECT_FLOAT_EQ (m.level, 0.5f);
    EXPECT_FALSE (m.clip);

    EXPECT_TRUE (m.update (0.1f));
    EXPECT_FLOAT_EQ (m.level, 0.475f) << "falls by 5 %";

    // Exactly full scale sets the clip mark, which stays for the next 59
    // updates that change the level.
    EXPECT_TRUE (m.update (1.0f));
    EXPECT_TRUE (m.clip);
    // The input alternates so that the level never settles: an update that changes nothing would
    // not count towards the hold. The 60th change clears the mark.
    for (int i = 1; i <= 60; ++i)
    {
        EXPECT_TRUE (m.update (i % 2 == 0 ? 0.3f : 0.2f));
        EXPECT_EQ (m.clip, i <= 59) << "update " << i;
    }

    // A constant value decays the level until it falls below, then the meter
    // stops changing.
    MeterBallistics steady;
    steady.update (0.9f);
    int updates = 0;
    while (steady.update (0.5f))
        ++updates;
    EXPECT_FLOAT_EQ (steady.level, 0.5f);
    // Eleven falls take 0.9 to about 0.512, the twelfth overshoots to about 0.486 and the
    // thirteenth rises to 0.5. After that, input equal to the level reports no change.
    EXPECT_EQ (updates, 13);
    EXPECT_FALSE (steady.update (0.5f));
}

TEST (FaceLogic, MeterIgnoresValuesThatAreNotFinite)
{
    // Infinity must not set the clip mark or stick as a level that 5 % falls could never bring
    // down, and NaN must not spread into later levels. Both leave the meter as it was, so the next
    // 0.1 gives 0.25 x 0.95.
    for (const auto bad : { std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN() })
    {
        SCOPED_TRACE (bad);
        MeterBallistics m;
        m.update (0.25f);
        EXPECT_FALSE (m.update (bad));
        EXPECT_FLOAT_EQ (m.level, 0.25f);
        EXPECT_FALSE (m.clip);
        m.update (0.1f);
        EXPECT_FLOAT_EQ (m.level, 0.2375f) << "the meter still falls after a bad value";
    }
}

// An index of -1 means the current file is not in the list. Stepping back from it with three files
// gives (-1 - 1 + 3) % 3 = 1; with one file the same sum is -1, which must still wrap to 0. An
// empty list returns -1, since there is nothing to wrap by.
TEST (FaceLogic, SteppingWrapsBothWays)
{
    const struct
    {
        const char* name;
        int current, n;
        bool forward;
        int expected;
    } cases[] = {
        { "next from the last wraps to the first", 2, 3, true, 0 },
        { "previous from the first wraps to the last", 0, 3, false, 2 },
        { "next from the middle", 1, 3, true, 2 },
        { "not in the list: next is the first", -1, 3, true, 0 },
        { "not in the list: previous is the second-to-last", -1, 3, false, 1 },
        { "one file: next stays", 0, 1, true, 0 },
        { "one file: previous stays", 0, 1, false, 0 },
        { "one file, not in the list", -1, 1, false, 0 },
        { "empty folder", -1, 0, true, -1 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (steppedIndex (c.current, c.n, c.forward), c.expected);
    }
}

// With several flags set, only the first in the order load, read, too long is reported. No flag
// gives an empty text even though a file name was passed.
TEST (FaceLogic, ErrorMessagesByPriority)
{
    const struct
    {
        bool load, read, tooLong;
        const char* message;
    } cases[] = {
        { false, false, false, "" },
        { true, true, true, "Unable to load external IR: broken.wav" },
        { false, true, true, "Couldn't read file: broken.wav" },
        { false, false, true, "File too long: broken.wav" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.message);
        EXPECT_EQ (irErrorMessage (c.load, c.read, c.tooLong, "broken.wav"), juce::String (c.message));
    }
    // Without a known file the texts stand alone.
    EXPECT_EQ (irErrorMessage (false, true, false, {}), "Couldn't read file");
    EXPECT_EQ (irErrorMessage (false, false, true, {}), "File too long");
}

// Every refusal says why after the name: the processor's reason, which names
// the file first, reads on from the message.
TEST (FaceLogic, ErrorMessagesSayWhy)
{
    const struct
    {
        bool load, read, tooLong;
        const char* name;
        const char* reason;
        const char* message;
    } cases[] = {
        { true, false, false, "broken.wav", "\"broken.wav\" could not be opened: Permission denied.",
          "Unable to load external IR: broken.wav. It could not be opened: Permission denied." },
        { false, true, false, "broken.wav", "\"broken.wav\" has a damaged header: a chunk claims more than the file holds.",
          "Couldn't read file: broken.wav. It has a damaged header: a chunk claims more than the file holds." },
        { false, false, true, "long.wav", "\"long.wav\" lasts 768000 samples at 48000 Hz (16.0 seconds); an impulse response may last at most 15 seconds.",
          "File too long: long.wav. It lasts 768000 samples at 48000 Hz (16.0 seconds); an impulse response may last at most 15 seconds." },
        { true, false, false, "irs/cab.wav", "No file was given.", "Unable to load external IR: irs/cab.wav. No file was given." },
        { false, true, false, "", "\"x.wav\" holds no samples.", "Couldn't read file. \"x.wav\" holds no samples." },
    };
    // A reason that starts with the quoted name already shown has that name replaced by "It". Any
    // other reason is appended unchanged, as in the last row, where no name was passed and "x.wav"
    // therefore stays.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.message);
        EXPECT_EQ (irErrorMessage (c.load, c.read, c.tooLong, c.name, c.reason), juce::String (c.message));
    }
    EXPECT_EQ (unsupportedFileMessage ("notes.wav", "\"notes.wav\" is not an audio file this program reads."),
               "Unsupported file type: notes.wav. It is not an audio file this program reads.");
}

// A message names a file by its name, and an old state's path that is not a
// usable absolute path as it is, so the name is never empty.
TEST (FaceLogic, FailedImpulseResponseNames)
{
    EXPECT_EQ (irFileName ("/home/someone/irs/cab.wav"), "cab.wav");
    EXPECT_EQ (irFileName ("irs/cab.wav"), "irs/cab.wav");
    // An empty path stays empty, which is the case where the error message leaves out the colon
    // and the name.
    EXPECT_EQ (irFileName ({}), "");
}

TEST (FaceLogic, ChooserPatternsMatchEveryCaseOfTheExtension)
{
    const auto patterns = juce::StringArray::fromTokens (wavFilePatterns(), ";", {});
    // Three letters in two cases each make 2 x 2 x 2 = 8 patterns.
    EXPECT_EQ (patterns.size(), 8);
    for (const auto* name : { "a.wav", "a.WAV", "a.Wav", "a.wAv", "a.waV" })
    {
        SCOPED_TRACE (name);
        bool matched = false;
        // The false makes the match case-sensitive, so a spelling passes only if a pattern has
        // exactly that case.
        for (const auto& p : patterns)
            matched = matched || juce::String (name).matchesWildcard (p, false);
        EXPECT_TRUE (matched);
    }
}
