// "Settings.xml" as the application opens it at start: the store reads the
// file, answers every key, writes a change and reads its own file back. A file
// it cannot parse is moved aside and must not be lost.

#include "fuzz/FuzzSupport.h"

#include "app/SettingsManager.h"
#include <cstring>

namespace
{
struct Folder
{
    Folder() { folder.createDirectory(); }
    ~Folder() { folder.deleteRecursively(); }
    juce::File folder = kd::fuzz::scratchFolder().getChildFile ("settings");
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    kd::fuzz::initialise();
    static Folder temp;

    for (const auto& f : temp.folder.findChildFiles (juce::File::findFiles, false))
        f.deleteFile();

    const auto file = temp.folder.getChildFile ("Settings.xml");

    if (! file.replaceWithData (data, size))
        return 0;

    bool readAtFirst = false;

    {
        SettingsManager store (file);
        readAtFirst = store.isAvailable() && store.getReadError().isEmpty();
        const char* keys[] = { "rec-ogg-format", "rec-folder-dir", "dont-show-value-popups", "last_store_version_checked" };

        for (auto* key : keys)
        {
            store.hasValue (key);
            store.getBool (key);
            store.getString (key);
        }

        if (store.isAvailable())
        {
            store.setBool ("dont-show-value-popups", true);
            store.setString ("rec-folder-dir", "/tmp/riffs");
        }
    }

    // A file the store could not read was moved aside, byte for byte.
    const auto files = temp.folder.findChildFiles (juce::File::findFiles, false);
    bool keptSomewhere = false;

    for (const auto& f : files)
    {
        juce::MemoryBlock bytes;
        keptSomewhere = keptSomewhere || (f.loadFileAsData (bytes) && bytes.getSize() == size && (size == 0 || std::memcmp (bytes.getData(), data, size) == 0));
    }

    SettingsManager reopened (file);

    if (reopened.isAvailable() && ! reopened.getBool ("dont-show-value-popups") && ! keptSomewhere)
        kd::fuzz::fail ("the settings store neither kept its change nor the unreadable file");

    // Whatever the store wrote over a file it read, it reads again.
    if (readAtFirst && reopened.getReadError().isNotEmpty())
        kd::fuzz::fail ("the settings store wrote a file its next start refuses");

    return 0;
}
