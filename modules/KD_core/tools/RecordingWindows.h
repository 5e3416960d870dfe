#pragma once

#include "modules/KD_core/tools/PopupWrapper.h"
#include "modules/KD_core/tools/RecordingEngine.h"
#include "modules/KD_core/tools/TakeNames.h"
#include "modules/KD_core/tools/TakeRescue.h"
#include "modules/KD_core/ui/KDImageAssetComponent.h"
#include "modules/KD_core/ui/KDPopupTextEditor.h"
#include "modules/KD_core/ui/KDPopupWindow.h"
#include "modules/KD_core/ui/PictureButtons.h"

#include <functional>

// Where and how takes are saved, as the settings store gives it.
struct RecordingSettings
{
    bool storeUsable = false;  // false: the defaults below apply
    juce::String folderText;   // "rec-folder-dir"
    bool oggFormat = false;    // "rec-ogg-format"
};

namespace kd
{
// The take name as one file name: "/", "\\" and control characters become "_",
// and so does a leading "~" or ".". Surrounding spaces are dropped.
juce::String sanitiseTakeName (const juce::String& typedName);

// Documents / "Kalder Digital" / "_Riff ideas".
juce::File defaultRecordingsFolder();

// The recordings folder for these settings: the stored folder when the store is
// usable and it is an absolute path, else the default folder.
juce::File recordingsFolderFor (const RecordingSettings& settings);

// "TmpRec.wav" in the product folder.
juce::File defaultScratchFile();
} // namespace kd

// The scratch file of the takes and their saving. Every take is recorded into
// tempFile; saving writes a copy (WAV) or a transcoding (Ogg Vorbis) into the
// recordings folder through a hidden temporary file that is moved into place only
// when complete, so no empty or partial take is ever left under the take's name.
// A marker beside the scratch file says that it holds a take not yet saved nor
// discarded; such a take is moved into the recordings folder (kd::TakeRescue), on
// a thread of its own, before a new take may replace it.
// Message thread.
class RecordingTempFile
{
public:
    RecordingTempFile();
    explicit RecordingTempFile (const juce::File& scratchFile);
    // Stops a rescue under way (its copy stops within a chunk; the take stays).
    ~RecordingTempFile();

    struct SaveResult
    {
        bool saved = false;
        juce::File file;          // where the take now is
        juce::String message;     // why it failed, or a note on how it was saved
    };

    // Saves the scratch file under the name (UTF-8) in the recordings folder.
    SaveResult saveRecording (const char* nameUtf8);
    SaveResult saveRecording (const juce::String& name, bool forceWav = false);

    // Transcodes the scratch file into target (mono Ogg Vorbis at its rate) through
    // a temporary file; false with a reason (the system's, or the format's
    // problem) when nothing was written.
    bool convertToOgg (const juce::File& target, juce::String& error);

    // Starts a take into the scratch file: an unsaved earlier take is kept first.
    // False with a reason when no take started (the scratch file is then untouched).
    bool startTake (juce::String& error);
    // Ends the open take (flushed and complete on return; after a refused write
    // its header brought up to what reached the disk). Returns the number of
    // blocks the engine had to drop during it.
    int stopTake();
    // The take is saved or thrown away: the marker goes.
    void markTakeHandled();
    // Deletes the scratch file and the marker; false with a reason for the
    // user when the scratch file could not be deleted.
    bool discardTake (juce::String& error);
    // When the marker says the scratch file holds an unsaved take (an exit during a
    // take or while deciding), moves it into the recordings folder under the
    // default name pattern of its time, on a thread of its own; onRescueDone
    // then hears what became of it. Does nothing while a take runs, while a
    // rescue is under way, or when no marker is there.
    // `takeName` names the take in the messages ("the take that stopped"); by
    // default the unsaved take of the last session.
    void beginRescue (const juce::String& takeName = {});
    // A take that stopped because it could not be written: kept as an unsaved
    // take is at the next start (its header brought up to what reached the
    // disk, moved into the recordings folder), on the rescue's thread, now.
    // False when not even its marker could be written: the take stays the
    // scratch file, for the user to save or discard.
    bool keepStoppedTake();
    bool isRescuing() const noexcept { return rescueThread != nullptr; }
    // Stops a rescue under way and waits for its thread: a copy stops within a
    // chunk and is removed, the take and its marker stay for the next start.
    void cancelRescue();
    // The same rescue on the calling thread, to its end.
    kd::TakeRescueOutcome rescueUnsavedTake();
    bool hasUnsavedTake() const;

    // Message thread, when a rescue has ended.
    std::function<void (const kd::TakeRescueOutcome&)> onRescueDone;
    // Adjusts each rescue before it runs (tests stand in for the disk with it).
    std::function<void (kd::TakeRescue&)> adjustRescue;
    // Called after each step of a save that changes what is on disk, with the
    // step's name. Tests end the process there, as a kill would.
    std::function<void (const char* step)> afterSaveStep;

    juce::File getPendingMarker() const { return tempFile.getSiblingFile ("TmpRec.unsaved"); }
    static constexpr const char* pendingMarkerText = "A take in TmpRec.wav is not saved yet.\n";
    juce::File getRecordingsFolder() const { return kd::recordingsFolderFor (readSettings ? readSettings() : RecordingSettings {}); }

