/*
 * Checks the recorder from its parts up to the whole. The first cases cover the suggested name,
 * then the save of a scratch file into WAV or OGG, where the result carries a saved flag, the file
 * and a message. Next come the opener's argument lists and exit codes, first with a fake launcher
 * and then with real child processes. The last group drives the controls by key and click from
 * idle through recording to deciding and back, and also plays a program exit and the next start on
 * the same HOME, where a scratch file left behind is moved to the recordings folder.
 */
#include "RecorderFixtures.h"

using recordertest::Saving;
using recordertest::Workflow;


// The month is passed as 10 and printed as 11 because juce::Time counts from 0. Hour 15 becomes 03
// PM, while hours 0 and 12 both print as 12 and differ only in AM and PM.
TEST (TakeNames, DefaultNameUsesTheTwelveHourClockWithAmPm)
{
    struct Case
    {
        int hour, minute;
        const char* expected;
    };
    const Case cases[] {
        { 15, 45, "riff_2024_11_18_03-45PM_" },
        { 0, 5, "riff_2024_11_18_12-05AM_" },
        { 12, 0, "riff_2024_11_18_12-00PM_" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.expected);
        EXPECT_EQ (kd::defaultTakeName (juce::Time (2024, 10, 18, c.hour, c.minute, 0, 0, true)), c.expected);
    }
}

// A name is tried as it stands first, then with _1, _2 and so on. Three saves of riff_x therefore
// give riff_x, riff_x_1 and riff_x_2, and riff_y goes straight to riff_y_1 because a folder
// already holds its name.
TEST_F (Saving, RepeatedNamesAndTakenEntriesGetTheNextFreeSuffix)
{
    settings.storeUsable = true;
    settings.folderText = home.getChildFile ("takes").getFullPathName();
    // a folder named like the first take counts as taken
    home.getChildFile ("takes/riff_y.wav").createDirectory();

    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE (temp->saveRecording ("riff_x").saved);
    EXPECT_TRUE (temp->saveRecording ("riff_y").saved);

    EXPECT_EQ (namesIn (home.getChildFile ("takes")),
               juce::StringArray ({ "riff_x.wav", "riff_x_1.wav", "riff_x_2.wav", "riff_y.wav", "riff_y_1.wav" }));

    // the WAV is the scratch file byte for byte, and the scratch file stays
    juce::MemoryBlock scratch, saved;
    // The third copy is the one compared: it can only match if the two saves before it left the
    // scratch file unchanged.
    temp->tempFile.loadFileAsData (scratch);
    home.getChildFile ("takes/riff_x_2.wav").loadFileAsData (saved);
    EXPECT_EQ (scratch, saved);
}

// Typed text is a file name and never a path, so characters that could lead out of the folder or
// hide the file are replaced instead of refused.
TEST_F (Saving, EveryNameLandsDirectlyInTheRecordingsFolder)
{
    settings.storeUsable = true;
    settings.folderText = home.getChildFile ("takes").getFullPathName();
    const auto folder = home.getChildFile ("takes");

    struct Case
    {
        const char* typed;
        const char* fileName;
    };
    // In the first case the leading dot and the slash each turn into an underscore while the
    // second dot stays, so ../x becomes _._x. A leading tilde goes the same way, a tab inside the
    // name is replaced as well, and letters outside ASCII are kept.
    const Case cases[] {
        { "../x", "_._x.wav" },
        { "/tmp/x", "_tmp_x.wav" },
        { "~root/x", "_root_x.wav" },
        { "a/b", "a_b.wav" },
        { "x\ty", "x_y.wav" },
        { "  spaced take \n", "spaced take.wav" }, // surrounding spaces are dropped
        { ".hidden", "_hidden.wav" },
        { "gitarre \xc3\xbc\xc3\x9f \xe2\x99\xaa", "gitarre \xc3\xbc\xc3\x9f \xe2\x99\xaa.wav" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.typed);
        const auto result = temp->saveRecording (c.typed);
        ASSERT_TRUE (result.saved) << result.message;
        // The parent is compared as well as the name, since a slash that got through would show up
        // as a deeper or a different folder.
        EXPECT_EQ (result.file.getParentDirectory(), folder);
        EXPECT_EQ (result.file.getFileName(), juce::String (juce::CharPointer_UTF8 (c.fileName)));
        EXPECT_TRUE (result.file.existsAsFile());
    }
    // nothing went anywhere else
    EXPECT_EQ (namesIn (home), juce::StringArray ({ "takes" }));
    // Every case has its own file name, so a full count means none replaced another. The listing
    // skips hidden files, so a take saved with a leading dot would be missing from it.
    EXPECT_EQ (namesIn (folder).size(), (int) std::size (cases));
}

