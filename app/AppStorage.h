#pragma once

#include <juce_data_structures/juce_data_structures.h>

/*  Where the application keeps its files on this system, and how it treats a
    stored file that it cannot read. Message thread only. */
namespace kd::storage
{
// "~/.config/Kalder Digital/Orvix - ZEV T_Amber 100": JUCE's user application-data
// folder, then the maker's folder, then the product's. "Settings.xml" and the
// application's properties file both live here; nothing is written elsewhere.
juce::File getProductFolder();

// Options of the application's properties file: "<applicationName>.settings" as XML
// in the product folder, saved 3 s after a change and at shut-down.
juce::PropertiesFile::Options getPropertiesOptions (const juce::String& applicationName);

// Renames an unreadable file to "<stem>.unreadable<ext>" (or a free variant of that
// name) beside it, so that a fresh file can start without losing the user's bytes,
// and tells the user (UserNotices). Returns the new location, or an empty File when
// the rename failed.
juce::File setAside (const juce::File& unreadableFile);

// Copies a file to "<stem>.unreadable<ext>" (or a free variant) beside it, for a file
// that stays in use but holds a part the program could not take. Returns the copy,
// or an empty File when it could not be written.
juce::File keepCopy (const juce::File& file);

// Makes the folder's entries (a file renamed into place) durable: fsync of the
// folder itself. Returns false when that failed.
bool syncFolder (const juce::File& folder);

// Replaces the file's contents as one step: a temporary file beside it is written,
// fsynced and renamed over it, then the folder is fsynced. A failure (a full disk, a
// folder that cannot be written) leaves the old file as it was.
bool replaceFileDurably (const juce::File& file, const void* data, size_t numBytes);

// Whether the process may create and rename files in the folder.
bool isWritableFolder (const juce::File& folder);

// JUCE's properties file overwrites a file it failed to parse at its next save, so a
// damaged file is set aside before the application opens it. Returns false only when
// a damaged file is still in the way: the caller must then not save over it.
bool preparePropertiesFile (const juce::PropertiesFile::Options& options);
} // namespace kd::storage
