#include "app/AppStorage.h"

#include "processor/SettingsKeys.h"
#include "processor/XmlSafety.h"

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

    if (unreadableFile.moveFileTo (target))
    {
        juce::Logger::writeToLog ("Could not read " + unreadableFile.getFullPathName()
                                  + "; it was kept as " + target.getFullPathName());
        return target;
    }

    juce::Logger::writeToLog ("Could not read " + unreadableFile.getFullPathName()
                              + ", and could not move it aside");
    return {};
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
