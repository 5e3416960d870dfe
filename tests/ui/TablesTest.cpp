/*
 * Checks the tables that widgets share: colours, fonts and tooltip texts. The tests reach them
 * through juce::SharedResourcePointer, which creates a table for its first holder and deletes it
 * with the last, so everything read from one depends on a holder still being alive. Colours and
 * fonts are looked up by number, which makes their order part of what is tested. Tooltip rows are
 * read by name and also walked as one flat array, to check every text.
 */
#include "UiTestHelpers.h"

#include "modules/KD_core/ui/FontSets.h"
#include "modules/KD_core/ui/ImageAssets.h"
#include "modules/KD_core/ui/Palettes.h"
#include "modules/KD_core/ui/TooltipTexts.h"

#include <BinaryData.h>

TEST (SharedTables, HoldersShareOneInstanceUntilTheLastLetsGo)
{
    const OrvixColors* first = nullptr;
    {
        juce::SharedResourcePointer<OrvixColors> a;
        juce::SharedResourcePointer<OrvixColors> b;
        EXPECT_EQ (&a.get(), &b.get());
        // The exact counts here and below hold only while nothing else in the process keeps an
        // OrvixColors, such as a widget left in a static.
        EXPECT_EQ (a.getReferenceCount(), 2);
        first = &a.get();
    }
    // The count is checked and not the address, because a new table may be allocated where the old
    // one was. first dangles by now and must not be read through.
    juce::SharedResourcePointer<OrvixColors> c;
    EXPECT_EQ (c.getReferenceCount(), 1) << "a fresh instance after the last holder let go";
    juce::ignoreUnused (first);
}

TEST (SharedTables, PalettesHoldOpaqueColoursAtTheirPositions)
{
    juce::SharedResourcePointer<OrvixColors> orvix;
    juce::SharedResourcePointer<KDColors> kd;
    juce::SharedResourcePointer<KDPopupColors> popup;

    struct Case
    {
        const char* name;
        juce::Colour actual, expected;
    };
    // A row added or removed ahead of a checked position shifts it: with one row dropped before
    // 76, entry 76 would read (170, 170, 170), the colour of 77. The three-argument Colour is
    // opaque, so equality covers alpha too.
    const Case cases[] = {
        { "Orvix 0", (*orvix)[0], juce::Colour (18, 18, 18) },       { "Orvix 20", (*orvix)[20], juce::Colour (178, 166, 145) },
        { "Orvix 23", (*orvix)[23], juce::Colour (178, 166, 145) },  { "Orvix 59", (*orvix)[59], juce::Colour (162, 45, 40) },
        { "Orvix 76", (*orvix)[76], juce::Colour (248, 13, 27) },    { "Orvix 77", (*orvix)[77], juce::Colour (170, 170, 170) },
        { "KD 17", (*kd)[17], juce::Colour (19, 200, 124) },         { "KD 45", (*kd)[45], juce::Colour (10, 10, 10) },
        { "popup 0", (*popup)[0], juce::Colour (39, 40, 43) },       { "popup 21", (*popup)[21], juce::Colour (176, 29, 30) },
        { "popup 26", (*popup)[26], juce::Colour (244, 67, 54) },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (c.actual, c.expected);
    }
    for (const auto& colour : orvix->entries)
        EXPECT_TRUE (colour.isOpaque());
}

TEST (EmbeddedFonts, KeepTheirTypefaceThroughHeightKerningAndUnderline)
{
    const auto font = kd::test::ScopedTestFonts::dejaVu();
    ASSERT_NE (font.getTypefacePtr(), nullptr);
    const auto typeface = font.getTypefacePtr();
    EXPECT_EQ (font.getTypefaceName(), "DejaVu Sans");
    EXPECT_FLOAT_EQ (font.getHeight(), 14.0f);

    // The changes are made on copies, so font stays plain for the width comparison below.
    auto underlined = font;
    underlined.setUnderline (true);
    auto kerned = font;
    kerned.setExtraKerningFactor (0.4f);

    struct Case
    {
        const char* name;
        juce::Font font;
    };
    // The checks after the loop pick rows 1 and 2 by index, so new rows belong at the end.
    const Case cases[] = { { "withHeight", font.withHeight (31.0f) }, { "underlined", underlined.withHeight (9.0f) },
                           { "kerned", kerned.withHeight (20.0f) } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Comparing pointers also catches a second typeface that merely has the same name.
        EXPECT_EQ (c.font.getTypefacePtr(), typeface) << "no silent fall-back to a system font";
    }
    EXPECT_TRUE (cases[1].font.isUnderlined());
    EXPECT_FLOAT_EQ (cases[2].font.getExtraKerningFactor(), 0.4f);
    // Both fonts are 20 high, so only the kerning can make a difference. JUCE takes it as a share
    // of the height: 0.4 * 20 = 8 px for each letter.
    EXPECT_GT (cases[2].font.getStringWidthFloat ("Orvix"), font.withHeight (20.0f).getStringWidthFloat ("Orvix"));

    // Unreadable bytes and no bytes at all both give the default font, so a caller gets a usable
    // font either way.
    EXPECT_EQ (kd::fontFromData ("not a font", 10).getTypefaceName(), juce::Font().getTypefaceName());
    EXPECT_EQ (kd::fontFromData (nullptr, 0).getTypefaceName(), juce::Font().getTypefaceName());
}

