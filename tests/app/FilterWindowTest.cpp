#include "app/KalderStandaloneFilterWindow.h"
#include "app/UserNoticeView.h"
#include "app/UserNotices.h"
#include "common/MessageLoop.h"

#include <gtest/gtest.h>

namespace
{
using Window = juce::KalderStandaloneFilterWindow;

juce::RangedAudioParameter& findPower (juce::AudioProcessor& processor)
{
    for (auto* p : processor.getParameters())
        if (auto* withId = dynamic_cast<juce::RangedAudioParameter*> (p); withId != nullptr && withId->getParameterID() == "Bypass")
            return *withId;

    throw std::runtime_error ("no power switch");
}

void setPower (juce::AudioProcessor& processor, bool on) { findPower (processor).setValueNotifyingHost (on ? 1.0f : 0.0f); }
bool powerIsOn (juce::AudioProcessor& processor) { return findPower (processor).getValue() > 0.5f; }
using Content = Window::MainContentComponent;

struct FilterWindow : ::testing::Test
{
    juce::PropertySet settings;

    std::unique_ptr<Window> makeWindow()
    {
        return std::make_unique<Window> ("Orvix - ZEV T_Amber 100", juce::Colours::black, &settings, false);
    }

    static Content& contentOf (Window& window) { return *dynamic_cast<Content*> (window.getContentComponent()); }
};

TEST_F (FilterWindow, ContentIsTheEditorPlusTheStripWhileMuted)
{
    const auto window = makeWindow();
    auto& content = contentOf (*window);
    auto* editor = content.getEditor();
    ASSERT_NE (editor, nullptr);

    const auto stripHeight = (int) ((float) editor->getHeight() * 0.04f);
    EXPECT_EQ (content.getWidth(), editor->getWidth());
    EXPECT_EQ (content.getHeight(), editor->getHeight() + stripHeight);
    EXPECT_EQ (content.getNotificationArea().getBounds(), juce::Rectangle<int> (0, 0, content.getWidth(), stripHeight));
    EXPECT_EQ (editor->getY(), stripHeight);
    EXPECT_EQ (content.getNotificationArea().notificationLabel.getText(), "Input muted to avoid feedback loop");
}

// The editor's resize corner sets the editor's bounds from where the editor was
// when the drag began: under the strip of the taller face. A drag that goes on
// past the smallest size changes only that position, which the content puts
// back: the face stays whole under the strip, its corner inside the window.
TEST_F (FilterWindow, CornerDragPastTheSmallestSizeKeepsTheFaceUnderTheStrip)
{
    const auto window = makeWindow();
    auto& content = contentOf (*window);
    auto* editor = content.getEditor();
    ASSERT_NE (editor, nullptr);
    editor->setResizable (true, true);
    editor->setResizeLimits (500, 356, 5000, 3565);
    editor->getConstrainer()->setFixedAspectRatio (1.0 / (double) 0.713f);
    editor->setSize (1000, 713);
    ASSERT_EQ (editor->getBounds(), juce::Rectangle<int> (0, 28, 1000, 713));

    const auto start = editor->getBounds();
    for (int step = 1; step <= 12; ++step)
    {
        editor->getConstrainer()->setBoundsForComponent (editor, start.withSize (1000 - 70 * step, 713 - 50 * step),
                                                         false, false, true, true);
        kd::test::pumpMessagesFor (5);
    }

    EXPECT_EQ (content.getLocalBounds(), juce::Rectangle<int> (0, 0, 500, 356 + 14));
    EXPECT_EQ (editor->getBounds(), juce::Rectangle<int> (0, 14, 500, 356));
    EXPECT_EQ (content.getNotificationArea().getBounds(), juce::Rectangle<int> (0, 0, 500, 14));
}

TEST_F (FilterWindow, TurningProtectionOffShrinksTheContentToTheEditor)
{
    const auto window = makeWindow();
    auto& content = contentOf (*window);
    const auto editorHeight = content.getEditor()->getHeight();

    window->getPluginHolder()->shouldMuteInput = false;
    ASSERT_TRUE (kd::test::pumpMessagesUntil ([&] { return content.getHeight() == editorHeight; }, 5000));

    EXPECT_TRUE (content.getNotificationArea().notificationLabel.getText().isEmpty());
    EXPECT_EQ (content.getNotificationArea().getBounds(), juce::Rectangle<int> (0, 0, 1, 1));
    EXPECT_EQ (content.getEditor()->getY(), 0);
}

// After a reset no change notification follows; the new strip used to claim the
// input was muted while it was live.
TEST_F (FilterWindow, ResetToDefaultStateShowsAFreshEditorAndTheCurrentProtection)
{
    const auto window = makeWindow();
    auto* holder = window->getPluginHolder();
    holder->shouldMuteInput = false;
    kd::test::pumpMessagesFor (100);

    setPower (*holder->processor, false);
    holder->savePluginState();
    ASSERT_TRUE (settings.containsKey ("filterState"));

    window->resetToDefaultState();

    auto& content = contentOf (*window);
    EXPECT_TRUE (powerIsOn (*holder->processor)); // a new processor in its default state
    EXPECT_FALSE (settings.containsKey ("filterState"));
    ASSERT_NE (content.getEditor(), nullptr);
    EXPECT_TRUE (content.getNotificationArea().notificationLabel.getText().isEmpty());
    EXPECT_EQ (content.getHeight(), content.getEditor()->getHeight());

    // Later changes reach the current strip.
    holder->shouldMuteInput = true;
    ASSERT_TRUE (kd::test::pumpMessagesUntil ([&] { return content.getNotificationArea().notificationLabel.getText().isNotEmpty(); }, 5000));
}

TEST_F (FilterWindow, PositionIsRestoredAndStoredAtDestruction)
{
    settings.setValue ("windowX", 120);
    settings.setValue ("windowY", 80);
    {
        const auto window = makeWindow();
        EXPECT_EQ (window->getPosition(), juce::Point<int> (120, 80));
        window->setTopLeftPosition (150, 95);
    }

    EXPECT_EQ (settings.getIntValue ("windowX"), 150);
    EXPECT_EQ (settings.getIntValue ("windowY"), 95);
}

// A position saved on a larger screen (or a monitor since unplugged) puts the
// window where it shows whole on the screen it starts on; without a window
// manager there is no frame to count. One already on the screen stays.
TEST_F (FilterWindow, ASavedPositionOffTheScreenBringsTheWholeWindowOnIt)
{
    const auto screen = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea;
    struct Case
    {
        const char* what;
        juce::Point<int> saved;
        bool moves;
    };
    const Case cases[] = {
        { "beyond the bottom right corner", { screen.getRight() + 220, screen.getBottom() + 180 }, true },
        { "its bottom below the screen", { 100, screen.getBottom() - 200 }, true },
        { "above and left of the screen", { -400, -300 }, true },
        { "on a monitor right of this one", { screen.getRight() + 1500, 100 }, true },
        { "on the screen", { 10, 20 }, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        settings.setValue ("windowX", c.saved.x);
        settings.setValue ("windowY", c.saved.y);
        const auto window = makeWindow();
        window->setVisible (true);
        kd::test::pumpMessagesFor (100);

        const auto bounds = window->getScreenBounds();
        EXPECT_TRUE (screen.contains (bounds)) << bounds.toString() << " on " << screen.toString();
        EXPECT_EQ (bounds.getPosition() != c.saved, c.moves) << bounds.toString();
    }
}

// With JUCE's own frame the window is larger than with the window manager's
// title bar, which it takes before it first shows: a position where the
// window as it shows fits whole is kept as it was stored, to the pixel.
TEST_F (FilterWindow, APositionWhereTheShownWindowFitsIsKeptExactly)
{
    const auto screen = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea;
    const auto shownSize = [&]
    {
        const auto window = makeWindow();
        window->switchToNativeTitleBar();
        return window->getBounds().getBottomRight() - window->getPosition();
    }();

    const juce::Point<int> stored { screen.getRight() - shownSize.x, screen.getBottom() - shownSize.y };
    settings.setValue ("windowX", stored.x);
    settings.setValue ("windowY", stored.y);
    const auto window = makeWindow();
    window->switchToNativeTitleBar();
    EXPECT_EQ (window->getPosition(), stored);
}

// Activated by the window manager with nothing focused inside (a fresh window:
// its title bar, Alt-Tab, a task bar), the window gets the keyboard focus from
// JUCE for itself, and no key would reach a control: the focus goes on into
// the editor, or to a message shown over it.
TEST_F (FilterWindow, AnActivatedWindowHandsTheKeyboardFocusInside)
{
    auto& notices = kd::UserNotices::getInstance();
    for (const auto withMessage : { false, true })
    {
        SCOPED_TRACE (withMessage ? "a message shown" : "the editor alone");
        notices.clear();
        const auto window = makeWindow();
        // Where the tests run without any audio device the window says so; that
        // message is this case's only where it asks for one.
        notices.withdraw (kd::notice::audioDeviceMissing);
        auto& content = contentOf (*window);
        ASSERT_FALSE (content.getNoticeView().isVisible());
        if (withMessage)
            notices.post ("test", "A message in front.");
        window->setVisible (true);
        ASSERT_TRUE (kd::test::pumpMessagesUntil ([&] { return window->isShowing() && window->getPeer() != nullptr; }, 5000));
        kd::test::pumpMessagesFor (100);

        // What JUCE's window does when the window system gives it the focus.
        window->grabKeyboardFocus();
        ASSERT_TRUE (kd::test::pumpMessagesUntil ([&] { return juce::Component::getCurrentlyFocusedComponent() != nullptr; }, 5000));

        auto* focused = juce::Component::getCurrentlyFocusedComponent();
        juce::Component& inside = withMessage ? static_cast<juce::Component&> (content.getNoticeView()) : *content.getEditor();
        EXPECT_TRUE (focused == &inside || inside.isParentOf (focused))
            << (focused == window.get() ? "the window itself" : focused->getName());
        notices.clear();
    }
}

// A message card over the face answers the keyboard as its "OK" does, takes the
// focus from a control it covers, keeps Tab on itself, and hands the focus back
// to the face once the last message is answered: with a message at start (no
// audio device) the keys would otherwise do nothing until a click.
TEST_F (FilterWindow, AMessageCardAnswersTheKeyboardAndHandsTheFocusBack)
{
    struct Case
    {
        const char* name;
        juce::KeyPress key;
        bool answers;
    };
    const Case cases[] {
        { "Return", juce::KeyPress (juce::KeyPress::returnKey), true },
        { "Space", juce::KeyPress (juce::KeyPress::spaceKey), true },
        { "Escape", juce::KeyPress (juce::KeyPress::escapeKey), true },
        { "Tab", juce::KeyPress (juce::KeyPress::tabKey), false },
        { "r", juce::KeyPress ('r'), false },
    };

    auto& notices = kd::UserNotices::getInstance();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        notices.clear();
        const auto window = makeWindow();
        notices.withdraw (kd::notice::audioDeviceMissing);
        auto& content = contentOf (*window);
        window->setVisible (true);
        ASSERT_TRUE (kd::test::pumpMessagesUntil ([&] { return window->isShowing() && window->getPeer() != nullptr; }, 5000));
        kd::test::pumpMessagesFor (100);

        // The focus on the face first, as after a click on it; then a message
        // comes over it, and a second one waits behind.
        window->grabKeyboardFocus();
        ASSERT_TRUE (kd::test::pumpMessagesUntil ([&] {
            auto* f = juce::Component::getCurrentlyFocusedComponent();
            return f != nullptr && content.getEditor()->isParentOf (f);
        }, 5000));
        notices.post ("first", "A first message.");
        notices.post ("second", "A second message.");
        auto& view = content.getNoticeView();
        ASSERT_TRUE (view.isVisible());
        auto* focused = juce::Component::getCurrentlyFocusedComponent();
        EXPECT_TRUE (focused == &view || view.isParentOf (focused)) << "the focus stayed on a covered control";

        // Activated again, JUCE gives the focus back to the control that had it
        // last, under the card: the card takes it.
        content.getEditor()->grabKeyboardFocus();
        EXPECT_TRUE (kd::test::pumpMessagesUntil ([&] {
            auto* f = juce::Component::getCurrentlyFocusedComponent();
            return f == &view || view.isParentOf (f);
        }, 5000)) << "a covered control kept the focus";

        auto* peer = window->getPeer();
        ASSERT_NE (peer, nullptr);
        peer->handleKeyPress (c.key);
        EXPECT_TRUE (view.isVisible());
        EXPECT_EQ (view.getShownText(), c.answers ? "A second message." : "A first message.");

        if (c.answers)
        {
            peer->handleKeyPress (c.key);
            EXPECT_FALSE (view.isVisible());
            focused = juce::Component::getCurrentlyFocusedComponent();
            EXPECT_TRUE (focused != nullptr && content.getEditor()->isParentOf (focused))
                << (focused == nullptr ? "no focus" : focused->getName());
        }
        else
        {
            focused = juce::Component::getCurrentlyFocusedComponent();
            EXPECT_TRUE (focused == &view || view.isParentOf (focused)) << "the key moved the focus off the card";
        }
        notices.clear();
    }
}

TEST_F (FilterWindow, MissingOrPartialPositionCentresTheWindow)
{
    for (const auto* stored : { "none", "x only", "y is -100" })
    {
        SCOPED_TRACE (stored);
        settings.clear();
        if (juce::String (stored) == "x only")
            settings.setValue ("windowX", 300);
        if (juce::String (stored) == "y is -100")
        {
            settings.setValue ("windowX", 300);
            settings.setValue ("windowY", -100);
        }

        const auto window = makeWindow();
        const auto area = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea;
        EXPECT_NEAR (window->getBounds().getCentreX(), area.getCentreX(), 1);
        EXPECT_NEAR (window->getBounds().getCentreY(), area.getCentreY(), 1);
    }
}
} // namespace

