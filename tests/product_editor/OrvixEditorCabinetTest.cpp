// The product editor's cabinet menu: its actions, stepping through the IR
// folder, the error messages of files that fail, and files that are no
// ordinary files.

#include "OrvixEditorFixture.h"

#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace kd::test;

//==============================================================================
struct CabinetFixture : EditorFixture
{
    IrFolder irs;

    juce::String path (const char* name) const { return irs.file (name).getFullPathName(); }
};

TEST_F (CabinetFixture, EachCabinetActionSetsChoiceButtonAndItem)
{
    auto& e = openEditor();
    auto& menu = e.cabDropDownMenu;
    const struct
    {
        const char* name;
        juce::Button* item;
        int choice;
        int listId;
    } actions[] = { { "second cabinet", menu.secondCabItem.get(), 3, 1 },
                    { "no cabinet", &menu.noCabItem, 1, 3 },
                    { "first cabinet", menu.firstCabItem.get(), 0, 1 } };
    for (const auto& a : actions)
    {
        SCOPED_TRACE (a.name);
        a.item->triggerClick();
        pumpMessagesFor (5);
        EXPECT_EQ (processor->cabIrValue.load(), a.choice);
        EXPECT_EQ (e.cabMenuButton.shownChoice, a.choice);
        EXPECT_EQ (menu.selectedChoice, a.choice);
        EXPECT_EQ (e.irList.getSelectedId(), a.listId);
        for (auto* item : menu.items())
            EXPECT_EQ (item->getToggleState(), item == a.item);
    }

    // A chosen file loads as the custom cabinet.
    e.customIrFileChosen (juce::URL (irs.file ("b.wav")));
    EXPECT_EQ (processor->cabIrValue.load(), 2);
    EXPECT_EQ (e.cabMenuButton.shownChoice, 2);
    EXPECT_TRUE (menu.loadIrItem.getToggleState());
    EXPECT_EQ (e.customIrItem.toggle.getButtonText(), "b.wav");
    EXPECT_EQ (e.customIrFileNames, juce::StringArray ({ "a.wav", "b.wav", "c.wav", "D.WAV", "e.wav" }))
        << "every case of .wav, no other files, sorted ignoring case";
    EXPECT_EQ (e.irList.getSelectedId(), 4 + 1);

    // Choosing the loaded file again selects the custom cabinet without a reload.
    menu.firstCabItem->triggerClick();
    pumpMessagesFor (5);
    e.loadExternalIr (path ("b.wav"), false);
    EXPECT_EQ (processor->cabIrValue.load(), 2);
    EXPECT_TRUE (menu.loadIrItem.getToggleState());

    // A folder entry of the list loads that file.
    e.irList.setSelectedId (4 + 3, juce::sendNotificationSync);
    EXPECT_EQ (juce::File (processor->getCustomIRPath()).getFileName(), "D.WAV");
}

TEST_F (CabinetFixture, SteppingWrapsAndPassesFilesThatFail)
{
    auto& e = openEditor();
    e.stopTimer();
    e.loadExternalIr (path ("a.wav"), false);
    ASSERT_EQ (processor->getCustomIRPath(), path ("a.wav"));

    const struct
    {
        bool forward;
        const char* tried;
        const char* loaded; // the processor's file afterwards
        const char* message;
    } steps[] = {
        { true, "b.wav", "b.wav", "" },
        { true, "c.wav", "b.wav", "Unable to load external IR: c.wav. It is not an audio file this program reads." },
        { true, "D.WAV", "D.WAV", "" },
        { true, "e.wav", "D.WAV", "File too long: e.wav. It lasts 128000 samples at 8000 Hz (16.0 seconds); an impulse response may last at most 15 seconds." },
        { true, "a.wav", "a.wav", "" },
        { false, "e.wav", "a.wav", "File too long: e.wav. It lasts 128000 samples at 8000 Hz (16.0 seconds); an impulse response may last at most 15 seconds." },
        { false, "D.WAV", "D.WAV", "" },
    };
    for (const auto& s : steps)
    {
        SCOPED_TRACE (juce::String (s.forward ? "next to " : "previous to ") + s.tried);
        e.irErrorPopup.setVisible (false);
        s.forward ? e.customIrItem.nextButton.triggerClick() : e.customIrItem.previousButton.triggerClick();
        pumpMessagesFor (5);
        EXPECT_EQ (juce::File (processor->getCustomIRPath()).getFileName(), juce::String (s.loaded));
        EXPECT_EQ (processor->cabIrValue.load(), 2);

        e.tick();
        EXPECT_EQ (e.irErrorPopup.isVisible(), juce::String (s.message).isNotEmpty());
        if (juce::String (s.message).isNotEmpty())
        {
            EXPECT_EQ (e.irErrorPopup.messageLabel.getText(), juce::String (s.message));
        }
    }

    // One file only: both directions keep it.
    irs.folder.getChildFile ("single").createDirectory();
    IrFolder::writeWav (irs.folder.getChildFile ("single/only.wav"), 48000.0, 256);
    e.loadExternalIr (irs.folder.getChildFile ("single/only.wav").getFullPathName(), false);
    for (const bool forward : { true, false })
    {
        forward ? e.customIrItem.nextButton.triggerClick() : e.customIrItem.previousButton.triggerClick();
        pumpMessagesFor (5);
        EXPECT_EQ (juce::File (processor->getCustomIRPath()).getFileName(), "only.wav");
        EXPECT_TRUE (e.cabDropDownMenu.loadIrItem.getToggleState());
    }
}

