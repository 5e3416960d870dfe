/*
 * Builds the dot row, text slider, tempo fader and fonts directly, with no engine or window behind
 * them, and checks the geometry, lighting, typed input and glyphs they produce. State is set
 * through public members, then a layout or update call is made and the resulting children are read
 * back. Mostly this is synchronous; a dot's click is the exception, since it arrives through the
 * message queue and has to be pumped for.
 */
#include "modules/KD_core/tools/MetronomeWidgets.h"
#include "modules/KD_core/tools/TunerWindow.h"

#include "common/MessageLoop.h"

#include <gtest/gtest.h>

TEST (MetronomePopupDots, FourDotsAreCentredInARowSizedForThirteen)
{
    MetronomePopupDotsComponent row;
    row.visibleDots = 4;
    row.updateVisibleDots();
    row.setFloatBounds (0.0f, 0.0f, 1000.0f, 100.0f);

    // Height is 95% of the row's 100 and width 0.68 of that, 64.6. Thirteen dots take 839.8 of the
    // 1000, leaving 160.2 for twelve gaps of 13.35, so the sizes do not depend on how many dots
    // are visible.
    EXPECT_FLOAT_EQ (row.dotHeight, 95.0f);
    EXPECT_NEAR (row.dotWidth, 64.6f, 1.0e-3f);
    EXPECT_NEAR (row.dotGap, (1000.0f - 13.0f * 64.6f) / 12.0f, 1.0e-3f);

    int shown = 0;
    for (auto* dot : row.dots)
        shown += dot->isVisible() ? 1 : 0;
    EXPECT_EQ (shown, 4);

    // A dot's integer position and the fractional offset in its floatBounds add up to its exact
    // place in the row; either one alone would miss the tolerance of 0.01.
    const auto left = (float) row.dots[0]->getX() + row.dots[0]->floatBounds.getX();
    const auto right = (float) row.dots[3]->getX() + row.dots[3]->floatBounds.getRight();
    EXPECT_NEAR (0.5f * (left + right), 500.0f, 0.01f);
    EXPECT_EQ (row.dots[0]->getName(), "Accent 0");
    EXPECT_EQ (row.dots[12]->getName(), "Accent 12");
}

TEST (MetronomePopupDots, BeatAtOrAboveTheVisibleCountLightsTheFirstDot)
{
    MetronomePopupDotsComponent row;
    row.visibleDots = 4;
    row.updateVisibleDots();

    // 4 is the first index past the visible dots, 12 a dot that exists but is hidden, and -1 lies
    // below the range.
    for (int beat : { 4, 12, -1 })
    {
        SCOPED_TRACE (beat);
        row.setCurrentBeat (beat);
        EXPECT_TRUE (row.dots[0]->lit);
        for (int i = 1; i < MetronomePopupDotsComponent::numDots; ++i)
            EXPECT_FALSE (row.dots[(size_t) i]->lit);
    }

    row.clearDots();
    for (auto* dot : row.dots)
        EXPECT_FALSE (dot->lit);

    int clicked = -1;
    row.accentDotClicked = [&] (int i) { clicked = i; };
    // triggerClick posts the click, so the callback runs only once messages are pumped.
    row.dots[2]->triggerClick();
    EXPECT_TRUE (kd::test::pumpMessagesUntil ([&] { return clicked == 2; }, 30000));
}

TEST (MetronomeVerticalTextSlider, TypedNumbersAreDigitsClampedToTheRange)
{
    struct Case
    {
        const char* typed;
        int expected;
    };
    // Letters are dropped, so "1x5y0" reads as 150. "2999" loses its fourth digit before the range
    // applies; clamping first would give 300 rather than 299.
    const Case cases[] { { "350", 300 }, { "12", 40 }, { "1x5y0", 150 }, { "2999", 299 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.typed);
        MetronomeVerticalTextSlider slider (40, 300, 120, 3);
        IlvaraLabel label ("value", "---", juce::Justification::centred);
        slider.attachValueLabel (&label);
        EXPECT_EQ (label.getText(), "120");

        slider.onDoubleClick();
        auto* editor = label.getCurrentTextEditor();
        ASSERT_NE (editor, nullptr);
        editor->selectAll();
        editor->insertTextAtCaret (c.typed);
        // Passing false keeps the typed text and commits it; true would discard it.
        label.hideEditor (false);

        EXPECT_EQ ((int) slider.getValue(), c.expected);
        EXPECT_EQ (label.getText(), juce::String (c.expected));
    }
}

TEST (MetronomeVerticalTextSlider, DisabledSliderOpensNoEditor)
{
    MetronomeVerticalTextSlider slider (1, 99, 10, 2);
    IlvaraLabel label ("value", "-", juce::Justification::centred);
    slider.attachValueLabel (&label);
    slider.setEnabled (false);
    slider.onDoubleClick();
    EXPECT_EQ (label.getCurrentTextEditor(), nullptr);
}

TEST (MetronomeBpmHorizontalSlider, HandleSpansTheWholeWidthAtItsEnds)
{
    MetronomeBpmHorizontalSlider fader;
    fader.setRange (40.0, 300.0, 0.0);
    fader.setFloatBounds (0.0f, 0.0f, 500.0f, 40.0f);

    fader.setValue (40.0, juce::dontSendNotification);
    EXPECT_FLOAT_EQ (fader.handleArea().getX(), fader.floatBounds.getX());
    fader.setValue (300.0, juce::dontSendNotification);
    EXPECT_FLOAT_EQ (fader.handleArea().getRight(), fader.floatBounds.getRight());
}

// Every face draws real glyphs (not an empty fallback) for each character it is
// asked to draw.
TEST (ToolFonts, EveryFaceHasAGlyphForEveryCharacterItDraws)
{
    juce::SharedResourcePointer<MetronomeFont> metronomeFont;
    juce::SharedResourcePointer<TunerFont> tunerFont;

    struct Case
    {
        const char* name;
        juce::Font font;
        juce::String characters;
    };
    const Case cases[] {
        { "accent mark", (*metronomeFont)[0], ">" },
        { "metronome texts", (*metronomeFont)[1], "TAPEMOBSCRVYINDGX()0123456789-_" },
        { "tuner display", (*tunerFont)[0], "0123456789Hz_" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto typeface = c.font.getTypefacePtr();
        ASSERT_NE (typeface, nullptr);
        // A face that failed to load could fall back to the default font, which has these
        // characters too, so the name must differ.
        EXPECT_NE (c.font.getTypefaceName(), juce::Font().getTypefaceName());

        for (auto ch : c.characters)
        {
            SCOPED_TRACE (juce::String::charToString (ch).toStdString());
            // One arrangement for each character, so that a blank outline is traced to the
            // character that caused it.
            juce::GlyphArrangement glyphs;
            glyphs.addLineOfText (c.font.withHeight (40.0f), juce::String::charToString (ch), 0.0f, 0.0f);
            ASSERT_EQ (glyphs.getNumGlyphs(), 1);
            juce::Path outline;
            glyphs.createPath (outline);
            EXPECT_FALSE (outline.isEmpty());
        }
    }
}
