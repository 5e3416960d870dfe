#pragma once

#include <juce_core/juce_core.h>

/*  Files written so that a kill or a power cut leaves either the old contents
    or the new, never a part: for the settings, the properties file and the
    recorder's markers alike. Any thread but the audio thread. */
namespace kd::storage
{
// Makes the folder's entries (a file renamed into place) durable: fsync of the
// folder itself. Returns false when that failed.
bool syncFolder (const juce::File& folder);

// Replaces the file's contents as one step: a temporary file beside it is written,
// fsynced and renamed over it, then the folder is fsynced. A failure (a full disk, a
// folder that cannot be written) leaves the old file as it was.
bool replaceFileDurably (const juce::File& file, const void* data, size_t numBytes);

// The same, saying why it failed: the file's path and the system's words for
// the error ("No space left on device").
juce::Result writeFileDurably (const juce::File& file, const void* data, size_t numBytes);

// Writes every byte of data: at `offset` in the file (pwrite), or at the
// file's position when offset is negative, going on after interrupted and
// short writes. Returns 0, or the errno of the write that failed (EIO when
// the disk took nothing), which errno also holds then.
int writeFully (int fd, const void* data, size_t size, juce::int64 offset = -1);

// Whether the process may create and rename files in the folder.
bool isWritableFolder (const juce::File& folder);

// Removes the temporary files a write of `file` (writeFileDurably, JUCE's
// TemporaryFile, also its hidden form) leaves beside it when the program is
// killed between writing and renaming: exactly "<stem>_temp<1 to 8 hex
// digits><ext>", or the same after a ".", with the number JUCE adds when such
// a name is taken, and only regular files. Call only where no other writer of
// `file` can be at work (the single-instance lock is held, and this program's
// own writes of it are not under way): a write in progress would lose its
// file. Returns how many were removed; each is logged.
int removeLeftoverTemporaryFiles (const juce::File& file);

// True when `name` is one of those temporary names for `file`.
bool isLeftoverTemporaryName (const juce::String& name, const juce::File& file);

// Has a write past the process's file-size limit (ulimit -f) fail with EFBIG,
// as one on a full disk fails, instead of ending the process by SIGXFSZ. The
// signal's disposition is the whole process's: called once at start.
void refuseWritesPastFileSizeLimit();
} // namespace kd::storage
