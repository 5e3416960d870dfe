// Every place that reads a file from outside, fed each kind of file that is not
// what it expects: a named pipe (reading one blocks until a writer comes), a
// link to an endless device, a folder, a file over the size limit, and
// documents JUCE's parsers cannot take (entities, deep nesting, base-64 counts
// that ask for gigabytes). None may block, crash or take the file: each
// refuses it at once and loses nothing (a refused settings file is kept
// beside, the running state stays).

#include "app/AppStorage.h"
#include "app/KalderStandalonePluginHolder.h"
#include "app/SettingsManager.h"
#include "common/MessageLoop.h"
#include "processor/OrvixProcessor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <linux/capability.h>
#include <sys/syscall.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace
{
using Clock = std::chrono::steady_clock;

// Opens a pipe for writing when a reader has blocked on it for 5 s, so that a
// reader that does block ends the test with a failure instead of hanging it.
// Root passes every permission check through these capabilities; without them
// a read-only folder holds for root too. Only ever called in a child process.
bool dropFilePermissionOverrides()
{
    if (::geteuid() != 0)
        return true;
    __user_cap_header_struct header { _LINUX_CAPABILITY_VERSION_3, 0 };
    __user_cap_data_struct data[2] {};
    if (::syscall (SYS_capget, &header, data) != 0)
        return false;
    for (const int cap : { CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER })
        data[cap / 32].effective &= ~(1u << (cap % 32));
    return ::syscall (SYS_capset, &header, data) == 0;
}

struct PipeWatchdog
{
    explicit PipeWatchdog (juce::File pipeToWatch) : pipe (std::move (pipeToWatch))
    {
        thread = std::thread ([this]
                              {
                                  const auto until = Clock::now() + std::chrono::seconds (5);
                                  while (! done && Clock::now() < until)
                                      std::this_thread::sleep_for (std::chrono::milliseconds (10));
                                  if (done)
                                      return;
                                  rescued = true;
                                  const auto fd = ::open (pipe.getFullPathName().toRawUTF8(), O_WRONLY | O_NONBLOCK);
                                  if (fd >= 0)
                                      ::close (fd);
                              });
    }

    ~PipeWatchdog()
    {
        done = true;
        thread.join();
    }

    juce::File pipe;
    std::atomic<bool> done { false }, rescued { false };
    std::thread thread;
};

// One kind of outside file, made at a path in the folder.
struct Kind
{
    const char* name;
    std::function<bool (const juce::File&)> make;
};

bool makeLink (const juce::File& at, const char* target) { return ::symlink (target, at.getFullPathName().toRawUTF8()) == 0; }

const Kind kinds[] = {
    { "a named pipe", [] (const juce::File& f) { return ::mkfifo (f.getFullPathName().toRawUTF8(), 0600) == 0; } },
    { "a link to /dev/zero", [] (const juce::File& f) { return makeLink (f, "/dev/zero"); } },
    { "a link to a named pipe", [] (const juce::File& f)
      {
          const auto pipe = f.getSiblingFile ("elsewhere.fifo");
          return ::mkfifo (pipe.getFullPathName().toRawUTF8(), 0600) == 0 && makeLink (f, pipe.getFullPathName().toRawUTF8());
      } },
    { "a folder", [] (const juce::File& f) { return f.createDirectory().wasOk(); } },
    { "a file of a gigabyte", [] (const juce::File& f) { return f.create().wasOk() && ::truncate (f.getFullPathName().toRawUTF8(), 1 << 30) == 0; } },
};

struct OutsideFiles : ::testing::Test
{
    juce::TemporaryFile folderName;
    juce::File folder = folderName.getFile();

    void SetUp() override { ASSERT_TRUE (folder.createDirectory()); }
    void TearDown() override { folder.deleteRecursively(); }

    // Runs `read` on a file of each kind at `file`; each must come back within a second.
    void forEachKind (const juce::File& file, const std::function<void (const Kind&)>& read)
    {
        for (const auto& kind : kinds)
        {
            SCOPED_TRACE (kind.name);
            folder.deleteRecursively();
            ASSERT_TRUE (folder.createDirectory());
            ASSERT_TRUE (file.getParentDirectory().createDirectory());
            ASSERT_TRUE (kind.make (file));

            const auto start = Clock::now();
            {
                PipeWatchdog watchdog (file.isSymbolicLink() ? file.getLinkedTarget() : file);
                read (kind);
                EXPECT_FALSE (watchdog.rescued.load()) << "the read blocked on the pipe";
            }
            EXPECT_LT (std::chrono::duration<double> (Clock::now() - start).count(), 2.0);
        }
    }
};

TEST_F (OutsideFiles, EveryReaderRefusesPipesDevicesFoldersAndHugeFilesAtOnce)
{
    OrvixProcessor processor;
    juce::PropertySet settings;
    juce::KalderStandalonePluginHolder holder (&settings, false);
    ASSERT_NE (holder.processor, nullptr);

    juce::MemoryBlock stateBefore;
    holder.processor->getStateInformation (stateBefore);
    const auto stateFile = folder.getChildFile ("riff.state");

    forEachKind (stateFile, [&] (const Kind&)
                 {
                     const auto result = holder.loadStateFromFile (stateFile);
                     EXPECT_TRUE (result.failed());
                     EXPECT_TRUE (result.getErrorMessage().contains ("riff.state")) << result.getErrorMessage();
                     juce::MemoryBlock after;
                     holder.processor->getStateInformation (after);
                     EXPECT_EQ (after, stateBefore);
                 });

    const auto irFile = folder.getChildFile ("cab.wav");

    forEachKind (irFile, [&] (const Kind&)
                 {
                     processor.clearIrErrorFlags();
                     EXPECT_FALSE (processor.canReadIrFile (irFile)); // the editor's "Load IR..." check
                     EXPECT_FALSE (processor.setCustomIRPath (irFile.getFullPathName()));
                     EXPECT_TRUE (processor.irFileError.load());
                     EXPECT_TRUE (processor.getCustomIRPath().isEmpty());
                 });

    const auto settingsFile = folder.getChildFile ("Settings.xml");

    forEachKind (settingsFile, [&] (const Kind&)
                 {
                     SettingsManager store (settingsFile);
                     EXPECT_TRUE (store.isAvailable());
                     EXPECT_TRUE (store.getReadError().isNotEmpty());
                     EXPECT_TRUE (store.setBool ("rec-ogg-format", true)); // a fresh file in its place
                     EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 2 + (folder.getChildFile ("elsewhere.fifo").exists() ? 1 : 0))
                         << "the refused one is kept beside";
                 });

    auto options = kd::storage::getPropertiesOptions ("Orvix - ZEV T_Amber 100");
    options.folderName = folder.getFullPathName();
    const auto propertiesFile = options.getDefaultFile();

    forEachKind (propertiesFile, [&] (const Kind&)
                 {
                     auto refusal = juce::Result::ok();
                     juce::File kept;
                     const auto opened = kd::storage::openPropertiesFile (options, &refusal, &kept);
                     ASSERT_NE (opened, nullptr);
                     EXPECT_TRUE (refusal.failed());
                     EXPECT_TRUE (kept.exists() || kept.isSymbolicLink());
                     EXPECT_FALSE (propertiesFile.exists() || propertiesFile.isSymbolicLink());
                 });
}

