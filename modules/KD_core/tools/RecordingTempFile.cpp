// The recorder's files: the scratch take, its marker and rescue, and the save
// of a take into the recordings folder (WAV copy or Ogg encoding, put in
// place in one step, every refusal with the system's reason).

#include "modules/KD_core/tools/RecordingWindows.h"
#include "modules/KD_core/tools/ExternalOpener.h"
#include "modules/KD_core/tools/TakeHeader.h"

#include "app/AppStorage.h"
#include "app/SettingsManager.h"
#include "identifiers/SettingsKeys.h"
#include "outside/DurableFiles.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

juce::String kd::sanitiseTakeName (const juce::String& typedName)
{
    const auto trimmed = typedName.trim();
    juce::String name;
    name.preallocateBytes (trimmed.getNumBytesAsUTF8());
    for (auto c : trimmed)
    {
        const bool unsafe = c == '/' || c == '\\' || c < 0x20 || c == 0x7f;
        name += unsafe ? juce::juce_wchar ('_') : c;
    }

    // a leading "~" would name another user's home, a leading "." a hidden file or ".."
    if (name.startsWithChar ('~') || name.startsWithChar ('.'))
        name = "_" + name.substring (1);
    return name;
}

juce::File kd::defaultRecordingsFolder()
{
    return juce::File::getSpecialLocation (juce::File::userDocumentsDirectory)
        .getChildFile (kd::settings::makerFolder)
        .getChildFile ("_Riff ideas");
}

juce::File kd::recordingsFolderFor (const RecordingSettings& settings)
{
    const auto text = settings.folderText.trim();
    if (! settings.storeUsable || text.isEmpty() || ! juce::File::isAbsolutePath (text))
        return defaultRecordingsFolder();
    return juce::File (text);
}

juce::File kd::defaultScratchFile()
{
    return kd::storage::getProductFolder().getChildFile ("TmpRec.wav");
}

//==============================================================================
namespace
{
RecordingSettings readApplicationSettings()
{
    RecordingSettings settings;
    auto* store = SettingsManager::getInstance();
    if (store == nullptr || ! store->isAvailable())
        return settings;

    settings.storeUsable = true;
    settings.folderText = store->getString (kd::settings::recFolderDir);
    settings.oggFormat = store->getBool (kd::settings::recOggFormat);
    return settings;
}

// Makes sure the folder exists; a sentence for the user when it cannot.
bool prepareFolder (const juce::File& folder, juce::String& error)
{
    if (folder.isDirectory())
        return true;

    if (folder.existsAsFile())
    {
        error = "The recordings folder " + folder.getFullPathName() + " is a file, not a folder.";
        return false;
    }

    const auto result = folder.createDirectory();
    if (result.failed() || ! folder.isDirectory())
    {
        error = "The recordings folder " + folder.getFullPathName() + " could not be created"
                + (result.failed() ? ": " + result.getErrorMessage() : juce::String (".")) ;
        return false;
    }
    return true;
}

juce::String reasonFor (int error)
{
    return juce::String (std::strerror (error != 0 ? error : EIO));
}

// The file a save writes: every write is carried to its end or to the error
// that stops it, and the first error is kept, also that of the flush to disk
// as the writer that owns the stream deletes it, so that the user hears why.
class SaveStream : public juce::OutputStream
{
public:
    SaveStream (int descriptor, int& firstError) : fd (descriptor), error (firstError) {}

    ~SaveStream() override
    {
        if (::fsync (fd) != 0)
            note (errno);
        if (::close (fd) != 0)
            note (errno);
    }

    void flush() override {}
    juce::int64 getPosition() override { return position; }

    bool setPosition (juce::int64 newPosition) override
    {
        position = newPosition;
        return true;
    }

    bool write (const void* data, size_t numBytes) override
    {
        const auto failure = kd::storage::writeFully (fd, data, numBytes, position);
        position += (juce::int64) numBytes;
        note (failure);
        return failure == 0;
    }

private:
    void note (int failure)
    {
        if (error == 0)
            error = failure;
    }