TEST (EmbeddedFonts, SetsUseTheEmbeddedFiles)
{
    // Absent font resources skip the test and do not fail it; the two names stand for the whole
    // set.
    if (findNamedResource ("Montserrat_Light_ttf").data == nullptr || findNamedResource ("tuner_digital_font_ttf").data == nullptr)
        GTEST_SKIP() << "the embedded fonts are not there yet";

    juce::SharedResourcePointer<OrvixFonts> fonts;
    const auto& f = *fonts;
    for (size_t i = 0; i < OrvixFonts::size; ++i)
    {
        SCOPED_TRACE (i);
        EXPECT_FLOAT_EQ (f[i].getHeight(), 14.0f);
        EXPECT_EQ (f[i].withHeight (30.0f).getTypefacePtr(), f[i].getTypefacePtr());
    }
    // Entries 5, 6, 10 and 14 each have a trait of their own, so a list shifted by one fails here:
    // entry 6 would lose its 0.4 kerning.
    EXPECT_TRUE (f[0].getTypefaceName().startsWith ("Montserrat"));
    EXPECT_FALSE (f[4].getTypefaceName().startsWith ("Montserrat"));
    EXPECT_TRUE (f[5].isUnderlined());
    EXPECT_FLOAT_EQ (f[6].getExtraKerningFactor(), 0.4f);
    EXPECT_FLOAT_EQ (f[10].getExtraKerningFactor(), 0.1f);
    EXPECT_FLOAT_EQ (f[14].getExtraKerningFactor(), 0.05f);
    EXPECT_NE (f[0].getTypefacePtr(), f[6].getTypefacePtr()) << "each entry has its own typeface";
}

TEST (TooltipTexts, RowsCarryTheirTextsAndTheSlipsAreMended)
{
    juce::SharedResourcePointer<KDTooltipTexts> kd;
    juce::SharedResourcePointer<OrvixTooltipTexts> orvix;
    juce::SharedResourcePointer<OrvixModelTooltipTexts> model;

    EXPECT_EQ (kd->close.description, "Close Window");
    EXPECT_EQ (kd->settings.helpText, kd->settingsSecond.helpText);
    EXPECT_EQ (kd->speedTrainerIncrease.description, kd->speedTrainerIncreaseSecond.description);
    EXPECT_EQ (kd->speedTrainerInterval.helpText, kd->speedTrainerIntervalSecond.helpText);
    EXPECT_EQ (kd->decreaseBeats.name, "Decrease beats");
    EXPECT_EQ (kd->decreaseBeats.description, "Decrease the number of beats");

    EXPECT_EQ (model->cab1.name, "Modern Cab");
    EXPECT_EQ (model->cab2.name, "Vintage Cab");
    // Both tables have a cab1 row; the model's text must not leak into the plain table.
    EXPECT_EQ (orvix->cab1.name, "Cab 1") << "the plain table keeps its own rows";

    // Every text of the three tables, checked for the slips the texts once had.
    // The tables are plain sequences of rows (the sizes are checked below).
    juce::StringArray all;
    const auto collect = [&all] (const auto& table)
    {
        const auto* rows = reinterpret_cast<const TooltipRow*> (&table);
        for (size_t i = 0; i < sizeof (table) / sizeof (TooltipRow); ++i)
            all.addArray ({ rows[i].name, rows[i].description, rows[i].helpText });
    };
    // collect() divides the table's size by that of a row, so a table may hold nothing but rows.
    // 53 rows give 159 texts and 36 give 108. Adding a row means raising its count here.
    static_assert (sizeof (KDTooltipTexts) == 53 * sizeof (TooltipRow));
    static_assert (sizeof (OrvixTooltipTexts) == 36 * sizeof (TooltipRow));
    collect (*kd);
    collect (*orvix);
    collect (*model);

    for (const auto& text : all)
    {
        SCOPED_TRACE (text);
        EXPECT_TRUE (text.isNotEmpty());
        // The match is on fragments: "minut " with its space finds the cut-off word but lets
        // "minute " pass, since an e follows the t there.
        for (const char* slip : { "Genereal", "Dob't", "minut ", "minut)", "Settgs", "referefence", "turn recording.", "or disabled" })
            EXPECT_FALSE (text.contains (slip));
    }
}

TEST (TooltipTexts, RowGivesTheControlItsAccessibilityTexts)
{
    juce::SharedResourcePointer<KDTooltipTexts> kd;
    juce::Component control;
    // The row's three texts become the component's name, description and help text. A plain
    // Component is enough to receive them.
    kd->gateThreshold.applyTo (control);
    EXPECT_EQ (control.getName(), "Gate Threshold");
    EXPECT_EQ (control.getDescription(), "Gate Threshold value");
    EXPECT_TRUE (control.getHelpText().startsWith ("Set at which point"));
}
