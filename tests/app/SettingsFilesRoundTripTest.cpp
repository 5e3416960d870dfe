// What the program writes into its two settings files it reads back at the
// next start, and what it would not read back it does not write: the many
// values of a properties file, an element flooded with attributes, a
// "Settings.xml" that a rewrite would carry over its size limit. Files as
// editors leave them (a byte-order mark) are read; temporary files a killed
// save left behind go at the next start, and nothing else does.

#include "app/AppStorage.h"
#include "app/SettingsManager.h"
#include "app/UserNotices.h"
#include "outside/OutsideInput.h"
#include "outside/XmlSafety.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
struct SettingsFiles : ::testing::Test
{
    juce::TemporaryFile folderName;
    juce::File folder = folderName.getFile();
    juce::PropertiesFile::Options options = [this]
    {
        auto o = kd::storage::getPropertiesOptions ("Orvix - ZEV T_Amber 100");
        o.folderName = folder.getFullPathName();
        return o;
    }();
    juce::File file = options.getDefaultFile();

    void SetUp() override
    {
        ASSERT_TRUE (folder.createDirectory());
        kd::UserNotices::getInstance().clear();
    }

    void TearDown() override
    {
        folder.deleteRecursively();
        kd::UserNotices::getInstance().clear();
    }
};

// Writes the text's UTF-8 bytes as they are (replaceWithText would change
// its line ends).
bool writeBytes (const juce::File& file, const juce::String& text)
{
    return file.replaceWithData (text.toRawUTF8(), text.getNumBytesAsUTF8());
}

bool holdsExactly (const juce::File& file, const juce::String& text)
{
    juce::MemoryBlock bytes;
    return file.loadFileAsData (bytes) && bytes == juce::MemoryBlock (text.toRawUTF8(), text.getNumBytesAsUTF8());
}

// A properties file as JUCE writes it, with `count` plain values.
juce::String propertiesWithValues (int count)
{
    juce::MemoryOutputStream out;
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n<PROPERTIES>\n";

    for (int i = 0; i < count; ++i)
        out << "  <VALUE name=\"key" << i << "\" val=\"" << i << "\"/>\n";

    out << "</PROPERTIES>\n";
    return out.toString();
}

// One value held as an element of `count` attributes.
juce::String propertiesWithAttributes (int count)
{
    juce::MemoryOutputStream out;
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n<PROPERTIES>\n  <VALUE name=\"audioSetup\">\n    <DEVICESETUP";

    for (int i = 0; i < count; ++i)
        out << " a" << i << "=\"1\"";

    out << "/>\n  </VALUE>\n</PROPERTIES>\n";
    return out.toString();
}

