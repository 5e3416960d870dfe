// Every reader of XML that comes from outside refuses, before JUCE's parser
// sees it, text that is not UTF-8 (the parser would read past its buffer),
// text nested deeper than any of ours (the parser would overflow the stack),
// instructions inside elements (the parser would never return), declared or
// unknown entities (the parser would expand them without a bound) and numbers
// whose exponents JUCE's number reader overflows on, more attribute names than
// any of ours (the parser's name pool grows in quadratic time), and loses nothing: the
// running state stays, a damaged file is kept aside.
// The inputs are the shapes the fuzz harnesses found.

#include <gtest/gtest.h>

#include "app/AppStorage.h"
#include "app/SettingsManager.h"
#include "dsp/CabProcessor.h"
#include "identifiers/Identifiers.h"
#include "processor/OrvixProcessor.h"
#include "outside/XmlSafety.h"

namespace
{
std::string nested (int depth)
{
    std::string s;
    for (int i = 0; i < depth; ++i)
        s += "<a>";
    return s;
}

// " a0=\"1\" a1=\"1\" ..."
std::string attributes (int count)
{
    std::string s;
    for (int i = 0; i < count; ++i)
        s += " a" + std::to_string (i) + "=\"1\"";
    return s;
}

// A truncated three-byte sequence at the very end.
const std::string truncatedUtf8 = "<?xml version=\"1.0\"?>\n<OrvixT_Amber100 rec-folder-dir=\"x\"/>\n\xe2\x82";
// Lead bytes that announce more continuation bytes than follow.
const std::string badLeadBytes = "<?xml ver\xf9\xf9\xf9\xf9sion=\"1.0\"?>\n<OrvixT_Amber100/>\n";

struct Case
{
    const char* name;
    std::string text;
    bool safe;
};

const Case cases[] = {
    { "plain document", "<?xml version=\"1.0\"?>\n<A b=\"&lt;c&gt;\"><B/><C>text</C></A>", true },
    { "UTF-8 text", "<A name=\"Gr\xc3\xbc\xc3\x9f \xe2\x82\xac\"/>", true },
    { "256 levels", nested (256), true },
    { "a '<' inside a quoted value", "<A v=\"<<<<<<<<\"/>", true },
    { "257 levels", nested (257), false },
    { "100000 levels", nested (100000), false },
    { "truncated UTF-8 at the end", truncatedUtf8, false },
    { "bad lead bytes", badLeadBytes, false },
    // JUCE's parser reads an overlong 'F' as a tag name and stops at the zero.
    { "overlong form and a zero byte", std::string ("<\xc1\x86\0\0ml vx\"?>\n<vixT_t=\"1\"><diF\n", 27), false },
    { "surrogate half", "<A v=\"\xed\xa0\x80\"/>", false },
    { "declaration before the root", "<?xml version=\"1.0\"?>\n<?style x?>\n<A/>", true },
    // JUCE's parser never returns from this one.
    { "instruction then text inside an element", "<A><?x?>b</A>", false },
    // A tag the parser abandons at a bad character, swallowing the instruction
    // into a quote for anything that trusts the quotes.
    { "instruction after a broken tag", "<A><C n=\"\"\x01<?x v=\"1?>b\"\r", false },
    { "1000 self-closing children", "<A>" + [] { std::string s; for (int i = 0; i < 1000; ++i) s += "<B/>"; return s; }() + "</A>", true },
    // JUCE's parser gives up on the broken attribute and nests the rest; a
    // count that trusts the stray quote sees one level.
    { "a stray quote before 300 levels", "<A><b x=\"1\" 2\" c>" + nested (300), false },
    { "a stray quote before 200 levels", "<A><b x=\"1\" 2\" c>" + nested (200), true },
    // JUCE's number reader overflows an int adding up these exponents.
    { "exponent of ten digits", "<VEXA1 vexaAmount=\"7E7777777777\"/>", false },
    { "negative exponent of ten digits after a point", "<A v=\"5.e-1000000000\"/>", false },
    { "exponent of nine digits behind leading zeros", "<A v=\"1.5e+000000999999999\"/>", true },
    { "a word with a long number after an e", "<A name=\"Take 1234567890\"/>", true },
    { "blanks and a sign before the number", "<A v=\" -7e7777777777\"/>", false },
    { "an element's text", "<A>7e7777777777</A>", false },
    { "a digit written as a character reference", "<A v=\"&#55;e7777777777\"/>", false },
    { "exponent digits written as character references", "<A v=\"7e&#x37;77777777&#55;\"/>", false },
    // Only a number that begins a value is read: digits inside a path, a
    // name or encoded data are not (a temporary folder's random name).
    { "such digits inside a path", "<A file=\"/tmp/36e631374715938/take.wav\"/>", true },
    { "such digits inside encoded data", "<A data=\"12.AbC7e77777777777Xyz\"/>", true },
    { "such digits after the first number of a value", "<A v=\"1 7e7777777777\"/>", true },
    // JUCE expands entities a document type declares by recursion without a
    // bound, and reads a "SYSTEM" one from another file. None of ours declares any.
    { "entities referring to each other", "<?xml version=\"1.0\"?>\n<!DOCTYPE l [<!ENTITY a \"x\"><!ENTITY b \"&a;&a;&a;&a;\">"
                                          "<!ENTITY c \"&b;&b;&b;&b;\">]>\n<l v=\"&c;\"/>", false },
    // JUCE cuts the name from the wrong index: "&&x;" names x again, for ever.
    { "an entity that expands into itself", "<!DOCTYPE r [<!ENTITY x \"&&x;\">]><r v=\"&x;\">&x;</r>", false },
    { "a document type without entities", "<!DOCTYPE A><A/>", false },
    { "a document type in lower case", "<!doctype A><A/>", false },
    { "an entity read from another file", "<!DOCTYPE A [<!ENTITY f SYSTEM \"/etc/passwd\">]><A v=\"&f;\"/>", false },
    { "an entity declaration inside an element", "<A><!ENTITY x \"y\"></A>", false },
    { "an undeclared entity", "<A v=\"&nbsp;\"/>", false },
    { "an ampersand that begins no reference", "<A v=\"salt & pepper\"/>", false },
    { "XML's five entities in any case", "<A v=\"&amp;&LT;&gt;&quot;&Apos;\"/>", true },
    { "character references", "<A v=\"&#65;&#x42;&#x1F600;&#10;\"/>", true },
    { "a reference to character zero", "<A v=\"&#0;\"/>", false },
    { "a reference to a control character, as JUCE writes one", "<A v=\"&#1;&#65535;\"/>", true },
    { "a reference to a surrogate", "<A v=\"&#xD800;\"/>", false },
    { "a reference beyond Unicode", "<A v=\"&#x110000;\"/>", false },
    { "a reference with a letter among its digits", "<A v=\"&#1a;\"/>", false },
    { "a reference without its semicolon", "<A v=\"&#65\"/>", false },
    { "a comment and a CDATA section", "<A><!-- note --><![CDATA[x]]></A>", true },
    { "1100 levels hidden in quotes", [] { std::string s; for (int i = 0; i < 1100; ++i) s += "<a x=\"/>\">"; return s; }(), false },
    // JUCE pools every attribute name in one sorted array: a million names
    // take minutes to parse.
    { "as many attribute names as allowed, on one element", "<A" + attributes (kd::xml::maxAttributeNames) + "/>", true },
    { "one name more", "<A" + attributes (kd::xml::maxAttributeNames + 1) + "/>", false },
    { "one name more, after the names of another element", "<A" + attributes (kd::xml::maxAttributeNames) + "><B" + attributes (kd::xml::maxAttributeNames)
                                                             + " z=\"1\"/></A>", false },
    { "the same names on a thousand elements", "<A>" + [] { std::string s; for (int i = 0; i < 1000; ++i) s += "<B" + attributes (20) + "/>"; return s; }() + "</A>", true },
    { "'=' inside values and text names nothing", "<A v=\"" + std::string (20000, '=') + "\">" + std::string (20000, '=') + "</A>", true },
    { "names spaced from their '='", "<A" + [] { std::string s; for (int i = 0; i <= kd::xml::maxAttributeNames; ++i) s += " b" + std::to_string (i) + " \n= \"1\""; return s; }() + "/>", false },
};
} // namespace

