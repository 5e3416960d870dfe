#include "UiTestHelpers.h"

#include "modules/KD_core/ui/FontFallback.h"
#include "modules/KD_core/ui/FontSets.h"
#include "modules/KD_core/ui/MessageLabel.h"

#include <vector>

namespace
{
constexpr int pictureWidth = 120, pictureHeight = 48;

// A message label's picture of text in the popups' message font, black on white.
juce::Image messagePicture (const juce::String& text)
{
    juce::SharedResourcePointer<OrvixFonts> fonts;
    MessageLabel label ("message", text);
    label.setFont ((*fonts)[1].withHeight (32.0f));
    label.setColour (juce::Label::textColourId, juce::Colours::black);
    label.setBounds (0, 0, pictureWidth, pictureHeight);

    juce::Image image (juce::Image::RGB, pictureWidth, pictureHeight, true);
    juce::Graphics g (image);
    g.fillAll (juce::Colours::white);
    label.paint (g);
    return image;
}

int inkPixels (const juce::Image& image)
{
    int ink = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            ink += image.getPixelAt (x, y).getBrightness() < 0.5f ? 1 : 0;
    return ink;
}

int differingPixels (const juce::Image& a, const juce::Image& b)
{
    int differing = 0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            differing += std::abs (a.getPixelAt (x, y).getBrightness() - b.getPixelAt (x, y).getBrightness()) > 0.25f ? 1 : 0;
    return differing;
}
} // namespace

// A file name in a script the embedded fonts lack (Arabic; Chinese and emoji
// where a font for them is installed): every letter is drawn with a glyph of
// its own from an installed font that has it, not with the embedded font's
// missing-glyph box, which is the same picture for every letter (and the one
// drawn for a character no font has).
TEST (MessageText, LettersTheEmbeddedFontLacksAreDrawnWithAnInstalledFont)
{
    juce::SharedResourcePointer<OrvixFonts> fonts;
    const auto messageFont = (*fonts)[1];

    const struct
    {
        const char* script;
        std::vector<juce::juce_wchar> letters;
        bool fontAlwaysInstalled; // fonts-dejavu-core has Arabic
    } cases[] = {
        { "Arabic", { 0x0645, 0x0644, 0x0641, 0x0635 }, true },
        { "Chinese", { 0x97f3, 0x6a02, 0x6587, 0x4ef6 }, false },
        { "emoji", { 0x1f3b8, 0x1f3b5, 0x1f525, 0x1f941 }, false },
    };

    const auto box = messagePicture (juce::String::charToString (0x10fffd)); // in no font
    ASSERT_GT (inkPixels (box), 20) << "the missing-glyph box draws nothing";

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.script);
        auto installed = true;
        for (const auto letter : c.letters)
        {
            EXPECT_FALSE (kd::fontHasCharacter (messageFont, letter)) << "the embedded font has U+" << juce::String::toHexString ((int) letter);
            const auto runs = kd::splitIntoFontRuns (juce::String::charToString (letter), messageFont);
            installed = installed && runs.size() == 1 && runs.front().font.getTypefacePtr() != messageFont.getTypefacePtr();
        }
        if (! installed && ! c.fontAlwaysInstalled)
        {
            std::cout << "no installed outline font has the " << c.script << " letters; not checked" << std::endl;
            continue;
        }
        EXPECT_TRUE (installed) << "no installed font stands in";

        std::vector<juce::Image> pictures;
        for (const auto letter : c.letters)
        {
            pictures.push_back (messagePicture (juce::String::charToString (letter)));
            EXPECT_GT (inkPixels (pictures.back()), 20) << "U+" << juce::String::toHexString ((int) letter) << " draws nothing";
            EXPECT_GT (differingPixels (pictures.back(), box), 20) << "U+" << juce::String::toHexString ((int) letter) << " is drawn as the box";
        }
        for (size_t i = 0; i < pictures.size(); ++i)
            for (size_t j = i + 1; j < pictures.size(); ++j)
                EXPECT_GT (differingPixels (pictures[i], pictures[j]), 20) << "letters " << i << " and " << j << " look the same";
    }
}

// A message naming such a file: the name keeps its own runs among the Latin
// words, is measured in the font that draws it, and wraps without losing a
// character.
TEST (MessageText, AFileNameInAnotherScriptIsMeasuredAndWrappedWhole)
{
    juce::SharedResourcePointer<OrvixFonts> fonts;
    const auto font = (*fonts)[1].withHeight (20.0f);
    const auto name = juce::String (juce::CharPointer_UTF8 ("\xd9\x85\xd9\x84\xd9\x81 \xd8\xb5\xd9\x88\xd8\xaa.wav"));
    const auto text = "Cannot read the file " + name + " now";

    const auto runs = kd::splitIntoFontRuns (text, font);
    ASSERT_EQ (runs.size(), 3u) << "Latin, the Arabic name with its space, then Latin";
    EXPECT_EQ (runs[0].font.getTypefacePtr(), font.getTypefacePtr());
    EXPECT_NE (runs[1].font.getTypefacePtr(), font.getTypefacePtr());
    EXPECT_EQ (runs[2].font.getTypefacePtr(), font.getTypefacePtr());
    EXPECT_FLOAT_EQ (runs[1].font.getHeight(), font.getHeight());
    juce::String joined;
    for (const auto& run : runs)
        joined += run.text;
    EXPECT_EQ (joined, text);

    const auto width = kd::textWidthWithFallback ("Cannot read the file", font);
    const auto lines = kd::wrapText (text, font, width);
    EXPECT_GT (lines.size(), 1);
    EXPECT_EQ (lines.joinIntoString (" "), text);
    for (const auto& line : lines)
        EXPECT_LE (kd::textWidthWithFallback (line, font), width + 0.01f) << line;
}
