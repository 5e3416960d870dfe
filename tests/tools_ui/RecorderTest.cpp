#include "modules/KD_core/tools/ExternalOpener.h"
#include "modules/KD_core/tools/ToolControls.h"

#include "common/MessageLoop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <cstdlib>
#include <functional>
#include <optional>
#include <linux/capability.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace
{
// A private HOME for each case, so the scratch file, the product folder and the
// documents folder are the test's own.
struct TemporaryHome : ::testing::Test
{
    juce::File home = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("tools_ui_home_" + juce::Uuid().toString());
    juce::String previousHome = juce::SystemStats::getEnvironmentVariable ("HOME", {});
    RecordingSettings settings;

    void SetUp() override
    {
        home.createDirectory();
        ::setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
    }

    void TearDown() override
    {
        ::setenv ("HOME", previousHome.toRawUTF8(), 1);
        home.deleteRecursively();
    }

    juce::File defaultFolder() const { return home.getChildFile ("Documents/Kalder Digital/_Riff ideas"); }

    std::function<RecordingSettings()> settingsReader()
    {
        return [this] { return settings; };
    }

    // A mono 16-bit take of numSamples at rate into file.
    static void writeTake (const juce::File& file, double rate, int numSamples)
    {
        file.getParentDirectory().createDirectory();
        file.deleteFile();
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (file.createOutputStream().release(), rate, 1, 16, {}, 0));
        ASSERT_NE (writer, nullptr);
        juce::AudioBuffer<float> buffer (1, numSamples);
        for (int i = 0; i < numSamples; ++i)
            buffer.setSample (0, i, 0.5f * std::sin (0.05f * (float) i));
        writer->writeFromAudioSampleBuffer (buffer, 0, numSamples);
    }

    static juce::StringArray namesIn (const juce::File& folder)
    {
        juce::StringArray names;
        for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles))
            names.add (entry.getFile().getFileName());
        names.sort (false);
        return names;
    }

    static juce::StringArray allEntriesIn (const juce::File& folder)
    {
        juce::StringArray names;
        for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFilesAndDirectories))
            names.add (entry.getFile().getFileName());
        names.sort (false);
        return names;
    }
};

struct Saving : TemporaryHome
{
    std::unique_ptr<RecordingTempFile> temp;