// A name is judged after its surrounding white space is dropped, so spaces and tabs alone leave
// nothing to save under. The refusal comes back as a sentence for the user, with saved false.
TEST_F (Saving, ANameOfSpacesIsRefusedAndTheTakeKept)
{
    settings.storeUsable = true;
    settings.folderText = home.getChildFile ("takes").getFullPathName();

    for (const auto* typed : { "", "   ", " \t " })
    {
        SCOPED_TRACE ("typed \"" + juce::String (typed) + "\"");
        const auto result = temp->saveRecording (typed);
        EXPECT_FALSE (result.saved);
        EXPECT_EQ (result.message, "Please type a name for the recording.");
        EXPECT_TRUE (temp->tempFile.existsAsFile()); // the take stays to be saved under a real name
    }
    // This is the file that would appear if the typed spaces were used as they are.
    EXPECT_FALSE (home.getChildFile ("takes").getChildFile ("   .wav").exists());
}

// Only an absolute path from a usable store is followed. The relative case has no base folder to
// start from, and in the last case the path is absolute but the store it came from cannot be
// relied on, so both fall back.
TEST_F (Saving, EmptyRelativeOrUnusableFolderSettingMeansTheDefaultFolder)
{
    struct Case
    {
        const char* name;
        bool usable;
        const char* folderText;
    };
    const Case cases[] { { "empty", true, "" }, { "relative", true, "my takes" }, { "store unusable", false, "/somewhere" } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The order is storeUsable, folderText, then the choice of OGG over WAV.
        settings = { c.usable, c.folderText, false };
        const auto result = temp->saveRecording (c.name);
        ASSERT_TRUE (result.saved) << result.message;
        EXPECT_EQ (result.file.getParentDirectory(), defaultFolder());
    }
    EXPECT_FALSE (juce::File ("/empty.wav").exists());
}

TEST_F (Saving, OggIsMonoAtTheTakesRateAndDecodesToItsLength)
{
    settings = { true, home.getChildFile ("takes").getFullPathName(), true };
    // Replaces the 48 kHz take from SetUp. One second at another rate shows that the encoder takes
    // its rate from the file and not from a fixed value.
    writeTake (temp->tempFile, 44100.0, 44100);
    const auto result = temp->saveRecording ("riff_ogg");
    ASSERT_TRUE (result.saved) << result.message;
    EXPECT_EQ (result.file.getFileName(), "riff_ogg.ogg");
    // An OGG that went as asked carries no message; a successful save has one when something
    // differed from the setting.
    EXPECT_TRUE (result.message.isEmpty());

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (result.file));
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->numChannels, 1u);
    EXPECT_EQ (reader->sampleRate, 44100.0);
    // 44100 samples went in, and the decoded length may differ from that by two at most.
    EXPECT_NEAR ((double) reader->lengthInSamples, 44100.0, 2.0);
    // no temporary file is left beside it
    EXPECT_EQ (allEntriesIn (home.getChildFile ("takes")), juce::StringArray ({ "riff_ogg.ogg" }));
}

