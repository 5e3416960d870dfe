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
    if (kd::storage::setAside (settingsFile, readError) != juce::File())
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
    const auto written = write();

    if (written.wasOk())
        return true;

    juce::Logger::writeToLog ("Settings: " + written.getErrorMessage());

    // Every setter is a user's action: each failed one is said, while the window
    // is open to say it (the board keeps one message per topic), with the
    // system's own words for what went wrong.
    kd::UserNotices::getInstance().post (kd::notice::preferencesNotSaved,
                                         "Your preferences could not be saved: " + written.getErrorMessage()
                                             + " The file is left as it was; the change holds until the program ends.");
    return false;
}

juce::Result SettingsManager::write()
{
    const auto path = settingsFile.getFullPathName().quoted();

    // The next start reads at most maxSettingsFileBytes: a text over it would
    // be written now and set aside then, so it is never written. The old file
    // stays as it was and the change holds in memory.
    const auto text = xml->toString();
    const auto bytes = text.getNumBytesAsUTF8();

    if ((juce::int64) bytes > kd::storage::maxSettingsFileBytes)
        return juce::Result::fail (path + " was not written: it would grow beyond the " + juce::String (kd::storage::maxSettingsFileBytes / 1024)
                                   + " KB the program reads back.");

    // Nor what the next start's XML check would refuse (too many attributes).
    if (const auto* reason = kd::xml::check (text.toRawUTF8(), bytes))
        return juce::Result::fail (path + " was not written: the program could not read it back (" + juce::String (reason) + ").");

    // A folder deleted while the program runs is made again, as the
    // properties file's save does.
    if (const auto folder = settingsFile.getParentDirectory(); ! folder.isDirectory())
        if (const auto made = folder.createDirectory(); made.failed())
            return juce::Result::fail (path + " could not be written: its folder could not be made: " + made.getErrorMessage() + ".");

    // A temporary file is written, fsynced and renamed into place, then the folder fsynced.
    const auto written = kd::storage::writeFileDurably (settingsFile, text.toRawUTF8(), bytes);
    unsavedChanges = written.failed();
    return written;
}

juce::Result SettingsManager::saveIfNeeded()
{
    if (xml == nullptr || (! unsavedChanges && settingsFile.existsAsFile()))
        return juce::Result::ok();

    return write();
}

void SettingsManager::callListeners (const juce::String& key)
{
    // A copy, so that a callback may add or remove listeners.
    const auto entries = keyListeners[key];

    for (const auto& entry : entries)
        if (entry.callback)
            entry.callback();
}
