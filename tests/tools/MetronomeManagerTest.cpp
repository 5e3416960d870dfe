/*
 * Exercises MetronomeManager as the link between user actions and a MetronomeEngine. Actions write
 * to the engine, and timerCallback reads back its flags and passes them on through the callbacks.
 * The tests call timerCallback by hand, usually after a block, so ticks and audio advance in a
 * fixed order. The last test looks at the timer itself and when it may run.
 */
#include "modules/KD_core/tools/MetronomeManager.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace
{
struct Calls
{
    std::vector<int> clicks, accents, tempos;
};

// The callbacks keep a reference, so calls must still exist whenever the manager ticks.
void wire (MetronomeManager& manager, Calls& calls)
{
    manager.onMetronomeClick = [&calls] (int beat) { calls.clicks.push_back (beat); };
    manager.onMetronomeClickAccent = [&calls] (int beat) { calls.accents.push_back (beat); };
    manager.onBpmUpdate = [&calls] (int bpm) { calls.tempos.push_back (bpm); };
}
} // namespace

// 120 BPM at 48 kHz with 800-sample blocks: one manager tick (1/60 s) per block.
TEST (MetronomeManager, ReportsEveryMainBeatOfABarWithinOneTick)
{
    MetronomeEngine engine;
    engine.setSampleRate (800, 48000.0);
    MetronomeManager manager;
    manager.setEngine (&engine);
    Calls calls;
    wire (manager, calls);

    manager.setTempo (120);
    manager.start();

    juce::AudioBuffer<float> block (2, 800);

    // Beats are 24000 samples apart from sample 799 on, so 240 blocks hold eight main clicks: an
    // accent on beat 0 and three plain clicks in each bar.
    for (int tick = 0; tick < 60 * 4; ++tick) // 4 s: two bars
    {
        block.clear();
        engine.render (block);
        manager.timerCallback();
    }

    EXPECT_EQ (calls.accents, (std::vector<int> { 0, 0 }));
    EXPECT_EQ (calls.clicks, (std::vector<int> { 1, 2, 3, 1, 2, 3 }));

    manager.stop();
    engine.clickFlag = true; // a flag raised just before the stop
    manager.timerCallback();
    EXPECT_EQ (calls.clicks.size(), 6u); // no click callbacks while stopped
}

// A lone tap sets no tempo and expires on the 120th tick. Expiry also resets the tap count, so the
// pause before the next tap is never measured as an interval.
TEST (MetronomeManager, TapSequenceClosesAfter120TicksAndTheNextOneStartsAfresh)
{
    MetronomeEngine engine;
    engine.setSampleRate (480, 48000.0);
    MetronomeManager manager;
    manager.setEngine (&engine);
    Calls calls;
    wire (manager, calls);
    juce::AudioBuffer<float> block (2, 480);

    const auto runTicks = [&] (int ticks)
    {
        for (int i = 0; i < ticks; ++i)
        {
            // Blocks are processed only while a tap sequence is open. Doing this before the tick
            // lets a new tempo reach onBpmUpdate in the same round.
            if (engine.isTapActive())
                engine.processTapTempo (block);
            manager.timerCallback();
        }
    };

    manager.tap();
    runTicks (119);
    EXPECT_TRUE (engine.isTapActive());
    runTicks (1);
    EXPECT_FALSE (engine.isTapActive());
    EXPECT_EQ (engine.tapCount.load(), 0);
    EXPECT_TRUE (calls.tempos.empty());

    // a new sequence: the first tap only starts the count, the second sets the tempo
    manager.tap();
    runTicks (50);
    EXPECT_TRUE (calls.tempos.empty());
    manager.tap();
    runTicks (1);
    ASSERT_EQ (calls.tempos.size(), 1u);
    // Both taps come just before a block, so 50 blocks lie between them: 24000 samples, or 120
    // BPM.
    EXPECT_EQ (calls.tempos[0], 48000 * 60 / (50 * 480));
    EXPECT_EQ (engine.getBpm(), calls.tempos[0]);
}

