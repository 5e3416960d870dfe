// Prints how long the application's start and quit take on its two settings
// files as they grow: the properties file with 10k, 100k and 1M values and
// with one value holding a million attributes, and "Settings.xml" with as
// many attributes as its size limit lets in. "open" is the start's part (the
// outside-file check, then the read, or the refusal and setting aside);
// "save" is the quit's part (one value changed, then the file written). The
// aim: whatever is taken in opens within 2 s and saves within 2 s. The
// program's diagnostics go to stderr: run it with 2>/dev/null for the table.
//
//     bench_settings [count ...]      (counts of values; 10000 100000 1000000 by default)

#include "app/AppStorage.h"
#include "app/SettingsManager.h"

#include <chrono>
#include <cstdio>
#include <functional>

namespace
{
using Clock = std::chrono::steady_clock;

double millisecondsOf (const std::function<void()>& fn)
{
    const auto start = Clock::now();
    fn();
    return std::chrono::duration<double, std::milli> (Clock::now() - start).count();
}

juce::String megabytes (juce::int64 bytes)
{
    return juce::String ((double) bytes / (1024.0 * 1024.0), 1) + " MB";
}

// A properties file as JUCE's writer makes it, with `count` plain values.
void writeManyValues (const juce::File& file, int count)
{
    juce::MemoryOutputStream out;
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n<PROPERTIES>\n";

    for (int i = 0; i < count; ++i)
        out << "  <VALUE name=\"key" << i << "\" val=\"" << (i * 7) % 1000 << "\"/>\n";

    out << "</PROPERTIES>\n";
    file.replaceWithData (out.getData(), out.getDataSize());
}

// One value held as an element with `count` attributes.
void writeManyAttributes (const juce::File& file, int count)
{
    juce::MemoryOutputStream out;
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n<PROPERTIES>\n  <VALUE name=\"audioSetup\">\n    <DEVICESETUP";

    for (int i = 0; i < count; ++i)
        out << " a" << i << "=\"1\"";

    out << "/>\n  </VALUE>\n</PROPERTIES>\n";
    file.replaceWithData (out.getData(), out.getDataSize());
}

void runProperties (const juce::String& label, const juce::File& folder, const std::function<void (const juce::File&)>& make)
{
    folder.deleteRecursively();
    folder.createDirectory();

    auto options = kd::storage::getPropertiesOptions ("Bench");
    options.folderName = folder.getFullPathName();
    const auto file = options.getDefaultFile();
    make (file);
    const auto bytes = file.getSize();

    std::unique_ptr<juce::PropertiesFile> properties;
    auto refusal = juce::Result::ok();
    const auto openMs = millisecondsOf ([&]
    {
        properties = kd::storage::openPropertiesFile (options, &refusal);
        juce::MemoryBlock state; // decoded as the start restores it
        kd::storage::readSavedState (*properties, state);
    });
    const auto held = properties->getAllProperties().size();

    const auto saveMs = millisecondsOf ([&]
    {
        properties->setValue ("windowX", 100);
        properties->saveIfNeeded();
    });

    std::printf ("  %-34s %9s %9d %9.1f %9.1f  %s\n", label.toRawUTF8(), megabytes (bytes).toRawUTF8(), held, openMs, saveMs,
                 refusal.wasOk() ? "read" : refusal.getErrorMessage().toRawUTF8());
    properties.reset();
    folder.deleteRecursively();
}

void runSettings (int attributes, const juce::File& folder)
{
    folder.deleteRecursively();
    folder.createDirectory();
    const auto file = folder.getChildFile ("Settings.xml");

    {
        juce::MemoryOutputStream out;
        out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n<OrvixT_Amber100";

        for (int i = 0; i < attributes; ++i)
            out << " k" << i << "=\"1\"";

        out << "/>\n";
        file.replaceWithData (out.getData(), out.getDataSize());
    }

    const auto bytes = file.getSize();
    std::unique_ptr<SettingsManager> settings;
    const auto openMs = millisecondsOf ([&] { settings = std::make_unique<SettingsManager> (file); });
    bool written = false;
    const auto saveMs = millisecondsOf ([&] { written = settings->setString ("windowX", "100"); });

    std::printf ("  %-34s %9s %9d %9.1f %9.1f  %s, %s\n", ("Settings.xml, " + juce::String (attributes) + " attributes").toRawUTF8(),
                 megabytes (bytes).toRawUTF8(), attributes, openMs, saveMs,
                 settings->getReadError().isEmpty() ? "read" : settings->getReadError().toRawUTF8(),
                 written ? "written" : "not written");
    settings.reset();
    folder.deleteRecursively();
}
} // namespace

int main (int argc, char** argv)
{
    const juce::ScopedJuceInitialiser_GUI juce; // the notices post through the message thread
    std::vector<int> counts;

    for (int i = 1; i < argc; ++i)
        counts.push_back (juce::String (argv[i]).getIntValue());

    if (counts.empty())
        counts = { 10000, 100000, 1000000 };

    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("kd_bench_settings");

    std::printf ("The properties file (open = check and read or refuse at start; save = one change written at quit)\n");
    std::printf ("  %-34s %9s %9s %9s %9s  %s\n", "file", "size", "held", "open ms", "save ms", "outcome");

    for (const auto count : counts)
        runProperties (juce::String (count) + " values", folder, [count] (const juce::File& f) { writeManyValues (f, count); });

    runProperties ("1 value of a million attributes", folder, [] (const juce::File& f) { writeManyAttributes (f, 1000000); });
    runProperties ("1000 values (the limit)", folder, [] (const juce::File& f) { writeManyValues (f, kd::storage::maxPropertyValues); });
    runProperties ("1 value of 21 MB (a state at its limit)", folder, [] (const juce::File& f)
    {
        // Base-64 text of a state as large as any taken in, as the holder stores it.
        constexpr auto stateBytes = (int) kd::outside::maxStateBytes;
        juce::MemoryOutputStream out;
        out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n<PROPERTIES>\n  <VALUE name=\"filterState\" val=\"" << stateBytes << ".";
        const juce::String chunk ("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+.");

        for (int i = 0; i < stateBytes / 3 * 4 / chunk.length(); ++i)
            out << chunk;

        out << "\"/>\n</PROPERTIES>\n";
        f.replaceWithData (out.getData(), out.getDataSize());
    });

    std::printf ("\n\"Settings.xml\" (open = read at start; save = one preference written)\n");
    std::printf ("  %-34s %9s %9s %9s %9s  %s\n", "file", "size", "held", "open ms", "save ms", "outcome");

    // 1998 and the declaration's two: as many attribute names as the check lets in.
    for (const auto count : { 1000, 1998, 10000, 80000 })
        runSettings (count, folder);

    return 0;
}
