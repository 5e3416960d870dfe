/*
 * Drives a MetronomeEngine block by block and judges it by the samples it writes and the flags it
 * raises. Most tests configure an engine, start it through startAt, render a fixed span and
 * compare click positions with findOnsets or with the prepared sounds. After a start the first
 * click falls on the last sample of the first block, so expected positions are blockSize - 1 plus
 * whole periods. The tap test feeds blocks to processTapTempo instead and never starts playback.
 */
#include "ClickTestHelpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

using namespace clicktest;

namespace
{
// noteValue is 0 for quarters, 1 for eighths, 2 for sixteenths and 3 for triplets. Settings a test
// changes before this call, such as accents or the beat count, are in place for the first click.
void startAt (MetronomeEngine& engine, double rate, int blockSize, int bpm, int noteValue = 0)
{
    engine.setSampleRate (blockSize, rate);
    engine.bpm = bpm;
    engine.noteValue = noteValue;
    engine.startRequested = true;
    engine.playing = true;
}
} // namespace

// Click positions come from the output itself: each onset is where the signal
// starts to equal the prepared click or accent sample.
TEST (MetronomeEngine, ClicksFallOnExactPeriodsFromTheLastSampleOfTheFirstBlock)
{
    struct Case
    {
        const char* name;
        double rate;
        int bpm;
        int blockSize;
        int shortPeriod;  // every period is this or one more
        double meanPeriod;
    };

    // A period is rate * 60 / bpm. At 48 kHz and 70 BPM that is 288000 / 7 = 41142.86 samples, so
    // periods must alternate between 41142 and 41143; the other cases divide evenly and allow no
    // variation. All periods exceed the length of the sounds, as findOnsets requires.
    const Case cases[] = {
        { "44.1 kHz, 120 BPM", 44100.0, 120, 512, 22050, 22050.0 },
        { "48 kHz, 70 BPM", 48000.0, 70, 480, 41142, 288000.0 / 7.0 },
        { "96 kHz, 120 BPM", 96000.0, 120, 1024, 48000, 48000.0 },
        { "44.1 kHz, 40 BPM, 1-sample blocks", 44100.0, 40, 1, 66150, 66150.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        MetronomeEngine engine;
        engine.accents[0] = false; // every click the same sound
        startAt (engine, c.rate, c.blockSize, c.bpm);

        const int clicks = 22;
        // 22 clicks span 21 periods. The extra 20000 samples let the last click begin but are
        // shorter than any period here, so no further click follows it; findOnsets accepts a sound
        // cut off by the end of the signal.
        const auto rendered = render (engine, c.blockSize, (int) (c.meanPeriod * (clicks - 1)) + c.blockSize + 20000);
        const auto onsets = findOnsets (rendered.left, preparedSound (0, false, c.rate), preparedSound (0, true, c.rate));

        ASSERT_GE (onsets.size(), (size_t) clicks);
        EXPECT_EQ (onsets.front().position, c.blockSize - 1);

        for (size_t i = 1; i < (size_t) clicks; ++i)
        {
            ASSERT_FALSE (onsets[i].accent);
            const int period = onsets[i].position - onsets[i - 1].position;
            // The longer period is accepted only when the mean has a fraction, so an even case
            // such as 22050 fails on a single sample of drift.
            EXPECT_TRUE (period == c.shortPeriod || (period == c.shortPeriod + 1 && c.meanPeriod > c.shortPeriod))
                << "period " << period << " before click " << i;
        }

        const double mean = (onsets[(size_t) clicks - 1].position - onsets.front().position) / double (clicks - 1);
        // Individual periods could all be rounded the same way and still pass above. This
        // tolerance allows one sample of error over the whole run of 21 periods, so the fraction
        // has to be carried from click to click.
        EXPECT_NEAR (mean, c.meanPeriod, 1.0 / (clicks - 1));
    }
}

// A beat at 300 BPM and 48 kHz lasts 48000 * 60 / 300 = 9600 samples, and a quarter of that is
// 2400. The render covers 12 beats, and only their main clicks raise the flags that fill
// mainClickBlocks.
TEST (MetronomeEngine, SixteenthsAt300BpmAnd48kHzAre2400SamplesApart)
{
    MetronomeEngine engine;
    startAt (engine, 48000.0, 1, 300, 2);

    // One-sample blocks: a main click's block index is its exact position.
    const auto rendered = render (engine, 1, 4 * 4 * 2400 * 3);
    ASSERT_GE (rendered.mainClickBlocks.size(), 8u);

    for (size_t i = 1; i < rendered.mainClickBlocks.size(); ++i)
        EXPECT_EQ (rendered.mainClickBlocks[i] - rendered.mainClickBlocks[i - 1], 4 * 2400);

    // The three subdivision clicks of beat 1 restart the click sound exactly 2400
    // samples apart (the accent of beat 0 has ended by then).
    const auto click = preparedSound (0, false, 48000.0);
    // Beat 1 is used because it isn't accented, so its main click and its subdivisions share one
    // sound.
    const auto second = (size_t) rendered.mainClickBlocks[1];

    // The click lasts longer than 2400 samples, so each subdivision cuts the one before it and
    // only the first 2400 samples can be compared.
    for (size_t sub = 1; sub < 4; ++sub)
        for (size_t k = 0; k < 2400; ++k)
            ASSERT_EQ (rendered.left[second + sub * 2400 + k], click[k]) << "subdivision " << sub << ", sample " << k;
}

// expectedAccents covers every click including subdivisions, while expectedBeats covers main
// clicks only and may stop before the render does. With triplets and beat 2 accented, the accent
// is at click 2 * 3 = 6 and clicks 7 and 8 stay plain.
TEST (MetronomeEngine, AccentsSoundOnlyOnAccentedMainClicks)
{
    struct Case
    {
        const char* name;
        int noteValue;
        int bpm;
        std::vector<int> accented;
        std::vector<bool> expectedAccents; // per click, in order
        std::vector<int> expectedBeats;    // clickedBeat per main click
    };

    // 44.1 kHz; every click period is 22050 samples, longer than the sounds
    const Case cases[] = {
        { "quarters, beat 0", 0, 120, { 0 }, { true, false, false, false, true, false, false, false }, { 0, 1, 2, 3, 0, 1 } },
        { "quarters, beats 1 and 3", 0, 120, { 1, 3 }, { false, true, false, true, false, true }, { 0, 1, 2, 3 } },
        { "eighths, beat 0", 1, 60, { 0 }, { true, false, false, false, false, false, false, false, true, false }, { 0, 1, 2, 3, 0 } },
        { "triplets, beat 2", 3, 40, { 2 }, { false, false, false, false, false, false, true, false, false, false, false, false, false }, { 0, 1, 2, 3 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        MetronomeEngine engine;
        // Beat 0 is accented by default, so it is cleared before the case sets its own accents.
        engine.accents[0] = false;

        for (auto beat : c.accented)
            engine.accents[(size_t) beat] = true;

        startAt (engine, 44100.0, 441, c.bpm, c.noteValue);

        // Blocks of 441 samples divide the 22050-sample period exactly. The first click is at 440,
        // so this length holds exactly as many clicks as expectedAccents has entries.
        const auto rendered = render (engine, 441, 22050 * (int) c.expectedAccents.size());
        const auto onsets = findOnsets (rendered.left, preparedSound (0, false, 44100.0), preparedSound (0, true, 44100.0));

        ASSERT_GE (onsets.size(), c.expectedAccents.size());

        for (size_t i = 0; i < c.expectedAccents.size(); ++i)
        {
            // A position of -1 is how findOnsets reports output that matches neither sound, for
            // example two sounds overlapping.
            EXPECT_NE (onsets[i].position, -1) << "click " << i;
            EXPECT_EQ (onsets[i].accent, c.expectedAccents[i]) << "click " << i;
        }

        ASSERT_GE (rendered.mainClickBeats.size(), c.expectedBeats.size());

        for (size_t i = 0; i < c.expectedBeats.size(); ++i)
        {
            EXPECT_EQ (rendered.mainClickBeats[i], c.expectedBeats[i]) << "main click " << i;
            const bool accented = std::find (c.accented.begin(), c.accented.end(), c.expectedBeats[i]) != c.accented.end();
            EXPECT_EQ (rendered.mainClickAccented[i], accented) << "main click " << i;
        }
    }
}

// Dropping to 2 or 3 beats while beat 5 is due leaves a beat the new bar doesn't have. Wrapping it
// with a remainder would give 5 % 2 = 1 or 5 % 3 = 2; the bar has to start over at 0 instead.
TEST (MetronomeEngine, LoweringTheBeatCountMidBarGoesBackToBeatZero)
{
    for (const int newBeats : { 2, 3 })
    {
        SCOPED_TRACE (newBeats);
        MetronomeEngine engine;
        engine.beats = 6;
        startAt (engine, 44100.0, 441, 120);

        // five main clicks: beats 0..4, the bar now waits for beat 5
        auto rendered = render (engine, 441, 22050 * 4 + 441);
        ASSERT_EQ (rendered.mainClickBeats, (std::vector<int> { 0, 1, 2, 3, 4 }));

        engine.beats = newBeats;
        // The next click comes 22049 samples into this render, which leaves room for two full bars
        // at the new count.
        rendered = render (engine, 441, 22050 * 2 * newBeats);

        ASSERT_FALSE (rendered.mainClickBeats.empty());
        EXPECT_EQ (rendered.mainClickBeats.front(), 0);
        EXPECT_TRUE (rendered.mainClickAccented.front());

        for (size_t i = 0; i < rendered.mainClickBeats.size(); ++i)
            EXPECT_EQ (rendered.mainClickBeats[i], (int) i % newBeats);
    }
}

TEST (MetronomeEngine, ChosenSoundPlaysFromTheNextClickAndCutsTheSoundingOne)
{
    MetronomeEngine engine;
    engine.accents[0] = false;
    startAt (engine, 48000.0, 480, 120);

    // Only 961 samples of the first click have played by the end of these three blocks, so it
    // would go on sounding well into the next render if it weren't cut.
    auto rendered = render (engine, 480, 480 * 3); // first click at 479, sounding
    engine.soundIndex = 1;
    const auto afterSwitch = render (engine, 480, 24000);

    // The sounding click stops at the block boundary; the next click, 24000
    // samples after the first (at 479), comes from the new set.
    const int nextClick = 479 + 24000 - 3 * 480;

    for (int i = 0; i < nextClick; ++i)
        ASSERT_EQ (afterSwitch.left[(size_t) i], 0.0f) << i;

    const auto onsets = findOnsets (afterSwitch.left, preparedSound (1, false, 48000.0), preparedSound (1, true, 48000.0));
    ASSERT_FALSE (onsets.empty());
    EXPECT_EQ (onsets.front().position, nextClick);
}

// A stop leaves the accent unfinished inside the engine. The restart must drop that remainder,
// stay silent up to sample 510 and play the accent from its beginning at 511.
TEST (MetronomeEngine, RestartBeginsWithItsOwnClickOnlyNotTheTailOfTheStoppedOne)
{
    MetronomeEngine engine;
    startAt (engine, 44100.0, 512, 120);
    render (engine, 512, 512 * 4); // the accent started at 511 and is sounding

    // Nothing is rendered between the stop and the restart, so the engine gets no block in which
    // to let the old sound run out.
    engine.playing = false; // stop: the processor no longer renders
    engine.startRequested = true;
    engine.playing = true;

    const auto rendered = render (engine, 512, 512 * 2);
    const auto accent = preparedSound (0, true, 44100.0);

    for (size_t i = 0; i < 511; ++i)
        ASSERT_EQ (rendered.left[i], 0.0f) << i;

    for (size_t i = 511; i < 1024; ++i)
        ASSERT_EQ (rendered.left[i], accent[i - 511]) << i;
}

TEST (MetronomeEngine, VolumeSilencesAtMinus100AndRampsOverOneBlock)
{
    // This holds the accent, because the first beat is accented by default and is the one heard
    // here.
    const auto click = preparedSound (0, true, 44100.0);

    {
        SCOPED_TRACE ("-100 dB");
        MetronomeEngine engine;
        engine.gainDb = -100.0f;
        startAt (engine, 44100.0, 512, 120);
        // 60 blocks are 30720 samples and include the clicks at 511 and 22561, so both an accented
        // and a plain click are checked for silence.
        const auto rendered = render (engine, 512, 512 * 60);

        for (auto v : rendered.left)
            ASSERT_EQ (v, 0.0f);
    }

    {
        SCOPED_TRACE ("0 dB to -6 dB");
        MetronomeEngine engine;
        startAt (engine, 44100.0, 512, 120);
        render (engine, 512, 512);   // the accent starts at sample 511
        engine.gainDb = -6.0f;
        const auto rendered = render (engine, 512, 512 * 2);
        // -6 dB is 10^(-6/20) = 10^-0.3, a gain of about 0.501.
        const float target = std::pow (10.0f, -0.3f);

        // the ramp's first sample still has the old gain, the next block the new one
        EXPECT_FLOAT_EQ (rendered.left[0], click[1]);
        // The ramp is linear over 512 samples. At its last step the gain is 1 - 0.4988 * 511 /
        // 512, about 0.502, just short of the target.
        EXPECT_NEAR (rendered.left[511] / click[512], 1.0f + (target - 1.0f) * 511.0f / 512.0f, 1e-4f);
        EXPECT_NEAR (rendered.left[600] / click[601], target, 1e-5f);
    }
}

// The tempo rises on the first beat of a bar after the given number of full bars. Intervals count
// bars, not clicks, so the eighths case must step at the same main clicks as the quarters case.
TEST (MetronomeEngine, SpeedTrainerRaisesTheTempoOnDownbeats)
{
    struct Case
    {
        const char* name;
        int noteValue;
        int interval;
        int startBpm;
    };

    // The last case starts close to the upper limit of 300 BPM: its four steps read 290, 300, 300,
    // 300, so a step is still reported once the limit is reached.
    const Case cases[] = {
        { "quarters, every bar", 0, 1, 120 },
        { "eighths, every bar", 1, 1, 120 },
        { "quarters, every 2 bars", 0, 2, 280 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        MetronomeEngine engine;
        engine.trainerOn = true;
        engine.trainerJump = 10;
        engine.trainerInterval = c.interval;
        startAt (engine, 48000.0, 1, c.startBpm, c.noteValue);

        // one-sample blocks, so every click is visible when it happens
        juce::AudioBuffer<float> block (1, 1);
        std::vector<int> stepBeats;   // clickedBeat of the click that raised the tempo
        std::vector<int> tempos;
        int mainClicks = 0;

        // 20 seconds of samples bound the loop, so an engine that never steps fails the count
        // below instead of hanging the test.
        for (int i = 0; i < 48000 * 20 && tempos.size() < 4; ++i)
        {
            block.clear();
            engine.render (block);

            const bool click = engine.clickFlag.exchange (false);
            const bool accent = engine.accentFlag.exchange (false);

            // Counted before the tempo flag is read, so the total includes the downbeat that
            // caused the step.
            if (click || accent)
                ++mainClicks;

            if (engine.bpmChanged.exchange (false))
            {
                stepBeats.push_back (engine.clickedBeat.load());
                tempos.push_back (engine.getBpm());
                // With an interval of one bar the first step comes on main click 4 + 1 = 5, and
                // with two bars on click 9.
                EXPECT_EQ (mainClicks, 4 * c.interval * (int) tempos.size() + 1) << "step " << tempos.size();
            }
        }

        ASSERT_EQ (tempos.size(), 4u);

        for (size_t i = 0; i < tempos.size(); ++i)
        {
            EXPECT_EQ (stepBeats[i], 0);
            EXPECT_EQ (tempos[i], std::min (c.startBpm + 10 * (int) (i + 1), 300));
        }
    }
}

// Time passes here only as 480-sample blocks given to processTapTempo, so results don't depend on
// the machine. Taps 50 blocks apart are 24000 samples, which is 120 BPM.
TEST (MetronomeEngine, TapTempoAveragesTheLatestIntervals)
{
    struct Case
    {
        const char* name;
        std::vector<int> tapBlocks; // block numbers of the taps (480-sample blocks at 48 kHz)
        std::vector<int> expectedBpm; // tempo after each block with taps, 0 when unchanged
    };

    // Intervals of 100 and 50 blocks average 75 blocks, or 36000 samples: 80 BPM. A gap of 190
    // blocks would be about 31.6 BPM and is raised to the minimum of 40. Taps that share a block
    // have no measurable distance and count as one, so their block adds a single entry to
    // expectedBpm.
    const Case cases[] = {
        { "0.5 s apart", { 0, 50, 100, 150 }, { 0, 120, 120, 120 } },
        { "1.9 s apart clamps to 40", { 0, 190 }, { 0, 40 } },
        { "speeding up is averaged", { 0, 100, 150 }, { 0, 60, 80 } },
        { "two taps in one block start the count once", { 3, 3, 53 }, { 0, 120 } },
        { "a double tap inside a block counts once", { 0, 50, 50, 100 }, { 0, 120, 120 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        MetronomeEngine engine;
        engine.setSampleRate (480, 48000.0);
        const int startBpm = engine.getBpm();
        juce::AudioBuffer<float> block (2, 480);
        size_t nextTap = 0;
        std::vector<int> seen;

        for (int b = 0; nextTap < c.tapBlocks.size() || b <= c.tapBlocks.back(); ++b)
        {
            // Must be read before the loop below, which moves nextTap past this block's taps.
            const bool tappedBefore = nextTap < c.tapBlocks.size() && c.tapBlocks[nextTap] == b;

            while (nextTap < c.tapBlocks.size() && c.tapBlocks[nextTap] == b)
            {
                // the manager's tap action
                engine.tapActive = true;
                if (engine.tapCount.load() < 5)
                    ++engine.tapCount;
                engine.tapPending = true;
                ++nextTap;
            }

            if (engine.isTapActive())
                engine.processTapTempo (block);

            // The flag is cleared as it is read, so a tempo reported for one tap isn't counted
            // again for the next.
            if (tappedBefore)
                seen.push_back (engine.bpmChanged.exchange (false) ? engine.getBpm() : 0);
        }

        EXPECT_EQ (seen, c.expectedBpm);
        // The tempo must also hold its last value, or the starting value if no tap changed it.
        EXPECT_EQ (engine.getBpm(), c.expectedBpm.back() == 0 ? startBpm : c.expectedBpm.back());
    }
}

// A block without samples must leave the start pending. A block with samples but no channels has
// nowhere to write, yet time has to advance through it.
TEST (MetronomeEngine, EmptyBlocksAndChannelLessBuffersAddNothing)
{
    MetronomeEngine engine;
    startAt (engine, 44100.0, 512, 120);

    juce::AudioBuffer<float> empty (2, 0);
    engine.render (empty);
    EXPECT_TRUE (engine.startRequested.load()); // the start waits for a real block

    juce::AudioBuffer<float> noChannels (0, 512);
    engine.render (noChannels); // the start's click, on no channel
    // The click on the channel-less block raised a flag for beat 0. Left set, it would be reported
    // by the first block of the render below and hide the beat being tested.
    engine.clickFlag = false;
    engine.accentFlag = false;

    // rendering on continues from where the channel-less block left the bar
    const auto rendered = render (engine, 512, 22050 * 2);
    ASSERT_FALSE (rendered.mainClickBeats.empty());
    // The first reported beat would be 0 if the channel-less block hadn't moved the bar forward.
    EXPECT_EQ (rendered.mainClickBeats.front(), 1);
}
