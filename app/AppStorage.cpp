#include "app/AppStorage.h"
#include "app/SettingsManager.h"
#include "app/UserNotices.h"

#include "outside/DurableFiles.h"
#include "outside/OutsideInput.h"
#include "identifiers/SettingsKeys.h"
#include "outside/XmlSafety.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace kd::storage
{
juce::File getProductFolder()
{
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
        .getChildFile (settings::makerFolder)
        .getChildFile (settings::productTitle);
}

juce::PropertiesFile::Options getPropertiesOptions (const juce::String& applicationName)
{
    juce::PropertiesFile::Options options;
    options.applicationName = applicationName;
    options.filenameSuffix = ".settings";
    options.osxLibrarySubFolder = "Application Support";
    // An absolute folder name: on Linux JUCE otherwise puts it straight under the home folder.
    options.folderName = getProductFolder().getFullPathName();
    options.commonToAllUsers = false;
    options.ignoreCaseOfKeyNames = false;
    options.doNotSave = false;
    // Never by JUCE's own timer, whose save would pass by the checks of
    // savePropertiesFile: the application saves a moment after each change.
    options.millisecondsBeforeSaving = -1;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    options.processLock = nullptr;
    return options;
}

juce::File setAside (const juce::File& unreadableFile, const juce::String& reason)
{
    const auto why = reason.isNotEmpty() ? " " + kd::outside::reasonAfterNaming (reason, unreadableFile.getFileName()) : juce::String();

    const auto target = unreadableFile.getSiblingFile (unreadableFile.getFileNameWithoutExtension()
                                                       + ".unreadable" + unreadableFile.getFileExtension())
                            .getNonexistentSibling (false);
    const auto topic = kd::notice::unreadableFile + unreadableFile.getFullPathName();

    // A rename, never JUCE's move: when renaming fails, that copies the file,
    // which reads a named pipe for ever. The target is a sibling, so a rename
    // is all a move could do.
    if (std::rename (unreadableFile.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) == 0)
    {
        juce::Logger::writeToLog ("Could not read " + unreadableFile.getFullPathName()
                                  + "; it was kept as " + target.getFullPathName());
        syncFolder (target.getParentDirectory());
        kd::UserNotices::getInstance().post (topic, "The settings file " + unreadableFile.getFileName().quoted()
                                                        + " could not be read." + why + " It was kept as " + target.getFileName().quoted()
                                                        + " in the same folder, and default settings are used.");
        return target;
    }

    const juce::String renameError (std::strerror (errno));
    juce::Logger::writeToLog ("Could not read " + unreadableFile.getFullPathName()
                              + ", and could not move it aside: " + renameError);
    kd::UserNotices::getInstance().post (topic, "The settings file " + unreadableFile.getFullPathName().quoted()
                                                    + " could not be read, nor moved aside." + why + " Moving it aside failed: " + renameError
                                                    + ". It is left untouched, and settings changed now will not be saved to it.");
    return {};
}

juce::String whyNotWritable (const juce::File& folder)
{
    struct stat info {};

    if (::stat (folder.getFullPathName().toRawUTF8(), &info) != 0)
        return std::strerror (errno);

    if (! S_ISDIR (info.st_mode))
        return std::strerror (ENOTDIR);

    if (::access (folder.getFullPathName().toRawUTF8(), W_OK | X_OK) != 0)
        return std::strerror (errno);

    return {};
}

juce::File keepCopy (const juce::File& file, juce::String* why)
{
    const auto target = file.getSiblingFile (file.getFileNameWithoutExtension() + ".unreadable" + file.getFileExtension())
                            .getNonexistentSibling (false);

    // Read through the guarded road and written whole, so that a failure
    // says what the system refused and leaves no part of a copy.
    juce::MemoryBlock bytes;
    auto copied = kd::outside::readFile (file, maxPropertiesFileBytes, bytes);

    if (copied.wasOk())
        copied = writeFileDurably (target, bytes.getData(), bytes.getSize());

    if (copied.failed())
    {
        juce::Logger::writeToLog ("Could not keep a copy of " + file.getFullPathName() + ": " + copied.getErrorMessage());
        if (why != nullptr)
            *why = copied.getErrorMessage();
        return {};
    }

    return target;
}

namespace
{
juce::Result writePropertiesFile (juce::PropertiesFile& properties)
{
    const auto file = properties.getFile();

    // Only the set openPropertiesFile made for a file it could not move aside
    // has no file: nothing is written over that one.
    if (file == juce::File())
        return juce::Result::fail ("The settings file is left untouched in this session, so changes are not saved.");

    const auto& all = properties.getAllProperties();
    const auto count = all.size();

    if (count > maxPropertyValues)
        return juce::Result::fail (file.getFullPathName().quoted() + " was not written: it would hold " + juce::String (count)
                                   + " values, more than the " + juce::String (maxPropertyValues) + " the program reads back.");

    // JUCE's own layout: a value that parses as XML is kept as an element.
    // Built from the last value to the first, each put in front: JUCE's own
    // save appends each at the end of the list, walking it every time.
    juce::XmlElement document ("PROPERTIES");

    for (int i = count; --i >= 0;)
    {
        auto* value = new juce::XmlElement ("VALUE");
        value->setAttribute ("name", all.getAllKeys()[i]);

        if (auto asXml = juce::parseXML (all.getAllValues()[i]))
            value->addChildElement (asXml.release());
        else
            value->setAttribute ("val", all.getAllValues()[i]);

        document.insertChildElement (value, 0);
    }

    const auto text = document.toString();
    const auto bytes = text.getNumBytesAsUTF8();

    if ((juce::int64) bytes > maxPropertiesFileBytes)
        return juce::Result::fail (file.getFullPathName().quoted() + " was not written: it would be " + juce::String ((double) bytes / (1024.0 * 1024.0), 1)
                                   + " MB, more than the program reads back.");

    // The next start's own check, on the very bytes (a value may carry
    // attributes, nesting or numbers it refuses).
    if (const auto* reason = kd::xml::check (text.toRawUTF8(), bytes))
        return juce::Result::fail (file.getFullPathName().quoted() + " was not written: the next start could not read it ("
                                   + juce::String (reason) + ").");

    if (auto folder = file.getParentDirectory(); ! folder.isDirectory())
        if (const auto made = folder.createDirectory(); made.failed())
            return juce::Result::fail (file.getFullPathName().quoted() + " could not be written: its folder could not be made: "
                                       + made.getErrorMessage() + ".");

    return writeFileDurably (file, text.toRawUTF8(), bytes);
}

} // namespace

namespace
{
// Set once this process has told the next start that its session was lost; a
// later save that succeeds (an automatic one after the folder came back) makes
// that untrue, and a kill after it must not leave the note behind.
bool noteLeftBySession = false;
} // namespace

juce::Result savePropertiesFile (juce::PropertiesFile& properties)
{
    if (! properties.needsToBeSaved())
        return juce::Result::ok();

    const auto result = writePropertiesFile (properties);
    properties.setNeedsToBeSaved (result.failed());

    if (result.wasOk() && noteLeftBySession)
        withdrawUnsavedSessionNote();

    return result;
}

juce::Result saveSettingsFiles (juce::PropertiesFile* properties, SettingsManager* preferences)
{
    juce::StringArray failures;

    if (properties != nullptr)
    {
        // A file that is gone holds nothing of the session, changed or not.
        if (const auto file = properties->getFile(); file != juce::File() && ! file.existsAsFile())
            properties->setNeedsToBeSaved (true);

        if (const auto saved = savePropertiesFile (*properties); saved.failed())
            failures.add (saved.getErrorMessage());
    }

    if (preferences != nullptr)
        if (const auto saved = preferences->saveIfNeeded(); saved.failed())
            failures.add (saved.getErrorMessage());

    return failures.isEmpty() ? juce::Result::ok() : juce::Result::fail (failures.joinIntoString (" "));
}

namespace
{
juce::File unsavedSessionNote()
{
    return getProductFolder().getChildFile (".last-session-not-saved");
}
} // namespace

bool noteUnsavedSession (const juce::String& reason)
{
    const auto note = unsavedSessionNote();

    if (! note.replaceWithText (reason) && ! note.existsAsFile())
        note.create();

    syncFolder (note.getParentDirectory());
    noteLeftBySession = note.existsAsFile();
    return noteLeftBySession;
}

void withdrawUnsavedSessionNote()
{
    const auto note = unsavedSessionNote();

    if (note.existsAsFile() && note.deleteFile())
        syncFolder (note.getParentDirectory());

    noteLeftBySession = note.existsAsFile();
}

juce::Result takeUnsavedSessionNote()
{
    const auto note = unsavedSessionNote();

    if (! note.existsAsFile())
        return juce::Result::ok();

    // Through the guarded read: anything may sit at that name.
    juce::MemoryBlock bytes;
    const auto read = kd::outside::readFile (note, 64 * 1024, bytes);
    auto reason = read.wasOk() && kd::xml::isStrictUtf8 (bytes.getData(), bytes.getSize())
                      ? bytes.toString().trim()
                      : juce::String();
    note.deleteFile();

    if (reason.isEmpty())
        reason = "the settings file could not be written when the program ended.";

    return juce::Result::fail (reason);
}


namespace
{
// JUCE keeps a value held as an element by writing it out on a single line,
// and its writer then passes a null line break to strlen for any element that
// follows text among its parent's children (a crash). None of ours holds text
// beside elements.
bool hasElementAfterText (const juce::XmlElement& element)
{
    bool afterText = false;

    for (auto* child : element.getChildIterator())
    {
        if (child->isTextElement())
        {
            afterText = true;
            continue;
        }

        if (afterText || hasElementAfterText (*child))
            return true;
    }

    return false;
}

int countOccurrences (const char* text, size_t size, const char* word)
{
    const auto length = std::strlen (word);
    int count = 0;

    for (size_t i = 0; i + length <= size; ++i)
        if (text[i] == word[0] && std::memcmp (text + i, word, length) == 0)
            ++count;

    return count;
}
} // namespace

juce::Result checkPropertiesFile (const juce::File& file)
{
    if (! file.exists() && ! file.isSymbolicLink())
        return juce::Result::ok();

    juce::MemoryBlock bytes;
    auto result = kd::outside::readFile (file, maxPropertiesFileBytes, bytes);

    if (result.failed())
        return result;

    const auto name = "\"" + file.getFileName() + "\"";
    const auto* text = static_cast<const char*> (bytes.getData());
    // A byte-order mark is skipped as JUCE's reader skips it.
    size_t start = kd::outside::utf8ByteOrderMarkLength (text, bytes.getSize());

    while (start < bytes.getSize() && juce::CharacterFunctions::isWhitespace (text[start]))
        ++start;

    // JUCE reads a file starting "PROP" or "CPRP" as its binary form (the
    // second decompressed without a bound) before it tries XML.
    if (start >= bytes.getSize() || text[start] != '<')
        return juce::Result::fail (name + " is not readable: it is not an XML file.");

    // Counted before the parse: a file of a million values is refused at once.
    if (const auto values = countOccurrences (text, bytes.getSize(), "<VALUE"); values > maxPropertyValues)
        return juce::Result::fail (name + " is not readable: it holds " + juce::String (values) + " values, more than the "
                                   + juce::String (maxPropertyValues) + " the program keeps.");

    const auto xml = kd::outside::parseXml (bytes.getData(), bytes.getSize(), name, result);

    if (xml == nullptr)
        return result;

    if (! xml->hasTagName ("PROPERTIES"))
        return juce::Result::fail (name + " is not readable: it does not hold the program's properties.");

    for (auto* value : xml->getChildWithTagNameIterator ("VALUE"))
    {
        const auto* first = value->getFirstChildElement();

        if (first != nullptr && hasElementAfterText (*first))
            return juce::Result::fail (name + " is not readable: its value \"" + value->getStringAttribute ("name")
                                       + "\" cannot be read (text mixed with elements).");

        // What JUCE keeps as the value: the attribute, or the first child element as text.
        const auto stored = first != nullptr ? first->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader())
                                             : value->getStringAttribute ("val");

        if (const auto* reason = kd::xml::check (stored.toRawUTF8(), stored.getNumBytesAsUTF8()))
            return juce::Result::fail (name + " is not readable: its value \"" + value->getStringAttribute ("name") + "\" cannot be read ("
                                       + reason + ").");
    }

    return juce::Result::ok();
}

