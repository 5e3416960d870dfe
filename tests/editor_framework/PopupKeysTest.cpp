#include "EditorTestHelpers.h"
#include "UiTestHelpers.h"

#include <gtest/gtest.h>

using kd::test::FrameworkTestEditor;
using kd::test::FrameworkTestProcessor;

namespace
{
// Keys reach the editor as the window system delivers them: to the focused
// control first, then up through its parents.
bool press (juce::Component& editor, const juce::KeyPress& key)
{
    auto* peer = editor.getPeer();
    EXPECT_NE (peer, nullptr);
    return peer != nullptr && peer->handleKeyPress (key);
}

const juce::KeyPress escape { juce::KeyPress::escapeKey };
const juce::KeyPress tab { juce::KeyPress::tabKey };
const juce::KeyPress shiftTab { juce::KeyPress::tabKey, juce::ModifierKeys::shiftModifier, 0 };

bool isInside (const juce::Component& outer, const juce::Component* c)
{
    return c != nullptr && (c == &outer || outer.isParentOf (c));
}

juce::String describe (const juce::Component* c)
{
    if (c == nullptr)
        return "nothing";
    auto name = c->getName();
    return name.isNotEmpty() ? name : juce::String (typeid (*c).name());
}

// An editor in a window of its own on the test display, with a home of its
// own for the recorder's scratch file and settings.
struct ShownEditor : ::testing::Test
{
    void SetUp() override
    {
        kd::test::tolerateXErrors();
        home.getFile().createDirectory();
        oldHome = juce::SystemStats::getEnvironmentVariable ("HOME", {});
        setenv ("HOME", home.getFile().getFullPathName().toRawUTF8(), 1);

        processor = std::make_unique<FrameworkTestProcessor>();
        processor->recorder.setSampleRate (48000.0);
        editor = std::make_unique<FrameworkTestEditor> (*processor);
        editor->setSize (1000, 713);
        editor->addToDesktop (0);
        editor->setVisible (true);
        editor->grabKeyboardFocus();
        kd::test::pumpMessagesFor (50);
    }

    void TearDown() override
    {
        editor->removeFromDesktop();
        editor.reset();
        processor.reset();
        setenv ("HOME", oldHome.toRawUTF8(), 1);
    }

    // A take recorded and stopped: the save popup asks for its name.
    void recordATake()
    {
        ASSERT_TRUE (press (*editor, juce::KeyPress ('r', {}, 'r')));
        kd::test::pumpMessagesFor (100);
        ASSERT_TRUE (press (*editor, juce::KeyPress ('r', {}, 'r')));
        kd::test::pumpMessagesFor (100);
        ASSERT_EQ (editor->recorderControls.getState(), RecorderControls::State::deciding);
        ASSERT_TRUE (editor->recorderControls.recordingPopup.isVisible());
    }