namespace
{
juce::DialogWindow* findSettingsDialog()
{
    for (auto i = 0; i < juce::TopLevelWindow::getNumTopLevelWindows(); ++i)
        if (auto* dialog = dynamic_cast<juce::DialogWindow*> (juce::TopLevelWindow::getTopLevelWindow (i)))
            if (dialog->getName() == "Audio Settings")
                return dialog;

    return nullptr;
}

// Until an editor installs its own, the strip's "Settings" button used to do
// nothing, leaving no way to unmute the input or pick a device from the program.
TEST_F (FilterWindow, SettingsButtonOpensDeviceSettingsWithTheProtectionSwitch)
{
    auto window = makeWindow();
    auto* holder = window->getPluginHolder();
    ASSERT_TRUE (holder->showAudioSettings != nullptr);

    contentOf (*window).getNotificationArea().settingsButton.triggerClick();
    ASSERT_TRUE (kd::test::pumpMessagesUntil ([] { return findSettingsDialog() != nullptr; }, 5000));

    auto* dialog = findSettingsDialog();
    juce::ToggleButton* toggle = nullptr;
    for (auto* child : dialog->getContentComponent()->getChildren())
        if (auto* t = dynamic_cast<juce::ToggleButton*> (child))
            toggle = t;

    ASSERT_NE (toggle, nullptr);
    EXPECT_TRUE (toggle->getToggleState());
    toggle->setToggleState (false, juce::sendNotificationSync);
    EXPECT_FALSE ((bool) holder->shouldMuteInput.getValue());

    // A second press brings the same dialog forward.
    holder->showAudioSettings();
    EXPECT_EQ (findSettingsDialog(), dialog);

    // Closing the program with the dialog open removes it before the device manager.
    window = nullptr;
    EXPECT_EQ (findSettingsDialog(), nullptr);
}
// Messages about the user's files reach the window: those posted before it
// opened (a refused state at start) and those posted while it is open (a failed
// save). They come one at a time over the whole content, and "OK" moves on.
TEST_F (FilterWindow, MessagesForTheUserAreShownOneAtATimeOverTheContent)
{
    auto& notices = kd::UserNotices::getInstance();
    notices.clear();
    notices.post ("first", "First message.");

    const auto window = makeWindow();
    // Where the tests run without any audio device the window says so too; that
    // news is not this case's.
    notices.withdraw (kd::notice::audioDeviceMissing);
    auto& view = contentOf (*window).getNoticeView();
    ASSERT_TRUE (view.isVisible());
    EXPECT_EQ (view.getShownText(), "First message.");
    EXPECT_EQ (view.getBounds(), contentOf (*window).getLocalBounds());
    EXPECT_EQ (contentOf (*window).getIndexOfChildComponent (&view), contentOf (*window).getNumChildComponents() - 1);

    notices.post ("second", "Second message.");
    notices.post ("second", "Second message, again."); // the same topic waits once, with its latest text
    EXPECT_EQ (view.getShownText(), "First message.");

    view.getOkButton().triggerClick();
    ASSERT_TRUE (kd::test::pumpMessagesUntil ([&] { return view.getShownText() == "Second message, again."; }, 5000));

    view.getOkButton().triggerClick();
    ASSERT_TRUE (kd::test::pumpMessagesUntil ([&] { return ! view.isVisible(); }, 5000));
    EXPECT_FALSE (notices.hasPending());

    // News that is no longer true goes, on screen or waiting; others stay.
    notices.post ("device", "The device stopped.");
    notices.post ("third", "Third message.");
    notices.post ("device-again", "Another device stopped.");
    EXPECT_EQ (view.getShownText(), "The device stopped.");
    notices.withdraw ("device-again");
    notices.withdraw ("device");
    EXPECT_EQ (view.getShownText(), "Third message.");
    EXPECT_FALSE (notices.hasPending());
    notices.withdraw ("not shown");
    EXPECT_EQ (view.getShownText(), "Third message.");
    view.getOkButton().triggerClick();
    ASSERT_TRUE (kd::test::pumpMessagesUntil ([&] { return ! view.isVisible(); }, 5000));
}
// A refused state with nowhere to keep a copy (settings that are no file) is
// not thrown away by "Reset to default state" either.
TEST_F (FilterWindow, ResetKeepsARefusedStateThatCouldNotBeKeptAside)
{
    juce::MemoryBlock noise (2000);
    juce::Random (3).fillBitsRandomly (noise.getData(), noise.getSize());
    settings.setValue ("filterState", noise.toBase64Encoding());

    const auto window = makeWindow();
    ASSERT_TRUE (window->getPluginHolder()->isStoredStateProtected());
    window->resetToDefaultState();
    window->getPluginHolder()->savePluginState();

    EXPECT_EQ (settings.getValue ("filterState"), noise.toBase64Encoding());
    kd::UserNotices::getInstance().clear();
}
} // namespace