// The start reads whatever holds no more than the program's limits, in full,
// and refuses (and keeps aside) what holds more, before JUCE's reader, whose
// time grows with the square of the values, sees it.
TEST_F (SettingsFiles, PropertiesFilesAreReadInFullUpToTheLimitsAndRefusedBeyond)
{
    constexpr auto values = kd::storage::maxPropertyValues;
    constexpr auto attributes = kd::xml::maxAttributeNames - 3; // the declaration's two and the value's name

    const struct
    {
        const char* name;
        juce::String text;
        bool read;
        int held; // values read when it is read
    } cases[] = {
        { "a few values", propertiesWithValues (5), true, 5 },
        { "as many values as the limit", propertiesWithValues (values), true, values },
        { "one value more than the limit", propertiesWithValues (values + 1), false, 0 },
        { "a million values", propertiesWithValues (1000000), false, 0 },
        { "an element of as many attributes as the limit", propertiesWithAttributes (attributes), true, 1 },
        { "an element of one attribute more", propertiesWithAttributes (attributes + 1), false, 0 },
        { "an element of a million attributes", propertiesWithAttributes (1000000), false, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        folder.deleteRecursively();
        folder.createDirectory();
        ASSERT_TRUE (writeBytes (file, c.text));

        auto refusal = juce::Result::ok();
        juce::File keptAs;
        const auto opened = kd::storage::openPropertiesFile (options, &refusal, &keptAs);
        EXPECT_EQ (refusal.wasOk(), c.read) << refusal.getErrorMessage();
        EXPECT_EQ (opened->getAllProperties().size(), c.held);

        if (c.read)
        {
            // The quit's save writes it back, and the next start reads the same.
            opened->setValue (c.held == 1 ? "audioSetup" : "key0", "changed");
            ASSERT_TRUE (kd::storage::savePropertiesFile (*opened).wasOk());
            auto again = juce::Result::ok();
            const auto next = kd::storage::openPropertiesFile (options, &again);
            EXPECT_TRUE (again.wasOk()) << again.getErrorMessage();
            EXPECT_EQ (next->getAllProperties().size(), c.held);
            EXPECT_EQ (next->getValue (c.held == 1 ? "audioSetup" : "key0"), "changed");
        }
        else
        {
            // Refused: kept as it was, beside a fresh file.
            ASSERT_TRUE (keptAs.existsAsFile());
            EXPECT_TRUE (holdsExactly (keptAs, c.text));
        }
    }
}

// The writer holds to the reader's limits: a save that the next start would
// refuse is not made, the old file stays, and the reason names the file.
TEST_F (SettingsFiles, APropertiesSaveTheNextStartWouldRefuseLeavesTheOldFile)
{
    const struct
    {
        const char* name;
        int values;
        bool written;
    } cases[] = {
        { "a handful", 10, true },
        { "as many as the limit", kd::storage::maxPropertyValues, true },
        { "one more than the limit", kd::storage::maxPropertyValues + 1, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        folder.deleteRecursively();
        folder.createDirectory();
        const auto before = propertiesWithValues (1);
        ASSERT_TRUE (writeBytes (file, before));

        auto properties = kd::storage::openPropertiesFile (options);

        for (int i = 0; i < c.values; ++i)
            properties->setValue ("key" + juce::String (i), "v" + juce::String (i));

        const auto saved = kd::storage::savePropertiesFile (*properties);
        EXPECT_EQ (saved.wasOk(), c.written) << saved.getErrorMessage();
        EXPECT_NE (properties->needsToBeSaved(), c.written); // a refused save is tried again later

        if (c.written)
        {
            EXPECT_TRUE (kd::storage::checkPropertiesFile (file).wasOk());
            EXPECT_EQ (juce::PropertiesFile (options).getAllProperties().size(), c.values);
        }
        else
        {
            EXPECT_TRUE (saved.getErrorMessage().contains (file.getFullPathName()));
            EXPECT_TRUE (holdsExactly (file, before));
        }

        properties->setNeedsToBeSaved (false);
    }
}

// Every "Settings.xml" the store writes, its next start reads; a change that
// would carry the file over the size limit is refused, said, and the file
// stays as it was.
TEST_F (SettingsFiles, SettingsXmlIsWrittenOnlyWhenTheNextStartReadsItBack)
{
    const auto settings = folder.getChildFile ("Settings.xml");

    // Attributes on one line; a rewrite puts each on a line of its own,
    // indented, which is where a file under the size limit grew over it.
    const auto fileWith = [] (int count, int valueLength)
    {
        juce::MemoryOutputStream out;
        out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n<OrvixT_Amber100";
        const auto value = juce::String::repeatedString ("v", valueLength);

        for (int i = 0; i < count; ++i)
            out << " k" << juce::String (i).paddedLeft ('0', 5) << "=\"" << value << "\"";

        out << "/>\n";
        return out.toString();
    };

    const struct
    {
        const char* name;
        int attributes, valueLength;
        bool written;
    } cases[] = {
        { "a few preferences", 5, 10, true },
        { "a file a rewrite keeps under the limit", 1000, 500, true },
        // 1990 values of 516 bytes fill all but about 2 KB of the megabyte on
        // one line, and a rewrite adds about 18 bytes for each.
        { "a file under the limit that a rewrite carries over it", 1990, 516, false },
        // With the declaration's two: as many as the next start reads, and one fewer.
        { "as many attributes as the next start reads, and one added", kd::xml::maxAttributeNames - 2, 10, false },
        { "one attribute fewer, and one added", kd::xml::maxAttributeNames - 3, 10, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        kd::UserNotices::getInstance().clear();
        const auto before = fileWith (c.attributes, c.valueLength);
        ASSERT_LE (before.getNumBytesAsUTF8(), (size_t) kd::storage::maxSettingsFileBytes);
        ASSERT_TRUE (writeBytes (settings, before));

        {
            SettingsManager store (settings);
            ASSERT_TRUE (store.getReadError().isEmpty()) << store.getReadError();
            EXPECT_EQ (store.setString ("news-url", "http://example.invalid/"), c.written);
            EXPECT_EQ (store.getString ("news-url"), "http://example.invalid/"); // held in memory either way
            EXPECT_EQ (kd::UserNotices::getInstance().isPending (kd::notice::preferencesNotSaved), ! c.written);
        }

        EXPECT_LE (settings.getSize(), kd::storage::maxSettingsFileBytes);
        SettingsManager next (settings);
        EXPECT_TRUE (next.getReadError().isEmpty()) << next.getReadError();
        EXPECT_EQ (next.hasValue ("news-url"), c.written);

        if (! c.written)
        {
            EXPECT_TRUE (holdsExactly (settings, before));
        }
    }
}

// Editors write UTF-8 with a byte-order mark; each reader takes it.
TEST_F (SettingsFiles, AByteOrderMarkBeforeTheDocumentIsRead)
{
    const std::string bom ("\xef\xbb\xbf");
    const auto writeWithBom = [&bom] (const juce::File& f, const std::string& text)
    {
        const auto bytes = bom + text;
        return f.replaceWithData (bytes.data(), bytes.size());
    };

    {
        SCOPED_TRACE ("Settings.xml");
        const auto settings = folder.getChildFile ("Settings.xml");
        ASSERT_TRUE (writeWithBom (settings, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<OrvixT_Amber100 rec-ogg-format=\"1\"/>\n"));
        SettingsManager store (settings);
        EXPECT_TRUE (store.getReadError().isEmpty()) << store.getReadError();
        EXPECT_TRUE (store.getBool ("rec-ogg-format"));
        EXPECT_FALSE (folder.getChildFile ("Settings.unreadable.xml").exists());
    }

    {
        SCOPED_TRACE ("the properties file");
        ASSERT_TRUE (writeWithBom (file, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES><VALUE name=\"windowX\" val=\"12\"/></PROPERTIES>\n"));
        auto refusal = juce::Result::ok();
        const auto opened = kd::storage::openPropertiesFile (options, &refusal);
        EXPECT_TRUE (refusal.wasOk()) << refusal.getErrorMessage();
        EXPECT_EQ (opened->getIntValue ("windowX"), 12);
    }

    {
        SCOPED_TRACE ("a saved state's XML");
        const auto text = bom + "<OrvixState versionNumber=\"1.0.415\"/>";
        auto result = juce::Result::ok();
        const auto xml = kd::outside::parseXml (text.data(), text.size(), "The saved state", result);
        ASSERT_NE (xml, nullptr) << result.getErrorMessage();
        EXPECT_TRUE (xml->hasTagName ("OrvixState"));
    }
}

// A kill between a save's write and its rename leaves "<stem>_temp<hex><ext>"
// beside the file; the next start removes exactly those.
TEST_F (SettingsFiles, TemporaryFilesOfAnUnfinishedSaveGoAndNothingElse)
{
    const struct
    {
        const char* name;
        bool removed;
    } names[] = {
        { "Orvix - ZEV T_Amber 100_temp1a2b3c4d.settings", true },
        { "Orvix - ZEV T_Amber 100_tempffffffff.settings", true },
        { "Orvix - ZEV T_Amber 100_temp0.settings", true },
        { "Orvix - ZEV T_Amber 100_temp1a2b3c4d_2.settings", true }, // JUCE's number for a name taken
        { "Orvix - ZEV T_Amber 100_temp1a2b3c4e2.settings", true },
        { "Orvix - ZEV T_Amber 100.settings", false },
        { "Orvix - ZEV T_Amber 100.unreadable.settings", false },
        { "Orvix - ZEV T_Amber 100_temp.settings", false },
        { "Orvix - ZEV T_Amber 100_tempXYZ.settings", false },
        { "Orvix - ZEV T_Amber 100_temp1A2B.settings", false }, // JUCE writes lower case
        { "Orvix - ZEV T_Amber 100_temp1a2b3c4d.settings.bak", false },
        { "Orvix - ZEV T_Amber 100_temp1a2b3c4d.xml", false },
        { "Other_temp1a2b3c4d.settings", false },
        { "my Orvix - ZEV T_Amber 100_temp1a2b3c4d.settings", false },
        { "Settings_temp1a2b.xml", false }, // another file's: only removed for that file
    };

    for (const auto& n : names)
        ASSERT_TRUE (folder.getChildFile (n.name).replaceWithText ("kept?"));

    // A link with such a name is not a file the save left.
    const auto link = folder.getChildFile ("Orvix - ZEV T_Amber 100_temp99.settings");
    ASSERT_TRUE (folder.getChildFile ("Orvix - ZEV T_Amber 100.unreadable.settings").createSymbolicLink (link, true));

    EXPECT_EQ (kd::storage::removeLeftoverTemporaryFiles (file), 5);

    for (const auto& n : names)
        EXPECT_EQ (folder.getChildFile (n.name).existsAsFile(), ! n.removed) << n.name;

    EXPECT_TRUE (link.isSymbolicLink());
}

// The settings folder deleted while the program runs: the save at the end
// makes it again and writes both files, changed since or not (the properties
// file used to come back alone, "Settings.xml" not at all). Both failures are
// told, each with its file and the system's words.
TEST_F (SettingsFiles, TheEndWritesEveryFileAgainAfterTheFolderWasDeleted)
{
    juce::PropertiesFile properties (options);
    properties.setValue ("windowX", 12);
    ASSERT_TRUE (kd::storage::savePropertiesFile (properties).wasOk());
    SettingsManager preferences (folder.getChildFile ("Settings.xml"));
    ASSERT_TRUE (preferences.setBool ("rec-ogg-format", true));

    ASSERT_TRUE (folder.deleteRecursively());
    EXPECT_TRUE (kd::storage::saveSettingsFiles (&properties, &preferences).wasOk());
    EXPECT_EQ (juce::PropertiesFile (options).getIntValue ("windowX"), 12);
    EXPECT_EQ (SettingsManager (folder.getChildFile ("Settings.xml")).getBool ("rec-ogg-format"), true);

    // Nothing lacking: nothing written.
    const auto old = juce::Time (2001, 1, 1, 0, 0);
    for (auto f : { file, folder.getChildFile ("Settings.xml") })
        ASSERT_TRUE (f.setLastModificationTime (old));
    EXPECT_TRUE (kd::storage::saveSettingsFiles (&properties, &preferences).wasOk());
    EXPECT_EQ (file.getLastModificationTime(), old);
    EXPECT_EQ (folder.getChildFile ("Settings.xml").getLastModificationTime(), old);

    // Folders with something in them where both files belong.
    for (auto f : { file, folder.getChildFile ("Settings.xml") })
        ASSERT_TRUE (f.deleteFile() && f.getChildFile ("kept").create());
    const auto failed = kd::storage::saveSettingsFiles (&properties, &preferences);
    EXPECT_TRUE (failed.failed());
    EXPECT_TRUE (failed.getErrorMessage().contains (file.getFullPathName().quoted() + " could not be written: Is a directory."))
        << failed.getErrorMessage();
    EXPECT_TRUE (failed.getErrorMessage().contains (folder.getChildFile ("Settings.xml").getFullPathName().quoted()
                                                    + " could not be written: Is a directory."))
        << failed.getErrorMessage();

    // A file where the folder belongs: neither file can be written, and both say why.
    ASSERT_TRUE (folder.deleteRecursively());
    ASSERT_TRUE (folder.replaceWithText ("not a folder"));
    const auto noFolder = kd::storage::saveSettingsFiles (&properties, &preferences).getErrorMessage();
    for (const auto& f : { file, folder.getChildFile ("Settings.xml") })
        EXPECT_TRUE (noFolder.contains (f.getFullPathName().quoted() + " could not be written: its folder could not be made: File exists."))
            << noFolder;

    // Either may be missing.
    EXPECT_TRUE (kd::storage::saveSettingsFiles (nullptr, nullptr).wasOk());
}

// A session whose changes could not be saved at its end is told at the next
// start, once, with the reason; a note that cannot be written says so.
TEST (UnsavedSessionNote, IsToldOnceAtTheNextStart)
{
    // In a temporary home, so that no real settings folder is touched.
    juce::TemporaryFile home;
    ASSERT_TRUE (home.getFile().getChildFile (".config/Kalder Digital/Orvix - ZEV T_Amber 100").createDirectory());
    const auto oldHome = juce::SystemStats::getEnvironmentVariable ("HOME", {});
    setenv ("HOME", home.getFile().getFullPathName().toRawUTF8(), 1);

    EXPECT_TRUE (kd::storage::takeUnsavedSessionNote().wasOk());
    kd::storage::noteUnsavedSession ("\"x.settings\" could not be written: No space left on device.");
    const auto told = kd::storage::takeUnsavedSessionNote();
    EXPECT_TRUE (told.failed());
    EXPECT_TRUE (told.getErrorMessage().contains ("No space left on device")) << told.getErrorMessage();
    EXPECT_TRUE (kd::storage::takeUnsavedSessionNote().wasOk());

    // Written, then taken back by a later save that succeeded: nothing to tell.
    EXPECT_TRUE (kd::storage::noteUnsavedSession ("\"x.settings\" could not be written: Read-only file system."));
    kd::storage::withdrawUnsavedSessionNote();
    EXPECT_TRUE (kd::storage::takeUnsavedSessionNote().wasOk());

    // Left by a quit that failed, then the folder came back and an automatic
    // save went through: a kill now must not leave the note behind. A save
    // that fails keeps it.
    {
        juce::PropertiesFile::Options options;
        options.storageFormat = juce::PropertiesFile::storeAsXML;
        juce::PropertiesFile properties (kd::storage::getProductFolder().getChildFile ("x.settings"), options);

        EXPECT_TRUE (kd::storage::noteUnsavedSession ("\"x.settings\" could not be written: Read-only file system."));
        const auto blocked = kd::storage::getProductFolder().getChildFile ("x.settings");
        // A folder with something in it at the file's name: the save fails.
        ASSERT_TRUE (blocked.createDirectory());
        ASSERT_TRUE (blocked.getChildFile ("kept").replaceWithText ("kept"));
        properties.setValue ("shouldMuteInput", 0);
        EXPECT_TRUE (kd::storage::savePropertiesFile (properties).failed());
        EXPECT_TRUE (kd::storage::getProductFolder().getChildFile (".last-session-not-saved").existsAsFile());

        ASSERT_TRUE (blocked.deleteRecursively());
        EXPECT_TRUE (kd::storage::savePropertiesFile (properties).wasOk());
        EXPECT_TRUE (kd::storage::takeUnsavedSessionNote().wasOk());
    }

    // A settings folder that cannot be there (a file stands in its place, as
    // root too): the note cannot be written, and the caller hears so.
    const auto config = home.getFile().getChildFile (".config");
    ASSERT_TRUE (config.deleteRecursively());
    ASSERT_TRUE (config.replaceWithText ("not a folder"));
    EXPECT_FALSE (kd::storage::noteUnsavedSession ("\"x.settings\" could not be written: Not a directory."));
    EXPECT_TRUE (kd::storage::takeUnsavedSessionNote().wasOk());

    setenv ("HOME", oldHome.toRawUTF8(), 1);
    home.getFile().deleteRecursively();
}
} // namespace