// In each case the save has to fail before it leaves anything in the target, and the message has
// to name the cause and not just the failure.
TEST_F (Saving, FailuresSayWhyKeepTheScratchFileAndLeaveNothingBehind)
{
    const auto blocker = home.getChildFile ("plainfile");
    blocker.replaceWithText ("not a folder");

    struct Case
    {
        const char* name;
        juce::String folder;
        bool removeScratch;
        const char* expectedWords;
    };
    // A folder below a regular file cannot be made, and a regular file cannot serve as the folder.
    // The third target could be created without trouble, so only the missing scratch file can stop
    // that save.
    const Case cases[] {
        { "folder path through a regular file", blocker.getChildFile ("takes").getFullPathName(), false, "could not be created" },
        { "folder is a file", blocker.getFullPathName(), false, "is a file" },
        { "no scratch file", home.getChildFile ("takes").getFullPathName(), true, "missing" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Written anew for each case, so that no case depends on what the one before did to the
        // scratch file.
        writeTake (temp->tempFile, 48000.0, 480);
        if (c.removeScratch)
            temp->tempFile.deleteFile();
        // JUCE gives 0 as the size of a file that does not exist, so the comparison below also
        // holds for the case without a scratch file.
        const auto scratchSize = temp->tempFile.getSize();

        settings = { true, c.folder, false };
        const auto result = temp->saveRecording ("riff_fail");
        EXPECT_FALSE (result.saved);
        EXPECT_TRUE (result.message.contains (c.expectedWords)) << result.message;
        EXPECT_EQ (temp->tempFile.getSize(), scratchSize);
    }
    EXPECT_EQ (blocker.loadFileAsString(), "not a folder");
    // The third case names this folder, so the scratch file has to be found missing before the
    // folder is created.
    EXPECT_FALSE (home.getChildFile ("takes").exists());
}

// A rate the encoder cannot take must not cost the user the recording. The save still succeeds, as
// a WAV, and the message tells of the change, so a message alone does not mean failure.
TEST_F (Saving, OggAboveTheEncodersRatesIsSavedAsWavSayingSo)
{
    settings = { true, home.getChildFile ("takes").getFullPathName(), true };
    writeTake (temp->tempFile, 384000.0, 3840);
    const auto result = temp->saveRecording ("riff_fast");
    ASSERT_TRUE (result.saved) << result.message;
    EXPECT_EQ (result.file.getFileName(), "riff_fast.wav");
    EXPECT_TRUE (result.message.contains ("WAV"));
    EXPECT_EQ (allEntriesIn (home.getChildFile ("takes")), juce::StringArray ({ "riff_fast.wav" }));
}

TEST (ExternalOpener, PathsReachTheOpenerAsOneArgumentWithoutAShell)
{
    // This is a reference to the launcher that openWithSystem uses, so assigning to it swaps the
    // launcher for the whole process. The copy below is put back at the end, because the fakes
    // refer to variables of this test.
    auto& launcher = kd::systemLauncher();
    const auto previous = launcher;
    std::vector<juce::StringArray> calls;
    launcher = [&] (const juce::StringArray& arguments, std::function<void (int)>)
    {
        calls.push_back (arguments);
        return true;
    };

    // Quotes, a semicolon, a command substitution and backticks would each be split or run by a
    // shell. Each path has to arrive unchanged as the single argument after xdg-open.
    const juce::String paths[] { "/home/me/it's \"mine\"", "/home/me/a; rm -rf x", "/home/me/$(touch pwned)", "/home/me/`id`" };
    for (const auto& path : paths)
        EXPECT_TRUE (kd::openWithSystem (path, {}));

    ASSERT_EQ (calls.size(), std::size (paths));
    for (size_t i = 0; i < calls.size(); ++i)
    {
        SCOPED_TRACE (paths[i].toStdString());
        EXPECT_EQ (calls[i], juce::StringArray (juce::String ("xdg-open"), paths[i]));
    }

    // a launcher that cannot start, or a handler that fails, gives a message
    juce::StringArray messages;
    launcher = [] (const juce::StringArray&, std::function<void (int)>) { return false; };
    EXPECT_FALSE (kd::openWithSystem ("/x", [&] (const juce::String& m) { messages.add (m); }));
    // The start succeeds here, so openWithSystem returns true, and the trouble is reported only
    // through the exit code 4. With the launcher above that could not start, that makes two
    // messages.
    launcher = [] (const juce::StringArray&, std::function<void (int)> onExit)
    {
        onExit (4);
        return true;
    };
    EXPECT_TRUE (kd::openWithSystem ("/y", [&] (const juce::String& m) { messages.add (m); }));
    EXPECT_EQ (messages.size(), 2);

    launcher = previous;
}

TEST (ExternalOpener, TheRealLauncherRunsTheProgramWithoutAShell)
{
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("opener_" + juce::Uuid().toString());
    folder.createDirectory();
    const auto marker = folder.getChildFile ("pwned");

    // No child can end with -100, so the value stands for no answer yet and the wait below can
    // tell it from an exit code of 0.
    int exitCode = -100;
    auto launcher = kd::makeDefaultLauncher();
    // a shell would run the touch; echo only prints its argument
    ASSERT_TRUE (launcher (juce::StringArray { "echo", juce::String ("x$(touch " + marker.getFullPathName() + ")") }, [&] (int code) { exitCode = code; }));
    // The exit code arrives while the message loop runs, so the test has to pump and cannot simply
    // block.
    EXPECT_TRUE (kd::test::pumpMessagesUntil ([&] { return exitCode != -100; }, 10000));
    EXPECT_EQ (exitCode, 0);
    EXPECT_FALSE (marker.exists());
    // A program that is not found is reported by the return value at once, not later through the
    // callback.
    EXPECT_FALSE (launcher (juce::StringArray { "no-such-program-here" }, {}));
    folder.deleteRecursively();
}

TEST (ExternalOpener, TheRealLauncherReportsTheChildsOwnResult)
{
    struct Case { const char* name; juce::StringArray arguments; int code; };
    // An exit code is passed on as it is. A child killed by a signal is reported the way shells do
    // it, as 128 plus the signal number, so SIGTERM gives 128 + 15 = 143. In that case $$ is the
    // shell's own process id, so the child that was started is the one that dies.
    const Case cases[] = {
        { "success", { "true" }, 0 },
        { "failure", { "false" }, 1 },
        { "ends after a while", { "sh", "-c", "sleep 0.3; exit 4" }, 4 },
        { "killed by a signal", { "sh", "-c", "kill -TERM $$" }, 128 + 15 },
    };
    auto launcher = kd::makeDefaultLauncher();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Reset for each case, or the wait would end at once on the previous result.
        int exitCode = -100;
        ASSERT_TRUE (launcher (c.arguments, [&] (int code) { exitCode = code; }));
        EXPECT_TRUE (kd::test::pumpMessagesUntil ([&] { return exitCode != -100; }, 10000));
        EXPECT_EQ (exitCode, c.code);
    }
}


