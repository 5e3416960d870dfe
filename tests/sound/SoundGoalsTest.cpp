// The amplifier's sound goals, as table tests on the whole processor rendered
// offline (48 kHz, blocks of 256), measured as bench_sound measures them. The
// bounds sit a little outside the goals the bench prints, so that retraining
// the models, which moves every figure a little, does not make them fail.
//
// A test whose goal the models or the engine do not meet yet carries the
// DISABLED_ prefix; run it with --gtest_also_run_disabled_tests.

#include "KnobMoves.h"
#include "SoundMeasures.h"
#include "SoundRiffs.h"
#include "SoundRig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace kd::sound;

namespace
{
constexpr double rate = 48000.0;
constexpr int block = 256;

int blocksOf (double seconds)
{
    return (int) std::lround (seconds * rate / block) * block;
}

std::vector<float> slice (const std::vector<float>& x, int from, int length)
{
    return { x.begin() + from, x.begin() + from + length };
}

// The largest step of the sound between knob positions 0.02 apart in and
// around a blend stretch.
constexpr double stretchStepDb = 1.0;

juce::String describe (bool high, bool pedal)
{
    return juce::String (high ? "High" : "Normal") + ", pedal " + (pedal ? "on" : "off");
}

// A held 110 Hz note while the knob steps through `knobs`: the output level
// (dB RMS) 0.25-0.5 s after each move, as the bench's sweep measures it.
std::vector<double> heldNoteLevels (bool high, bool pedal, double input, const std::vector<float>& knobs)
{
    RigSettings s;
    s.pedal = pedal;
    s.high = high;
    return kd::sound::heldNoteLevels (s, input, knobs);
}
} // namespace

// Turning the knob through 3 and 6 moves from one amp channel to the next; it
// must feel like one knob: the level just above a boundary within 1 dB (the
// goal) of the level just below it, for soft, medium and hot playing; the
// amp's level curves hold it there.
TEST (SoundGoals, KnobLevelIsContinuousAcrossTheChannelBoundaries)
{
    for (bool high : { true, false })
        for (bool pedal : { false, true })
            for (double input : { -30.0, -18.0, -6.0 })
            {
                SCOPED_TRACE (describe (high, pedal) + ", " + juce::String (input) + " dBFS");
                const auto level = heldNoteLevels (high, pedal, input, { 2.99f, 3.01f, 5.99f, 6.01f });
                EXPECT_NEAR (level[1], level[0], 1.0) << "step at 3";
                EXPECT_NEAR (level[3], level[2], 1.0) << "step at 6";
            }
}

// The same, measured across each whole blend stretch: from 0.24 below a
// boundary to 0.24 above it (the channels blend over 2.8-3.2 and 5.8-6.2) in
// knob steps of 0.02, no step of the sound between neighbours (the level, or
// the level of one octave band) more than stretchStepDb, a held note with its
// octave and fifth, soft and hot, pedal off and on, at 44.1, 48 and 96 kHz.
// Between 2.99 and 3.01 the blend moves 7.5 % of the mix, so a step where a
// stretch begins or ends passed the test above; here it stands out.
TEST (SoundGoals, TheSoundMovesWithoutAStepAcrossEachWholeBlendStretch)
{
    for (double rate : { 44100.0, 48000.0, 96000.0 })
        for (bool pedal : { false, true })
            for (double input : { -30.0, -6.0 })
                for (float boundary : { 3.0f, 6.0f })
                {
                    RigSettings s;
                    s.pedal = pedal;
                    s.sampleRate = rate;
                    const auto points = acrossStretch (s, input, boundary - 0.24f, boundary + 0.24f, 0.02f);
                    double largest = 0.0;
                    float where = 0.0f;
                    for (size_t i = 1; i < points.size(); ++i)
                        if (const auto step = soundStepDb (points[i - 1], points[i]); step > largest)
                            largest = step, where = points[i].knob;
                    EXPECT_LE (largest, stretchStepDb) << describe (true, pedal) << ", " << input << " dBFS, " << rate << " Hz: at knob " << where;
                }
}