// Where a refused file cannot be moved aside (a read-only folder), JUCE's
// properties file must still never read it: the program runs on an empty set
// that it does not save. Root writes into read-only folders, so there the case
// runs in a child process that gives up the capabilities that let it.
TEST_F (OutsideFiles, APropertiesFileThatCannotBeMovedAsideIsNeverRead)
{
    auto options = kd::storage::getPropertiesOptions ("Orvix - ZEV T_Amber 100");
    options.folderName = folder.getFullPathName();
    const auto file = options.getDefaultFile();
    ASSERT_EQ (::mkfifo (file.getFullPathName().toRawUTF8(), 0600), 0);
    ASSERT_TRUE (folder.setReadOnly (true));

    // 0: as it should be; 1: the pipe was read (the watchdog had to free it);
    // 2: the save claimed success; 3: nothing opened; 4: root kept its powers.
    const auto readOnlyFolderCase = [&]
    {
        if (! dropFilePermissionOverrides())
            return 4;
        PipeWatchdog watchdog (file);
        const auto opened = kd::storage::openPropertiesFile (options);
        if (opened == nullptr)
            return 3;
        opened->setValue ("windowX", 3);
        if (opened->save())
            return 2;
        return watchdog.rescued.load() ? 1 : 0;
    };

    if (::geteuid() == 0)
        EXPECT_EXIT (std::_Exit (readOnlyFolderCase()), ::testing::ExitedWithCode (0), "");
    else
        EXPECT_EQ (readOnlyFolderCase(), 0);

    folder.setReadOnly (false);
}

