#include "app/AppStorage.h"
#include "app/UserNotices.h"

#include "processor/SettingsKeys.h"
#include "processor/XmlSafety.h"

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

    if (unreadableFile.moveFileTo (target))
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

bool preparePropertiesFile (const juce::PropertiesFile::Options& options)
{
    const auto file = options.getDefaultFile();

    if (! file.exists())
        return true;

    // JUCE's parser reads past malformed UTF-8 and recurses once per nesting
    // level: such a file must not reach it, even to be probed.
    juce::MemoryBlock bytes;

    if (options.storageFormat == juce::PropertiesFile::storeAsXML
        && (! file.loadFileAsData (bytes) || ! kd::xml::isSafeToParse (bytes.getData(), bytes.getSize())))
        return setAside (file) != juce::File();

    auto probeOptions = options;
    probeOptions.doNotSave = true;
    const juce::PropertiesFile probe (file, probeOptions);

    if (probe.isValidFile())
        return true;

    return setAside (file) != juce::File();
}
} // namespace kd::storage