TEST_F (Workflow, RKeyRecordsStopsAndSaveLandsTheTakeWithFlashingFolder)
{
    settings = { true, home.getChildFile ("takes").getFullPathName(), false };
    auto& c = *controls;

    pressR();
    // The key only sets off the change of state, so the test waits for it before looking at the
    // buttons.
    ASSERT_TRUE (waitFor (RecorderControls::State::recording));
    EXPECT_FALSE (c.startRecordingButton.isVisible());
    EXPECT_TRUE (c.stopRecordingButton.isVisible() && c.stopRecordingButton.isEnabled());
    EXPECT_TRUE (c.recRedCircle.isTimerRunning());
    EXPECT_FALSE (c.recRedCircle.dotOn);
    // Called by hand so that the blink does not depend on real time. No messages are pumped
    // between these checks, so the real timer cannot add a flip of its own.
    c.recRedCircle.timerCallback();
    EXPECT_TRUE (c.recRedCircle.dotOn);

    feedAudio();
    pressR();
    ASSERT_TRUE (waitFor (RecorderControls::State::deciding));
    EXPECT_TRUE (c.recordingPopup.isVisible());
    EXPECT_EQ (opened, 1);
    // The suggestion comes from the fixture's fixed clock, 15:45 on 18 November 2024.
    EXPECT_EQ (c.recordingPopup.fileNameEditor->getText(), "riff_2024_11_18_03-45PM_");
    EXPECT_TRUE (c.startRecordingButton.isVisible() && ! c.startRecordingButton.isEnabled());
    EXPECT_FALSE (c.recRedCircle.isTimerRunning());
    EXPECT_TRUE (c.recRedCircle.dotOn);

    // "r" while deciding clicks a disabled button: nothing happens
    pressR();
    kd::test::pumpMessagesFor (50);
    EXPECT_EQ (c.getState(), RecorderControls::State::deciding);

    // an emptied name, or one of spaces only, cannot be saved, by button or Return
    for (const auto* typed : { "", "   " })
    {
        SCOPED_TRACE ("typed \"" + juce::String (typed) + "\"");
        c.recordingPopup.fileNameEditor->setText (typed, true);
        kd::test::pumpMessagesFor (30); // the field reports its change asynchronously
        EXPECT_FALSE (c.recordingPopup.saveButton.isEnabled());
        // Return does not go through the button, so a disabled button alone would not stop it; the
        // handler has to refuse the name itself.
        c.recordingPopup.fileNameEditor->onReturnKey();
        EXPECT_EQ (c.getState(), RecorderControls::State::deciding);
    }

    // The save button is still disabled at this point. The text change is posted before the click,
    // so the button is enabled by the time the click is handled.
    c.recordingPopup.fileNameEditor->setText ("riff_x", true);
    click (c.recordingPopup.saveButton);
    EXPECT_EQ (c.getState(), RecorderControls::State::idle);
    EXPECT_FALSE (c.recordingPopup.isVisible());
    EXPECT_EQ (closed, 1);
    EXPECT_TRUE (home.getChildFile ("takes/riff_x.wav").existsAsFile());
    EXPECT_TRUE (c.startRecordingButton.isEnabled());
    EXPECT_FALSE (c.recordingTempFile.hasUnsavedTake());

    // the folder button flashes: lit at once, six flips, then dark and stopped
    auto& folderButton = c.recordingFolderButton;
    // The light starts on and each call flips it, so after six calls it is on again; the seventh
    // turns it off and stops the timer.
    EXPECT_TRUE (folderButton.flashOn);
    EXPECT_TRUE (folderButton.isTimerRunning());
    for (int i = 0; i < 6; ++i)
        folderButton.timerCallback();
    EXPECT_TRUE (folderButton.flashOn);
    folderButton.timerCallback();
    EXPECT_FALSE (folderButton.flashOn);
    EXPECT_FALSE (folderButton.isTimerRunning());
    EXPECT_TRUE (messages.isEmpty());
}

