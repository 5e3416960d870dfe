/*
 * Drives the XML settings store against real files and checks both what it answers and what ends
 * up on disk. Most tests share a fixture that supplies an unused path; they build a store on it,
 * call setters, then parse the file separately or open a second store to see what was saved.
 * Failure tests put a plain file or a folder in the way and expect a false return, with the value
 * still held in memory. Messages go through one process-wide notice queue, so tests clear it
 * before the step they measure. The shared instance is tested at the end, with HOME pointed at a
 * temporary folder.
 */
#include "app/SettingsManager.h"
#include "app/UserNotices.h"

#include <gtest/gtest.h>

namespace
{
struct SettingsFolder : ::testing::Test
{
    // Picks an unused name and creates nothing on disk, so a test that writes the file itself must
    // create the folder first. The next two members are built from this one, so their order
    // matters.
    juce::TemporaryFile folderName;
    juce::File folder = folderName.getFile();
    juce::File file = folder.getChildFile ("Settings.xml");

    // Runs after a failed ASSERT as well, and also removes the plain file that one test puts in
    // the folder's place.
    void TearDown() override { folder.deleteRecursively(); }

    // Parses the file without going through the store, so a wrong value in memory cannot hide a
    // wrong file. Gives null if the file is missing or malformed.
    std::unique_ptr<juce::XmlElement> readBack() const { return juce::parseXML (file); }
};

TEST_F (SettingsFolder, FirstRunCreatesFolderAndEmptyRootElement)
{
    SettingsManager store (file);

    // Nothing has been set yet, so the constructor alone must have made both the folder and the
    // file.
    ASSERT_TRUE (file.existsAsFile());
    const auto xml = readBack();
    ASSERT_NE (xml, nullptr);
    EXPECT_TRUE (xml->hasTagName ("OrvixT_Amber100"));
    EXPECT_EQ (xml->getNumAttributes(), 0);
    EXPECT_FALSE (store.getBool ("rec-ogg-format"));
    EXPECT_TRUE (store.getString ("rec-folder-dir").isEmpty());
    // A missing bool reads as false, so hasValue is what tells "not stored" from "stored as
    // false".
    EXPECT_FALSE (store.hasValue ("last_store_version_checked"));
}

TEST_F (SettingsFolder, ValuesSurviveARestartWithEscapedText)
{
    // Holds the characters XML has to escape in an attribute (both quotes, angle bracket,
    // ampersand) and backslashes, which must come back unchanged.
    const juce::String awkward { "C:\\riffs \"quoted\" <b> & 'more'" };
    {
        SettingsManager store (file);
        EXPECT_TRUE (store.setBool ("rec-ogg-format", true));
        EXPECT_TRUE (store.setString ("rec-folder-dir", awkward));
        EXPECT_TRUE (store.setInt ("last_store_version_checked", 42));
    }

    const auto xml = readBack();
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getStringAttribute ("rec-ogg-format"), "1");
    EXPECT_EQ (xml->getStringAttribute ("last_store_version_checked"), "42");

    // The first store is gone by now, so these values can come only from the file.
    SettingsManager reopened (file);
    EXPECT_TRUE (reopened.getBool ("rec-ogg-format"));
    EXPECT_EQ (reopened.getString ("rec-folder-dir"), awkward);
    EXPECT_TRUE (reopened.hasValue ("last_store_version_checked"));
}

TEST_F (SettingsFolder, HandEditedBoolsReadByFirstCharacter)
{
    struct Case
    {
        const char* text;
        bool expected;
    };
    // The first character after leading blanks decides: "  yes" gives y and so true, "0" gives
    // false, and "" has no character and gives false.
    const Case cases[] { { "yes", true }, { "Y", true }, { "true", true }, { "T", true }, { "1", true },
                         { "  yes", true }, { "no", false }, { "false", false }, { "0", false }, { "", false } };
    ASSERT_TRUE (folder.createDirectory());

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        juce::XmlElement root ("OrvixT_Amber100");
        root.setAttribute ("dont-show-value-popups", c.text);
        ASSERT_TRUE (root.writeTo (file));

        SettingsManager store (file);
        EXPECT_EQ (store.getBool ("dont-show-value-popups"), c.expected);
    }
}

