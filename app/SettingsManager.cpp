#include "app/SettingsManager.h"

#include "app/AppStorage.h"
#include "app/UserNotices.h"
#include "outside/OutsideInput.h"
#include "outside/XmlSafety.h"

namespace
{
const juce::String rootTag { "OrvixT_Amber100" };

juce::CriticalSection& creationLock()
{
    static juce::CriticalSection lock;
    return lock;
}

bool creatingInstance = false; // guarded by creationLock
} // namespace

std::atomic<SettingsManager*> SettingsManager::instance { nullptr };

SettingsManager::SettingsManager (const juce::File& fileToUse)
    : settingsFile (fileToUse)
{
    const auto folder = settingsFile.getParentDirectory();

    if (! folder.isDirectory() && ! folder.createDirectory())
        juce::Logger::writeToLog ("Settings: could not create the folder " + folder.getFullPathName());

    if (! settingsFile.existsAsFile() && ! settingsFile.exists())
    {
        xml = std::make_unique<juce::XmlElement> (rootTag);
        writeFile();
        return;
    }

    // Through the outside-file checks: a pipe or a device in its place would
    // block the start or read for ever, and JUCE's parser cannot take every
    // text (outside/XmlSafety.h).
    auto result = juce::Result::ok();
    xml = kd::outside::readXmlFile (settingsFile, kd::storage::maxSettingsFileBytes, result);

    if (xml != nullptr)
        return;

    readError = result.getErrorMessage();
    juce::Logger::writeToLog ("Settings manager xml error: " + readError);

    // Keep the user's bytes and start afresh, rather than losing preferences for ever.
    if (kd::storage::setAside (settingsFile) != juce::File())
    {
        xml = std::make_unique<juce::XmlElement> (rootTag);
        writeFile();
        return;
    }

    xmlError = true;
}

SettingsManager::~SettingsManager()
{
    auto* self = this;
    instance.compare_exchange_strong (self, nullptr);
}

SettingsManager* SettingsManager::getInstance()
{
    if (auto* existing = instance.load())
        return existing;

    const juce::ScopedLock sl (creationLock());

    if (auto* existing = instance.load())
        return existing;

    if (creatingInstance)
        return nullptr; // re-entered from the constructor

    creatingInstance = true;
    auto* created = new SettingsManager (getDefaultFile());
    creatingInstance = false;
    instance.store (created);
    return created;
}

juce::File SettingsManager::getDefaultFile()
{
    return kd::storage::getProductFolder().getChildFile ("Settings.xml");
}

bool SettingsManager::hasValue (const juce::String& key) const
{
    return xml != nullptr && xml->hasAttribute (key);
}

bool SettingsManager::getBool (const juce::String& key) const
{
    return xml != nullptr && xml->getBoolAttribute (key, false);
}

juce::String SettingsManager::getString (const juce::String& key) const
{
    return xml != nullptr ? xml->getStringAttribute (key) : juce::String();
}

bool SettingsManager::setInt (const juce::String& key, int value)
{
    return setAttribute (key, juce::String (value));
}

bool SettingsManager::setBool (const juce::String& key, bool value)
{
    return setAttribute (key, value ? "1" : "0");
}

bool SettingsManager::setString (const juce::String& key, const juce::String& value)
{
    return setAttribute (key, value);
}

bool SettingsManager::removeValue (const juce::String& key)
{
    if (xml == nullptr || ! xml->hasAttribute (key))
        return true;

    xml->removeAttribute (key);
    return writeFile();
}

juce::Uuid SettingsManager::addKeyListener (const juce::String& key, std::function<void()> callback)
{
    juce::Uuid tag;
    keyListeners[key].push_back ({ tag, std::move (callback) });
    return tag;
}

void SettingsManager::removeKeyListener (const juce::String& key, const juce::Uuid& tag)
{
    const auto found = keyListeners.find (key);

    if (found == keyListeners.end())
        return;

    auto& entries = found->second;
    entries.erase (std::remove_if (entries.begin(), entries.end(), [&] (const ListenerEntry& e) { return e.tag == tag; }),
                   entries.end());
}

bool SettingsManager::setAttribute (const juce::String& key, const juce::String& text)
{
    if (xml == nullptr)
        return false;

    // An attribute name that is not a valid XML name would make the next start
    // unable to read the file.
    if (! juce::XmlElement::isValidXmlName (key))
    {
        juce::Logger::writeToLog ("Settings: refused the key \"" + key + "\", which is not a valid XML name");
        return false;
    }

    xml->setAttribute (key, text);
    const auto written = writeFile();
    callListeners (key);
    return written;
}

bool SettingsManager::writeFile()
{
    // The next start reads at most maxSettingsFileBytes: a text over it would
    // be written now and set aside then, so it is never written. The old file
    // stays as it was and the change holds in memory.
    const auto text = xml->toString();
    const auto bytes = text.getNumBytesAsUTF8();
    const auto folder = settingsFile.getParentDirectory();

    if ((juce::int64) bytes > kd::storage::maxSettingsFileBytes)
    {
        juce::Logger::writeToLog ("Settings: did not write " + settingsFile.getFullPathName() + ": " + juce::String ((juce::int64) bytes)
                                  + " bytes, over the " + juce::String (kd::storage::maxSettingsFileBytes) + " the program reads back");
        kd::UserNotices::getInstance().post (kd::notice::preferencesNotSaved,
                                             "Your preferences could not be saved to " + settingsFile.getFullPathName().quoted()
                                                 + ": the file would grow beyond the " + juce::String (kd::storage::maxSettingsFileBytes / 1024)
                                                 + " KB the program reads back. The file is left as it was; the change holds until the program ends.");
        return false;
    }

    // Nor what the next start's XML check would refuse (too many attributes).
    if (const auto* reason = kd::xml::check (text.toRawUTF8(), bytes))
    {
        juce::Logger::writeToLog ("Settings: did not write " + settingsFile.getFullPathName() + ": the next start could not read it ("
                                  + juce::String (reason) + ")");
        kd::UserNotices::getInstance().post (kd::notice::preferencesNotSaved,
                                             "Your preferences could not be saved to " + settingsFile.getFullPathName().quoted()
                                                 + ": the program could not read the file back (" + juce::String (reason)
                                                 + "). The file is left as it was; the change holds until the program ends.");
        return false;
    }

    // A temporary file is written, fsynced and renamed into place, then the folder fsynced.
    const auto written = kd::storage::writeFileDurably (settingsFile, text.toRawUTF8(), bytes);

    if (written.wasOk())
        return true;

    juce::Logger::writeToLog ("Settings: " + written.getErrorMessage());

    // Every setter is a user's action: each failed one is said, while the window
    // is open to say it (the board keeps one message per topic).
    kd::UserNotices::getInstance().post (kd::notice::preferencesNotSaved,
                                         "Your preferences could not be saved to " + settingsFile.getFullPathName().quoted() + ". "
                                             + (kd::storage::isWritableFolder (folder) ? "The disk may be full." : "The folder cannot be written to.")
                                             + " The change holds until the program ends.");
    return false;
}

void SettingsManager::callListeners (const juce::String& key)
{
    // A copy, so that a callback may add or remove listeners.
    const auto entries = keyListeners[key];

    for (const auto& entry : entries)
        if (entry.callback)
            entry.callback();
}
