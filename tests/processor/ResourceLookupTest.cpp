/*
 * Checks the three resource sets against the asset files in the source tree, read at run time.
 * Each set's order.txt gives resource names; fileNameFor turns a name into a file name, and
 * presentNames keeps those whose file exists. Tests that need file bytes or list order use
 * presentNames, while those on cross-set misses, case changes and hash clashes use allListedNames,
 * which also keeps names without a file.
 */
#include <gtest/gtest.h>

#include <BinaryData.h>
#include <ModelData.h>
#include <NetworkData.h>

#include <juce_core/juce_core.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

// Every name each set is generated with, in generator order; the lists are the
// sets' order.txt files, filtered to the assets that exist.
namespace
{
using Lookup = std::function<const char* (const char*, int&)>;

struct ResourceSet
{
    const char* name;
    const char* folder;
    Lookup lookup;
};

const ResourceSet sets[] = {
    { "BinaryData", "BinaryData", BinaryData::getNamedResource },
    { "ModelData", "ModelData", ModelData::getNamedResource },
    { "NetworkData", "NetworkData", NetworkData::getNamedResource },
};

juce::File resourceFolder (const char* folder)
{
    return juce::File (KD_SOURCE_DIR).getChildFile ("resources").getChildFile (folder);
}

// Only the last underscore becomes the dot, so "a_b_png" gives "a_b.png" and earlier underscores
// stay in the file name.
juce::String fileNameFor (const juce::String& resourceName)
{
    const auto underscore = resourceName.lastIndexOfChar ('_');
    return resourceName.substring (0, underscore) + "." + resourceName.substring (underscore + 1);
}

// Names of the assets present in a set, in the listed order.
std::vector<juce::String> presentNames (const char* folder)
{
    juce::StringArray listed;
    listed.addLines (resourceFolder (folder).getChildFile ("order.txt").loadFileAsString());
    listed.removeEmptyStrings();

    std::vector<juce::String> result;
    for (const auto& name : listed)
        if (resourceFolder (folder).getChildFile (fileNameFor (name)).existsAsFile())
            result.push_back (name);
    return result;
}

std::vector<juce::String> allListedNames (const char* folder)
{
    juce::StringArray listed;
    listed.addLines (resourceFolder (folder).getChildFile ("order.txt").loadFileAsString());
    listed.removeEmptyStrings();
    return { listed.begin(), listed.end() };
}

// Multiplies by 31 and adds each byte, wrapping modulo 2^32. For "abc": 97, then 97 * 31 + 98 =
// 3105, then 3105 * 31 + 99 = 96354. The cast to signed char gives bytes above 127 the same value
// whether plain char is signed or not.
uint32_t hashOf (const char* text)
{
    uint32_t hash = 0;
    for (auto* p = text; *p != 0; ++p)
        hash = hash * 31u + (uint32_t) (int32_t) (signed char) *p;
    return hash;
}
} // namespace

TEST (ResourceLookup, HashRuleMatchesTheKnownValue)
{
    EXPECT_EQ (hashOf ("abc"), 96354u);
}

TEST (ResourceLookup, NullEmptyAndUnknownNamesReturnNullAndZeroSize)
{
    for (const auto& set : sets)
    {
        SCOPED_TRACE (set.name);
        for (const char* name : { (const char*) nullptr, "", "abc", "DialWithRef0127_png", "no such thing" })
        {
            // Starts at a nonzero value, so a 0 afterwards shows that the lookup wrote the size
            // even on a miss.
            int size = 12345;
            EXPECT_EQ (set.lookup (name, size), nullptr) << (name != nullptr ? name : "(null)");
            EXPECT_EQ (size, 0);
        }
    }
}

TEST (ResourceLookup, EveryPresentAssetIsFoundWithItsFileBytesAndATrailingZero)
{
    for (const auto& set : sets)
    {
        SCOPED_TRACE (set.name);
        for (const auto& name : presentNames (set.folder))
        {
            SCOPED_TRACE (name);
            const auto file = resourceFolder (set.folder).getChildFile (fileNameFor (name));
            juce::MemoryBlock expected;
            ASSERT_TRUE (file.loadFileAsData (expected));

            int size = -1;
            const char* data = set.lookup (name.toRawUTF8(), size);
            // This check and the next are fatal because the lines after them read through the
            // pointer for the expected number of bytes.
            ASSERT_NE (data, nullptr);
            ASSERT_EQ ((size_t) size, expected.getSize());
            EXPECT_EQ (std::memcmp (data, expected.getData(), expected.getSize()), 0);
            // The zero lies one past the reported size, so size counts the file's bytes alone.
            EXPECT_EQ (data[size], 0);
        }
    }
}

TEST (ResourceLookup, NamedResourceListFollowsTheListedOrder)
{
    const auto names = presentNames ("BinaryData");
    ASSERT_EQ ((size_t) BinaryData::namedResourceListSize, names.size());
    for (size_t i = 0; i < names.size(); ++i)
        EXPECT_EQ (juce::String (BinaryData::namedResourceList[i]), names[i]) << "entry " << i;
}

TEST (ResourceLookup, NoNameOfOneSetIsFoundInAnother)
{
    for (const auto& owner : sets)
        for (const auto& other : sets)
        {
            // Both loops take references into the same array, so equal addresses mean the same
            // set; three sets leave six ordered pairs.
            if (&owner == &other)
                continue;
            for (const auto& name : allListedNames (owner.folder))
            {
                int size = -1;
                EXPECT_EQ (other.lookup (name.toRawUTF8(), size), nullptr) << name << " found in " << other.name;
                EXPECT_EQ (size, 0);
            }
        }
}

TEST (ResourceLookup, ChangingTheCaseOfAnyLetterMissesEveryResource)
{
    for (const auto& set : sets)
    {
        SCOPED_TRACE (set.name);
        for (const auto& name : allListedNames (set.folder))
        {
            const std::string text = name.toStdString();
            for (size_t i = 0; i < text.size(); ++i)
            {
                // A fresh copy each time, so exactly one letter differs: "Ab_png" is tried as
                // "ab_png", "AB_png", "Ab_Png" and so on. Digits and underscores have no other
                // case and are skipped.
                auto changed = text;
                const auto c = changed[i];
                if (std::islower ((unsigned char) c))
                    changed[i] = (char) std::toupper ((unsigned char) c);
                else if (std::isupper ((unsigned char) c))
                    changed[i] = (char) std::tolower ((unsigned char) c);
                else
                    continue;

                int size = -1;
                EXPECT_EQ (set.lookup (changed.c_str(), size), nullptr) << changed;
            }
        }
    }
}

TEST (ResourceLookup, ListedHashesAreDistinctWithinEachSet)
{
    for (const auto& set : sets)
    {
        std::map<uint32_t, juce::String> seen;
        for (const auto& name : allListedNames (set.folder))
        {
            // emplace keeps the first entry on a clash, so it->second names the earlier resource.
            // A name listed twice also fails here, while equal hashes in different sets do not,
            // since seen is new for each set.
            const auto [it, inserted] = seen.emplace (hashOf (name.toRawUTF8()), name);
            EXPECT_TRUE (inserted) << name << " collides with " << it->second;
        }
    }
}