TEST_F (SettingsFolder, ForeignRootNameIsReadAndKept)
{
    ASSERT_TRUE (folder.createDirectory());
    juce::XmlElement root ("SomeOtherProduct");
    root.setAttribute ("rec-folder-dir", "/tmp/riffs");
    ASSERT_TRUE (root.writeTo (file));

    SettingsManager store (file);
    EXPECT_EQ (store.getString ("rec-folder-dir"), "/tmp/riffs");
    // This setter makes the store save, so the check below sees the root name it wrote and not the
    // one the test put there.
    EXPECT_TRUE (store.setBool ("rec-ogg-format", false));
    EXPECT_TRUE (readBack()->hasTagName ("SomeOtherProduct"));
}

TEST_F (SettingsFolder, RemovingAMissingKeyDoesNotTouchTheFile)
{
    SettingsManager store (file);
    // An old stamp makes a rewrite visible, since saving would move it to the present. Months
    // count from 0 here, so this is 1 February.
    const auto past = juce::Time (2001, 1, 1, 0, 0);
    ASSERT_TRUE (file.setLastModificationTime (past));

    EXPECT_TRUE (store.removeValue ("rec-folder-dir"));
    EXPECT_EQ (file.getLastModificationTime(), past);

    // Now the key exists and its removal must reach the disk; without this half, a removeValue
    // that did nothing would pass.
    ASSERT_TRUE (store.setString ("rec-folder-dir", "/x"));
    EXPECT_TRUE (store.removeValue ("rec-folder-dir"));
    EXPECT_FALSE (readBack()->hasAttribute ("rec-folder-dir"));
}

// A damaged file used to switch the store off for good; now it is kept aside and a
// fresh store starts.
TEST_F (SettingsFolder, UnreadableFileIsMovedAsideAndAFreshStoreStarts)
{
    // Three kinds of damage: cut off inside an attribute, zero bytes, and text without markup.
    const juce::String cases[] { "<OrvixT_Amber100 rec-ogg-format=\"1", "", "not xml at all" };

    for (const auto& damaged : cases)
    {
        SCOPED_TRACE (damaged.toStdString());
        // Clears the copy kept by the previous pass, which would otherwise already occupy the name
        // checked below.
        folder.deleteRecursively();
        ASSERT_TRUE (folder.createDirectory());
        ASSERT_TRUE (file.replaceWithText (damaged));

        kd::UserNotices::getInstance().clear();
        SettingsManager store (file);
        EXPECT_TRUE (store.isAvailable());
        // The message says what is wrong with the file, after naming it.
        const auto told = kd::UserNotices::getInstance().takeNext().text;
        // Only the start and end are compared, because the parser's reason between them differs
        // with the damage.
        EXPECT_TRUE (told.startsWith ("The settings file \"Settings.xml\" could not be read. It is not readable: ")) << told;
        EXPECT_TRUE (told.endsWith ("It was kept as \"Settings.unreadable.xml\" in the same folder, and default settings are used.")) << told;
        EXPECT_FALSE (store.getBool ("rec-ogg-format"));
        EXPECT_TRUE (store.setBool ("rec-ogg-format", true));
        EXPECT_TRUE (readBack()->getBoolAttribute ("rec-ogg-format"));

        const auto kept = folder.getChildFile ("Settings.unreadable.xml");
        // Needed before comparing contents: loading a missing file gives an empty string, which
        // would match the empty case.
        ASSERT_TRUE (kept.existsAsFile());
        EXPECT_EQ (kept.loadFileAsString(), damaged);
    }
}

TEST_F (SettingsFolder, SecondDamagedFileDoesNotOverwriteTheFirstKeptOne)
{
    ASSERT_TRUE (folder.createDirectory());
    ASSERT_TRUE (file.replaceWithText ("first <"));
    { SettingsManager store (file); }
    // The first store left a fresh file here, so it is damaged again while the first kept copy
    // still stands beside it.
    ASSERT_TRUE (file.replaceWithText ("second <"));
    { SettingsManager store (file); }

    juce::StringArray kept;
    for (const auto& f : folder.findChildFiles (juce::File::findFiles, false, "Settings.unreadable*"))
        kept.add (f.loadFileAsString());

    // Folder listing order is not fixed, so the contents are sorted before comparing.
    kept.sort (false);
    EXPECT_EQ (kept, juce::StringArray ({ "first <", "second <" }));
}