// The knob only ever adds: as it rises from 0 to 10 (in steps of 0.5, and
// either side of 3 and 6) the level of a held note never falls more than
// 1 dB (the goal) below the loudest it reached, played soft, medium or hot,
// both qualities, pedal off and on.
TEST (SoundGoals, LevelDoesNotFallAsTheKnobRises)
{
    std::vector<float> knobs { 2.99f, 3.01f, 5.99f, 6.01f };
    for (int i = 0; i <= 20; ++i)
        knobs.push_back (0.5f * (float) i);
    std::sort (knobs.begin(), knobs.end());

    for (bool high : { true, false })
        for (bool pedal : { false, true })
            for (double input : { -30.0, -18.0, -6.0 })
            {
                SCOPED_TRACE (describe (high, pedal) + ", " + juce::String (input) + " dBFS");
                const auto level = heldNoteLevels (high, pedal, input, knobs);
                double loudest = level.front();
                for (size_t k = 0; k < knobs.size(); ++k)
                {
                    loudest = std::max (loudest, level[k]);
                    EXPECT_LE (loudest - level[k], 1.0) << "at knob " << knobs[k];
                }
            }
}

// Hot, dense playing: palm-muted chugs between power chords through a hard
// drive (a crest factor of a few dB, as a distorted patch of a sample bank
// plays) at DI peaks of -12 and -6 dBFS, through the upper channels, where
// the level curves bring a saturated amp down as the gain rises. The level
// never falls more than 1 dB (the goal) below the loudest it reached as the
// knob rises, and at -6 dBFS the sample peak stays at most -0.5 dBFS, pedal
// off and on, both qualities. With the pedal on it fell 3.1 dB from 5.3 to
// 10 and peaked at 0 dBFS at 5.
TEST (SoundGoals, HotDensePlayingGetsNoQuieterAsTheKnobRisesAndStaysUnderFullScale)
{
    const std::vector<float> knobs { 3.0f, 4.0f, 4.5f, 5.0f, 5.3f, 5.6f, 6.0f, 6.5f, 7.0f, 8.0f, 9.0f, 10.0f };
    const auto piece = drivenHard (moves::material (0.0, rate));

    for (bool high : { true, false })
        for (bool pedal : { true, false })
        {
            RigSettings s;
            s.knob = knobs.front();
            s.pedal = pedal;
            s.high = high;
            Rig rig (s);

            for (double di : { -12.0, -6.0 })
            {
                SCOPED_TRACE (describe (high, pedal) + ", DI " + juce::String (di) + " dBFS");
                const auto input = withPeak (piece, di);
                double loudest = -300.0;
                for (auto knob : knobs)
                {
                    rig.settleKnob (knob);
                    const auto out = rig.play (input);
                    const auto level = rmsDb (out, 0, (int) out.size());
                    loudest = std::max (loudest, level);
                    EXPECT_LE (loudest - level, 1.0) << "at knob " << knob;
                    if (di >= -6.0)
                    {
                        EXPECT_LE (peakDb (out, 0, (int) out.size()), -0.5) << "at knob " << knob;
                    }
                }
            }
        }
}

// On a guitar riff (power chords, a lick, strummed chords; plucked strings at
// a DI peak of -12 dBFS) the knob crosses 3 and 6 without a jump: the level
// over the riff just above a boundary within 1.5 dB of the level just below
// it (goal 1 dB), and the share of its energy above 5 kHz within 2.5 dB
// (goal 1.5 dB), pedal off and on. Each pass meets a settled knob.
TEST (SoundGoals, RiffLevelAndToneAreContinuousAcrossTheChannelBoundaries)
{
    const auto riff = withPeak (pluckedGuitarRiff (rate).samples, -12.0);

    for (bool pedal : { false, true })
    {
        SCOPED_TRACE (describe (true, pedal));
        RigSettings s;
        s.knob = 2.99f;
        s.pedal = pedal;
        Rig rig (s);

        std::vector<double> level, share;
        for (float knob : { 2.99f, 3.01f, 5.99f, 6.01f })
        {
            rig.settleKnob (knob);
            const auto out = rig.play (riff);
            level.push_back (rmsDb (out, 0, (int) out.size()));
            share.push_back (shareAboveDb (out, 0, (int) out.size(), 5000.0, rate));
        }

        EXPECT_NEAR (level[1], level[0], 1.5) << "level step at 3";
        EXPECT_NEAR (level[3], level[2], 1.5) << "level step at 6";
        EXPECT_NEAR (share[1], share[0], 2.5) << "step of the share above 5 kHz at 3";
        EXPECT_NEAR (share[3], share[2], 2.5) << "step of the share above 5 kHz at 6";
    }
}