bool preparePropertiesFile (const juce::PropertiesFile::Options& options, juce::Result* refusal, juce::File* keptAs)
{
    const auto file = options.getDefaultFile();
    const auto result = checkPropertiesFile (file);

    if (refusal != nullptr)
        *refusal = result;

    if (result.wasOk())
        return true;

    juce::Logger::writeToLog (result.getErrorMessage());
    const auto kept = setAside (file, result.getErrorMessage());

    if (keptAs != nullptr)
        *keptAs = kept;

    return kept != juce::File();
}

std::unique_ptr<juce::PropertiesFile> openPropertiesFile (const juce::PropertiesFile::Options& options,
                                                         juce::Result* refusal, juce::File* keptAs)
{
    if (preparePropertiesFile (options, refusal, keptAs))
        return std::make_unique<juce::PropertiesFile> (options);

    // No file at all: JUCE reads nothing and refuses to save.
    auto unsaved = options;
    unsaved.doNotSave = true;
    return std::make_unique<juce::PropertiesFile> (juce::File(), unsaved);
}
juce::Result readSavedState (const juce::PropertySet& settings, juce::MemoryBlock& state)
{
    state.reset();
    const auto text = settings.getValue ("filterState");

    if (text.isEmpty())
        return juce::Result::ok();

    // JUCE's own decoder allocates whatever size the text declares.
    const auto decoded = kd::outside::decodeBase64 (text, state, kd::outside::maxStateBytes);

    if (decoded.failed())
        return juce::Result::fail ("The saved state could not be read: " + decoded.getErrorMessage());

    return decoded;
}

std::unique_ptr<juce::XmlElement> readAudioSetup (const juce::PropertySet& settings)
{
    const auto text = settings.getValue ("audioSetup");

    if (text.isEmpty())
        return {};

    auto result = juce::Result::ok();
    auto xml = kd::outside::parseXml (text, "The stored audio set-up", result);

    if (xml == nullptr)
        juce::Logger::writeToLog (result.getErrorMessage());

    return xml;
}
} // namespace kd::storage
