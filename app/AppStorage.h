#pragma once

#include "outside/DurableFiles.h"
#include "outside/OutsideInput.h"

#include <juce_data_structures/juce_data_structures.h>

class SettingsManager;

/*  Where the application keeps its files on this system, and how it treats a
    stored file that it cannot read. Message thread only. */
namespace kd::storage
{
// "~/.config/Kalder Digital/Orvix - ZEV T_Amber 100": JUCE's user application-data
// folder, then the maker's folder, then the product's. "Settings.xml" and the
// application's properties file both live here; nothing is written elsewhere.
juce::File getProductFolder();

// Options of the application's properties file: "<applicationName>.settings" as XML
// in the product folder. JUCE never saves it by itself: the application does,
// through savePropertiesFile, a moment after a change and at shut-down.
juce::PropertiesFile::Options getPropertiesOptions (const juce::String& applicationName);

// Renames an unreadable file to "<stem>.unreadable<ext>" (or a free variant of that
// name) beside it, so that a fresh file can start without losing the user's bytes,
// and tells the user (UserNotices) why it could not be read (`reason`, as the
// outside-file checks give it) and, when the rename failed, why. Returns the new
// location, or an empty File when the rename failed.
juce::File setAside (const juce::File& unreadableFile, const juce::String& reason);

// Copies a file to "<stem>.unreadable<ext>" (or a free variant) beside it, for a file
// that stays in use but holds a part the program could not take. Returns the copy,
// or an empty File when it could not be written; `why`, when given, then says why.
juce::File keepCopy (const juce::File& file, juce::String* why = nullptr);

// Why the process may not create and rename files in the folder, in the
// system's words ("Read-only file system", "Permission denied"); empty when
// it may.
juce::String whyNotWritable (const juce::File& folder);

// Leaves a note in the product folder that this session's changes could not
// be saved, and why, for the next start to tell. An empty note is made when
// the reason itself cannot be written (a full disk still takes an empty file).
// Returns false when not even that could be made (a folder that cannot be
// written to, or that is gone and cannot be made): the next start will not know.
bool noteUnsavedSession (const juce::String& reason);

// Removes the note noteUnsavedSession left in this session: a later save
// of the session's changes succeeded.
void withdrawUnsavedSessionNote();

// The note noteUnsavedSession left, removed: a failed result holding the
// reason (or a general one), or ok when there was none.
juce::Result takeUnsavedSessionNote();

// The largest "Settings.xml" read (bytes); it holds a few dozen preferences.
constexpr juce::int64 maxSettingsFileBytes = 1024 * 1024;

// The largest properties file read (bytes): the saved state in base-64 (four
// characters for three bytes) and room for the rest.
constexpr juce::int64 maxPropertiesFileBytes = kd::outside::maxStateBytes / 3 * 4 + 1024 * 1024;

// The most values the properties file holds, read or written. The program
// keeps a handful; JUCE's properties file finds each value by a search through
// all of them, so reading N values takes time in N squared (100k took
// minutes). A file over this is refused at start (kept aside), and a save
// that would write more is refused with the old file kept.
constexpr int maxPropertyValues = 1000;

// Writes the properties file when it has changes, through writeFileDurably,
// in JUCE's own format (in time linear in the values), after the checks the
// next start makes: no more than maxPropertyValues values, no more than
// maxPropertiesFileBytes, and XML that kd::xml::check passes. A refused or
// failed write leaves the old file, says why (the file's path and the
// system's error) and keeps the set marked as unsaved, so a later save tries
// again; whoever ends the set's life clears that mark after its last try, or
// JUCE's destructor would write behind these checks.
juce::Result savePropertiesFile (juce::PropertiesFile& properties);

// Writes both settings files as a session ends (a quit, a lost display): the
// properties file through savePropertiesFile when it has changes or its file
// is gone (the folder deleted while the program ran), and "Settings.xml"
// through SettingsManager::saveIfNeeded; a folder that is gone is made again.
// Either may be null. Says why a file could not be written (both, when both
// failed); posts no message.
juce::Result saveSettingsFiles (juce::PropertiesFile* properties, SettingsManager* preferences);

// Whether JUCE's properties file may read this file: a regular file within
// maxPropertiesFileBytes holding XML (JUCE would also take its binary and
// compressed forms, which we never write) that kd::xml::check passes, whose
// root is JUCE's "PROPERTIES", that holds at most maxPropertyValues values, and
// whose every value passes the same check
// (JUCE parses each value as XML again when it saves, and the device set-up
// when it is read). A missing file passes. The result says why not.
juce::Result checkPropertiesFile (const juce::File& file);

// JUCE's properties file overwrites a file it failed to parse at its next save, and
// its parser cannot take every file, so a file checkPropertiesFile refuses is set
// aside before the application opens it. Returns false only when such a file is
// still in the way: the caller must then neither read nor save it (see
// openPropertiesFile). When given, `refusal` receives the check's result and
// `keptAs` where a refused file was kept.
bool preparePropertiesFile (const juce::PropertiesFile::Options& options,
                            juce::Result* refusal = nullptr, juce::File* keptAs = nullptr);

// The application's properties file after preparePropertiesFile: when that
// left a refused file in place, the file is never handed to JUCE's reader and
// the returned set starts empty and is not saved.
// `refusal` and `keptAs` as for preparePropertiesFile.
std::unique_ptr<juce::PropertiesFile> openPropertiesFile (const juce::PropertiesFile::Options& options,
                                                         juce::Result* refusal = nullptr, juce::File* keptAs = nullptr);

// The processor state saved in the properties file ("filterState"), decoded
// through the checked decoder within the one state size limit. An absent
// value gives an empty block; a damaged one an empty block and the reason.
juce::Result readSavedState (const juce::PropertySet& settings, juce::MemoryBlock& state);

// The device set-up kept as XML text in the properties file ("audioSetup"),
// parsed through the outside-XML checks; null when absent or refused.
std::unique_ptr<juce::XmlElement> readAudioSetup (const juce::PropertySet& settings);
} // namespace kd::storage