// Every message for the user about their files and the audio device, with the
// longest paths a user may have, at the smallest window (the face's 500 x 356
// and its strip): each shows whole on its card, which stays inside the window,
// with the lines above the OK button and the font at least half its usual size.
TEST (UserNoticeCard, EveryMessageFitsItsCardAtTheSmallestWindow)
{
    const juce::String folder = "/home/a-guitarist-with-a-rather-long-user-name/.config/Kalder Digital/Orvix - ZEV T_Amber 100";
    const juce::String settingsFile = "Orvix - ZEV T_Amber 100.settings";
    const juce::StringArray texts {
        "The settings folder " + folder.quoted() + " cannot be written to: Read-only file system. Settings changed now will not be kept,"
            " and a second copy of the program would not be stopped from starting.",
        "The settings file " + settingsFile.quoted() + " could not be read. It is not readable: its value \"audioSetup\" cannot be read"
            " (an element is nested deeper than 64 levels). It was kept as "
            + juce::String ("Orvix - ZEV T_Amber 100.unreadable.settings").quoted() + " in the same folder, and default settings are used.",
        "The settings file " + (folder + "/" + settingsFile).quoted()
            + " could not be read, nor moved aside. It could not be opened: Permission denied. Moving it aside failed: Read-only file system."
              " It is left untouched, and settings changed now will not be saved to it.",
        "The saved state's impulse response could not be read; the state was loaded without it, with the cabinet off."
            " It was kept as it was in " + juce::String ("Orvix - ZEV T_Amber 100.unreadable-2.settings").quoted() + " in the settings folder.",
        "The saved state could not be read: the text is not valid base-64. It could not be copied aside, so it is left in the"
            " settings file untouched, and changes to the state made now will not be saved.",
        "Your settings could not be saved: " + (folder + "/" + settingsFile).quoted() + " could not be written: No space left on device."
            " Changes made now will be lost when the program ends.",
        "Your preferences could not be saved: " + (folder + "/Settings.xml").quoted()
            + " could not be written: Is a directory. The file is left as it was; the change holds until the program ends.",
        "Your settings could not be saved: " + (folder + "/" + settingsFile).quoted() + " could not be written: Read-only file system. "
            + (folder + "/Settings.xml").quoted() + " could not be written: Read-only file system. Make its folder writable and quit again"
              " to keep them, or quit again to end without them. The next start cannot tell you of this either: nothing can be written there.",
        "The saved state could not be read: the text is not valid base-64. It could not be copied aside ("
            + (folder + "/Orvix - ZEV T_Amber 100.unreadable.settings").quoted() + " could not be written: No space left on device), so it is"
              " left in the settings file untouched, and changes to the state made now will not be saved.",
        "The audio device " + juce::String ("Scarlett 18i20 USB, USB Audio; Direct hardware device without any conversions").quoted()
            + " (ALSA) stopped: the device was unplugged or switched off. The sound comes back by itself when the device is there"
              " again; Settings can choose another one.",
        "The unsaved take of the last session was kept as "
            + juce::String ("/home/a-guitarist-with-a-rather-long-user-name/Documents/Kalder Digital/_Riff ideas/riff_2026_12_17_07-15PM__12.wav").quoted() + ".",
        "No unsaved take of the last session could be kept from " + (folder.upToLastOccurrenceOf ("/", false, false) + "/TmpRec.wav").quoted()
            + ": \"TmpRec.wav\" is not an ordinary file (it is a folder, a device or a pipe).",
        "No audio device could be opened (no JACK server runs and no sound card answered), so the program plays nothing."
        " Open Settings to choose a device.",
        "The unsaved take of the last session could not go to the recordings folder: the take (2048.0 MB) is larger than the free"
        " space on the recordings folder's disk (1023.9 MB). It is kept as " + (folder.upToLastOccurrenceOf ("/", false, false)
        + "/TmpRec unsaved 2026-12-17 19-15-11 (2).wav").quoted() + ".",
        "The unsaved take of the last session could not go to the recordings folder: the recordings folder "
            + juce::String ("/home/a-guitarist-with-a-rather-long-user-name/Documents/Kalder Digital/_Riff ideas").quoted()
            + " cannot be written to: Read-only file system. It is still in " + (folder.upToLastOccurrenceOf ("/", false, false)
            + "/TmpRec.wav").quoted() + "; no new take can start until it is moved from there.",
    };

    kd::UserNotices board;
    kd::UserNoticeView view (board);
    view.setSize (500, 356 + 14);
    auto& card = view.getCard();

    for (const auto& text : texts)
    {
        SCOPED_TRACE (text);
        board.post ("topic", text);
        ASSERT_TRUE (view.isVisible());
        ASSERT_EQ (view.getShownText(), text);
        auto& label = card.messageLabel;
        EXPECT_TRUE (label.textFits()) << label.getLines().joinIntoString (" | ");
        EXPECT_EQ (label.getLines().joinIntoString (" ").removeCharacters (" "), text.removeCharacters (" ")) << "nothing is cut";
        EXPECT_GE (label.getFont().getHeight(), 0.5f * 0.12f * card.usualHeight - 0.01f);
        EXPECT_TRUE (view.getLocalBounds().contains (card.getBounds())) << card.getBounds().toString();
        EXPECT_TRUE (card.getLocalBounds().contains (label.getBounds())) << label.getBounds().toString();
        EXPECT_LE (label.getBottom(), card.okButton.getY()) << "the lines stay above the OK button";

        // For review by eye: <build>/ui_renders/app/notice_<n>.png.
        const auto renders = juce::File::getSpecialLocation (juce::File::currentExecutableFile)
                                 .getParentDirectory().getParentDirectory().getParentDirectory()
                                 .getChildFile ("ui_renders").getChildFile ("app");
        renders.createDirectory();
        const auto file = renders.getChildFile ("notice_" + juce::String (texts.indexOf (text)) + ".png");
        file.deleteFile();
        juce::PNGImageFormat png;
        if (auto out = file.createOutputStream())
            png.writeImageToStream (view.createComponentSnapshot (view.getLocalBounds(), true, 1.0f), *out);

        view.getOkButton().triggerClick();
        EXPECT_TRUE (kd::test::pumpMessagesUntil ([&] { return ! view.isVisible(); }, 5000));
    }
}