    void SetUp() override
    {
        TemporaryHome::SetUp();
        temp = std::make_unique<RecordingTempFile>();
        temp->readSettings = settingsReader();
        writeTake (temp->tempFile, 48000.0, 4800);
    }
};
} // namespace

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
    temp->tempFile.loadFileAsData (scratch);
    home.getChildFile ("takes/riff_x_2.wav").loadFileAsData (saved);
    EXPECT_EQ (scratch, saved);
}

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
        EXPECT_EQ (result.file.getParentDirectory(), folder);
        EXPECT_EQ (result.file.getFileName(), juce::String (juce::CharPointer_UTF8 (c.fileName)));
        EXPECT_TRUE (result.file.existsAsFile());
    }
    // nothing went anywhere else
    EXPECT_EQ (namesIn (home), juce::StringArray ({ "takes" }));
    EXPECT_EQ (namesIn (folder).size(), (int) std::size (cases));
}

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
    EXPECT_FALSE (home.getChildFile ("takes").getChildFile ("   .wav").exists());
}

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
    writeTake (temp->tempFile, 44100.0, 44100);
    const auto result = temp->saveRecording ("riff_ogg");
    ASSERT_TRUE (result.saved) << result.message;
    EXPECT_EQ (result.file.getFileName(), "riff_ogg.ogg");
    EXPECT_TRUE (result.message.isEmpty());

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (result.file));
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->numChannels, 1u);
    EXPECT_EQ (reader->sampleRate, 44100.0);
    EXPECT_NEAR ((double) reader->lengthInSamples, 44100.0, 2.0);
    // no temporary file is left beside it
    EXPECT_EQ (allEntriesIn (home.getChildFile ("takes")), juce::StringArray ({ "riff_ogg.ogg" }));
}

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
    const Case cases[] {
        { "folder path through a regular file", blocker.getChildFile ("takes").getFullPathName(), false, "could not be created" },
        { "folder is a file", blocker.getFullPathName(), false, "is a file" },
        { "no scratch file", home.getChildFile ("takes").getFullPathName(), true, "missing" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        writeTake (temp->tempFile, 48000.0, 480);
        if (c.removeScratch)
            temp->tempFile.deleteFile();
        const auto scratchSize = temp->tempFile.getSize();

        settings = { true, c.folder, false };
        const auto result = temp->saveRecording ("riff_fail");
        EXPECT_FALSE (result.saved);
        EXPECT_TRUE (result.message.contains (c.expectedWords)) << result.message;
        EXPECT_EQ (temp->tempFile.getSize(), scratchSize);
    }
    EXPECT_EQ (blocker.loadFileAsString(), "not a folder");
    EXPECT_FALSE (home.getChildFile ("takes").exists());
}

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
    auto& launcher = kd::systemLauncher();
    const auto previous = launcher;
    std::vector<juce::StringArray> calls;
    launcher = [&] (const juce::StringArray& arguments, std::function<void (int)>)
    {
        calls.push_back (arguments);
        return true;
    };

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

    int exitCode = -100;
    auto launcher = kd::makeDefaultLauncher();
    // a shell would run the touch; echo only prints its argument
    ASSERT_TRUE (launcher (juce::StringArray { "echo", juce::String ("x$(touch " + marker.getFullPathName() + ")") }, [&] (int code) { exitCode = code; }));
    EXPECT_TRUE (kd::test::pumpMessagesUntil ([&] { return exitCode != -100; }, 10000));
    EXPECT_EQ (exitCode, 0);
    EXPECT_FALSE (marker.exists());
    EXPECT_FALSE (launcher (juce::StringArray { "no-such-program-here" }, {}));
    folder.deleteRecursively();
}

TEST (ExternalOpener, TheRealLauncherReportsTheChildsOwnResult)
{
    struct Case { const char* name; juce::StringArray arguments; int code; };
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
        int exitCode = -100;
        ASSERT_TRUE (launcher (c.arguments, [&] (int code) { exitCode = code; }));
        EXPECT_TRUE (kd::test::pumpMessagesUntil ([&] { return exitCode != -100; }, 10000));
        EXPECT_EQ (exitCode, c.code);
    }
}

namespace
{
struct Workflow : TemporaryHome
{
    juce::Component editor;
    std::unique_ptr<RecordingEngine> engine;
    std::unique_ptr<RecorderControls> controls;
    juce::StringArray messages;
    juce::StringArray notices; // what the window's board of notices was given
    juce::StringArray stopped; // takes that stopped because they could not be written
    int opened = 0, closed = 0;

    void SetUp() override
    {
        TemporaryHome::SetUp();
        editor.setBounds (0, 0, 1000, 700);
        engine = std::make_unique<RecordingEngine>();
        engine->setSampleRate (48000.0);
        makeControls();
    }

    void TearDown() override
    {
        controls.reset();
        engine.reset();
        TemporaryHome::TearDown();
    }

    void makeControls() { makeControlsWith ({}); }

    void makeControlsWith (std::function<void (kd::TakeRescue&)> adjustRescue)
    {
        controls = std::make_unique<RecorderControls>();
        controls->recordingTempFile.readSettings = settingsReader();
        controls->recordingTempFile.adjustRescue = std::move (adjustRescue);
        controls->showMessage = [this] (const juce::String& m) { messages.add (m); };
        controls->showNotice = [this] (const juce::String& m) { notices.add (m); };
        controls->showTakeStopped = [this] (const juce::String& m) { stopped.add (m); };
        controls->onPopupOpened = [this] { ++opened; };
        controls->onPopupClosed = [this] { ++closed; };
        controls->recordingPopup.clock = [] { return juce::Time (2024, 10, 18, 15, 45, 0, 0, true); };
        controls->addTo (editor);
        controls->setEngine (engine.get());
        auto& p = controls->recordingPopup;
        p.setFloatBounds (200.0f, 100.0f, 600.0f, 400.0f);
        controls->confirmDeletePopup.setFloatBounds (250.0f, 150.0f, 500.0f, 300.0f);
    }

