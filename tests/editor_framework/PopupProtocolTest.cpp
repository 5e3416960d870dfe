/*
 * Drives the editor's popups, record key and burger menu through their handlers and checks the
 * state that results. The popups share one set of bits, popupOpenFlags, and one veil: opening a
 * popup sets its bit, closing it clears the bit, and the veil stays while a bit is left. Most
 * tests work on an editor without a window, while the keyboard focus test puts one on the desktop.
 * Tests that build a recorder under a temporary HOME restore the old one only after the editor and
 * processor are gone.
 */
#include "EditorTestHelpers.h"
#include "UiTestHelpers.h"

#include <gtest/gtest.h>

using kd::test::FrameworkTestEditor;
using kd::test::FrameworkTestProcessor;

namespace
{
// Steps a user can take on the framework's popups.
enum class Step
{
    openAbout,
    closeAbout,
    openSettings,
    closeSettings,
    openGate,
    closeGate,
    openTuner,
    openMetronome,
    clickVeil
};

// Steps to take on a fresh editor and what must hold after the last one: the open bits, the veil,
// and how often it was reported shown and hidden.
struct Sequence
{
    const char* name;
    std::vector<Step> steps;
    int flags;
    bool veilVisible;
    int shownCalls, hiddenCalls;
};

// The handlers are called directly and no messages are pumped between steps, so each step has to
// take effect before its call returns.
void perform (FrameworkTestEditor& editor, Step step)
{
    switch (step)
    {
        case Step::openAbout: editor.burgerMenu.aboutItem.onClick(); break;
        case Step::closeAbout: editor.aboutWindow.closeWindow(); break;
        case Step::openSettings: editor.burgerMenu.settingsItem.onClick(); break;
        case Step::closeSettings: editor.settingsWindow.closeWindow(); break;
        case Step::openGate: editor.openGateSettingsWindow(); break;
        case Step::closeGate: editor.closeGateSettingsWindow(); break;
        case Step::openTuner: editor.tunerControls.openPopup(); break;
        case Step::openMetronome: editor.metronomeControls.openPopup(); break;
        case Step::clickVeil: editor.veil.callbackOnMouseDown(); break;
    }
}

// The veil shows with the first popup and hides only when the last one closes;
// popupVisibilityChanged follows the veil, not the popups.
TEST (EditorPopups, OpenCloseAndVeilSequences)
{
    using S = Step;
    // The bits add up: settings gives 0x2 and about 0x20, so closing about while settings is open
    // leaves 0x2 and the veil in place. Opening about twice sets a bit that is already set and
    // reports the veil only once. Reopening after a veil click makes two shown calls and one
    // hidden call, and closing what is not open makes none.
    const Sequence sequences[] = {
        { "about open", { S::openAbout }, 0x20, true, 1, 0 },
        { "about open, close", { S::openAbout, S::closeAbout }, 0, false, 1, 1 },
        { "about twice", { S::openAbout, S::openAbout }, 0x20, true, 1, 0 },
        { "settings and about, close one", { S::openSettings, S::openAbout, S::closeAbout }, 0x2, true, 1, 0 },
        { "settings and about, close both", { S::openSettings, S::openAbout, S::closeAbout, S::closeSettings }, 0, false, 1, 1 },
        { "gate, veil click", { S::openGate, S::clickVeil }, 0, false, 1, 1 },
        { "all three, veil click", { S::openGate, S::openSettings, S::openAbout, S::clickVeil }, 0, false, 1, 1 },
        { "reopen after veil click", { S::openAbout, S::clickVeil, S::openSettings }, 0x2, true, 2, 1 },
        { "close when closed", { S::closeGate, S::closeAbout }, 0, false, 0, 0 },
        { "tuner and metronome", { S::openTuner, S::openMetronome }, 0x81, true, 1, 0 },
        { "tools, veil click", { S::openTuner, S::openMetronome, S::openAbout, S::clickVeil }, 0, false, 1, 1 },
    };

    for (const auto& sequence : sequences)
    {
        SCOPED_TRACE (sequence.name);
        // A new editor for each sequence starts the bits and both call counters from zero.
        FrameworkTestProcessor processor;
        FrameworkTestEditor editor (processor);
        editor.setSize (1000, 713);

        for (auto step : sequence.steps)
            perform (editor, step);

        EXPECT_EQ (editor.popupOpenFlags, sequence.flags);
        EXPECT_EQ (editor.veil.isVisible(), sequence.veilVisible);
        EXPECT_EQ (editor.veilShownCalls, sequence.shownCalls);
        EXPECT_EQ (editor.veilHiddenCalls, sequence.hiddenCalls);
    }
}

// An open popup sits above the veil: a press at its centre reaches the popup,
// not the veil behind it.
TEST (EditorPopups, ClickAtOpenPopupCentreReachesThePopup)
{
    const std::pair<const char*, Step> cases[] = { { "about", Step::openAbout },
                                                   { "settings", Step::openSettings },
                                                   { "gate", Step::openGate } };

    for (const auto& [name, open] : cases)
    {
        SCOPED_TRACE (name);
        FrameworkTestProcessor processor;
        FrameworkTestEditor editor (processor);
        editor.setSize (1000, 713);
        // getComponentAt finds nothing in a component that is not visible, so the editor itself
        // has to be shown first.
        editor.setVisible (true);
        perform (editor, open);

        // The windows have different types, so the casts give the conditional expression a common
        // one.
        juce::Component* popup = open == Step::openAbout      ? static_cast<juce::Component*> (&editor.aboutWindow)
                                 : open == Step::openSettings ? static_cast<juce::Component*> (&editor.settingsWindow)
                                                              : static_cast<juce::Component*> (&editor.gateWindow);
        ASSERT_TRUE (popup->isVisible());
        const auto centre = popup->getBounds().getCentre();
        auto* hit = editor.getComponentAt (centre);
        ASSERT_NE (hit, nullptr);
        // The deepest component under the point is returned, which may be a control inside the
        // popup rather than the popup itself.
        EXPECT_TRUE (hit == popup || popup->isParentOf (hit)) << hit->getName();
        EXPECT_NE (hit, &editor.veil);
    }
}

// "r" alone starts a take through the record button and stops it through the
// stop button; with a modifier it does nothing.
TEST (EditorKeys, RKeyStartsAndStopsRecording)
{
    juce::TemporaryFile home;
    home.getFile().createDirectory();
    const auto oldHome = juce::SystemStats::getEnvironmentVariable ("HOME", {});
    // HOME has to change before the processor and editor are built. The inner block destroys both
    // before the old value is put back.
    setenv ("HOME", home.getFile().getFullPathName().toRawUTF8(), 1);
    {
        FrameworkTestProcessor processor;
        processor.recorder.setSampleRate (48000.0);
        FrameworkTestEditor editor (processor);
        editor.setSize (1000, 713);

        // False means the key was not taken, so it stays available to others; the state must still
        // be idle after both tries.
        EXPECT_FALSE (editor.keyPressed (juce::KeyPress ('r', juce::ModifierKeys::shiftModifier, 'R')));
        EXPECT_FALSE (editor.keyPressed (juce::KeyPress ('r', juce::ModifierKeys::ctrlModifier, 'r')));
        EXPECT_EQ (editor.recorderControls.getState(), RecorderControls::State::idle);

        // keyPressed is called on the editor directly, so this test needs neither a window nor
        // keyboard focus.
        EXPECT_TRUE (editor.keyPressed (juce::KeyPress ('r', {}, 'r')));
        kd::test::pumpMessagesFor (100);
        EXPECT_EQ (editor.recorderControls.getState(), RecorderControls::State::recording);

        EXPECT_TRUE (editor.keyPressed (juce::KeyPress ('r', {}, 'r')));
        kd::test::pumpMessagesFor (100);
        EXPECT_EQ (editor.recorderControls.getState(), RecorderControls::State::deciding);
        // Stopping a take opens the recorder's popup, which takes part in the same bits and veil
        // as the other popups.
        EXPECT_EQ (editor.popupOpenFlags, FrameworkTestEditor::recorderBit);
        EXPECT_TRUE (editor.veil.isVisible());
    }
    setenv ("HOME", oldHome.toRawUTF8(), 1);
}

// Closing a tool's popup hands keyboard focus back to the editor, also when
// the focus had already gone elsewhere, so that the editor's keys work at once.
TEST (EditorKeys, ToolPopupsGiveKeyboardFocusBackToTheEditor)
{
    kd::test::tolerateXErrors();
    juce::TemporaryFile home;
    home.getFile().createDirectory();
    const auto oldHome = juce::SystemStats::getEnvironmentVariable ("HOME", {});
    setenv ("HOME", home.getFile().getFullPathName().toRawUTF8(), 1);
    {
        FrameworkTestProcessor processor;
        FrameworkTestEditor editor (processor);
        editor.setSize (1000, 713);
        // Keyboard focus needs a native window, which addToDesktop creates.
        editor.addToDesktop (0);
        editor.setVisible (true);

        struct Case
        {
            const char* name;
            juce::Component& popup;
            std::function<void()> open, close;
        };
        auto& metronome = editor.metronomeControls;
        auto& recorder = editor.recorderControls;
        auto& tuner = editor.tunerControls;
        const Case cases[] = {
            { "metronome", metronome.metronomePopup, [&] { metronome.openPopup(); }, [&] { metronome.closePopups(); } },
            { "recorder", recorder.recordingPopup,
              [&]
              {
                  // No take is recorded here, so the popup is shown by hand and told that it has
                  // opened.
                  recorder.recordingPopup.setVisible (true);
                  recorder.recordingPopup.onWindowOpen();
              },
              [&] { recorder.recordingPopup.closeWindow(); } },
            { "tuner", tuner.tunerPopup, [&] { tuner.openPopup(); }, [&] { tuner.closePopup(); } },
        };

        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.name);
            // Each popup is opened and closed twice. In the second round the focus has already
            // left it, so handing the focus back cannot depend on the popup still holding it.
            for (const bool focusLeftFirst : { false, true })
            {
                SCOPED_TRACE (focusLeftFirst ? "focus gone elsewhere before closing" : "focus in the popup");
                c.open();
                ASSERT_TRUE (c.popup.isVisible());
                if (focusLeftFirst)
                    juce::Component::unfocusAllComponents();
                c.close();
                EXPECT_FALSE (c.popup.isVisible());
                // The argument true also accepts focus on a child of the editor. The popup could
                // be such a child, so the next line rules it out.
                EXPECT_TRUE (editor.hasKeyboardFocus (true));
                EXPECT_FALSE (c.popup.hasKeyboardFocus (true));
            }
        }
        // The native window is taken away while the editor is still whole, before the block ends
        // and destroys it.
        editor.removeFromDesktop();
    }
    setenv ("HOME", oldHome.toRawUTF8(), 1);
}