// A player digging in at the default faders must not reach the interface's
// full scale: the plucked riff with DI peaks of -6 dBFS (and -18 dBFS, which
// the amp compresses to nearly the same output at the top of the knob) peaks
// at most -0.5 dBFS at the output wherever the amp is loudest, both qualities,
// pedal off and on; so does a five-string bass down to B0 at a DI peak of
// -6 dBFS, whose low strings keep rising to the top of the knob where the
// guitar has long been saturated. The peak is the sample peak of the whole piece.
TEST (SoundGoals, OutputPeaksStayBelowFullScaleAtTheDefaultFaders)
{
    struct Case
    {
        const char* piece;
        bool pedal;
        std::vector<float> knobs;
        double di;
    };
    const Case cases[] = {
        { "riff", true, { 5.0f, 6.0f, 7.0f, 8.0f, 9.0f, 10.0f }, -6.0 },
        { "riff", true, { 10.0f }, -18.0 },
        { "riff", false, { 8.0f, 10.0f }, -6.0 },
        { "bass", true, { 8.0f, 9.0f, 10.0f }, -6.0 },
        { "bass", false, { 10.0f }, -6.0 },
    };
    const auto riff = pluckedGuitarRiff (rate).samples;
    const auto bassLine = bassScore();
    const auto bass = pluckedScore (bassLine, scoreLength (bassLine), rate);

    for (bool high : { true, false })
        for (const auto& c : cases)
        {
            RigSettings s;
            s.knob = c.knobs.front();
            s.pedal = c.pedal;
            s.high = high;
            Rig rig (s);
            const auto input = withPeak (juce::String (c.piece) == "bass" ? bass : riff, c.di);

            for (auto knob : c.knobs)
            {
                SCOPED_TRACE (juce::String (c.piece) + ", " + describe (high, c.pedal) + ", knob " + juce::String (knob) + ", DI "
                              + juce::String (c.di) + " dBFS");
                rig.settleKnob (knob);
                const auto out = rig.play (input);
                EXPECT_LE (peakDb (out, 0, (int) out.size()), -0.5);
            }
        }
}

// Turning the knob up from 0 through the clean channel never makes a riff
// quieter: the plucked riff at a DI peak of -6 dBFS at knob 1.5 within 1 dB
// (the goal) of its level at knob 0 or above it, both qualities, pedal off.
TEST (SoundGoals, TheCleanChannelDoesNotGetQuieterAsTheKnobRises)
{
    const auto riff = withPeak (pluckedGuitarRiff (rate).samples, -6.0);

    for (bool high : { true, false })
    {
        SCOPED_TRACE (describe (high, false));
        RigSettings s;
        s.knob = 0.0f;
        s.pedal = false;
        s.high = high;
        Rig rig (s);

        std::vector<double> level;
        for (float knob : { 0.0f, 1.5f })
        {
            rig.settleKnob (knob);
            const auto out = rig.play (riff);
            level.push_back (rmsDb (out, 0, (int) out.size()));
        }
        EXPECT_GE (level[1], level[0] - 1.0);
    }
}

