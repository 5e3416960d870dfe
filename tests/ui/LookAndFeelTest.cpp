/*
 * Checks the menus and level meter of the look-and-feels, from the arithmetic to the drawn pixels.
 * menuGeometryFor, chevronFactor and litMeterBars are tested as plain functions, then through the
 * classes that apply them. menuScale is the state that links the steps: opening a combo box list
 * sets it, and item sizes follow it. Expected text widths are measured with the same font as the
 * code uses, and whole menu items are compared with a stored picture or with each other.
 */
#include "UiTestHelpers.h"

#include "modules/KD_core/ui/LookAndFeels.h"

TEST (FitTextWithEllipsis, CutsTheMiddleTwoCharactersAtATime)
{
    const auto font = kd::test::ScopedTestFonts::dejaVu().withHeight (20.0f);
    const juce::String eight = "ABCDEFGH";
    const auto widthOf = [&font] (const juce::String& s) { return font.getStringWidthFloat (s); };

    struct Case
    {
        const char* name;
        juce::String text;
        float maxWidth;
        juce::String expected;
    };
    // Each step takes two characters from the middle: ABCDEFGH loses D and E first, then C and F.
    // Half a pixel less than a step needs forces the next one. The bare dots are the end even
    // where they do not fit, while an empty text stays empty. With an odd length the longer part
    // is kept on the right.
    const Case cases[] = {
        { "fits", eight, widthOf (eight), eight },
        { "one step", eight, widthOf ("ABC...FGH"), "ABC...FGH" },
        { "two steps", eight, widthOf ("ABC...FGH") - 0.5f, "AB...GH" },
        { "only the dots fit", eight, widthOf ("..."), "..." },
        { "width 0", eight, 0.0f, "..." },
        { "negative width", eight, -10.0f, "..." },
        { "odd length", "ABCDEFG", widthOf ("AB...EFG"), "AB...EFG" },
        { "empty text", "", 0.0f, "" },
        { "one character", "W", 0.0f, "..." },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Works on a copy, as the function shortens its argument in place.
        auto text = c.text;
        fitTextWithEllipsis (text, font, c.maxWidth);
        EXPECT_EQ (text, c.expected);
    }
}

TEST (MicSelectorLookAndFeel, MenuGeometryFollowsTheEditorWidth)
{
    struct Case
    {
        float editorWidth, preferred, menu, scale, chevron;
    };
    // The preferred width is 0.37 of the editor's. The menu is at least 300 wide if the editor has
    // room, so 185 grows to 300, but an editor of 300 allows only 270. The scale is menu over
    // preferred width, 300 / 185 or about 1.62. Width 0 gives scale 1 and avoids dividing zero by
    // zero.
    const Case cases[] = {
        { 1000.0f, 370.0f, 370.0f, 1.0f, 1.0f },
        { 500.0f, 185.0f, 300.0f, 300.0f / 185.0f, 0.67f },
        { 300.0f, 111.0f, 270.0f, 270.0f / 111.0f, 0.67f },
        { 850.0f, 314.5f, 314.5f, 1.0f, 1.0f },
        { 0.0f, 0.0f, 0.0f, 1.0f, 1.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.editorWidth);
        const auto m = kd::menuGeometryFor (c.editorWidth);
        EXPECT_NEAR (m.preferredWidth, c.preferred, 1e-3f);
        EXPECT_NEAR (m.menuWidth, c.menu, 1e-3f);
        EXPECT_NEAR (m.menuScale, c.scale, 1e-4f);
        EXPECT_NEAR (kd::chevronFactor (m.menuScale), c.chevron, 1e-4f);
    }
    // The chevron shrinks as the menu scale grows, by 0.33 at most. At 1.225 half of that is
    // reached, which gives 0.835.
    EXPECT_NEAR (kd::chevronFactor (1.225f), 1.0f - 0.33f * 0.5f, 1e-5f);

    // The look-and-feel itself, with its default hooks (width 0), opening the list.
    MicSelectorLookAndFeel<OrvixColors> lnf;
    juce::ComboBox box;
    box.setBounds (0, 0, 100, 20);
    box.addItem ("one", 1);
    juce::Label label;
    label.setBounds (0, 0, 100, 20);
    // Besides returning the options, this call stores the menu scale in the look-and-feel, which
    // is read back next. Width 0 leads to scale 1, as in the last row above.
    const auto options = lnf.getOptionsForComboBoxPopupMenu (box, label);
    EXPECT_EQ (lnf.menuScale, 1.0f);
    EXPECT_EQ (options.getStandardItemHeight(), 17);
    EXPECT_EQ (options.getMaximumNumColumns(), 3);
    EXPECT_EQ (options.getTargetComponent(), &box);
}

TEST (MicSelectorLookAndFeel, ItemSizesMeasureLongNamesShortened)
{
    // Keeps the test fonts in place for the whole test, so the look-and-feel and the expected
    // widths measure the same font.
    kd::test::ScopedTestFonts fonts;
    MicSelectorLookAndFeel<OrvixColors> lnf;
    const auto font = lnf.getPopupMenuFont().withHeight (12.0f);

    const juce::String longName = "0123456789abcdefghijklmnopqrstuvwxyzABCD"; // 40 characters
    int w = 0, h = 0;
    lnf.getIdealPopupMenuItemSize (longName, false, 20, w, h);
    EXPECT_EQ (h, 20);
    // The name is cut to its first and last 14 characters around the dots before it is measured.
    // The width is 1.5 times the text plus twice the item height of 20, cut to a whole number.
    EXPECT_EQ (w, (int) (font.getStringWidthFloat ("0123456789abcd...qrstuvwxyzABCD") * 1.5f + 40.0f));

    // The text alone makes this a separator, as the flag passed is false.
    lnf.getIdealPopupMenuItemSize ("SEParator", false, 20, w, h);
    EXPECT_EQ (h, 1) << "0.1 of the 12 px font";

    lnf.getIdealPopupMenuItemSize ("x", true, 25, w, h);
    EXPECT_EQ (w, 50);
    // A separator takes a tenth of the given height, so 25 gives 2.5 and is cut to 2. Height 0
    // falls back to 10.
    EXPECT_EQ (h, 2);
    lnf.getIdealPopupMenuItemSize ("x", true, 0, w, h);
    EXPECT_EQ (h, 10);

    lnf.menuScale = 1.5f;
    lnf.getIdealPopupMenuItemSize ("item", false, 20, w, h);
    // The menu scale multiplies the item height: 20 x 1.5 = 30.
    EXPECT_EQ (h, 30);
}