// A close whose save failed answers at once: its message goes in front of the
// one on screen (an automatic save's failure), which the first close used to
// leave as it was, the quit's words waiting unseen behind it. What it covers
// comes back after it, unless it was of its own topic.
TEST (UserNoticeCard, AnAnswerToTheUserComesInFrontOfTheMessageOnScreen)
{
    kd::UserNotices board;
    kd::UserNoticeView view (board);
    view.setSize (1000, 700);
    const auto dismiss = [&] (const juce::String& next)
    {
        view.getOkButton().triggerClick();
        return kd::test::pumpMessagesUntil ([&] { return next.isEmpty() ? ! view.isVisible() : view.getShownText() == next; }, 5000);
    };

    board.post ("autosave", "An automatic save failed.");
    board.post ("device", "The device stopped.");
    ASSERT_EQ (view.getShownText(), "An automatic save failed.");

    board.postInFront ("quit", "The quit could not save.");
    EXPECT_TRUE (view.isVisible());
    EXPECT_EQ (view.getShownText(), "The quit could not save.");
    EXPECT_TRUE (dismiss ("An automatic save failed.")) << "the covered message comes back first";
    EXPECT_TRUE (dismiss ("The device stopped."));
    EXPECT_TRUE (dismiss ({}));
    EXPECT_FALSE (board.hasPending());

    // Of the same topic: the newer words replace the shown and the waiting one.
    board.post ("settings", "Saving failed.");
    board.post ("other", "Something else.");
    board.post ("settings-later", "Later.");
    board.postInFront ("settings", "Quitting failed to save.");
    EXPECT_EQ (view.getShownText(), "Quitting failed to save.");
    EXPECT_TRUE (dismiss ("Something else."));
    EXPECT_TRUE (dismiss ("Later."));
    EXPECT_TRUE (dismiss ({}));

    // Nothing on screen: it is shown, before what waits.
    board.postInFront ("quit", "Shown at once.");
    EXPECT_EQ (view.getShownText(), "Shown at once.");
    EXPECT_TRUE (dismiss ({}));
}
