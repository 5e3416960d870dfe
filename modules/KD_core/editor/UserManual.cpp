/*
 * Finds the installed user manual by trying a fixed file name in each candidate folder and
 * returning the first existing file.
 */
#include "modules/KD_core/editor/UserManual.h"

#include "identifiers/SettingsKeys.h"

namespace kd
{
juce::String getUserManualFileName()
{
    return kd::settings::productTitle + " - User Manual.pdf";
}

juce::Array<juce::File> getUserManualFolders (const juce::File& exe)
{
    const auto exeFolder = exe.getParentDirectory();
    // With the executable in /usr/bin, the second folder lies in /usr/share.
    juce::Array<juce::File> folders { exeFolder, exeFolder.getSiblingFile ("share").getChildFile (kd::settings::productTitle) };
#ifdef KD_INSTALL_DATADIR
    // Skipped if already listed, so no folder is searched twice.
    folders.addIfNotAlreadyThere (juce::File (KD_INSTALL_DATADIR).getChildFile (kd::settings::productTitle));
#endif
    return folders;
}

juce::File findUserManual()
{
    const auto exe = juce::File::getSpecialLocation (juce::File::currentExecutableFile);
    for (const auto& folder : getUserManualFolders (exe))
        if (const auto file = folder.getChildFile (getUserManualFileName()); file.existsAsFile())
            return file;

    return {};
}
} // namespace kd