// Discarding takes two steps. Don't save only opens the question, Cancel goes back to the save
// popup with the typed name and the scratch file untouched, and the confirm button alone deletes
// the take.
TEST_F (Workflow, DontSaveAsksThenCancelKeepsAndYesDeleteDiscards)
{
    settings = { true, home.getChildFile ("takes").getFullPathName(), false };
    auto& c = *controls;

    click (c.startRecordingButton);
    feedAudio();
    click (c.stopRecordingButton);
    ASSERT_EQ (c.getState(), RecorderControls::State::deciding);
    c.recordingPopup.fileNameEditor->setText ("keep me", true);

    click (c.recordingPopup.dontSaveButton);
    EXPECT_TRUE (c.confirmDeletePopup.isVisible());
    // The veil lies over the save popup for as long as the question is open.
    EXPECT_TRUE (c.recordingPopup.veil.isVisible());

    click (c.confirmDeletePopup.cancelButton);
    EXPECT_FALSE (c.confirmDeletePopup.isVisible());
    EXPECT_FALSE (c.recordingPopup.veil.isVisible());
    EXPECT_TRUE (c.recordingPopup.isVisible());
    EXPECT_EQ (c.recordingPopup.fileNameEditor->getText(), "keep me");
    EXPECT_TRUE (c.recordingTempFile.tempFile.existsAsFile());

    click (c.recordingPopup.dontSaveButton);
    click (c.confirmDeletePopup.confirmButton);
    EXPECT_FALSE (c.confirmDeletePopup.isVisible());
    EXPECT_FALSE (c.recordingPopup.isVisible());
    EXPECT_EQ (c.getState(), RecorderControls::State::idle);
    EXPECT_TRUE (c.startRecordingButton.isEnabled());
    EXPECT_FALSE (c.recordingTempFile.tempFile.exists());
    // The recordings folder is created by a save, so a discarded take leaves no empty folder
    // behind.
    EXPECT_FALSE (home.getChildFile ("takes").exists());
}

