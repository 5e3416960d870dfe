/*
 * Drives the metronome's popups, button and manager through clicks, keys and timer ticks, and
 * checks that the engine and the widgets agree afterwards. User actions travel from a control
 * through the message queue to the engine's atomics, so a test acts, settles and then reads.
 * Changes in the engine travel the other way when the manager's timerCallback is called by hand.
 * The fixture opens the popup before each of its tests, which therefore start at 120 BPM and four
 * beats; the last test uses no fixture and leaves the engine unset.
 */
#include "modules/KD_core/tools/ToolControls.h"

#include "common/MessageLoop.h"

#include <gtest/gtest.h>

namespace
{
// The metronome's windows wired to a real engine; the engine's atomics are what
// the actions stored. Asynchronous slider notifications arrive by pumping.
struct MetronomeWindows : ::testing::Test
{
    // The order matters: members are destroyed in reverse, so controls goes before the engine it
    // points to and the component it was added to. The popup reference must follow controls, which
    // it is bound to.
    juce::Component editor;
    MetronomeEngine engine;
    MetronomeControls controls;
    MetronomePopupWindow& popup = controls.metronomePopup;
    int opened = 0, closed = 0;

    void SetUp() override
    {
        editor.setBounds (0, 0, 1200, 800);
        // the cases drive the manager's ticks themselves; a busy machine must not
        // let the real timer close a tap sequence in the middle of a case
        controls.metronomeManager.stopTimer();
        controls.onPopupOpened = [this] { ++opened; };
        controls.onPopupClosed = [this] { ++closed; };
        controls.addTo (editor);
        // The engine must be set before openPopup, which shows its settings and sets its tempo.
        controls.setEngine (&engine);
        // The popup ends at y 560 and the trainer popup starts at 580, so the two do not overlap.
        popup.setFloatBounds (200.0f, 200.0f, 800.0f, 360.0f);
        controls.trainerPopup.setFloatBounds (200.0f, 580.0f, 800.0f, 100.0f);
        controls.metronomeButton.setFloatBounds (20.0f, 20.0f, 60.0f, 60.0f);
        controls.openPopup();
        settle();
    }

    // Gives posted clicks and asynchronous slider changes time to be delivered; reading the engine
    // without it could see the old value.
    static void settle() { kd::test::pumpMessagesFor (40); }

    void click (juce::Button& button)
    {
        button.triggerClick();
        settle();
    }

    juce::MouseEvent mouseEvent (juce::Component& target, juce::ModifierKeys mods)
    {
        const auto now = juce::Time::getCurrentTime();
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), { 5.0f, 5.0f }, mods, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                 &target, &target, now, { 5.0f, 5.0f }, now, 1, false);
    }

    void rightClick (juce::Component& target)
    {
        // The handlers are called directly, so no desktop window is needed, and both halves of the
        // click carry the right button flag.
        target.mouseDown (mouseEvent (target, juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier)));
        target.mouseUp (mouseEvent (target, juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier)));
    }
};
} // namespace

TEST_F (MetronomeWindows, OpeningSetsTheTempoTo120AndRestoresTheEngineSettings)
{
    EXPECT_EQ (engine.bpm.load(), 120);
    EXPECT_EQ (popup.bpmValueLabel.getText(), "120");
    EXPECT_EQ (popup.bpmTextLabel.getText(), "BPM");
    EXPECT_EQ (opened, 1);
    EXPECT_EQ (popup.beatsLabel.getText(), "4");
    EXPECT_EQ (popup.beatsMinusButton.getName(), "Decrease beats");
    // 10 and 1 come from the engine: without one the same labels show 2 and 2, as the last test
    // checks.
    EXPECT_EQ (controls.trainerPopup.jumpValueLabel.getText(), "10");
    EXPECT_EQ (controls.trainerPopup.intervalValueLabel.getText(), "1");
}