TEST (BaseLookAndFeel, LevelMeterLightsBarsByRoundedLevel)
{
    struct Case
    {
        float level;
        int lastLit; // -1: none
    };
    // The last lit bar is the level times 7, rounded and held to 6 at most: 0.5 gives 3.5 and so
    // bar 4, while 0.0714 gives 0.4998 and so bar 0. Silence still lights the first bar. It takes
    // a level such as -0.2, which rounds to -1, to light none.
    const Case cases[] = { { 0.0f, 0 }, { 0.5f, 4 }, { 0.0714f, 0 }, { 0.072f, 1 }, { 5.51f / 7.0f, 6 }, { 5.49f / 7.0f, 5 }, { 1.0f, 6 },
                           { 3.0f, 6 },  { -0.2f, -1 }, { -0.05f, 0 } };

    BaseLookAndFeel<OrvixColors> lnf;
    // A shared object, so the expected colours come from the same table that the look-and-feel
    // uses.
    juce::SharedResourcePointer<OrvixColors> colours;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.level);
        EXPECT_EQ (kd::litMeterBars (c.level), c.lastLit);

        // Seven bars of 20 and six gaps of 10 fill the 200 px exactly.
        juce::Image image (juce::Image::ARGB, 200, 10, true);
        {
            juce::Graphics g (image);
            lnf.drawLevelMeter (g, 200, 10, c.level);
        }
        for (int bar = 0; bar < 7; ++bar)
        {
            const auto centreX = bar * 30 + 10; // bars 20 wide every 30 px
            EXPECT_EQ (image.getPixelAt (centreX, 5), bar <= c.lastLit ? (*colours)[59] : (*colours)[58]) << "bar " << bar;
            if (bar < 6)
            {
                // 15 px right of a bar's centre is the middle of the 10 px gap behind it, which
                // has to stay transparent.
                EXPECT_EQ (image.getPixelAt (centreX + 15, 5).getAlpha(), 0) << "gap after bar " << bar;
            }
        }
    }
}

TEST (LookAndFeelPictures, MenuItemWithChevronAndMarkedEntry)
{
    kd::test::ScopedTestFonts fonts;
    BaseLookAndFeel<OrvixColors> base;
    MicSelectorLookAndFeel<OrvixColors> mic;
    // Set directly, because no combo box is opened here to work it out.
    mic.menuScale = 1.2f;

    juce::Image image (juce::Image::ARGB, 240, 120, true);
    {
        juce::Graphics g (image);
        const juce::Rectangle<int> item (0, 0, 240, 30);
        base.drawPopupMenuItem (g, item, false, true, true, false, false, "amps_category_1", {}, nullptr, nullptr);
        // setOrigin adds to the current origin, so each call moves down one more row and the same
        // item rectangle serves all four.
        g.setOrigin (0, 30);
        base.drawPopupMenuItem (g, item, false, true, false, false, false, "Plain item", {}, nullptr, nullptr);
        g.setOrigin (0, 30);
        mic.drawPopupMenuItem (g, item, false, true, false, true, false, "Current IR.wav*", {}, nullptr, nullptr);
        g.setOrigin (0, 30);
        mic.drawPopupMenuItem (g, item, false, true, true, false, true, "More impulse responses", {}, nullptr, nullptr);
    }
    kd::test::expectMatchesReference (image, "menu_items");
}

// The list marks its current file with a trailing "*". The entry must look
// current (as a ticked one) also when the combo box ticks nothing, as after a
// restored state, and the star itself is never drawn.
TEST (MicSelectorLookAndFeel, StarMarkedEntryIsDrawnAsTheCurrentOne)
{
    kd::test::ScopedTestFonts fonts;
    MicSelectorLookAndFeel<OrvixColors> mic;

    // Draws one entry on a fresh transparent image. Only the text and the tick vary, so any
    // difference between two results comes from them.
    const auto draw = [&mic] (const juce::String& text, bool ticked)
    {
        juce::Image image (juce::Image::ARGB, 240, 30, true);
        juce::Graphics g (image);
        mic.drawPopupMenuItem (g, { 0, 0, 240, 30 }, false, true, false, ticked, false, text, {}, nullptr, nullptr);
        return image;
    };

    const auto marked = draw ("beta.wav*", false);
    EXPECT_EQ (kd::test::compareImages (marked, draw ("beta.wav", true)).max, 0) << "drawn as the ticked entry, without its star";
    // Shows that being current changes the picture at all. Without this the equality above could
    // hold even if marking had no effect.
    EXPECT_GT (kd::test::compareImages (marked, draw ("beta.wav", false)).max, 0) << "unlike an ordinary entry";
    // If a star inside the name counted as a mark, both versions would look current and be equal.
    EXPECT_GT (kd::test::compareImages (draw ("be*ta.wav", false), draw ("be*ta.wav", true)).max, 0)
        << "a star inside the name marks nothing";
}