TEST_F (Workflow, ATextFieldExistsOnlyWhileTheSavePopupShows)
{
    // Every JUCE text editor makes JUCE poll the display for the pointer ten
    // times a second for as long as it exists, so the idle face holds none.
    auto textFields = [this]
    {
        int n = 0;
        // A lambda cannot call itself by name, so it is held in a std::function. It visits hidden
        // components as well, so a text field that was merely made invisible would still be
        // counted.
        std::function<void (juce::Component&)> count = [&] (juce::Component& c)
        {
            n += dynamic_cast<juce::TextEditor*> (&c) != nullptr ? 1 : 0;
            for (auto* child : c.getChildren())
                count (*child);
        };
        count (editor);
        return n;
    };
    settings = { true, home.getChildFile ("takes").getFullPathName(), false };
    auto& c = *controls;
    EXPECT_EQ (textFields(), 0);

    click (c.startRecordingButton);
    feedAudio();
    click (c.stopRecordingButton);
    ASSERT_EQ (c.getState(), RecorderControls::State::deciding);
    // An ASSERT, because the lines below follow the fileNameEditor pointer, which needs a field to
    // exist.
    ASSERT_EQ (textFields(), 1);
    EXPECT_EQ (c.recordingPopup.fileNameEditor->getParentComponent(), &c.recordingPopup);
    EXPECT_FALSE (c.recordingPopup.fileNameEditor->getBounds().isEmpty());

    // Hidden and shown again (as by the editor's popups), the typed name stays.
    c.recordingPopup.fileNameEditor->setText ("kept while hidden", true);
    // Hiding destroys the field and showing builds a new one, so the popup has to carry the text
    // across. Reach the field through the popup each time; a reference kept from before would
    // dangle.
    c.recordingPopup.setVisible (false);
    EXPECT_EQ (textFields(), 0);
    c.recordingPopup.setVisible (true);
    ASSERT_EQ (textFields(), 1);
    EXPECT_EQ (c.recordingPopup.fileNameEditor->getText(), "kept while hidden");

    click (c.recordingPopup.saveButton);
    EXPECT_EQ (c.getState(), RecorderControls::State::idle);
    EXPECT_EQ (textFields(), 0);
    EXPECT_TRUE (home.getChildFile ("takes/kept while hidden.wav").existsAsFile());
}

// A failed save leaves the controls in the deciding state, with the reason written in the popup
// itself. The user can then try again without typing the name or playing the take a second time.
TEST_F (Workflow, FailedSaveKeepsThePopupTheNameAndTheTake)
{
    // A regular file stands where the parent folder should be, so the recordings folder cannot be
    // created.
    home.getChildFile ("plainfile").replaceWithText ("x");
    settings = { true, home.getChildFile ("plainfile/takes").getFullPathName(), false };
    auto& c = *controls;

    click (c.startRecordingButton);
    feedAudio();
    click (c.stopRecordingButton);
    c.recordingPopup.fileNameEditor->setText ("precious", true);
    click (c.recordingPopup.saveButton);

    EXPECT_EQ (c.getState(), RecorderControls::State::deciding);
    EXPECT_TRUE (c.recordingPopup.isVisible());
    EXPECT_EQ (c.recordingPopup.fileNameEditor->getText(), "precious");
    EXPECT_TRUE (c.recordingPopup.noticeLabel.getText().contains ("could not be created"));
    EXPECT_TRUE (c.recordingTempFile.tempFile.existsAsFile());

    // a usable folder afterwards saves the same take
    settings.folderText = home.getChildFile ("takes").getFullPathName();
    // No new popup or take is needed: the settings are read again at each save, so the corrected
    // folder counts at once.
    click (c.recordingPopup.saveButton);
    EXPECT_EQ (c.getState(), RecorderControls::State::idle);
    EXPECT_TRUE (home.getChildFile ("takes/precious.wav").existsAsFile());
}