TEST_F (CabinetFixture, ErrorMessagesComeOneATimeByPriorityAndUnsupportedFilesStayOut)
{
    auto& e = openEditor();
    e.stopTimer();
    e.loadExternalIr (path ("a.wav"), false);

    processor->irTooLongError = true;
    processor->irReadError = true;
    EXPECT_FALSE (processor->setCustomIRPath (path ("gone.wav"))); // raises the load flag, naming the file
    e.checkIrLoadErrors();
    EXPECT_EQ (e.irErrorPopup.messageLabel.getText(), "Unable to load external IR: gone.wav. It could not be found.");
    EXPECT_FALSE (processor->irReadError.load() || processor->irTooLongError.load()) << "all flags are cleared";
    EXPECT_TRUE (e.veil.isVisible());
    EXPECT_EQ (e.irErrorPopup.getBounds().getCentre(), e.getLocalBounds().getCentre());

    e.irErrorPopup.okButton.triggerClick();
    pumpMessagesFor (5);
    EXPECT_FALSE (e.irErrorPopup.isVisible());
    EXPECT_FALSE (e.veil.isVisible());

    // The chooser's result: a text file named .wav never reaches the processor,
    // and the message says why.
    e.customIrFileChosen (juce::URL (irs.file ("c.wav")));
    EXPECT_TRUE (e.unsupportedFilePopup.isVisible());
    EXPECT_EQ (e.unsupportedFilePopup.messageLabel.getText(), "Unsupported file type: c.wav. It is not an audio file this program reads.");
    EXPECT_EQ (processor->getCustomIRPath(), path ("a.wav"));
    e.unsupportedFilePopup.okButton.triggerClick();
    ASSERT_TRUE (pumpMessagesUntil ([&] { return ! e.unsupportedFilePopup.isVisible(); }, 5000));

    // A file the system does not let the program open is no unsupported type:
    // the message gives the system's words. (Root opens any file, so a folder
    // stands in: the open is refused all the same.)
    e.customIrFileChosen (juce::URL (irs.folder));
    EXPECT_FALSE (e.unsupportedFilePopup.isVisible());
    EXPECT_TRUE (e.irErrorPopup.isVisible());
    EXPECT_EQ (e.irErrorPopup.messageLabel.getText(),
               "Unable to load external IR: " + irs.folder.getFileName() + ". It is not an ordinary file (it is a folder, a device or a pipe).");
    EXPECT_EQ (processor->getCustomIRPath(), path ("a.wav"));
    e.irErrorPopup.okButton.triggerClick();
    EXPECT_TRUE (pumpMessagesUntil ([&] { return ! e.irErrorPopup.isVisible(); }, 5000));
    e.customIrFileChosen (juce::URL());
    EXPECT_EQ (processor->getCustomIRPath(), path ("a.wav")) << "a cancelled chooser changes nothing";
}

// "Load IR..." of a named pipe or a link to a device: the processor's own
// checks refuse it before anything opens it, so the window never blocks (a
// reader built first would wait for a writer that never comes). A watchdog
// opens the pipe after 5 s so that a blocked chooser fails the test.
TEST_F (CabinetFixture, ChoosingAPipeOrADeviceNeverBlocksTheWindow)
{
    auto& e = openEditor();
    e.loadExternalIr (path ("a.wav"), false);
    const auto pipe = irs.folder.getChildFile ("pipe.wav");
    const auto device = irs.folder.getChildFile ("zero.wav");
    ASSERT_EQ (::mkfifo (pipe.getFullPathName().toRawUTF8(), 0600), 0);
    ASSERT_EQ (::symlink ("/dev/zero", device.getFullPathName().toRawUTF8()), 0);

    for (const auto& chosen : { pipe, device })
    {
        SCOPED_TRACE (chosen.getFileName());
        std::atomic<bool> done { false }, rescued { false };
        std::thread watchdog ([&]
                              {
                                  for (int i = 0; i < 500 && ! done; ++i)
                                      std::this_thread::sleep_for (std::chrono::milliseconds (10));
                                  if (done)
                                      return;
                                  rescued = true;
                                  if (const auto fd = ::open (pipe.getFullPathName().toRawUTF8(), O_WRONLY | O_NONBLOCK); fd >= 0)
                                      ::close (fd);
                              });
        e.customIrFileChosen (juce::URL (chosen));
        done = true;
        watchdog.join();

        EXPECT_FALSE (rescued.load()) << "the chooser blocked on the file";
        EXPECT_TRUE (e.irErrorPopup.isVisible());
        EXPECT_TRUE (e.irErrorPopup.messageLabel.getText().endsWith ("It is not an ordinary file (it is a folder, a device or a pipe)."))
            << e.irErrorPopup.messageLabel.getText();
        EXPECT_EQ (processor->getCustomIRPath(), path ("a.wav"));
        e.irErrorPopup.setVisible (false);
    }

    pipe.deleteFile();
    device.deleteFile();
}

TEST_F (CabinetFixture, ListIndexOfAFileOutsideTheFolderSelectsNothing)
{
    auto& e = openEditor();
    e.loadExternalIr (path ("a.wav"), false);
    EXPECT_EQ (e.getCurrentIrListIndex(), 4);

    // The processor's file is elsewhere while the folder list is still the old one.
    const auto elsewhere = juce::File::createTempFile ("elsewhere.wav");
    IrFolder::writeWav (elsewhere, 48000.0, 256);
    ASSERT_TRUE (processor->setCustomIRPath (elsewhere.getFullPathName()));
    EXPECT_EQ (e.getCurrentIrListIndex(), -1) << "never 3, the \"No Cab\" row";
    elsewhere.deleteFile();
}