TEST_F (MetronomeWindows, KeysTapAndStepTheTempoOthersDoNothing)
{
    const int ctrl = juce::ModifierKeys::ctrlModifier, alt = juce::ModifierKeys::altModifier, none = 0;
    struct Case
    {
        const char* name;
        juce::KeyPress key;
        bool handled;
        int bpmAfter;
        int tapsAfter;
    };
    // The cases share one popup and build on each other: 120, 110, 109, 119, 129, 130. Moving or
    // removing a row changes the tempo expected in those after it. The tap count stays at 1
    // because only the first key taps.
    const Case cases[] {
        { "t taps", juce::KeyPress ('t', none, 't'), true, 120, 1 },
        { "Ctrl+T does not tap", juce::KeyPress ('t', ctrl, 0), false, 120, 1 },
        { "cursor left does not tap", juce::KeyPress (juce::KeyPress::leftKey), false, 120, 1 },
        { "cursor right does not tap", juce::KeyPress (juce::KeyPress::rightKey), false, 120, 1 },
        { "Insert does not tap", juce::KeyPress (juce::KeyPress::insertKey), false, 120, 1 },
        { "minus steps 10 down", juce::KeyPress ('-', none, '-'), true, 110, 1 },
        { "Ctrl+minus steps 1 down", juce::KeyPress ('-', ctrl, 0), true, 109, 1 },
        { "equals steps 10 up", juce::KeyPress ('=', none, '='), true, 119, 1 },
        { "plus steps 10 up", juce::KeyPress ('=', juce::ModifierKeys::shiftModifier, '+'), true, 129, 1 },
        { "Ctrl+equals steps 1 up", juce::KeyPress ('=', ctrl, 0), true, 130, 1 },
        { "Alt+minus does nothing", juce::KeyPress ('-', alt, 0), false, 130, 1 },
        { "a letter does nothing", juce::KeyPress ('a', none, 'a'), false, 130, 1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (popup.keyPressed (c.key), c.handled);
        settle();
        EXPECT_EQ (engine.bpm.load(), c.bpmAfter);
        EXPECT_EQ (popup.bpmValueLabel.getText(), juce::String (c.bpmAfter));
        EXPECT_EQ (engine.tapCount.load(), c.tapsAfter);
    }
}

TEST_F (MetronomeWindows, TempoAndBeatLimitsDisableTheirButtons)
{
    struct Case
    {
        int bpm;
        bool minusEnabled, plusEnabled;
    };
    // Each limit is paired with its neighbour, so a button must also come back on one step inside
    // the range.
    for (const auto& c : { Case { 40, false, true }, Case { 41, true, true }, Case { 300, true, false }, Case { 299, true, true } })
    {
        SCOPED_TRACE (c.bpm);
        // With an asynchronous notification the engine receives the value only while settle pumps.
        popup.bpmFader.setValue ((double) c.bpm, juce::sendNotificationAsync);
        settle();
        EXPECT_EQ (engine.bpm.load(), c.bpm);
        EXPECT_EQ (popup.bpmMinusButton.isEnabled(), c.minusEnabled);
        EXPECT_EQ (popup.bpmPlusButton.isEnabled(), c.plusEnabled);
    }

    // Two clicks go from 4 beats to the minimum of 2; the third finds the button disabled and must
    // change nothing.
    click (popup.beatsMinusButton);
    click (popup.beatsMinusButton);
    EXPECT_EQ (engine.beats.load(), 2);
    EXPECT_FALSE (popup.beatsMinusButton.isEnabled());
    click (popup.beatsMinusButton);
    EXPECT_EQ (engine.beats.load(), 2);

    // From 2, eleven clicks reach the maximum of 13, so the twelfth tests the limit.
    for (int i = 0; i < 12; ++i)
        click (popup.beatsPlusButton);
    EXPECT_EQ (engine.beats.load(), 13);
    EXPECT_EQ (popup.beatsLabel.getText(), "13");
    EXPECT_FALSE (popup.beatsPlusButton.isEnabled());
    EXPECT_TRUE (popup.beatsMinusButton.isEnabled());
    int visible = 0;
    for (auto* dot : popup.beatDots.dots)
        visible += dot->isVisible() ? 1 : 0;
    EXPECT_EQ (visible, 13);
}

TEST_F (MetronomeWindows, TypedTempoIsClampedAndReachesTheEngineAndTheFader)
{
    // Typing goes through the slider's editor on the value label, and the clamped 300 has to reach
    // the fader as well, which is a separate control.
    popup.bpmSlider.onDoubleClick();
    auto* editorField = popup.bpmValueLabel.getCurrentTextEditor();
    ASSERT_NE (editorField, nullptr);
    editorField->selectAll();
    editorField->insertTextAtCaret ("350");
    popup.bpmValueLabel.hideEditor (false);
    settle();

    EXPECT_EQ (engine.bpm.load(), 300);
    EXPECT_EQ ((int) popup.bpmFader.getValue(), 300);
    EXPECT_EQ (popup.bpmValueLabel.getText(), "300");
}

TEST_F (MetronomeWindows, TrainerPopupOpensAndClosesWithItsButtonAndOtherControls)
{
    auto& trainer = controls.trainerPopup;
    click (popup.trainerButton);
    EXPECT_TRUE (trainer.isVisible());
    EXPECT_TRUE (popup.trainerButton.active);
    // While the trainer popup is open the metronome popup hides its own quit button, and shows it
    // again once the trainer closes.
    EXPECT_FALSE (popup.quitButton->isVisible());

    click (popup.trainerButton);
    EXPECT_FALSE (trainer.isVisible());
    EXPECT_FALSE (popup.trainerButton.active);
    EXPECT_TRUE (popup.quitButton->isVisible());

    // Each pass reopens the trainer first, as the other button's click must be what closes it.
    for (juce::Button* other : std::initializer_list<juce::Button*> { &popup.noteButton, &popup.soundButton, &popup.volumeButton })
    {
        SCOPED_TRACE (other->getName());
        click (popup.trainerButton);
        ASSERT_TRUE (trainer.isVisible());
        click (*other);
        EXPECT_FALSE (trainer.isVisible());
        EXPECT_FALSE (popup.trainerButton.active);
    }

    // the tick box switches the trainer and lights the trainer button
    EXPECT_FALSE (trainer.jumpSlider.isEnabled());
    click (trainer.onTick);
    EXPECT_TRUE (engine.trainerOn.load());
    EXPECT_TRUE (trainer.jumpSlider.isEnabled());
    EXPECT_TRUE (popup.trainerButton.trainerOn);

    // closing the metronome popup closes the trainer popup too
    click (popup.trainerButton);
    controls.closePopups();
    EXPECT_FALSE (trainer.isVisible());
    EXPECT_FALSE (popup.isVisible());
    EXPECT_EQ (closed, 1);
}

TEST_F (MetronomeWindows, StartLightsBeatsStopDarkensThemAndStopsTheSwing)
{
    click (popup.playButton);
    EXPECT_TRUE (engine.isPlaying());
    EXPECT_TRUE (popup.pauseButton.isVisible());
    EXPECT_TRUE (controls.metronomeButton.animating);

    // Stands in for the engine reporting a click: the beat is stored before the flag is raised,
    // and the tick then reads both. Beats count from zero, so 2 lights the third dot.
    engine.clickedBeat = 2;
    engine.clickFlag = true;
    controls.metronomeManager.timerCallback();
    EXPECT_TRUE (popup.beatDots.dots[2]->lit);
    EXPECT_TRUE (controls.metronomeButton.swingRight);

    click (popup.pauseButton);
    EXPECT_FALSE (engine.isPlaying());
    for (auto* dot : popup.beatDots.dots)
        EXPECT_FALSE (dot->lit);
    EXPECT_FALSE (controls.metronomeButton.animating);
    EXPECT_FALSE (controls.metronomeButton.swingRight);
    EXPECT_TRUE (popup.playButton.isVisible());
}

TEST_F (MetronomeWindows, TempoFromTheEngineIsShownButNeverWrittenBack)
{
    engine.bpm = 150; // a tap tempo result
    engine.bpmChanged = true;
    controls.metronomeManager.timerCallback();
    EXPECT_EQ (popup.bpmValueLabel.getText(), "150");
    EXPECT_EQ ((int) popup.bpmFader.getValue(), 150);

    // If showing 150 had queued a slider change that writes to the engine, it would arrive now and
    // overwrite 160.
    engine.bpm = 160; // the trainer steps on before the message queue runs
    settle();
    // A longer pump, so that a late write-back would still be caught.
    kd::test::pumpMessagesFor (100);
    EXPECT_EQ (engine.bpm.load(), 160);
}

TEST_F (MetronomeWindows, RightClickOnTheButtonStartsAndStops)
{
    auto& button = controls.metronomeButton;
    // Closed first, so that the check below shows the right click opened nothing.
    controls.closePopups();

    rightClick (button);
    settle();
    EXPECT_TRUE (engine.isPlaying());
    EXPECT_TRUE (button.animating);
    EXPECT_TRUE (popup.pauseButton.isVisible());
    EXPECT_FALSE (popup.isVisible()); // nothing opened

    // No tick has run here, so the swing is set by hand to show that stopping resets it.
    button.swingRight = true;
    rightClick (button);
    settle();
    EXPECT_FALSE (engine.isPlaying());
    EXPECT_FALSE (button.animating);
    EXPECT_FALSE (button.swingRight);
    EXPECT_TRUE (popup.playButton.isVisible());
    EXPECT_EQ (button.currentDrawable (false, false), button.normalDrawable.get());

    click (button);
    EXPECT_TRUE (popup.isVisible());
}

TEST_F (MetronomeWindows, AccentDotsToggleTheEnginesAccents)
{
    // The dot's index is the index of the accent in the engine; the second click has to clear both
    // again.
    click (*popup.beatDots.dots[1]);
    EXPECT_TRUE (engine.accents[1].load());
    EXPECT_TRUE (popup.beatDots.dots[1]->accented);
    click (*popup.beatDots.dots[1]);
    EXPECT_FALSE (engine.accents[1].load());
    EXPECT_FALSE (popup.beatDots.dots[1]->accented);
}

TEST (MetronomeWithoutEngine, ControlsShowTheirDefaultsAndActionsChangeNothing)
{
    juce::Component editor;
    editor.setBounds (0, 0, 800, 600);
    MetronomeControls controls;
    controls.addTo (editor);
    // No engine was set, so this has to fall back to the defaults instead of reading settings.
    controls.restoreFromEngine();
    kd::test::pumpMessagesFor (40);

    auto& popup = controls.metronomePopup;
    EXPECT_EQ (popup.beatsLabel.getText(), "4");
    EXPECT_EQ (controls.trainerPopup.jumpValueLabel.getText(), "2");
    EXPECT_EQ (controls.trainerPopup.intervalValueLabel.getText(), "2");

    // All three clicks are only posted here, so one pump below delivers them together.
    popup.beatsPlusButton.triggerClick();
    popup.noteButton.triggerClick();
    popup.beatDots.dots[3]->triggerClick();
    kd::test::pumpMessagesFor (40);
    EXPECT_EQ (popup.beatsLabel.getText(), "4");
    EXPECT_EQ (popup.noteButton.value, 0);
    EXPECT_FALSE (popup.beatDots.dots[3]->accented);
}