// Outside the standalone application the settings item opens the preferences
// window, sized from its page's sections.
TEST (EditorPopups, PluginFormUsesThePreferencesWindow)
{
    FrameworkTestProcessor processor (true, true, false);
    FrameworkTestEditor editor (processor);
    editor.setSize (1000, 713);
    ASSERT_FALSE (editor.isStandalone);

    editor.burgerMenu.settingsItem.onClick();
    EXPECT_EQ (editor.popupOpenFlags, FrameworkTestEditor::preferencesBit);
    EXPECT_TRUE (editor.preferencesWindow.isVisible());
    EXPECT_FALSE (editor.settingsWindow.isVisible());

    // "Audio" with "DSP quality:" and "Input mode:" (two inputs), "Preferences"
    // with "Show values:".
    const auto pw = 800.0f;
    // Two section headings at 0.088 of the width each, three rows at 0.045 of it plus a fixed 5,
    // and 0.05 of it on top: 40 + 123 + 140.8 = 303.8 for a width of 800.
    const auto ph = 0.05f * pw + 3.0f * (0.045f * pw + 5.0f) + 2.0f * 0.088f * pw;
    EXPECT_NEAR (editor.preferencesWindow.floatBounds.getWidth(), pw, 1.0e-3f);
    EXPECT_NEAR (editor.preferencesWindow.floatBounds.getHeight(), ph, 1.0e-3f);
    EXPECT_FLOAT_EQ (editor.preferencesWindow.quitOffsetY, -0.85f);

    // The veil click has to close this window too, and clear its bit, just as for the standalone
    // popups.
    editor.veil.callbackOnMouseDown();
    EXPECT_FALSE (editor.preferencesWindow.isVisible());
    EXPECT_EQ (editor.popupOpenFlags, 0);
}

