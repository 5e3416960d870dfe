#include "app/AppStorage.h"
#include "app/UserNotices.h"

#include "outside/OutsideInput.h"
#include "identifiers/SettingsKeys.h"
#include "outside/XmlSafety.h"

#include <cstdio>
#include <fcntl.h>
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
    options.millisecondsBeforeSaving = 3000;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    options.processLock = nullptr;
    return options;
}

juce::File setAside (const juce::File& unreadableFile)
{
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
                                                        + " could not be read. It was kept as " + target.getFileName().quoted()
                                                        + " in the same folder, and default settings are used.");
        return target;
    }

    juce::Logger::writeToLog ("Could not read " + unreadableFile.getFullPathName()
                              + ", and could not move it aside");
    kd::UserNotices::getInstance().post (topic, "The settings file " + unreadableFile.getFullPathName().quoted()
                                                    + " could not be read, nor moved aside. It is left untouched, and settings changed now will not be saved to it.");
    return {};
}

juce::File keepCopy (const juce::File& file)
{
    const auto target = file.getSiblingFile (file.getFileNameWithoutExtension() + ".unreadable" + file.getFileExtension())
                            .getNonexistentSibling (false);

    if (! file.copyFileTo (target))
    {
        juce::Logger::writeToLog ("Could not keep a copy of " + file.getFullPathName());
        return {};
    }

    syncFolder (target.getParentDirectory());
    return target;
}

bool syncFolder (const juce::File& folder)
{
    const auto fd = ::open (folder.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);

    if (fd < 0)
        return false;

    const auto synced = ::fsync (fd) == 0;
    ::close (fd);
    return synced;
}

bool replaceFileDurably (const juce::File& file, const void* data, size_t numBytes)
{
    juce::TemporaryFile temp (file);

    {
        juce::FileOutputStream out (temp.getFile());

        if (! out.openedOk() || ! out.write (data, numBytes))
            return false;

        out.flush(); // fsyncs on POSIX
        if (out.getStatus().failed())
            return false;
    }

    if (! temp.overwriteTargetFileWithTemporary())
        return false;

    syncFolder (file.getParentDirectory());
    return true;
}

bool isWritableFolder (const juce::File& folder)
{
    return folder.isDirectory() && ::access (folder.getFullPathName().toRawUTF8(), W_OK | X_OK) == 0;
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
    size_t start = 0;

    while (start < bytes.getSize() && juce::CharacterFunctions::isWhitespace (text[start]))
        ++start;

    // JUCE reads a file starting "PROP" or "CPRP" as its binary form (the
    // second decompressed without a bound) before it tries XML.
    if (start >= bytes.getSize() || text[start] != '<')
        return juce::Result::fail (name + " is not readable: it is not an XML file.");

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
    const auto kept = setAside (file);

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