TEST (XmlSafety, RefusesWhatJuceParserCannotTakeAndNothingElse)
{
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (kd::xml::isSafeToParse (c.text.data(), c.text.size()), c.safe);
    }
}

TEST (XmlSafety, ProcessorAndModuleStatesThatAreNotSafeChangeNothing)
{
    OrvixProcessor p;
    p.setCabIrValue (3);
    juce::MemoryBlock before;
    p.getStateInformation (before);
    auto* cab = p.getCabProcessor();
    juce::MemoryBlock cabBefore;
    cab->getStateInformation (cabBefore);

    for (const auto& c : cases)
    {
        if (c.safe)
            continue;

        SCOPED_TRACE (c.name);

        // As a whole state: JUCE's binary XML block around the text.
        juce::MemoryBlock block;
        juce::MemoryOutputStream out (block, false);
        out.writeInt (0x21324356);
        out.writeInt ((int) c.text.size());
        out.write (c.text.data(), c.text.size());
        out.flush();
        p.setStateInformation (block.getData(), (int) block.getSize());

        juce::MemoryBlock after;
        p.getStateInformation (after);
        EXPECT_EQ (after, before);

        // As a module's state.
        cab->setStateInformation (c.text.data(), (int) c.text.size());
        juce::MemoryBlock cabAfter;
        cab->getStateInformation (cabAfter);
        EXPECT_EQ (cabAfter, cabBefore);
    }
}

TEST (XmlSafety, UnsafeSettingsAndPropertiesFilesAreSetAsideWhole)
{
    for (const auto& c : cases)
    {
        if (c.safe)
            continue;

        SCOPED_TRACE (c.name);
        juce::TemporaryFile folderName;
        const auto folder = folderName.getFile();
        folder.createDirectory();

        // "Settings.xml": a fresh store starts, the damaged file is kept beside it.
        {
            const auto file = folder.getChildFile ("Settings.xml");
            file.replaceWithData (c.text.data(), c.text.size());
            SettingsManager store (file);
            EXPECT_TRUE (store.isAvailable());
            EXPECT_TRUE (store.setBool ("rec-ogg-format", true));
        }

        // The application's properties file.
        auto options = kd::storage::getPropertiesOptions ("Orvix - ZEV T_Amber 100");
        options.folderName = folder.getFullPathName();
        const auto properties = options.getDefaultFile();
        properties.getParentDirectory().createDirectory();
        properties.replaceWithData (c.text.data(), c.text.size());
        EXPECT_TRUE (kd::storage::preparePropertiesFile (options));
        EXPECT_FALSE (properties.exists());

        // Both damaged files survive byte for byte somewhere in the folder.
        int kept = 0;
        for (const auto& f : folder.findChildFiles (juce::File::findFiles, true))
        {
            juce::MemoryBlock bytes;
            f.loadFileAsData (bytes);
            kept += bytes == juce::MemoryBlock (c.text.data(), c.text.size()) ? 1 : 0;
        }
        EXPECT_EQ (kept, 2);
        folder.deleteRecursively();
    }
}