// An editor built without the gate window has four menu items instead of five, no click handler on
// the gate item, and a gate window that was never added to a parent. Opening the gate and closing
// everything must still run and end with the gate bit clear.
TEST (EditorPopups, WithoutGateWindowTheGateIsNeverWired)
{
    FrameworkTestProcessor processor;
    FrameworkTestEditor editor (processor, false, true);
    editor.setSize (1000, 713);

    EXPECT_EQ (editor.burgerMenu.getMenuItems().size(), 4u);
    EXPECT_FALSE (editor.burgerMenu.gateItem.onClick);
    EXPECT_EQ (editor.gateWindow.getParentComponent(), nullptr);

    editor.openGateSettingsWindow();
    editor.closeAllPopupWindows();
    EXPECT_EQ (editor.popupOpenFlags & FrameworkTestEditor::gateBit, 0);
}

// Burger geometry: narrow editors get 0.9 of their width; wider ones at least
// 180, grown upwards from the bottom edge a proposed-width menu would have.
TEST (EditorBurgerMenu, WidthAndBottomEdgeAtTwoWidths)
{
    struct Case
    {
        int width, height;
        float menuWidth;
    };
    // n = 5 with the gate: height = 6 x 0.17 x width; the bottom edge is where a
    // menu of the proposed width (0.34336 x height) would end.
    const Case cases[] = { { 150, 107, 135.0f }, { 250, 178, 180.0f }, { 1000, 713, 0.34336f * 713.0f } };

    // The proposed widths are about 36.7, 61.1 and 244.8. The first two rise to the minimum of
    // 180, but at an editor width of 150 the limit of 0.9 cuts that to 135. The third is wide
    // enough to stay as it is.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.width);
        FrameworkTestProcessor processor;
        FrameworkTestEditor editor (processor, true, true, std::nullopt);
        // Set before setSize, so that the layout which resizing triggers already sees the new
        // ratio.
        editor.aspectRatio = (float) c.height / (float) c.width;
        editor.setSize (c.width, c.height);
        editor.showBurgerMenu();

        const auto& menu = editor.burgerMenu;
        // floatBounds is relative to the menu component, whose own position is in whole pixels;
        // adding the two gives the exact place in the editor.
        const auto x = (float) menu.getX() + menu.floatBounds.getX();
        const auto y = (float) menu.getY() + menu.floatBounds.getY();
        EXPECT_NEAR (menu.floatBounds.getWidth(), c.menuWidth, 1.0e-3f);
        EXPECT_NEAR (menu.floatBounds.getHeight(), 6.0f * 0.17f * c.menuWidth, 1.0e-3f);
        const auto H = (float) c.height;
        // The bottom edge depends on the editor's height alone. For 178 it is about 71.2, and a
        // menu 180 wide is 183.6 high, so its top lies at about -112.4, above the editor's upper
        // edge.
        EXPECT_NEAR (y + menu.floatBounds.getHeight(), 0.05f * H + 6.0f * 0.17f * 0.34336f * H, 1.0e-3f);
        // The gap on the right is 0.01 of the height, not of the width: 7.13 for the largest
        // editor, which puts the menu's right edge at 992.87.
        EXPECT_NEAR (x + c.menuWidth, (float) editor.getWidth() - 0.01f * (float) editor.getHeight(), 1.0e-3f);
    }
}
} // namespace