TEST_F (Workflow, TakeThatCannotStartSaysSoAndStaysIdle)
{
    auto& c = *controls;
    // The scratch file is the same for every take, so a start that fails must not have emptied or
    // replaced it first.
    writeTake (c.recordingTempFile.tempFile, 48000.0, 100); // an earlier take
    const auto before = c.recordingTempFile.tempFile.getSize();

    RecordingEngine unprepared; // no sample rate yet: no take can start
    c.setEngine (&unprepared);
    click (c.startRecordingButton);

    EXPECT_EQ (c.getState(), RecorderControls::State::idle);
    EXPECT_EQ (messages.size(), 1);
    EXPECT_FALSE (c.recordingPopup.isVisible());
    EXPECT_TRUE (c.startRecordingButton.isVisible() && c.startRecordingButton.isEnabled());
    EXPECT_EQ (c.recordingTempFile.tempFile.getSize(), before);
    // The unprepared engine is a local and is destroyed before TearDown runs, so the controls must
    // not keep its address.
    c.setEngine (engine.get());
}

// A take the user has not decided about outlives the program, whether it was cut off while
// recording or was waiting in the popup. HOME stays the same across the restart, which is how the
// new controls find the old scratch file.
TEST_F (Workflow, ExitDuringATakeOrWhileDecidingKeepsTheTakeAtTheNextStart)
{
    for (bool whileDeciding : { false, true })
    {
        SCOPED_TRACE (whileDeciding ? "while deciding" : "during the take");
        // Clears what the first pass kept, so that exactly one file is expected in both.
        defaultFolder().deleteRecursively();

        click (controls->startRecordingButton);
        feedAudio();
        if (whileDeciding)
            click (controls->stopRecordingButton);

        // the application ends: editor, then processor
        controls.reset();
        engine.reset();

        engine = std::make_unique<RecordingEngine>();
        engine->setSampleRate (48000.0);
        // The wait below ends at the first notice, so an old one from the previous pass would end
        // it too early.
        notices.clear();
        makeControls();

        // kept once the message loop runs, on a thread of its own
        ASSERT_TRUE (kd::test::pumpMessagesUntil ([&] { return ! notices.isEmpty(); }, 10000));
        EXPECT_FALSE (controls->recordingTempFile.isRescuing());
        const auto kept = namesIn (defaultFolder());
        ASSERT_EQ (kept.size(), 1);
        EXPECT_TRUE (kept[0].startsWith ("riff_") && kept[0].endsWith ("_.wav")) << kept[0];
        // The notice gives the full path, since the user did not choose the name or the moment of
        // this save.
        EXPECT_TRUE (notices[0].contains (defaultFolder().getChildFile (kept[0]).getFullPathName())) << notices[0];
        EXPECT_FALSE (controls->recordingTempFile.tempFile.exists()) << "moved, not copied";
        EXPECT_FALSE (controls->recordingTempFile.hasUnsavedTake());
        EXPECT_TRUE (controls->startRecordingButton.isEnabled());
        EXPECT_FALSE (controls->recordingPopup.isVisible());
    }
}