    juce::TemporaryFile home;
    juce::String oldHome;
    std::unique_ptr<FrameworkTestProcessor> processor;
    std::unique_ptr<FrameworkTestEditor> editor;
};

using PopupKeys = ShownEditor;

// Escape closes the popup in front as its close button does: its bit is
// cleared, the veil goes with the last popup, and the keyboard focus is back
// on the editor (or on the popup that is left), so the face's keys work again.
TEST_F (PopupKeys, EscapeClosesThePopupInFront)
{
    auto& e = *editor;
    struct Case
    {
        const char* name;
        std::function<void()> open;
        juce::Component& closes;
        juce::Component* stays; // the popup left open under it, if any
        int flagsAfter;
    };
    const Case cases[] = {
        { "settings overlay", [&] { e.burgerMenu.settingsItem.onClick(); }, e.settingsWindow, nullptr, 0 },
        { "about window", [&] { e.burgerMenu.aboutItem.onClick(); }, e.aboutWindow, nullptr, 0 },
        { "gate window", [&] { e.burgerMenu.gateItem.onClick(); }, e.gateWindow, nullptr, 0 },
        { "tuner", [&] { e.tunerControls.tunerButton.triggerClick(); }, e.tunerControls.tunerPopup, nullptr, 0 },
        { "metronome", [&] { e.metronomeControls.metronomeButton.triggerClick(); }, e.metronomeControls.metronomePopup, nullptr, 0 },
        { "speed trainer over the metronome",
          [&]
          {
              e.metronomeControls.openPopup();
              e.metronomeControls.metronomePopup.trainerButtonClicked();
          },
          e.metronomeControls.trainerPopup, &e.metronomeControls.metronomePopup, FrameworkTestEditor::metronomeBit },
        { "burger menu", [&] { e.showBurgerMenu(); }, e.burgerMenu, nullptr, 0 },
        { "message", [&] { e.recorderControls.showMessage ("The folder could not be opened."); }, e.recorderControls.messagePopup,
          nullptr, 0 },
        { "settings over the tuner",
          [&]
          {
              e.tunerControls.openPopup();
              e.openSettingsWindow();
          },
          e.settingsWindow, &e.tunerControls.tunerPopup, FrameworkTestEditor::tunerBit },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        c.open();
        kd::test::pumpMessagesFor (50);
        ASSERT_TRUE (c.closes.isVisible());
        ASSERT_EQ (e.getTopPopup(), &c.closes);

        EXPECT_TRUE (press (e, escape));
        kd::test::pumpMessagesFor (20);

        EXPECT_FALSE (c.closes.isVisible());
        EXPECT_EQ (e.popupOpenFlags, c.flagsAfter);
        auto* focused = juce::Component::getCurrentlyFocusedComponent();
        if (c.stays != nullptr)
        {
            EXPECT_TRUE (c.stays->isVisible());
            EXPECT_TRUE (e.veil.isVisible());
            EXPECT_TRUE (isInside (*c.stays, focused)) << describe (focused);
            EXPECT_TRUE (press (e, escape)); // and the one under it
            kd::test::pumpMessagesFor (20);
            EXPECT_FALSE (c.stays->isVisible());
            EXPECT_EQ (e.popupOpenFlags, 0);
        }
        EXPECT_FALSE (e.veil.isVisible());
        EXPECT_EQ (e.getTopPopup(), nullptr);
        EXPECT_TRUE (e.hasKeyboardFocus (true)) << describe (juce::Component::getCurrentlyFocusedComponent());

        // Nothing left to close: the key is not taken.
        EXPECT_FALSE (press (e, escape));
    }

    // The face's own key works again: "r" starts a take.
    EXPECT_TRUE (press (e, juce::KeyPress ('r', {}, 'r')));
    kd::test::pumpMessagesFor (100);
    EXPECT_EQ (e.recorderControls.getState(), RecorderControls::State::recording);
}

// A key pressed in passing never loses a take: on the delete confirmation
// Escape is its CANCEL, and on the save popup it does nothing at all, wherever
// the focus is in it.
TEST_F (PopupKeys, EscapeNeverLosesATake)
{
    auto& recorder = editor->recorderControls;
    recordATake();
    const auto scratch = recorder.recordingTempFile.tempFile;
    ASSERT_TRUE (scratch.existsAsFile());

    struct Case
    {
        const char* name;
        std::function<void()> focus;
    };
    const Case onSavePopup[] = {
        { "name field", [&] { recorder.recordingPopup.fileNameEditor->grabKeyboardFocus(); } },
        { "Save button", [&] { recorder.recordingPopup.saveButton.grabKeyboardFocus(); } },
        { "Don't save button", [&] { recorder.recordingPopup.dontSaveButton.grabKeyboardFocus(); } },
    };
    for (const auto& c : onSavePopup)
    {
        SCOPED_TRACE (c.name);
        c.focus();
        press (*editor, escape);
        kd::test::pumpMessagesFor (20);
        EXPECT_TRUE (recorder.recordingPopup.isVisible());
        EXPECT_FALSE (recorder.confirmDeletePopup.isVisible());
        EXPECT_EQ (recorder.getState(), RecorderControls::State::deciding);
        EXPECT_TRUE (scratch.existsAsFile());
    }

    // "Don't save" asks first; Escape there answers CANCEL.
    recorder.recordingPopup.deleteRecordingClicked();
    ASSERT_TRUE (recorder.confirmDeletePopup.isVisible());
    ASSERT_TRUE (recorder.confirmDeletePopup.cancelButton.hasKeyboardFocus (false));
    EXPECT_TRUE (press (*editor, escape));
    kd::test::pumpMessagesFor (20);

    EXPECT_FALSE (recorder.confirmDeletePopup.isVisible());
    EXPECT_TRUE (recorder.recordingPopup.isVisible());
    EXPECT_FALSE (recorder.recordingPopup.veil.isVisible());
    EXPECT_EQ (recorder.getState(), RecorderControls::State::deciding);
    EXPECT_TRUE (scratch.existsAsFile());
    EXPECT_EQ (editor->popupOpenFlags, FrameworkTestEditor::recorderBit);
    auto* focused = juce::Component::getCurrentlyFocusedComponent();
    EXPECT_TRUE (isInside (recorder.recordingPopup, focused)) << describe (focused);
}

// Tab and Shift-Tab go round the controls of the popup in front, each once per
// round, and never reach the dimmed face behind it; the focused control wears
// the mark, which nobody sees before a key is pressed.
TEST_F (PopupKeys, TabGoesRoundThePopupInFront)
{
    auto& e = *editor;
    struct Case
    {
        const char* name;
        std::function<void()> open;
        juce::Component& popup;
    };
    const Case cases[] = {
        { "settings overlay", [&] { e.openSettingsWindow(); }, e.settingsWindow },
        { "about window", [&] { e.burgerMenu.aboutItem.onClick(); }, e.aboutWindow },
        { "gate window", [&] { e.openGateSettingsWindow(); }, e.gateWindow },
        { "metronome", [&] { e.metronomeControls.openPopup(); }, e.metronomeControls.metronomePopup },
        { "tuner", [&] { e.tunerControls.openPopup(); }, e.tunerControls.tunerPopup },
        { "burger menu", [&] { e.showBurgerMenu(); }, e.burgerMenu },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        e.focusMark.setKeyboardNavigation (false);
        c.open();
        kd::test::pumpMessagesFor (50);
        ASSERT_TRUE (c.popup.isVisible());
        kd::test::pumpMessagesFor (20);
        EXPECT_EQ (e.focusMark.getMarkedComponent(), nullptr); // no key pressed yet

        const auto controls = juce::KeyboardFocusTraverser().getAllComponents (&c.popup);
        ASSERT_GE (controls.size(), 2u);

        std::vector<juce::Component*> forwards;
        for (size_t i = 0; i < controls.size() + 1; ++i)
        {
            EXPECT_TRUE (press (e, tab));
            auto* focused = juce::Component::getCurrentlyFocusedComponent();
            ASSERT_TRUE (isInside (c.popup, focused)) << "step " << i << ": " << describe (focused);
            // The desktop tells of focus changes from the message loop.
            EXPECT_TRUE (kd::test::pumpMessagesUntil ([&] { return e.focusMark.getMarkedComponent() == focused; }, 5000))
                << describe (e.focusMark.getMarkedComponent()) << " marked instead of " << describe (focused);
            forwards.push_back (focused);
        }
        // Every control once, then round again to the first.
        std::vector<juce::Component*> round (forwards.begin(), forwards.end() - 1);
        std::sort (round.begin(), round.end());
        EXPECT_EQ (std::adjacent_find (round.begin(), round.end()), round.end());
        EXPECT_EQ (round.size(), controls.size());
        EXPECT_EQ (forwards.front(), forwards.back());

        // Shift-Tab goes the same way back.
        for (size_t i = forwards.size() - 1; i > 0; --i)
        {
            EXPECT_TRUE (press (e, shiftTab));
            EXPECT_EQ (juce::Component::getCurrentlyFocusedComponent(), forwards[i - 1]) << "back step " << i;
        }

        e.closeAllPopupWindows();
        e.hideBurgerMenu();
        kd::test::pumpMessagesFor (20);
        EXPECT_TRUE (e.hasKeyboardFocus (true));
    }
}

// Return and space press the focused button: on the about window's close
// button both close the window.
TEST_F (PopupKeys, ReturnAndSpacePressTheFocusedButton)
{
    auto& e = *editor;
    for (const auto& key : { juce::KeyPress (juce::KeyPress::returnKey), juce::KeyPress (juce::KeyPress::spaceKey, {}, ' ') })
    {
        SCOPED_TRACE (key.getTextDescription());
        e.burgerMenu.aboutItem.onClick();
        ASSERT_TRUE (e.aboutWindow.isVisible());
        e.aboutWindow.quitButton->grabKeyboardFocus();

        EXPECT_TRUE (press (e, key));
        kd::test::pumpMessagesFor (50);
        EXPECT_FALSE (e.aboutWindow.isVisible());
        EXPECT_EQ (e.popupOpenFlags, 0);
        EXPECT_TRUE (e.hasKeyboardFocus (true));
    }
}

// The metronome's start and stop buttons take turns in one place: Space on
// the focused one starts, and a second Space stops, with the focus and its
// mark staying on the button in that place rather than going to the popup.
TEST_F (PopupKeys, SpaceOnTheMetronomesStartButtonStartsAndASecondStops)
{
    auto& e = *editor;
    auto& popup = e.metronomeControls.metronomePopup;
    const juce::KeyPress space (juce::KeyPress::spaceKey, {}, ' ');
    e.metronomeControls.openPopup();
    kd::test::pumpMessagesFor (50);
    ASSERT_TRUE (popup.isVisible());

    // Tab up to the start button.
    for (int i = 0; i < 40 && juce::Component::getCurrentlyFocusedComponent() != &popup.playButton; ++i)
        press (e, tab);
    ASSERT_EQ (juce::Component::getCurrentlyFocusedComponent(), &popup.playButton)
        << describe (juce::Component::getCurrentlyFocusedComponent());

    struct Step
    {
        const char* what;
        bool playing;
        juce::Component& focused;
    };
    const Step steps[] = {
        { "first Space: started, the focus on the stop button", true, popup.pauseButton },
        { "second Space: stopped, the focus on the start button", false, popup.playButton },
        { "third Space: started again", true, popup.pauseButton },
    };
    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.what);
        EXPECT_TRUE (press (e, space));
        kd::test::pumpMessagesFor (20);
        EXPECT_EQ (popup.pauseButton.isVisible(), step.playing);
        if (auto* engine = e.metronomeControls.metronomeManager.getEngine())
        {
            EXPECT_EQ (engine->isPlaying(), step.playing);
        }
        auto* focused = juce::Component::getCurrentlyFocusedComponent();
        EXPECT_EQ (focused, &step.focused) << describe (focused);
        EXPECT_TRUE (kd::test::pumpMessagesUntil ([&] { return e.focusMark.getMarkedComponent() == &step.focused; }, 5000))
            << describe (e.focusMark.getMarkedComponent()) << " marked";
    }
    e.closeAllPopupWindows();
}
} // namespace