    void feedAudio (int blocks = 4)
    {
        juce::AudioBuffer<float> block (1, 512);
        for (int i = 0; i < 512; ++i)
            block.setSample (0, i, 0.25f * std::sin (0.01f * (float) i));
        for (int b = 0; b < blocks; ++b)
            engine->write (block.getArrayOfReadPointers(), 512);
    }

    void pressR() { EXPECT_TRUE (controls->keyPressed (juce::KeyPress ('r'))); }

    bool waitFor (RecorderControls::State s)
    {
        return kd::test::pumpMessagesUntil ([&] { return controls->getState() == s; }, 30000);
    }

    void click (juce::Button& button)
    {
        button.triggerClick();
        kd::test::pumpMessagesFor (30);
    }
};
} // namespace

TEST_F (Workflow, RKeyRecordsStopsAndSaveLandsTheTakeWithFlashingFolder)
{
    settings = { true, home.getChildFile ("takes").getFullPathName(), false };
    auto& c = *controls;

    pressR();
    ASSERT_TRUE (waitFor (RecorderControls::State::recording));
    EXPECT_FALSE (c.startRecordingButton.isVisible());
    EXPECT_TRUE (c.stopRecordingButton.isVisible() && c.stopRecordingButton.isEnabled());
    EXPECT_TRUE (c.recRedCircle.isTimerRunning());
    EXPECT_FALSE (c.recRedCircle.dotOn);
    c.recRedCircle.timerCallback();
    EXPECT_TRUE (c.recRedCircle.dotOn);

    feedAudio();
    pressR();
    ASSERT_TRUE (waitFor (RecorderControls::State::deciding));
    EXPECT_TRUE (c.recordingPopup.isVisible());
    EXPECT_EQ (opened, 1);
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
        c.recordingPopup.fileNameEditor->onReturnKey();
        EXPECT_EQ (c.getState(), RecorderControls::State::deciding);
    }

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
    EXPECT_FALSE (home.getChildFile ("takes").exists());
}