// The rescue of an earlier take runs on its own thread: a record click meanwhile
// is refused with a sentence (the new take would replace the old one), and the
// program quitting in the middle of a copy to another disk stops it at once,
// leaving the take whole where it was, its marker, and no partial copy.
TEST_F (Workflow, ARescueUnderWayRefusesANewTakeAndAQuitStopsIt)
{
    settings = { true, home.getChildFile ("takes").getFullPathName(), false };
    // The controls from SetUp are removed first, so that the take and marker planted below are
    // found by a fresh start.
    controls.reset();

    const auto scratch = kd::defaultScratchFile();
    writeTake (scratch, 48000.0, 48000);
    // The marker beside the scratch file is what tells the next start that the take has not been
    // saved.
    ASSERT_TRUE (scratch.getSiblingFile ("TmpRec.unsaved").replaceWithText ("A take in TmpRec.wav is not saved yet.\n"));
    juce::MemoryBlock before;
    ASSERT_TRUE (scratch.loadFileAsData (before));

    // Set on the rescue's thread and read on the message thread, so it has to be atomic.
    std::atomic<bool> copying { false };
    // EXDEV is the error a rename gives between two file systems, and it makes the rescue fall
    // back to copying. The free space lookup then holds it there until its thread is told to exit,
    // so the click and the quit surely fall in the middle of the rescue.
    makeControlsWith ([&] (kd::TakeRescue& rescue)
                      {
                          // another disk, whose free space is looked up until the quit comes
                          rescue.renameNoReplace = [] (const juce::File&, const juce::File&) { return EXDEV; };
                          rescue.freeSpace = [&] (const juce::File&)
                          {
                              copying = true;
                              while (! juce::Thread::currentThreadShouldExit())
                                  juce::Thread::sleep (1);
                              // The cast comes before the shift, giving 2 to the power of 40
                              // bytes, or 1 TiB. With that much room reported, the copy is stopped
                              // by the quit and not by a lack of space.
                              return (juce::int64) 1 << 40;
                          };
                      });
    ASSERT_TRUE (kd::test::pumpMessagesUntil ([&] { return copying.load(); }, 10000));
    ASSERT_TRUE (controls->recordingTempFile.isRescuing());

    click (controls->startRecordingButton);
    EXPECT_EQ (controls->getState(), RecorderControls::State::idle);
    ASSERT_EQ (messages.size(), 1);
    EXPECT_TRUE (messages[0].contains ("still being moved")) << messages[0];

    // Destroying the controls asks the rescue thread to exit, which is what ends the loop in the
    // lookup above.
    controls.reset(); // the program quits
    // Gives a notice that was already posted the chance to arrive, so the check for none at the
    // end means something.
    kd::test::pumpMessagesFor (50);

    juce::MemoryBlock after;
    ASSERT_TRUE (scratch.loadFileAsData (after));
    EXPECT_EQ (after, before);
    EXPECT_TRUE (scratch.getSiblingFile ("TmpRec.unsaved").existsAsFile()) << "the next start tries again";
    // Hidden entries are listed too, so a partial copy under a temporary name would be found.
    EXPECT_TRUE (allEntriesIn (home.getChildFile ("takes")).isEmpty()) << allEntriesIn (home.getChildFile ("takes")).joinIntoString (", ");
    EXPECT_TRUE (notices.isEmpty());
}

// 200 blocks of 512 are 102400 samples, a little over two seconds of audio at 48 kHz, handed over
// without a pause. The writer cannot keep up, and the user has to learn of the gaps before
// deciding whether to keep the take.
TEST_F (Workflow, DroppedBlocksAreMentionedInTheSavePopup)
{
    auto& c = *controls;
    click (c.startRecordingButton);
    feedAudio (200); // far more than the writer's FIFO holds at once
    click (c.stopRecordingButton);
    // Makes sure blocks really were dropped; otherwise the check of the notice would prove
    // nothing.
    ASSERT_GT (engine->getDroppedBlockCount(), 0);
    EXPECT_TRUE (c.recordingPopup.noticeLabel.getText().contains ("lost")) << c.recordingPopup.noticeLabel.getText();
}