// Switching the pedal or the quality while a note rings: the largest second
// difference (what a click adds to) in the 50 ms after the switch within 9 dB
// (goal 6 dB) of the louder of the 50 ms before and 50 ms of the new setting's
// steady sound 0.45 s later, in each channel, every switch both ways. A click
// rises above both; a setting whose own sound has sharper edges (the pedal at
// high gain) only above the sound before it, and is no click.
TEST (SoundGoals, PedalAndQualitySwitchesDoNotClick)
{
    struct Change
    {
        const char* name;
        bool pedal, high;
    };
    static const Change changes[] = {
        { "pedal off->on (High)", true, true },    { "quality High->Normal (pedal on)", true, false },
        { "pedal on->off (Normal)", false, false }, { "quality Normal->High (pedal off)", false, true },
        { "quality High->Normal (pedal off)", false, false }, { "pedal off->on (Normal)", true, false },
        { "quality Normal->High (pedal on)", true, true },    { "pedal on->off (High)", false, true },
    };

    const auto window = blocksOf (0.05);
    const auto segment = blocksOf (0.6);
    const auto steadyAt = blocksOf (0.45);

    for (float knob : { 1.5f, 4.5f, 8.5f })
    {
        RigSettings s;
        s.knob = knob;
        s.pedal = false;
        Rig rig (s);

        const auto note = sine (110.0, -18.0, 1.0 + 9 * segment / rate, rate);
        auto before = rig.play (slice (note, 0, blocksOf (1.0)));
        auto at = blocksOf (1.0);
        bool pedal = false, high = true;

        for (const auto& c : changes)
        {
            SCOPED_TRACE (juce::String ("knob ") + juce::String (knob) + ", " + c.name);
            if (c.pedal != pedal)
                rig.setPedal (pedal = c.pedal);
            if (c.high != high)
                rig.setHigh (high = c.high);

            const auto after = rig.play (slice (note, at, segment));
            at += segment;

            const auto pre = secondDifferencePeak (before, (int) before.size() - window, window);
            const auto post = secondDifferencePeak (after, 0, window);
            const auto steady = secondDifferencePeak (after, steadyAt, window);
            EXPECT_LT (20.0 * std::log10 (post / std::max (pre, steady)), 9.0)
                << "against the sound before: " << 20.0 * std::log10 (post / pre) << " dB";
            before = after;
        }
    }
}

// The clean channel (knob 0, pedal off) played softly is nearly clean: THD at
// most 0.75 % at -30 dBFS (goal 0.5 %), and it distorts more as the player
// digs in (-18, then -6 dBFS), in both qualities.
TEST (SoundGoals, CleanChannelIsCleanWhenPlayedSoftlyAndDistortsAsThePlayerDigsIn)
{
    const auto settle = blocksOf (0.4);
    constexpr int order = 15;

    for (bool high : { true, false })
    {
        SCOPED_TRACE (high ? "High" : "Normal");
        RigSettings s;
        s.knob = 0.0f;
        s.pedal = false;
        s.high = high;
        Rig rig (s);

        std::vector<double> thd;
        for (double input : { -30.0, -18.0, -6.0 })
            thd.push_back (harmonics (rig.play (sine (110.0, input, (settle + (1 << order)) / rate + 0.01, rate)), settle, order, 110.0, rate)
                               .thdPercent);

        EXPECT_LE (thd[0], 0.75) << "at -30 dBFS";
        EXPECT_GT (thd[1], thd[0]) << "-18 against -30 dBFS";
        EXPECT_GT (thd[2], thd[1]) << "-6 against -18 dBFS";
    }
}

// No model keeps a memory of what was played: a quiet -50 dBFS tone 0.5 to
// 1.5 s after a loud passage within 1.5 dB (goal 1 dB) of the same tone from a
// fresh start, every channel, pedal and quality, low and high in each channel.
TEST (SoundGoals, AQuietToneAfterALoudPassageSoundsAsFromAFreshStart)
{
    const auto toneLength = blocksOf (1.5);
    const auto from = blocksOf (0.5);
    const auto measured = toneLength - from;
    const auto tone = sine (220.0, -50.0, toneLength / rate, rate);
    const auto loud = sine (110.0, -3.0, blocksOf (1.0) / rate, rate);

    for (bool high : { true, false })
        for (bool pedal : { false, true })
            for (float knob : { 1.5f, 2.9f, 4.5f, 5.9f, 7.5f, 10.0f })
            {
                SCOPED_TRACE (describe (high, pedal) + ", knob " + juce::String (knob));
                RigSettings s;
                s.knob = knob;
                s.pedal = pedal;
                s.high = high;
                Rig rig (s);

                const auto fresh = rmsDb (rig.play (tone), from, measured);
                rig.play (loud);
                const auto after = rmsDb (rig.play (tone), from, measured);
                EXPECT_NEAR (after, fresh, 1.5);
            }
}