namespace
{
// JUCE's binary XML block around a text, as a saved state holds it.
juce::MemoryBlock asStateBlock (const juce::String& text)
{
    juce::MemoryBlock block;
    juce::MemoryOutputStream out (block, false);
    out.writeInt (0x21324356);
    out.writeInt ((int) text.getNumBytesAsUTF8());
    out.write (text.toRawUTF8(), text.getNumBytesAsUTF8());
    return block;
}

// An entity whose expansion names itself again ("&&a;": JUCE cuts the name
// from the wrong index): JUCE's expansion recurses until the stack runs out.
const juce::String laughs = "<?xml version=\"1.0\"?>\n<!DOCTYPE OrvixState [<!ENTITY a \"&&a;\">]>\n"
                            "<OrvixState versionNumber=\"1.0.415\" uiWidth=\"&a;\"/>";

juce::String deeplyNested()
{
    juce::String s ("<OrvixState versionNumber=\"1.0.415\">");
    for (int i = 0; i < 100000; ++i)
        s << "<a>";
    return s;
}
} // namespace

// "Load a saved state" and the state restored at start from the properties
// file: documents JUCE's parser cannot take, and base-64 counts that would
// have JUCE's decoder ask for gigabytes or throw, are refused and change
// nothing.
TEST_F (OutsideFiles, SavedStatesJuceCannotTakeAreRefusedAtStartAndWhenLoaded)
{
    const struct
    {
        const char* name;
        juce::MemoryBlock state;
    } documents[] = {
        { "an entity that expands into itself", asStateBlock (laughs) },
        { "an undeclared entity", asStateBlock ("<OrvixState versionNumber=\"1.0.415\" uiWidth=\"&wide;\"/>") },
        { "100000 levels of nesting", asStateBlock (deeplyNested()) },
    };

    juce::PropertySet settings;
    juce::MemoryBlock initial;

    {
        const juce::KalderStandalonePluginHolder fresh (&settings, false);
        fresh.processor->getStateInformation (initial);
    }

    for (const auto& d : documents)
    {
        SCOPED_TRACE (d.name);
        const auto file = folder.getChildFile ("state.bin");
        ASSERT_TRUE (file.replaceWithData (d.state.getData(), d.state.getSize()));

        settings.clear();
        juce::KalderStandalonePluginHolder holder (&settings, false);
        const auto start = Clock::now();
        const auto result = holder.loadStateFromFile (file);
        EXPECT_TRUE (result.failed());
        EXPECT_TRUE (result.getErrorMessage().isNotEmpty());

        // The same document saved in the properties file, restored as at start.
        settings.setValue ("filterState", d.state.toBase64Encoding());
        holder.reloadPluginState(); // decoded; the processor refuses it

        juce::MemoryBlock after;
        holder.processor->getStateInformation (after);
        EXPECT_EQ (after, initial);
        EXPECT_LT (std::chrono::duration<double> (Clock::now() - start).count(), 2.0);
    }

    const struct
    {
        const char* name;
        juce::String text;
    } encodings[] = {
        { "a count of -1", "-1.AAAA" },
        { "a count of four gigabytes", "4294967295." + juce::String::repeatedString ("A", 64) },
        { "a count of 99999999999", "99999999999.AAAA" },
        { "a count larger than the text carries", "1000.AAAA" },
        { "a count over the state limit, carried by the text",
          juce::String (juce::KalderStandalonePluginHolder::maxStateFileBytes + 1) + "." + juce::String::repeatedString ("A", 90 * 1024 * 1024) },
        { "no count", "AAAA" },
    };

    for (const auto& e : encodings)
    {
        SCOPED_TRACE (e.name);
        settings.clear();
        settings.setValue ("filterState", e.text);
        juce::KalderStandalonePluginHolder holder (&settings, false); // restores at construction

        juce::MemoryBlock after;
        holder.processor->getStateInformation (after);
        EXPECT_EQ (after, initial);
    }
}

