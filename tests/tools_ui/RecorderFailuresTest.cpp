// The recorder when the system refuses: a file-size limit, a full disk, a
// folder that turns read-only, a kill between the steps of a save.

#include "RecorderFixtures.h"

using recordertest::Saving;
using recordertest::Workflow;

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