TEST_F (Workflow, ATextFieldExistsOnlyWhileTheSavePopupShows)
{
    // Every JUCE text editor makes JUCE poll the display for the pointer ten
    // times a second for as long as it exists, so the idle face holds none.
    auto textFields = [this]
    {
        int n = 0;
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
    ASSERT_EQ (textFields(), 1);
    EXPECT_EQ (c.recordingPopup.fileNameEditor->getParentComponent(), &c.recordingPopup);
    EXPECT_FALSE (c.recordingPopup.fileNameEditor->getBounds().isEmpty());

    // Hidden and shown again (as by the editor's popups), the typed name stays.
    c.recordingPopup.fileNameEditor->setText ("kept while hidden", true);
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

TEST_F (Workflow, FailedSaveKeepsThePopupTheNameAndTheTake)
{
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
    click (c.recordingPopup.saveButton);
    EXPECT_EQ (c.getState(), RecorderControls::State::idle);
    EXPECT_TRUE (home.getChildFile ("takes/precious.wav").existsAsFile());
}

TEST_F (Workflow, TakeThatCannotStartSaysSoAndStaysIdle)
{
    auto& c = *controls;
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
    c.setEngine (engine.get());
}

TEST_F (Workflow, ExitDuringATakeOrWhileDecidingKeepsTheTakeAtTheNextStart)
{
    for (bool whileDeciding : { false, true })
    {
        SCOPED_TRACE (whileDeciding ? "while deciding" : "during the take");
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
        notices.clear();
        makeControls();

        // kept once the message loop runs, on a thread of its own
        ASSERT_TRUE (kd::test::pumpMessagesUntil ([&] { return ! notices.isEmpty(); }, 10000));
        EXPECT_FALSE (controls->recordingTempFile.isRescuing());
        const auto kept = namesIn (defaultFolder());
        ASSERT_EQ (kept.size(), 1);
        EXPECT_TRUE (kept[0].startsWith ("riff_") && kept[0].endsWith ("_.wav")) << kept[0];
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
    controls.reset();

    const auto scratch = kd::defaultScratchFile();
    writeTake (scratch, 48000.0, 48000);
    ASSERT_TRUE (scratch.getSiblingFile ("TmpRec.unsaved").replaceWithText ("A take in TmpRec.wav is not saved yet.\n"));
    juce::MemoryBlock before;
    ASSERT_TRUE (scratch.loadFileAsData (before));

    std::atomic<bool> copying { false };
    makeControlsWith ([&] (kd::TakeRescue& rescue)
                      {
                          // another disk, whose free space is looked up until the quit comes
                          rescue.renameNoReplace = [] (const juce::File&, const juce::File&) { return EXDEV; };
                          rescue.freeSpace = [&] (const juce::File&)
                          {
                              copying = true;
                              while (! juce::Thread::currentThreadShouldExit())
                                  juce::Thread::sleep (1);
                              return (juce::int64) 1 << 40;
                          };
                      });
    ASSERT_TRUE (kd::test::pumpMessagesUntil ([&] { return copying.load(); }, 10000));
    ASSERT_TRUE (controls->recordingTempFile.isRescuing());

    click (controls->startRecordingButton);
    EXPECT_EQ (controls->getState(), RecorderControls::State::idle);
    ASSERT_EQ (messages.size(), 1);
    EXPECT_TRUE (messages[0].contains ("still being moved")) << messages[0];

    controls.reset(); // the program quits
    kd::test::pumpMessagesFor (50);

    juce::MemoryBlock after;
    ASSERT_TRUE (scratch.loadFileAsData (after));
    EXPECT_EQ (after, before);
    EXPECT_TRUE (scratch.getSiblingFile ("TmpRec.unsaved").existsAsFile()) << "the next start tries again";
    EXPECT_TRUE (allEntriesIn (home.getChildFile ("takes")).isEmpty()) << allEntriesIn (home.getChildFile ("takes")).joinIntoString (", ");
    EXPECT_TRUE (notices.isEmpty());
}

TEST_F (Workflow, DroppedBlocksAreMentionedInTheSavePopup)
{
    auto& c = *controls;
    click (c.startRecordingButton);
    feedAudio (200); // far more than the writer's FIFO holds at once
    click (c.stopRecordingButton);
    ASSERT_GT (engine->getDroppedBlockCount(), 0);
    EXPECT_TRUE (c.recordingPopup.noticeLabel.getText().contains ("lost")) << c.recordingPopup.noticeLabel.getText();
}

namespace
{
// A disk that fills, as a file-size limit on this process (root too): a write
// past it fails with EFBIG. Lifted when it goes.
struct FileSizeLimit
{
    explicit FileSizeLimit (rlim_t bytes)
    {
        getrlimit (RLIMIT_FSIZE, &before);
        handler = std::signal (SIGXFSZ, SIG_IGN);
        const rlimit limit { bytes, before.rlim_max };
        setrlimit (RLIMIT_FSIZE, &limit);
    }

    ~FileSizeLimit()
    {
        setrlimit (RLIMIT_FSIZE, &before);
        std::signal (SIGXFSZ, handler);
    }

    rlimit before {};
    void (*handler) (int) = SIG_DFL;
};
} // namespace

// A disk that fills during a take: the take stops within a second of the
// write that failed, not when the user presses Stop; the window says why, and
// what reached the disk is kept in the recordings folder, a playable take whose
// header says every sample on disk.
TEST_F (Workflow, ATakeThatCannotBeWrittenStopsAtOnceAndIsKept)
{
    settings = { true, home.getChildFile ("takes").getFullPathName(), false };
    auto& c = *controls;
    click (c.startRecordingButton);
    ASSERT_EQ (c.getState(), RecorderControls::State::recording);

    double failedAt = 0.0, toldAt = 0.0;
    const auto begun = juce::Time::getMillisecondCounterHiRes();
    {
        const FileSizeLimit full (96 * 1024); // about a second of the take
        // The audio thread's blocks at their own pace until the take stops (about
        // a second of them fills the limit; a busy machine feeds them slower).
        while (stopped.isEmpty() && juce::Time::getMillisecondCounterHiRes() - begun < 120000.0)
        {
            feedAudio (1);
            if (failedAt == 0.0 && engine->hasWriteFailed())
                failedAt = juce::Time::getMillisecondCounterHiRes();
            kd::test::pumpMessagesFor (10);
        }
        toldAt = juce::Time::getMillisecondCounterHiRes();
        if (failedAt == 0.0)
            failedAt = toldAt; // the flag and the stop came within one pass
    }

    ASSERT_EQ (stopped.size(), 1) << "told while the take ran";
    EXPECT_LT (toldAt - failedAt, 1000.0);
    EXPECT_TRUE (stopped[0].contains (std::strerror (EFBIG))) << stopped[0];
    EXPECT_TRUE (stopped[0].contains (c.recordingTempFile.tempFile.getParentDirectory().getFullPathName())) << stopped[0];
    EXPECT_EQ (c.getState(), RecorderControls::State::idle);
    EXPECT_FALSE (engine->isRecording());
    EXPECT_FALSE (c.stopRecordingButton.isVisible());
    EXPECT_FALSE (c.recRedCircle.isTimerRunning());
    EXPECT_FALSE (c.recordingPopup.isVisible());

    // Kept where the user finds takes, and told where.
    ASSERT_TRUE (kd::test::pumpMessagesUntil ([&] { return ! notices.isEmpty(); }, 10000));
    const auto kept = namesIn (home.getChildFile ("takes"));
    ASSERT_EQ (kept.size(), 1);
    const auto take = home.getChildFile ("takes").getChildFile (kept[0]);
    EXPECT_TRUE (kept[0].startsWith ("riff_") && kept[0].endsWith ("_.wav")) << kept[0];
    EXPECT_TRUE (notices[0].contains (take.getFullPathName())) << notices[0];
    EXPECT_FALSE (c.recordingTempFile.tempFile.exists()) << "moved, not copied";
    EXPECT_FALSE (c.recordingTempFile.getPendingMarker().exists());
    EXPECT_TRUE (c.startRecordingButton.isEnabled());

    std::unique_ptr<juce::AudioFormatReader> reader (juce::WavAudioFormat().createReaderFor (take.createInputStream().release(), true));
    ASSERT_NE (reader, nullptr);
    EXPECT_GT (reader->lengthInSamples, 30000) << "the start of the take is there";
    EXPECT_EQ (104 + 2 * reader->lengthInSamples, take.getSize()) << "the header says every sample on disk";
}

// The disk fills within the last half second of a take, so that what it
// refuses is still in the take's buffer when Stop is pressed: the refusal
// comes from the flush that closes the file. It is told as a failure during
// the take is, and the take kept says no more samples than reached the disk.
TEST_F (Workflow, AWriteRefusedAsTheTakeClosesIsToldAndTheHeaderSaysWhatIsOnDisk)
{
    settings = { true, home.getChildFile ("takes").getFullPathName(), false };
    auto& c = *controls;
    click (c.startRecordingButton);
    ASSERT_EQ (c.getState(), RecorderControls::State::recording);
    feedAudio (4); // 4096 bytes of samples: in the stream's buffer, none on disk yet

    {
        const FileSizeLimit full (2048);
        click (c.stopRecordingButton);
    }

    EXPECT_TRUE (engine->hasWriteFailed());
    ASSERT_EQ (stopped.size(), 1) << "told as a take that could not be written";
    EXPECT_TRUE (stopped[0].contains (std::strerror (EFBIG))) << stopped[0];
    EXPECT_EQ (c.getState(), RecorderControls::State::idle);
    EXPECT_FALSE (c.recordingPopup.isVisible());

    ASSERT_TRUE (kd::test::pumpMessagesUntil ([&] { return ! notices.isEmpty(); }, 10000));
    const auto kept = namesIn (home.getChildFile ("takes"));
    ASSERT_EQ (kept.size(), 1);
    const auto take = home.getChildFile ("takes").getChildFile (kept[0]);
    EXPECT_TRUE (notices[0].contains (take.getFullPathName())) << notices[0];

    std::unique_ptr<juce::AudioFormatReader> reader (juce::WavAudioFormat().createReaderFor (take.createInputStream().release(), true));
    ASSERT_NE (reader, nullptr);
    EXPECT_GT (reader->lengthInSamples, 0);
    EXPECT_LE (take.getSize(), 2048);
    EXPECT_EQ (104 + 2 * reader->lengthInSamples, take.getSize()) << "the header says every sample on disk, and no more";
}

namespace
{
// The permission checks of files and folders apply to the calling thread as
// to any user, also to root (CI runs as root): a folder made read-only with
// chmod is then one. Lifted when it goes; nothing changes for other users.
struct PermissionsApply
{
    PermissionsApply()
    {
        header.version = _LINUX_CAPABILITY_VERSION_3;
        ::syscall (SYS_capget, &header, saved);
        __user_cap_data_struct lowered[2];
        std::memcpy (lowered, saved, sizeof (saved));
        for (const int capability : { CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER })
            lowered[capability / 32].effective &= ~(1u << (capability % 32));
        header.version = _LINUX_CAPABILITY_VERSION_3;
        ::syscall (SYS_capset, &header, lowered);
    }

    ~PermissionsApply()
    {
        header.version = _LINUX_CAPABILITY_VERSION_3;
        ::syscall (SYS_capset, &header, saved);
    }

    __user_cap_header_struct header {};
    __user_cap_data_struct saved[2] {};
};

void setMode (const juce::File& entry, mode_t mode)
{
    ASSERT_EQ (::chmod (entry.getFullPathName().toRawUTF8(), mode), 0) << entry.getFullPathName();
}
} // namespace

// A recordings folder that refuses the take, read-only or full: the message
// starts as it always did and says the system's reason; the scratch file is
// untouched and nothing is left in the folder.
TEST_F (Saving, AFolderThatRefusesTheTakeSaysWhy)
{
    const auto folder = home.getChildFile ("takes");
    ASSERT_TRUE (folder.createDirectory());
    writeTake (temp->tempFile, 48000.0, 480000); // ten seconds
    const auto scratchSize = temp->tempFile.getSize();

    struct Case
    {
        const char* name;
        bool readOnly, ogg;
        const char* start; // the message's start, before the target's path
        int error;
    };
    const Case cases[] {
        { "read-only folder, WAV", true, false, "The recording could not be written to ", EACCES },
        { "read-only folder, Ogg", true, true, "The file ", EACCES },
        { "full disk, WAV", false, false, "The recording could not be written to ", EFBIG },
        { "full disk, Ogg", false, true, "The recording could not be written to ", EFBIG },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        settings = { true, folder.getFullPathName(), c.ogg };
        const auto target = folder.getChildFile (juce::String ("riff_refused") + (c.ogg ? ".ogg" : ".wav"));

        RecordingTempFile::SaveResult result;
        if (c.readOnly)
        {
            setMode (folder, 0555);
            const PermissionsApply applied;
            result = temp->saveRecording ("riff_refused");
        }
        else
        {
            const FileSizeLimit full (2048);
            result = temp->saveRecording ("riff_refused");
        }
        setMode (folder, 0755);

        EXPECT_FALSE (result.saved);
        EXPECT_TRUE (result.message.startsWith (c.start + target.getFullPathName())) << result.message;
        EXPECT_TRUE (result.message.contains (std::strerror (c.error))) << result.message;
        EXPECT_EQ (temp->tempFile.getSize(), scratchSize);
        EXPECT_TRUE (allEntriesIn (folder).isEmpty()) << allEntriesIn (folder).joinIntoString (", ");
    }
}

// SAVE while the folder of the scratch file and its marker takes no change
// (read-only, with or without the marker itself): the take is saved, SAVE says
// that the folder could not be updated, and neither this session nor the next
// start takes it for an unsaved take: one copy, and nothing said at the start,
// whether the folder is writable again by then or not.
TEST_F (Saving, ATakeSavedWhileTheScratchFolderIsReadOnlyIsKeptOnce)
{
    const auto folder = home.getChildFile ("takes");
    const auto scratchFolder = temp->tempFile.getParentDirectory();
    const auto marker = temp->getPendingMarker();

    struct Case
    {
        const char* name;
        bool markerReadOnly, ogg, writableAtTheNextStart;
    };
    const Case cases[] {
        { "folder read-only", false, false, true },
        { "folder read-only, Ogg", false, true, true },
        { "folder and marker read-only", true, false, true },
        { "folder and marker read-only, Ogg", true, true, true },
        { "folder read-only, still at the next start", false, false, false },
        { "folder and marker read-only, still at the next start", true, false, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        folder.deleteRecursively();
        settings = { true, folder.getFullPathName(), c.ogg };
        writeTake (temp->tempFile, 48000.0, 4800);
        ASSERT_TRUE (kd::TakeRescue::writeMarkerText (marker, RecordingTempFile::pendingMarkerText)); // as a take starts

        setMode (scratchFolder, 0555);
        if (c.markerReadOnly)
            setMode (marker, 0444);

        {
            const PermissionsApply applied;
            const auto result = temp->saveRecording ("riff_once");
            ASSERT_TRUE (result.saved) << result.message;
            EXPECT_TRUE (result.message.contains ("could not be updated")) << result.message;
            EXPECT_TRUE (result.message.contains (scratchFolder.getFullPathName())) << result.message;
            EXPECT_TRUE (result.message.contains (std::strerror (EACCES))) << result.message;
            EXPECT_FALSE (temp->hasUnsavedTake()) << "in this session";
        }

        if (c.writableAtTheNextStart)
        {
            setMode (scratchFolder, 0755);
            setMode (marker, 0644);
        }

        // The next start.
        kd::TakeRescueOutcome outcome;
        {
            RecordingTempFile next (temp->tempFile);
            next.readSettings = settingsReader();
            const PermissionsApply applied;
            outcome = next.rescueUnsavedTake();
            EXPECT_FALSE (next.hasUnsavedTake());
        }
        setMode (scratchFolder, 0755);
        if (marker.existsAsFile())
            setMode (marker, 0644);

        EXPECT_EQ (outcome.kind, kd::TakeRescueOutcome::Kind::alreadySaved) << outcome.message;
        EXPECT_TRUE (outcome.message.isEmpty()) << outcome.message;
        EXPECT_EQ (allEntriesIn (folder), juce::StringArray (juce::String ("riff_once") + (c.ogg ? ".ogg" : ".wav")));
        EXPECT_TRUE (temp->tempFile.existsAsFile()) << "the scratch file stays, as after any save";
        if (c.writableAtTheNextStart)
        {
            EXPECT_FALSE (marker.exists());
        }
        marker.deleteFile();
    }
}

// A kill at each step of a SAVE: the next start keeps the take once, in the
// recordings folder, and calls it unsaved only when it was not in place yet;
// no hidden file of the save is left there.
TEST_F (Saving, AKillAtAnyStepOfASaveEndsInOneCopy)
{
    const auto folder = home.getChildFile ("takes");
    const auto marker = temp->getPendingMarker();

    struct Case
    {
        const char* step;
        bool ogg, saved;
    };
    const Case cases[] {
        { "marker names the save", false, false },
        { "take written", false, false },
        { "take written", true, false },
        { "take in place", false, true },
        { "take in place", true, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.step) + (c.ogg ? ", Ogg" : ", WAV"));
        folder.deleteRecursively();
        settings = { true, folder.getFullPathName(), c.ogg };
        writeTake (temp->tempFile, 48000.0, 4800);
        ASSERT_TRUE (kd::TakeRescue::writeMarkerText (marker, RecordingTempFile::pendingMarkerText));

        const auto saveAndDie = [&]
        {
            temp->afterSaveStep = [&] (const char* step)
            {
                if (juce::String (step) == c.step)
                    std::_Exit (0);
            };
            temp->saveRecording ("riff_killed");
            std::_Exit (1); // the step never came
        };
        EXPECT_EXIT (saveAndDie(), ::testing::ExitedWithCode (0), "");

        RecordingTempFile next (temp->tempFile);
        next.readSettings = settingsReader();
        EXPECT_EQ (next.hasUnsavedTake(), ! c.saved);
        const auto outcome = next.rescueUnsavedTake();
        const auto entries = allEntriesIn (folder);
        ASSERT_EQ (entries.size(), 1) << entries.joinIntoString (", ");
        EXPECT_FALSE (marker.exists());

        if (c.saved)
        {
            EXPECT_EQ (outcome.kind, kd::TakeRescueOutcome::Kind::alreadySaved) << outcome.message;
            EXPECT_TRUE (outcome.message.isEmpty()) << outcome.message;
            EXPECT_EQ (entries[0], juce::String ("riff_killed") + (c.ogg ? ".ogg" : ".wav"));
        }
        else
        {
            EXPECT_EQ (outcome.kind, kd::TakeRescueOutcome::Kind::moved) << outcome.message;
            EXPECT_TRUE (entries[0].startsWith ("riff_") && entries[0].endsWith ("_.wav")) << entries[0];
        }
    }
}

// A take that cannot start because its folder refuses the file says the
// system's reason, and the recorder stays idle.
TEST_F (Workflow, ATakeThatCannotStartSaysTheSystemsReason)
{
    auto& c = *controls;
    const auto scratchFolder = c.recordingTempFile.tempFile.getParentDirectory();
    ASSERT_TRUE (scratchFolder.createDirectory());

    setMode (scratchFolder, 0555);
    {
        const PermissionsApply applied;
        click (c.startRecordingButton);
    }
    setMode (scratchFolder, 0755);

    EXPECT_EQ (c.getState(), RecorderControls::State::idle);
    ASSERT_EQ (messages.size(), 1);
    EXPECT_TRUE (messages[0].startsWith ("The recording could not start: " + c.recordingTempFile.tempFile.getFullPathName())) << messages[0];
    EXPECT_TRUE (messages[0].contains (std::strerror (EACCES))) << messages[0];
}

// "YES, DELETE" on a take whose folder refuses the deletion says so and why,
// rather than closing as if the take were gone.
TEST_F (Workflow, ATakeThatCannotBeDeletedSaysWhy)
{
    auto& c = *controls;
    click (c.startRecordingButton);
    feedAudio();
    click (c.stopRecordingButton);
    ASSERT_EQ (c.getState(), RecorderControls::State::deciding);
    const auto scratchFolder = c.recordingTempFile.tempFile.getParentDirectory();

    setMode (scratchFolder, 0555);
    {
        const PermissionsApply applied;
        click (c.recordingPopup.dontSaveButton);
        click (c.confirmDeletePopup.confirmButton);
    }
    setMode (scratchFolder, 0755);

    EXPECT_EQ (c.getState(), RecorderControls::State::idle);
    ASSERT_EQ (messages.size(), 1);
    EXPECT_TRUE (messages[0].startsWith ("The recording could not be deleted: " + c.recordingTempFile.tempFile.getFullPathName()))
        << messages[0];
    EXPECT_TRUE (messages[0].contains (std::strerror (EACCES))) << messages[0];
}