    juce::AudioFormatManager formatManager;
    RecordingEngine* engine = nullptr; // the processor's recorder; not owned
    juce::File tempFile;

    // The settings store's view; by default the application's "Settings.xml".
    std::function<RecordingSettings()> readSettings;

    static constexpr double maxOggSampleRate = 192000.0; // the Vorbis encoder refuses more

private:
    class RescueThread;

    SaveResult failure (const juce::String& message) const;
    // The take's bytes (WAV) or its transcoding (Ogg Vorbis) into partial, the
    // hidden file of a save to target; false with a reason for the user.
    bool writeWavCopy (const juce::File& partial, const juce::File& target, juce::String& error);
    bool encodeOgg (const juce::File& partial, const juce::File& target, juce::String& error);
    static bool putInPlace (const juce::File& partial, const juce::File& target, juce::String& error);
    // The marker goes: false with the system's reason when it could not.
    bool removeMarker (juce::String& reason);
    void saveStepDone (const char* step) const;

    static constexpr int copyChunkBytes = 1 << 20;
    kd::TakeRescue makeRescue (const juce::String& takeName = {}) const;
    void rescueEnded (const kd::TakeRescueOutcome& outcome);
    void noteRescueOutcome (const kd::TakeRescueOutcome& outcome);

    std::unique_ptr<RescueThread> rescueThread;
    // The scratch file as it was saved while its marker could not be removed:
    // it is no unsaved take for as long as it stays so.
    juce::String savedTakeIdentity;
    std::shared_ptr<bool> alive = std::make_shared<bool> (true); // for the rescue's report

    JUCE_DECLARE_NON_COPYABLE (RecordingTempFile)
};

// The "Save recording" popup: a name field with "Save" and "Don't save". A notice
// line under the buttons says why a save failed or what went wrong in the take.
// The name field exists only while the popup is visible: every JUCE text editor
// listens to the mouse on the whole desktop for its lifetime, which has JUCE ask
// the display for the pointer ten times a second while any exists. A name typed
// is kept while the popup is hidden.
class RecordingPopupWindow : public KDPopupWindow
{
public:
    RecordingPopupWindow();
    ~RecordingPopupWindow() override;

    void addComponents() override;
    void layoutComponents() override;
    void visibilityChanged() override;
    // Escape does nothing here: both ways out of this popup either save the
    // take under a name or lead to discarding it, and a key pressed in passing
    // must do neither.
    bool escapePressed() override { return false; }

    // Puts the default name (from clock) into the field, with notification.
    void setDefaultRecordingName();
    void showNotice (const juce::String& text);

    std::function<void (juce::StringRef)> saveRecordingClicked = [] (juce::StringRef) {};
    std::function<void()> deleteRecordingClicked = [] {};
    std::function<juce::Time()> clock = [] { return juce::Time::getCurrentTime(); };

    // The name in the field, or kept while the popup is hidden.
    juce::String getFileName() const;

    KDPopupTextEditorLookAndFeel textEditorLookAndFeel;
    IlvaraCentredLabel textLabel { "textLabel", "Save recording" };
    std::unique_ptr<KDPopupTextEditor> fileNameEditor; // while visible
    KDPopupButton saveButton { "Save", 1 };
    KDPopupButton dontSaveButton { "Don't save", 0 };
    IlvaraCentredLabel noticeLabel { "noticeLabel", "" };

private:
    void createNameField();

    juce::String keptName; // the field's text while it does not exist
};

class ConfirmDeleteRecordingPopupWindow : public KDPopupWindow
{
public:
    ConfirmDeleteRecordingPopupWindow();

    void addComponents() override;
    void layoutComponents() override;
    bool escapePressed() override; // as "CANCEL": the take stays

    std::function<void()> cancelClicked = [] {};
    std::function<void()> confirmClicked = [] {};

    IlvaraCentredLabel textLabel { "textLabel", "Are you sure you want to delete this recording?" };
    KDPopupButton cancelButton { "CANCEL", 0 };
    KDPopupButton confirmButton { "YES, DELETE", 2 };
};

// Opens the recordings folder in the file browser; a missing folder is created
// first. onFailure gets a sentence when it cannot be shown.
bool openRecordingsFolder (const juce::File& folder, std::function<void (const juce::String&)> onFailure);

// The toolbar button that opens the recordings folder; after a save it flashes.
class RecordingFolderButton : public SVGToggleButton, public juce::Timer
{
public:
    RecordingFolderButton() : SVGToggleButton ("RecordingFolderButton", "folder_svg", "folder_hover_svg") {}

    void paintButton (juce::Graphics& g, bool highlighted, bool down) override;
    void timerCallback() override;
    // Lit at once, then flipped by a 4 Hz timer six times.
    void startFlashing();

    bool flashOn = false;
    int flashCount = 0;
    int flashLimit = 6;
};

// The red dot over the record button: steady while idle, blinking at 2 Hz while
// a take runs.
class RecRedCircleIndicator : public SVGImage, public juce::Timer
{
public:
    RecRedCircleIndicator();

    void paint (juce::Graphics& g) override;
    void timerCallback() override;
    void startBlinking();
    void stopBlinking();

    bool dotOn = true;
};