// The device set-up is XML kept as text inside the properties file; JUCE
// parses it again when the holder reads it and every value at each save.
TEST_F (OutsideFiles, PropertiesFileValuesHoldingUnsafeXmlAreRefusedBeforeJuceSeesThem)
{
    auto options = kd::storage::getPropertiesOptions ("Orvix - ZEV T_Amber 100");
    options.folderName = folder.getFullPathName();
    const auto file = options.getDefaultFile();

    const struct
    {
        const char* name;
        juce::String text;
        bool usable;
    } files[] = {
        { "a plain file", "<?xml version=\"1.0\"?>\n<PROPERTIES>\n  <VALUE name=\"shouldMuteInput\" val=\"1\"/>\n"
                          "  <VALUE name=\"audioSetup\">\n    <DEVICESETUP deviceType=\"ALSA\"/>\n  </VALUE>\n</PROPERTIES>\n", true },
        { "entities in a value's text", "<PROPERTIES><VALUE name=\"audioSetup\" val=\"&lt;!DOCTYPE D [&lt;!ENTITY a &quot;&amp;&amp;a;&quot;&gt;]&gt;&lt;D x=&quot;&amp;a;&quot;/&gt;\"/></PROPERTIES>", false },
        { "deep nesting in a value's text", "<PROPERTIES><VALUE name=\"lastStateFile\" val=\"" + juce::String::repeatedString ("&lt;a&gt;", 5000) + "\"/></PROPERTIES>", false },
        { "text before an element in a value's element",
          "<PROPERTIES><VALUE name=\"audioSetup\"><DEVICESETUP deviceType=\"ALSA\">x<MIDIINPUT "
          "name=\"Built-in Audio Analog Stereo, the first MIDI port of the card\" enabled=\"1\"/></DEVICESETUP></VALUE></PROPERTIES>", false },
        { "text after the elements in a value's element",
          "<PROPERTIES><VALUE name=\"audioSetup\"><DEVICESETUP deviceType=\"ALSA\"><MIDIINPUT name=\"a\"/>x</DEVICESETUP></VALUE></PROPERTIES>", true },
        { "a DOCTYPE", "<!DOCTYPE PROPERTIES><PROPERTIES/>", false },
        { "JUCE's binary form", "PROP\x01\x01\x01\x01key", false },
        { "another root", "<SETTINGS/>", false },
    };

    for (const auto& f : files)
    {
        SCOPED_TRACE (f.name);
        folder.deleteRecursively();
        folder.createDirectory();
        ASSERT_TRUE (file.replaceWithText (f.text));

        auto refusal = juce::Result::ok();
        const auto opened = kd::storage::openPropertiesFile (options, &refusal);
        EXPECT_EQ (refusal.wasOk(), f.usable) << refusal.getErrorMessage();
        EXPECT_EQ (file.existsAsFile(), f.usable);

        // What the application does with it next: read the device set-up, save.
        juce::KalderStandalonePluginHolder holder (opened.get(), false);
        opened->setValue ("shouldMuteInput", true);
        EXPECT_TRUE (opened->save());
    }
}
} // namespace
