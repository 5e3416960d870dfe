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

// Whether the process may create and rename files in the folder.
bool isWritableFolder (const juce::File& folder);
} // namespace kd::storage