TEST_F (SettingsFolder, FailedWriteIsReportedAndValueKeptInMemory)
{
    SettingsManager store (file);
    // A non-empty folder in the file's place: no write can succeed, whoever runs the test.
    ASSERT_TRUE (file.deleteFile());
    // create() also makes missing parents, which turns Settings.xml itself into a folder with one
    // file in it.
    ASSERT_TRUE (file.getChildFile ("occupied").create());

    kd::UserNotices::getInstance().clear();
    // False speaks of the disk alone; the next line shows that the value was taken into memory all
    // the same.
    EXPECT_FALSE (store.setString ("rec-folder-dir", "/riffs"));
    EXPECT_EQ (store.getString ("rec-folder-dir"), "/riffs");
    // The user hears of it while the window is open, not only the log, and
    // hears the system's reason (it once said "The disk may be full").
    EXPECT_TRUE (kd::UserNotices::getInstance().isPending (kd::notice::preferencesNotSaved));
    const auto shown = kd::UserNotices::getInstance().takeNext().text;
    EXPECT_TRUE (shown.startsWith ("Your preferences could not be saved")) << shown;
    EXPECT_TRUE (shown.contains (file.getFullPathName().quoted() + " could not be written: Is a directory.")) << shown;
    EXPECT_FALSE (shown.contains ("disk may be full")) << shown;
    EXPECT_TRUE (file.getChildFile ("occupied").existsAsFile()) << "what stands in the file's place is left alone";
    kd::UserNotices::getInstance().clear();
}

// An empty folder in the file's place is the user's too: it is not removed to
// make room, and the message says why the save failed.
TEST_F (SettingsFolder, EmptyFolderInTheFilesPlaceIsLeftAndTold)
{
    SettingsManager store (file);
    ASSERT_TRUE (file.deleteFile());
    ASSERT_TRUE (file.createDirectory());

    kd::UserNotices::getInstance().clear();
    EXPECT_FALSE (store.setBool ("rec-ogg-format", true));
    // A plain delete can remove an empty folder, so a save that cleared its target first would
    // succeed and lose it.
    EXPECT_TRUE (file.isDirectory());
    EXPECT_TRUE (kd::UserNotices::getInstance().takeNext().text.contains ("Is a directory"));
    kd::UserNotices::getInstance().clear();
}

// What the store holds and the disk lacks is written again at the end: after
// the folder was deleted (made again), and after a write that failed; a file
// that is there and was written last is left alone, with what another
// program changed in it.
TEST_F (SettingsFolder, SaveIfNeededWritesWhatTheDiskLacks)
{
    SettingsManager store (file);
    ASSERT_TRUE (store.setString ("rec-folder-dir", "/riffs"));

    // Edited by hand while the program runs: kept.
    const juce::String edited { "<?xml version=\"1.0\"?>\n<OrvixT_Amber100 rec-folder-dir=\"/riffs\" news-url=\"http://news\"/>\n" };
    // Written as raw bytes because replaceWithText may convert line feeds, and the text is
    // compared exactly below.
    ASSERT_TRUE (file.replaceWithData (edited.toRawUTF8(), edited.getNumBytesAsUTF8()));
    EXPECT_TRUE (store.saveIfNeeded().wasOk());
    EXPECT_EQ (file.loadFileAsString(), edited);

    // The whole folder deleted: made again, with the file.
    ASSERT_TRUE (folder.deleteRecursively());
    // Memory holds the only copy now; a missing file counts as something to write even though no
    // setter ran since the last save.
    EXPECT_TRUE (store.saveIfNeeded().wasOk());
    ASSERT_TRUE (file.existsAsFile());
    EXPECT_EQ (readBack()->getStringAttribute ("rec-folder-dir"), "/riffs");

    // A failed write: said, then written once the way is clear.
    ASSERT_TRUE (file.deleteFile() && file.getChildFile ("occupied").create());
    kd::UserNotices::getInstance().clear();
    EXPECT_FALSE (store.setBool ("rec-ogg-format", true));
    // Drops the setter's own notice, so the check below shows that saveIfNeeded reports through
    // its result and adds no notice.
    kd::UserNotices::getInstance().clear();
    const auto failed = store.saveIfNeeded();
    EXPECT_TRUE (failed.failed());
    EXPECT_TRUE (failed.getErrorMessage().contains ("Is a directory")) << failed.getErrorMessage();
    EXPECT_FALSE (kd::UserNotices::getInstance().hasPending()) << "the end's own message tells";

    ASSERT_TRUE (file.deleteRecursively());
    EXPECT_TRUE (store.saveIfNeeded().wasOk());
    // The value whose write failed earlier is now on disk, so a failed save stays due until one
    // succeeds.
    EXPECT_TRUE (readBack()->getBoolAttribute ("rec-ogg-format"));
    ASSERT_TRUE (file.setLastModificationTime (juce::Time (2001, 1, 1, 0, 0)));
    EXPECT_TRUE (store.saveIfNeeded().wasOk());
    EXPECT_EQ (file.getLastModificationTime(), juce::Time (2001, 1, 1, 0, 0)) << "nothing was left to write";
}