TEST (MetronomeManager, ActionsKeepSettingsInRangeAndDoNothingWithoutAnEngine)
{
    // Without an engine the setters ignore their argument and return fixed fallbacks, for example
    // 4 beats when 7 were asked for.
    MetronomeManager without;
    without.timerCallback();
    without.start();
    without.tap();
    EXPECT_FALSE (without.toggleAccent (0));
    EXPECT_EQ (without.nextNoteValue(), 0);
    EXPECT_EQ (without.nextSound(), 0);
    EXPECT_EQ (without.setBeats (7), 4);
    EXPECT_FALSE (without.setTrainerOn (true));
    EXPECT_EQ (without.setTrainerJump (5), 2);
    EXPECT_EQ (without.setTrainerInterval (5), 2);

    MetronomeEngine engine;
    MetronomeManager manager;
    manager.setEngine (&engine);

    EXPECT_EQ (manager.setBeats (20), 13);
    EXPECT_EQ (manager.setBeats (1), 2);
    EXPECT_FALSE (manager.toggleAccent (0)); // beat 0 starts accented
    // The bar has only 2 beats at this point, yet beat 12 can be accented: the limit is the
    // largest possible bar of 13 beats, not the current one.
    EXPECT_TRUE (manager.toggleAccent (12));
    EXPECT_FALSE (manager.toggleAccent (13)); // no such beat

    // Calls in a braced list run from left to right, so the values show the cycle in order,
    // including the return to 0.
    const std::vector<int> notes { manager.nextNoteValue(), manager.nextNoteValue(), manager.nextNoteValue(), manager.nextNoteValue() };
    EXPECT_EQ (notes, (std::vector<int> { 1, 2, 3, 0 }));
    const std::vector<int> sounds { manager.nextSound(), manager.nextSound(), manager.nextSound() };
    EXPECT_EQ (sounds, (std::vector<int> { 1, 2, 0 }));

    // Non-zero counts make it visible that switching the trainer on starts them over.
    engine.trainerBarCount = 3;
    engine.trainerClickCount = 2;
    EXPECT_TRUE (manager.setTrainerOn (true));
    EXPECT_EQ (engine.trainerBarCount.load(), 0);
    EXPECT_EQ (engine.trainerClickCount.load(), 0);
}

TEST (MetronomeManager, TicksOnlyWhilePlayingOrCountingTaps)
{
    MetronomeEngine engine;
    engine.setSampleRate (800, 48000.0);
    MetronomeManager manager;
    manager.setEngine (&engine);
    manager.startTicking();
    // Whole milliseconds, as getTimerInterval reports them; a stopped timer reports 0.
    constexpr int fastMs = 1000 / MetronomeManager::timerHz;

    struct Step
    {
        const char* name;
        std::function<void()> action;
        bool ticks;
    };
    // The steps share one manager and engine, so their order matters: each starts from the state
    // the previous one left. The last leaves the engine playing, which the part after the loop
    // relies on.
    const Step steps[] = {
        { "idle", [] {}, false },
        { "start", [&] { manager.start(); }, true },
        { "tick while playing", [&] { manager.timerCallback(); }, true },
        { "stop, then a tick", [&] { manager.stop(); manager.timerCallback(); }, false },
        { "tap", [&] { manager.tap(); }, true },
        { "tick while counting taps", [&] { manager.timerCallback(); }, true },
        { "the tap sequence closes", [&] { for (int i = 0; i < MetronomeManager::tapTimeoutTicks; ++i) manager.timerCallback(); }, false },
        { "start again", [&] { manager.start(); }, true },
    };
    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.name);
        step.action();
        EXPECT_EQ (manager.isTimerRunning(), step.ticks);
        EXPECT_EQ (manager.getTimerInterval(), step.ticks ? fastMs : 0);
    }

    // An engine that already plays when it is handed over (an editor opened
    // again while the metronome plays) ticks at once.
    MetronomeManager reopened;
    reopened.startTicking();
    // Ticking was allowed before there was an engine, so it is setEngine that has to start the
    // timer.
    EXPECT_FALSE (reopened.isTimerRunning()) << "no engine, nothing to report";
    reopened.setEngine (&engine);
    EXPECT_TRUE (reopened.isTimerRunning());
    reopened.stopTicking();
    manager.stopTicking();

    // Without the owner's switch the timer never runs (checks tick by hand).
    MetronomeManager byHand;
    byHand.setEngine (&engine);
    byHand.start();
    // Neither starting playback nor a tick may switch the timer on when startTicking was never
    // called.
    byHand.timerCallback();
    EXPECT_FALSE (byHand.isTimerRunning());
}
