/*
 * Checks where the application's settings file lives and how a settings file is vetted before the
 * program opens it. The fixture redirects the options to a temporary folder, so its tests can
 * write, reread and damage a file there. Each of them calls preparePropertiesFile first and then
 * looks at what became of the file.
 */
#include "app/AppStorage.h"

#include <gtest/gtest.h>

namespace
{
TEST (AppStorage, PropertiesFileSitsBesideSettingsInTheProductFolder)
{
    const auto options = kd::storage::getPropertiesOptions ("Orvix - ZEV T_Amber 100");
    const auto folder = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
                            .getChildFile ("Kalder Digital")
                            .getChildFile ("Orvix - ZEV T_Amber 100");

    EXPECT_EQ (kd::storage::getProductFolder(), folder);
    EXPECT_EQ (options.getDefaultFile(), folder.getChildFile ("Orvix - ZEV T_Amber 100.settings"));
    EXPECT_EQ (options.storageFormat, juce::PropertiesFile::storeAsXML);
    EXPECT_LT (options.millisecondsBeforeSaving, 0); // JUCE's own timed save would pass the writer's checks by
}

struct PropertiesFolder : ::testing::Test
{
    // Only picks an unused name; SetUp makes a folder there, and TearDown removes it with its
    // contents.
    juce::TemporaryFile folderName;
    juce::File folder = folderName.getFile();
    // Members initialise in declaration order: this lambda reads folder, and file below reads
    // options, so the order must stay.
    juce::PropertiesFile::Options options = [this]
    {
        auto o = kd::storage::getPropertiesOptions ("Orvix - ZEV T_Amber 100");
        o.folderName = folder.getFullPathName();
        return o;
    }();
    juce::File file = options.getDefaultFile();

    void SetUp() override { ASSERT_TRUE (folder.createDirectory()); }
    void TearDown() override { folder.deleteRecursively(); }
};

TEST_F (PropertiesFolder, MissingOrReadableFileIsLeftWhereItIs)
{
    EXPECT_TRUE (kd::storage::preparePropertiesFile (options));

    {
        juce::PropertiesFile props (options);
        props.setValue ("windowX", 12);
        ASSERT_TRUE (props.save());
    }

    EXPECT_TRUE (kd::storage::preparePropertiesFile (options));
    // A file moved aside or reset would give the default 0 here instead of 12.
    EXPECT_EQ (juce::PropertiesFile (options).getIntValue ("windowX"), 12);
}

// JUCE would write a fresh file over one it could not parse, losing the device
// set-up and the processor state that might still be recovered from it.
TEST_F (PropertiesFolder, DamagedFileIsKeptAsideBeforeTheApplicationOpensIt)
{
    // The text breaks off inside an attribute value, so it cannot parse as XML.
    const juce::String damaged { "<?xml version=\"1.0\"?><PROPERTIES><VALUE name=\"filterState\" val=\"12.abc" };
    ASSERT_TRUE (file.replaceWithText (damaged));

    EXPECT_TRUE (kd::storage::preparePropertiesFile (options));
    EXPECT_FALSE (file.exists());

    const auto kept = file.getSiblingFile ("Orvix - ZEV T_Amber 100.unreadable.settings");
    ASSERT_TRUE (kept.existsAsFile());
    // The whole text must survive, since a recovery needs whatever was still readable.
    EXPECT_EQ (kept.loadFileAsString(), damaged);
}
} // namespace