// A setter after the folder was deleted makes it again rather than failing.
TEST_F (SettingsFolder, ASetterAfterTheFolderWasDeletedMakesItAgain)
{
    SettingsManager store (file);
    ASSERT_TRUE (folder.deleteRecursively());
    EXPECT_TRUE (store.setBool ("rec-ogg-format", true));
    EXPECT_TRUE (readBack()->getBoolAttribute ("rec-ogg-format"));
}

TEST_F (SettingsFolder, MissingParentFolderThatCannotBeMadeLeavesAnInMemoryStore)
{
    // With a plain file at this path, the folder cannot be created, and neither can the settings
    // file below it.
    ASSERT_TRUE (folder.replaceWithText ("a file where the folder should be"));
    SettingsManager store (file);

    EXPECT_TRUE (store.isAvailable());
    EXPECT_FALSE (store.setBool ("rec-ogg-format", true));
    EXPECT_TRUE (store.getBool ("rec-ogg-format"));
    EXPECT_EQ (folder.loadFileAsString(), "a file where the folder should be");
}

TEST_F (SettingsFolder, KeysThatAreNotXmlNamesAreRefused)
{
    SettingsManager store (file);

    // Keys become attribute names; these fail by being empty, holding a space, starting with a
    // digit and holding markup.
    for (const auto* key : { "", "two words", "1starts-with-digit", "a<b" })
    {
        SCOPED_TRACE (key);
        EXPECT_FALSE (store.setBool (key, true));
    }

    // The file stays readable for the next start.
    EXPECT_NE (readBack(), nullptr);
}

TEST_F (SettingsFolder, SettersCallOnlyTheirKeysListenersInOrder)
{
    SettingsManager store (file);
    juce::StringArray calls;

    store.addKeyListener ("rec-ogg-format", [&] { calls.add ("a"); });
    // Reads the store from inside the callback: "b1" proves that the new value is in place before
    // listeners run.
    const auto tagB = store.addKeyListener ("rec-ogg-format", [&] { calls.add ("b" + juce::String ((int) store.getBool ("rec-ogg-format"))); });
    store.addKeyListener ("rec-folder-dir", [&] { calls.add ("folder"); });

    store.setBool ("rec-ogg-format", true);
    EXPECT_EQ (calls, juce::StringArray ({ "a", "b1" }));

    // The tag picks one listener of the key, so the last setter adds just "a".
    store.removeKeyListener ("rec-ogg-format", tagB);
    store.removeValue ("rec-folder-dir"); // removal calls no listener
    store.setBool ("rec-ogg-format", false);
    EXPECT_EQ (calls, juce::StringArray ({ "a", "b1", "a" }));
}

TEST (SettingsManagerInstance, LivesInTheProductFolderAndIsShared)
{
    const auto expected = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
                              .getChildFile ("Kalder Digital/Orvix - ZEV T_Amber 100/Settings.xml");
    EXPECT_EQ (SettingsManager::getDefaultFile(), expected);
}
} // namespace

namespace
{
// The shared instance, in a temporary home so that no real preferences are touched.
TEST (SettingsManagerInstance, IsCreatedOnceInTheHomeFolderAndRecreatedAfterDeletion)
{
    juce::TemporaryFile home;
    ASSERT_TRUE (home.getFile().createDirectory());
    const auto oldHome = juce::SystemStats::getEnvironmentVariable ("HOME", {});
    // Must come before the first getInstance, because the settings path is derived from HOME. An
    // instance left over from an earlier test would still use the old path.
    setenv ("HOME", home.getFile().getFullPathName().toRawUTF8(), 1);

    auto* first = SettingsManager::getInstance();
    ASSERT_NE (first, nullptr);
    EXPECT_EQ (SettingsManager::getInstance(), first);
    EXPECT_TRUE (home.getFile().getChildFile (".config/Kalder Digital/Orvix - ZEV T_Amber 100/Settings.xml").existsAsFile());
    first->setBool ("rec-ogg-format", true);

    // Deleting must also make the class forget the pointer, or the next getInstance would return a
    // dead object. The second one reads true from the file.
    delete first;
    auto* second = SettingsManager::getInstance();
    ASSERT_NE (second, nullptr);
    EXPECT_TRUE (second->getBool ("rec-ogg-format"));
    delete second;

    setenv ("HOME", oldHome.toRawUTF8(), 1);
    home.getFile().deleteRecursively();
}
} // namespace
