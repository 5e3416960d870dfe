#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <atomic>
#include <functional>
#include <map>
#include <vector>

/*  The application-wide store of user preferences: the attributes of one XML
    element in "Settings.xml" in the product folder. Every change rewrites the
    whole file at once, so nothing is left to save at shut-down.

    A file that cannot be parsed is moved aside (kept, never deleted) and a fresh
    store starts; only when it cannot be moved does the store switch itself off
    for the run, leaving the file untouched.

    Message thread only, except getInstance, which any thread may call. */
class SettingsManager : public juce::DeletedAtShutdown
{
public:
    // Opens (or creates) the store in the given file. The application uses the
    // single instance from getInstance; tests make their own.
    explicit SettingsManager (const juce::File& fileToUse);
    ~SettingsManager() override;

    // The single instance, created on first use from getDefaultFile. Returns null
    // to a call made while that instance is being constructed.
    static SettingsManager* getInstance();

    // The single instance if one was made; never makes one.
    static SettingsManager* getInstanceWithoutCreating() noexcept { return instance.load(); }

    // "Settings.xml" in the product folder.
    static juce::File getDefaultFile();

    bool hasValue (const juce::String& key) const;
    bool getBool (const juce::String& key) const;      // false when missing
    juce::String getString (const juce::String& key) const; // empty when missing

    // Each setter changes the value in memory, rewrites the file, then calls the
    // key's listeners. It returns false when the store is off, the key is not a
    // valid XML name, or the file could not be written (the value is then kept in
    // memory only; the failure is logged).
    bool setInt (const juce::String& key, int value);
    bool setBool (const juce::String& key, bool value);
    bool setString (const juce::String& key, const juce::String& value);

    // Removes the attribute and rewrites the file; no listener is called. A missing
    // attribute changes nothing and touches no file. Returns false only when a
    // removal could not be written.
    bool removeValue (const juce::String& key);

    // Writes the file again when the store holds what is not on disk: a
    // write that failed (a full disk, a folder that could not be written to)
    // or a file gone since (its folder deleted while the program ran; the
    // folder is made again). A file that is there and was written last is left
    // alone, with any change another program made to it. Says why it could
    // not write; posts no message (whoever saves at the end tells).
    juce::Result saveIfNeeded();

    // Per-key listeners, called synchronously by the key's setters in the order they
    // were added. The returned tag removes the listener again.
    juce::Uuid addKeyListener (const juce::String& key, std::function<void()> callback);
    void removeKeyListener (const juce::String& key, const juce::Uuid& tag);

    // False when the file could not be parsed nor moved aside: getters then give
    // their defaults and setters change nothing.
    bool isAvailable() const noexcept { return ! xmlError; }
    // Why the file found at start could not be read (it was then moved aside,
    // or, when isAvailable is false, left in place); empty when it was read.
    juce::String getReadError() const { return readError; }
    juce::File getFile() const { return settingsFile; }

private:
    struct ListenerEntry
    {
        juce::Uuid tag;
        std::function<void()> callback;
    };

    bool setAttribute (const juce::String& key, const juce::String& text);
    // Writes the file, posting a message for the user when that failed.
    bool writeFile();
    // Writes the file after the checks the next start makes; says why not.
    juce::Result write();
    void callListeners (const juce::String& key);

    juce::File settingsFile;
    std::unique_ptr<juce::XmlElement> xml;
    std::map<juce::String, std::vector<ListenerEntry>> keyListeners;
    bool xmlError = false;
    bool unsavedChanges = false; // the last write failed: the file lacks what the store holds
    juce::String readError;

    static std::atomic<SettingsManager*> instance;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SettingsManager)
};
