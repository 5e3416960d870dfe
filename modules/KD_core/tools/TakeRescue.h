#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace kd
{
// What became of an unsaved take of an earlier session.
struct TakeRescueOutcome
{
    enum class Kind
    {
        nothing,     // no take waited (no marker, or the marker without a take)
        moved,       // the take is now in the recordings folder
        keptAside,   // the take is now beside the scratch file under a name of its own
        leftInPlace, // the take could not be moved at all: it is still the scratch file
        notATake,    // the scratch entry is a pipe, a device, a folder: nothing was kept from it
        cancelled,   // stopped (the program quits): the take and its marker stay for the next start
        alreadySaved // the user saved it (file); only its marker was left, and goes if it can
    };

    Kind kind = Kind::nothing;
    juce::File file;      // where the take is now (moved, keptAside, leftInPlace, alreadySaved)
    juce::String message; // a sentence for the user; empty for nothing, cancelled and alreadySaved
};

/*  Keeps the take a marker beside the scratch file calls unsaved: the program
    ended during a take or while the user decided. The take is moved, never
    copied where it can be moved, and there is never more than one copy of it
    when this returns:

    - The scratch file is opened through the guarded path (a regular file, at
      most maxTakeBytes), so a pipe or a link to a device is refused at once,
      and it must start like a WAV file (RIFF or RF64, WAVE).
    - On the recordings folder's filesystem it is renamed into the folder under
      the default name of its time (never over an existing file).
    - Its header is first brought up to the samples on disk (TakeHeaderRepair):
      a kill or a lost display during the take leaves the header of up to half
      a second before.
    - On another filesystem it is copied into a hidden file there, in chunks that
      look at shouldStop, flushed to disk, and only then renamed into place; the
      scratch file goes after that. From before the hidden file is made until
      the original is gone, the marker names the hidden file and, from before
      the rename, the target too: the next start after a kill at any point
      removes the hidden file, and removes the original only when the target
      holds the same bytes, so there is one copy in the end. A take larger than
      the folder's free space is not copied, nor one whose marker cannot be
      written.
    - A take that cannot go to the recordings folder (a read-only folder, a file
      in its place, a full disk) is renamed beside the scratch file, where the
      next take cannot write over it, and the message says where it is.
    - A take the user saved whose marker stayed (a kill right after the save,
      or a folder that took no change) is not kept again: the marker says
      where it was saved, or, where not even that could be written, the
      recordings folder holds a WAV file of the same bytes or an Ogg Vorbis
      file of the same audio. Only the marker goes, and nothing is said.
    - What a kill left of an earlier write goes first: the marker's and the
      scratch file's temporary files, and a hidden partial copy or save the
      marker names.

    Any thread but the message thread (it may copy gigabytes): it reads the
    settings of nobody, everything it needs is given. */
class TakeRescue
{
public:
    TakeRescue (const juce::File& scratchFile, const juce::File& markerFile, const juce::File& recordingsFolder);

    TakeRescueOutcome run (const std::function<bool()>& shouldStop = {});

    // Largest take taken in (bytes): 64 GiB, two days of the recorder's mono
    // 16-bit takes at 192 kHz. A larger file is set aside, not copied.
    static constexpr juce::int64 maxTakeBytes = (juce::int64) 64 << 30;
    static constexpr int copyChunkBytes = 1 << 20;
    // Flushed to disk every so many bytes while copying, so that the last flush
    // is short and a quit during the copy is not held up by it.
    static constexpr juce::int64 flushEveryBytes = (juce::int64) 32 << 20;
    // Free space left on the recordings folder's disk after a copy (bytes).
    static constexpr juce::int64 spareBytes = (juce::int64) 16 << 20;

    // The marker's lines naming the copy being made and the copy being put in place.
    static constexpr const char* partialPrefix = "Partial copy: ";
    static constexpr const char* movingToPrefix = "Being moved to: ";
    static constexpr juce::int64 maxMarkerBytes = 64 * 1024;

    // The marker's lines while the user's SAVE is under way, from before its
    // file is written until the marker goes: where the take is saved, the
    // hidden file it is written into first, and which scratch file it is
    // (scratchIdentity). A marker that says so and whose take is in place
    // stands for a saved take: after a kill before it could go, or when the
    // scratch file's folder took no change.
    static constexpr const char* savingAsPrefix = "Being saved as: ";
    static constexpr const char* savingThroughPrefix = "Written first into: ";
    static constexpr const char* scratchPrefix = "Scratch file: ";

    // The marker's text for a save of scratch as target through partial.
    static juce::String savingMarkerText (const juce::File& scratch, const juce::File& target, const juce::File& partial);

    // The scratch file as it is now (size, modification time, file number):
    // a later take in its place differs. Empty when it cannot be looked at.
    static juce::String scratchIdentity (const juce::File& scratch);

    // Writes the marker's text: durably (a new file renamed into place), or,
    // when the folder takes no new file (full, or not writable), over the
    // marker's own bytes in place. False when neither could be done.
    static bool writeMarkerText (const juce::File& markerFile, const juce::String& text);

    // Where the marker says the scratch file was saved, when that file is
    // there and the scratch file is the one that was saved; else none.
    juce::File savedAs() const;

    // Renames without replacing an existing entry; 0 or an errno value
    // (EXDEV across filesystems, EEXIST when the target exists). Tests replace it.
    std::function<int (const juce::File& from, const juce::File& to)> renameNoReplace;
    // Free bytes for an unprivileged writer in the folder, or -1 when unknown.
    std::function<juce::int64 (const juce::File& folder)> freeSpace;
    // The take's base name (without ".wav") from its time.
    std::function<juce::String (juce::Time)> nameForTime;
    // Called after each step that changes what is on disk, with the step's
    // name. Tests stop the rescue there (by throwing) as a kill would.
    std::function<void (const char* step)> afterStep;

    // How the messages name the take ("the unsaved take of the last session").
    juce::String takeName { "the unsaved take of the last session" };

    static int renameNoReplaceOnDisk (const juce::File& from, const juce::File& to);
    static juce::int64 freeSpaceOnDisk (const juce::File& folder);

private:
    TakeRescueOutcome keepAside (const juce::String& reason, juce::Time takeTime);
    TakeRescueOutcome copyAcross (juce::InputStream& take, juce::int64 size, const juce::File& targetFolder, juce::Time takeTime,
                                  const std::function<bool()>& shouldStop);
    TakeRescueOutcome movedTo (const juce::File& target);
    juce::File nextFreeTarget (const juce::File& targetFolder, juce::Time takeTime, int& suffix) const;
    juce::File namedByMarker (const char* prefix) const;
    void removeLeftoverPartialCopy() const;
    void removeLeftoverPartialSave() const;
    juce::File identicalCopyInFolder (juce::InputStream& take, const std::function<bool()>& shouldStop) const;
    TakeRescueOutcome alreadySaved (const juce::File& savedFile);
    void stepDone (const char* step) const;
    bool writeMarker (const juce::String& lines) const;
    juce::String takeNameStartingASentence() const;

    juce::File scratch, marker, folder;
};
} // namespace kd