    const int fd;
    int& error;
    juce::int64 position = 0;
};

// A new file for a save's bytes, or -1 with errno.
int createSaveFile (const juce::File& file)
{
    return ::open (file.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
}
} // namespace

RecordingTempFile::RecordingTempFile() : RecordingTempFile (kd::defaultScratchFile())
{
}

//==============================================================================
class RecordingTempFile::RescueThread : public juce::Thread
{
public:
    RescueThread (kd::TakeRescue rescueToRun, std::function<void (const kd::TakeRescueOutcome&)> reportToPost)
        : juce::Thread ("Take rescue"), rescue (std::move (rescueToRun)), report (std::move (reportToPost))
    {
    }

    ~RescueThread() override { stopThread (stopTimeoutMs); }

    void run() override
    {
        const auto outcome = rescue.run ([this] { return threadShouldExit(); });
        report (outcome);
    }

    // A copy looks at the stop request between chunks of a megabyte; this is
    // only reached on a disk that stopped answering.
    static constexpr int stopTimeoutMs = 10000;

private:
    kd::TakeRescue rescue;
    std::function<void (const kd::TakeRescueOutcome&)> report;
};

RecordingTempFile::RecordingTempFile (const juce::File& scratchFile) : tempFile (scratchFile), readSettings (readApplicationSettings)
{
    formatManager.registerBasicFormats();
}

RecordingTempFile::~RecordingTempFile()
{
    *alive = false;
    cancelRescue();

    // A saved take's marker that could not go: one more try as the program ends.
    if (savedTakeIdentity.isNotEmpty() && savedTakeIdentity == kd::TakeRescue::scratchIdentity (tempFile))
    {
        juce::String reason;
        removeMarker (reason);
    }
}

kd::TakeRescue RecordingTempFile::makeRescue (const juce::String& takeName) const
{
    kd::TakeRescue rescue (tempFile, getPendingMarker(), getRecordingsFolder());
    if (takeName.isNotEmpty())
        rescue.takeName = takeName;
    if (adjustRescue)
        adjustRescue (rescue);
    return rescue;
}

bool RecordingTempFile::keepStoppedTake()
{
    const auto marker = getPendingMarker();

    if (! marker.existsAsFile() && ! kd::TakeRescue::writeMarkerText (marker, pendingMarkerText))
        return false;

    beginRescue ("the take that stopped");
    return isRescuing();
}

void RecordingTempFile::beginRescue (const juce::String& takeName)
{
    if (rescueThread != nullptr)
        return;
    if (engine != nullptr && engine->isRecording())
        return; // the take is still running (another editor started it)
    if (! getPendingMarker().existsAsFile())
    {
        // No take waits. What a kill left of a write of the marker, or of a
        // take as it started, still goes: a look at one folder, here.
        makeRescue (takeName).run();
        return;
    }

    std::weak_ptr<bool> token = alive;
    rescueThread = std::make_unique<RescueThread> (makeRescue (takeName),
                                                   [this, token] (const kd::TakeRescueOutcome& outcome)
                                                   {
                                                       juce::MessageManager::callAsync ([this, token, outcome]
                                                                                        {
                                                                                            if (auto a = token.lock(); a != nullptr && *a)
                                                                                                rescueEnded (outcome);
                                                                                        });
                                                   });
    rescueThread->startThread();
}

void RecordingTempFile::cancelRescue()
{
    if (rescueThread == nullptr)
        return;
    rescueThread->signalThreadShouldExit();
    rescueThread.reset(); // waits for it
}

void RecordingTempFile::rescueEnded (const kd::TakeRescueOutcome& outcome)
{
    rescueThread.reset(); // it has posted this as its last act
    noteRescueOutcome (outcome);
    if (onRescueDone)
        onRescueDone (outcome);
}

RecordingTempFile::SaveResult RecordingTempFile::failure (const juce::String& message) const
{
    juce::Logger::writeToLog ("Recording not saved: " + message);
    return { false, {}, message };
}

RecordingTempFile::SaveResult RecordingTempFile::saveRecording (const char* nameUtf8)
{
    return saveRecording (juce::String (juce::CharPointer_UTF8 (nameUtf8 != nullptr ? nameUtf8 : "")));
}

RecordingTempFile::SaveResult RecordingTempFile::saveRecording (const juce::String& name, bool forceWav)
{
    const auto settings = readSettings ? readSettings() : RecordingSettings {};
    const auto folder = kd::recordingsFolderFor (settings);
    bool ogg = settings.storeUsable && settings.oggFormat && ! forceWav;

    const auto fileName = kd::sanitiseTakeName (name);
    if (fileName.isEmpty())
        return failure ("Please type a name for the recording.");

    if (! tempFile.existsAsFile())
        return failure ("There is no recording to save: " + tempFile.getFullPathName() + " is missing.");

    juce::String error;
    if (! prepareFolder (folder, error))
        return failure (error);

    juce::String note;
    if (ogg)
    {
        std::unique_ptr<juce::AudioFormatReader> reader (formatManager.createReaderFor (tempFile));
        if (reader != nullptr && reader->sampleRate > maxOggSampleRate)
        {
            ogg = false;
            note = "Ogg Vorbis cannot hold a recording at " + juce::String (juce::roundToInt (reader->sampleRate)) + " Hz, so it was saved as WAV.";
        }
    }

    const juce::String extension = ogg ? ".ogg" : ".wav";
    auto target = folder.getChildFile (fileName + extension);
    // any entry counts as taken, also a folder of that name
    for (int n = 1; target.exists(); ++n)
        target = folder.getChildFile (fileName + "_" + juce::String (n) + extension);

    // the name is one file name; the take lands in the folder itself
    if (target.getParentDirectory() != folder)
        return failure ("The name " + name.quoted() + " cannot be used for a recording.");

    // From before the take's file is made until the marker goes, the marker
    // says where the take is being saved: a kill in between, or a marker that
    // cannot be removed, never has the take kept a second time at the next
    // start, nor called unsaved.
    const auto marker = getPendingMarker();
    const bool unsaved = marker.existsAsFile();
    juce::TemporaryFile partial (target, juce::TemporaryFile::useHiddenFile);
    const bool noted = unsaved && kd::TakeRescue::writeMarkerText (marker, kd::TakeRescue::savingMarkerText (tempFile, target, partial.getFile()));
    saveStepDone ("marker names the save");

    bool written = ogg ? encodeOgg (partial.getFile(), target, error) : writeWavCopy (partial.getFile(), target, error);
    if (written)
    {
        saveStepDone ("take written");
        written = putInPlace (partial.getFile(), target, error);
    }
    if (! written)
    {
        // Not saved: the marker says so again, as it did.
        if (noted)
            kd::TakeRescue::writeMarkerText (marker, pendingMarkerText);
        return failure (error);
    }
    saveStepDone ("take in place");
    juce::Logger::writeToLog ("Recording saved as " + target.getFullPathName());

    if (unsaved && ! removeMarker (error))
    {
        // The take is saved; the marker that stays says so, and the next start
        // finds the take where it was saved: the note names it. Where not even
        // that could be written, the take is found there by its bytes (WAV)
        // or its audio (Ogg Vorbis).
        const auto folderNote = "The recording was saved as " + target.getFullPathName() + ", but the folder "
                                + tempFile.getParentDirectory().getFullPathName() + " could not be updated (" + error + ").";
        juce::Logger::writeToLog (folderNote);
        savedTakeIdentity = kd::TakeRescue::scratchIdentity (tempFile);
        note = note.isEmpty() ? folderNote : note + " " + folderNote;
    }

    return { true, target, note };
}

bool RecordingTempFile::removeMarker (juce::String& reason)
{
    const auto marker = getPendingMarker();

    if (::unlink (marker.getFullPathName().toRawUTF8()) == 0 || errno == ENOENT)
    {
        kd::storage::syncFolder (marker.getParentDirectory());
        savedTakeIdentity.clear();
        return true;
    }

    reason = reasonFor (errno);
    return false;
}

void RecordingTempFile::saveStepDone (const char* step) const
{
    if (afterSaveStep)
        afterSaveStep (step);
}

bool RecordingTempFile::putInPlace (const juce::File& partial, const juce::File& target, juce::String& error)
{
    if (std::rename (partial.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) != 0)
    {
        error = "The recording could not be moved into place as " + target.getFullPathName() + ": " + reasonFor (errno) + ".";
        return false;
    }

    kd::storage::syncFolder (target.getParentDirectory());
    return true;
}

bool RecordingTempFile::writeWavCopy (const juce::File& partial, const juce::File& target, juce::String& error)
{
    const auto readFailed = [&] (int e)
    {
        error = "The recording in " + tempFile.getFullPathName() + " could not be read: " + reasonFor (e) + ".";
        return false;
    };
    const auto writeFailed = [&] (int e)
    {
        error = "The recording could not be written to " + target.getFullPathName() + ": " + reasonFor (e) + ".";
        return false;
    };

    const auto from = ::open (tempFile.getFullPathName().toRawUTF8(), O_RDONLY | O_CLOEXEC);
    if (from < 0)
        return readFailed (errno);

    const auto to = createSaveFile (partial);
    if (to < 0)
    {
        const auto e = errno;
        ::close (from);
        return writeFailed (e);
    }

    juce::HeapBlock<char> buffer (copyChunkBytes);
    int readError = 0, writeError = 0;

    for (;;)
    {
        const auto got = ::read (from, buffer.get(), (size_t) copyChunkBytes);

        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            readError = errno;
        if (got <= 0)
            break;

        if ((writeError = kd::storage::writeFully (to, buffer.get(), (size_t) got)) != 0)
            break;
    }

    if (readError == 0 && writeError == 0 && ::fsync (to) != 0)
        writeError = errno;
    if (::close (to) != 0 && writeError == 0)
        writeError = errno;
    ::close (from);

    if (readError != 0)
        return readFailed (readError);
    if (writeError != 0)
        return writeFailed (writeError);
    return true;
}

bool RecordingTempFile::convertToOgg (const juce::File& target, juce::String& error)
{
    juce::TemporaryFile partial (target, juce::TemporaryFile::useHiddenFile);
    return encodeOgg (partial.getFile(), target, error) && putInPlace (partial.getFile(), target, error);
}

bool RecordingTempFile::encodeOgg (const juce::File& partial, const juce::File& target, juce::String& error)
{
    auto input = std::make_unique<juce::FileInputStream> (tempFile);
    if (input->failedToOpen())
    {
        error = "The recording in " + tempFile.getFullPathName() + " could not be read: " + input->getStatus().getErrorMessage() + ".";
        return false;
    }

    std::unique_ptr<juce::AudioFormatReader> reader (formatManager.createReaderFor (std::move (input)));
    if (reader == nullptr)
    {
        error = "The recording in " + tempFile.getFullPathName() + " could not be read: it is not a WAV recording.";
        return false;
    }

    const auto fd = createSaveFile (partial);
    if (fd < 0)
    {
        error = "The file " + target.getFullPathName() + " could not be opened for writing: " + reasonFor (errno);
        return false;
    }

    int writeError = 0;
    bool encoded = false;
    {
        auto stream = std::make_unique<SaveStream> (fd, writeError);
        juce::OggVorbisAudioFormat oggFormat;
        std::unique_ptr<juce::AudioFormatWriter> writer (oggFormat.createWriterFor (stream.get(), reader->sampleRate, 1, 16, {}, 0));
        if (writer == nullptr)
        {
            error = "The Ogg Vorbis encoder refused a recording at " + juce::String (juce::roundToInt (reader->sampleRate)) + " Hz.";
            return false;
        }
        stream.release(); // the writer owns it now

        encoded = writer->writeFromAudioReader (*reader, 0, -1);
        // the writer finishes the stream, flushed to disk, as it goes
    }

    if (writeError != 0)
    {
        error = "The recording could not be written to " + target.getFullPathName() + ": " + reasonFor (writeError) + ".";
        return false;
    }
    if (! encoded || partial.getSize() <= 0)
    {
        error = "The recording in " + tempFile.getFullPathName() + " could not be read to its end.";
        return false;
    }
    return true;
}

bool RecordingTempFile::hasUnsavedTake() const
{
    if (! getPendingMarker().existsAsFile() || ! tempFile.existsAsFile())
        return false;

    // A take saved whose marker could not go (or said where it was saved) is no unsaved take.
    if (savedTakeIdentity.isNotEmpty() && savedTakeIdentity == kd::TakeRescue::scratchIdentity (tempFile))
        return false;
    return makeRescue().savedAs() == juce::File();
}

bool RecordingTempFile::startTake (juce::String& error)
{
    if (engine == nullptr)
    {
        error = "Recording is not available here.";
        return false;
    }

    if (isRescuing())
    {
        error = "The recording could not start yet: the unsaved take of the last session is still being moved to the"
                " recordings folder. Try again in a moment.";
        return false;
    }
    if (hasUnsavedTake())
    {
        // a new take would replace it: it is kept first, and the user hears where
        beginRescue();
        error = "The recording could not start yet: an earlier take in " + tempFile.getFullPathName()
                + " is being kept first. Try again in a moment.";
        return false;
    }

    const auto folder = tempFile.getParentDirectory();
    if (! folder.isDirectory())
    {
        const auto made = folder.createDirectory();
        if (made.failed() || ! folder.isDirectory())
        {
            error = "The recording could not start: the folder " + folder.getFullPathName() + " could not be created"
                    + (made.failed() ? ": " + made.getErrorMessage() + "." : juce::String ("."));
            return false;
        }
    }

    if (! engine->startRecording (tempFile))
    {
        error = "The recording could not start: " + tempFile.getFullPathName() + " cannot be written: " + engine->getStartProblem() + ".";
        return false;
    }

    savedTakeIdentity.clear();
    kd::TakeRescue::writeMarkerText (getPendingMarker(), pendingMarkerText);
    return true;
}

int RecordingTempFile::stopTake()
{
    if (engine == nullptr)
        return 0;
    engine->stop();

    // A write the disk refused leaves a header that counts samples which never
    // reached it: it is made to say what the file holds before the take is
    // saved or kept.
    if (engine->hasWriteFailed())
    {
        const auto header = kd::TakeHeaderRepair::bringUpToDate (tempFile);
        juce::Logger::writeToLog ("The header of the take that could not be written: " + header.detail);
    }

    return engine->getDroppedBlockCount();
}

void RecordingTempFile::markTakeHandled()
{
    juce::String reason;
    if (! removeMarker (reason))
        juce::Logger::writeToLog ("The note " + getPendingMarker().getFullPathName() + " could not be removed: " + reason);
}

bool RecordingTempFile::discardTake (juce::String& error)
{
    const bool deleted = ::unlink (tempFile.getFullPathName().toRawUTF8()) == 0 || errno == ENOENT;
    if (! deleted)
        error = "The recording could not be deleted: " + tempFile.getFullPathName() + ": " + reasonFor (errno) + ".";
    markTakeHandled();
    return deleted;
}

kd::TakeRescueOutcome RecordingTempFile::rescueUnsavedTake()
{
    if (engine != nullptr && engine->isRecording())
        return {}; // the take is still running (another editor started it)
    const auto outcome = makeRescue().run();
    noteRescueOutcome (outcome);
    return outcome;
}

void RecordingTempFile::noteRescueOutcome (const kd::TakeRescueOutcome& outcome)
{
    // A saved take whose marker could not go is no unsaved take in this session.
    if (outcome.kind == kd::TakeRescueOutcome::Kind::alreadySaved && getPendingMarker().existsAsFile())
        savedTakeIdentity = kd::TakeRescue::scratchIdentity (tempFile);
}

//==============================================================================
bool openRecordingsFolder (const juce::File& folder, std::function<void (const juce::String&)> onFailure)
{
    juce::String error;
    if (! prepareFolder (folder, error))
    {
        juce::Logger::writeToLog (error);
        if (onFailure)
            onFailure (error);
        return false;
    }
    return kd::openWithSystem (folder.getFullPathName(), std::move (onFailure));
}
