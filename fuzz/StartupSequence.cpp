/*
 * Splits one input into up to three parts, writes the first two as files in a scratch folder, and
 * walks a start and a quit over them. The third part is put into the opened properties as the
 * saved state, replacing one the second part may carry. A state the processor takes in is
 * rendered, and the processor's state is then saved again. Two rules are enforced here: a refused
 * properties file must survive unchanged, and a saved one must pass the check made at the next
 * start.
 */
#include "fuzz/StartupSequence.h"

#include "app/AppStorage.h"
#include "app/SettingsManager.h"

#include <cstring>

namespace kd::fuzz
{
namespace
{
struct Parts
{
    juce::MemoryBlock files[3];
    bool present[3] {};
};

// Cuts at the first two separators; later ones stay in the third part. "A" plus a separator is 16
// bytes, so the second part starts at 16, still within the size, and is present but empty. "A"
// alone moves start to 16, past size 1, and the other parts are absent.
Parts split (const uint8_t* data, size_t size)
{
    Parts parts;
    const auto separatorSize = std::strlen (partSeparator);
    size_t start = 0;

    for (int part = 0; part < 3 && start <= size; ++part)
    {
        size_t end = size;

        if (part < 2)
            for (size_t i = start; i + separatorSize <= size; ++i)
                if (std::memcmp (data + i, partSeparator, separatorSize) == 0)
                {
                    end = i;
                    break;
                }

        parts.present[part] = true;
        parts.files[part].replaceAll (data + start, end - start);
        start = end + separatorSize;
    }

    return parts;
}

// Also false for a default File, so a refusal that names no kept copy counts as a loss.
bool holds (const juce::File& file, const juce::MemoryBlock& bytes)
{
    juce::MemoryBlock kept;
    return file.existsAsFile() && file.loadFileAsData (kept) && kept == bytes;
}
} // namespace

void runStartup (const uint8_t* data, size_t size, OrvixProcessor* processor)
{
    initialise();
    const auto parts = split (data, size);
    const auto folder = scratchFolder().getChildFile ("startup");
    // Clears leftovers, so this input meets only its own files.
    folder.deleteRecursively();
    folder.createDirectory();

    // "Settings.xml", as the window's parts read it.
    if (parts.present[0])
    {
        const auto file = folder.getChildFile ("Settings.xml");
        file.replaceWithData (parts.files[0].getData(), parts.files[0].getSize());
        SettingsManager store (file);

        for (auto* key : { "rec-ogg-format", "rec-folder-dir", "dont-show-value-popups", "news-url" })
            store.getString (key);

        if (store.isAvailable())
            store.setBool ("dont-show-value-popups", true);
    }

    // The properties file: checked, set aside when refused (kept byte for byte).
    auto options = kd::storage::getPropertiesOptions ("Orvix - ZEV T_Amber 100");
    options.folderName = folder.getFullPathName();
    const auto file = options.getDefaultFile();

    if (parts.present[1])
        file.replaceWithData (parts.files[1].getData(), parts.files[1].getSize());

    auto refusal = juce::Result::ok();
    juce::File kept;
    auto properties = kd::storage::openPropertiesFile (options, &refusal, &kept);

    if (refusal.failed() && ! holds (kept, parts.files[1]))
        fail ("a refused properties file was not kept byte for byte");

    if (parts.present[2])
        properties->setValue ("filterState", parts.files[2].toBase64Encoding());

    // The state, as the holder restores it.
    juce::MemoryBlock state;

    // readSavedState stands first in the chain so that decoding runs even without a processor.
    if (kd::storage::readSavedState (*properties, state).wasOk() && state.getSize() > 0 && processor != nullptr)
    {
        bool taken = false;
        processor->onSetStateUpdate = [&taken] { taken = true; };
        processor->setStateInformation (state.getData(), (int) juce::jmin (state.getSize(), (size_t) std::numeric_limits<int>::max()));
        // The callback refers to a local flag, so it is replaced before that flag goes out of
        // scope.
        processor->onSetStateUpdate = [] {};

        if (taken)
        {
            pumpMessages();
            renderAndCheck (*processor);
        }
    }

    kd::storage::readAudioSetup (*properties);
    properties->getBoolValue ("shouldMuteInput", true);
    properties->getValue ("lastStateFile");

    // The quit: the state and a setting saved, the file written.
    if (processor != nullptr)
    {
        juce::MemoryBlock now;
        processor->getStateInformation (now);
        properties->setValue ("filterState", now.toBase64Encoding());
    }

    properties->setValue ("shouldMuteInput", true);

    // A failed save is no finding; only one reported as good has to pass the check.
    if (kd::storage::savePropertiesFile (*properties).wasOk() && kd::storage::checkPropertiesFile (file).failed())
        fail ("the next start would refuse the properties file this one wrote");

    properties->setNeedsToBeSaved (false); // as the application's end: JUCE's destructor writes nothing more
    // Closed before its folder is deleted.
    properties.reset();
    folder.deleteRecursively();
}
} // namespace kd::fuzz
