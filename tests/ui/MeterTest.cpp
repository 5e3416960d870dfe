/*
 * Checks the level meter and the popup's text field. The meter tests set level, clip and active as
 * plain fields, render the component into an image, then look at single pixels or compare with a
 * reference picture; the decibel scale itself is tested through its free function. The text field
 * tests cover the length limit, the password character, the colours and the caret, which has to
 * come and go with the keyboard focus. That last test works in a DesktopHost and pumps messages
 * after each step.
 */
#include "UiTestHelpers.h"

#include "modules/KD_core/ui/KDPopupTextEditor.h"
#include "modules/KD_core/ui/LevelMeter.h"

#include <limits>

TEST (LevelMeter, BarLengthFollowsTheDecibelScale)
{
    struct Case
    {
        const char* name;
        float level, fraction;
    };
    // The scale is linear in decibels, 0.96 / 60 = 0.016 of the bar per dB from -60 dB up. So -6
    // dB, a gain of 10^(-6/20) = 0.5011872, fills 54 * 0.016 = 0.864, and the same slope reaches
    // the full bar at +2.5 dB: 62.5 * 0.016 = 1. Levels beyond either end are clamped, and NaN
    // counts as silence.
    const Case cases[] = {
        { "silence", 0.0f, 0.0f },
        { "negative", -0.5f, 0.0f },
        { "-60 dB", 0.001f, 0.0f },
        { "-6 dB", 0.5011872f, (-6.0f + 60.0f) * 0.96f / 60.0f },
        { "0 dBFS", 1.0f, 0.96f },
        { "+2.5 dB", 1.3335214f, 1.0f },
        { "+20 dB", 10.0f, 1.0f },
        { "NaN", std::numeric_limits<float>::quiet_NaN(), 0.0f },
        { "infinite", std::numeric_limits<float>::infinity(), 1.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_NEAR (kd::meterFillFraction (c.level), c.fraction, 1e-4f);
    }
}

TEST (LevelMeter, ClipMarkerAndInactiveTrack)
{
    juce::SharedResourcePointer<OrvixColors> colours;
    LevelMeter<OrvixColors> meter;
    meter.setFloatBounds (0.0f, 0.0f, 200.0f, 10.0f); // e = 8, track 181.6

    // The marker is 0.04 * 200 = 8 pixels wide, from 192 to 200, so x = 196 lies inside it and x =
    // 190 just beside it. At level zero there is no bar that could colour the second pixel.
    meter.clip = true;
    meter.level = 0.0f;
    auto image = kd::test::renderComponent (meter);
    EXPECT_EQ (image.getPixelAt (196, 5), (*colours)[17]) << "the marker covers the right-most 0.04";
    EXPECT_EQ (image.getPixelAt (190, 5).getAlpha(), 0);

    // clip stays set from the first half, so this render also shows that an inactive meter ignores
    // it.
    meter.active = false;
    image = kd::test::renderComponent (meter);
    EXPECT_EQ (image.getPixelAt (100, 5), (*colours)[15]);
    EXPECT_EQ (image.getPixelAt (196, 5).getAlpha(), 0) << "inactive: only the track, even with clip";
}

TEST (LevelMeterPictures, SilenceMinus60Minus6AndFullScaleWithClip)
{
    struct Case
    {
        const char* name;
        float level;
        bool clip, glow;
    };
    const Case cases[] = {
        { "meter_silence", 0.0f, false, false },
        { "meter_minus60", 0.001f, false, false },
        { "meter_minus6", 0.5011872f, false, true },
        { "meter_0dbfs_clip", 1.0f, true, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        LevelMeter<OrvixColors> meter;
        meter.drawGlow = c.glow;
        // The fractional origin puts edges between pixels, so the reference fixes their
        // anti-aliasing too.
        meter.setFloatBounds (0.5f, 0.3f, 160.0f, 8.0f);
        meter.level = c.level;
        meter.clip = c.clip;
        kd::test::expectMatchesReference (kd::test::renderComponent (meter), c.name);
    }
}

TEST (KDPopupTextEditor, RefusesThe35thCharacterAndHidesPasswords)
{
    KDPopupTextEditor name (false);
    name.setBounds (0, 0, 300, 30);
    // Inserting 40 characters at once must keep the first 34, not drop the whole insertion.
    name.insertTextAtCaret (juce::String::repeatedString ("a", 40));
    EXPECT_EQ (name.getText().length(), 34);
    EXPECT_FALSE (name.isMultiLine());

    KDPopupTextEditor secret (true);
    EXPECT_EQ (secret.getPasswordCharacter(), (juce::juce_wchar) 0x2022);

    juce::SharedResourcePointer<KDPopupColors> colours;
    EXPECT_EQ (name.findColour (juce::TextEditor::backgroundColourId), (*colours)[4]);
    EXPECT_EQ (name.findColour (juce::TextEditor::highlightColourId), (*colours)[5]);

    KDPopupTextEditorLookAndFeel lnf;
    // The image starts out transparent, so black at its centre can come from the look-and-feel's
    // fill alone.
    juce::Image image (juce::Image::ARGB, 300, 30, true);
    juce::Graphics g (image);
    lnf.fillTextEditorBackground (g, 300, 30, name);
    EXPECT_EQ (image.getPixelAt (150, 15), juce::Colours::black);
}

// JUCE's caret blinks on a timer from its first placing on, with or without
// the focus, for as long as it exists: a field in a closed popup would wake the
// program three times a second for nothing.
TEST (KDPopupTextEditor, HasABlinkingCaretOnlyWhileFocused)
{
    auto hasCaret = [] (juce::Component& root)
    {
        // A std::function captured by reference can call itself, which makes this a depth-first
        // search of the whole subtree; a caret nested below the direct children is found too.
        std::function<bool (juce::Component&)> find = [&] (juce::Component& c)
        {
            if (dynamic_cast<juce::CaretComponent*> (&c) != nullptr)
                return true;
            for (auto* child : c.getChildren())
                if (find (*child))
                    return true;
            return false;
        };
        return find (root);
    };

    kd::test::DesktopHost host (400, 60);
    // Declared after the host, so the fields are destroyed first, while the root they are children
    // of still exists.
    KDPopupTextEditor name (false), other (false);
    for (auto* field : { &name, &other })
        host.root().addAndMakeVisible (*field);
    name.setBounds (0, 0, 300, 30);
    other.setBounds (0, 30, 300, 30);
    for (auto* field : { &name, &other })
    {
        field->setText ("take 1");
        field->moveCaretToEnd(); // JUCE's caret starts blinking here
    }

    // The display is shared: a window of another test may take the focus and
    // give it back to either field, so each step compares the carets with
    // where the focus is, whichever field has it.
    const struct
    {
        const char* step;
        std::function<void()> act;
    } steps[] = {
        { "as made", [] {} },
        { "name focused", [&] { name.grabKeyboardFocus(); } },
        { "focus moved on", [&] { other.grabKeyboardFocus(); } },
        { "focus given away", [&] { other.giveAwayKeyboardFocus(); } },
    };
    for (const auto& s : steps)
    {
        SCOPED_TRACE (s.step);
        s.act();
        // Lets the focus change be delivered before the carets are compared.
        kd::test::pumpMessagesFor (20);
        for (auto* field : { &name, &other })
        {
            EXPECT_EQ (hasCaret (*field), field->hasKeyboardFocus (false)) << "caret without focus, or focus without caret";
            EXPECT_EQ (field->getMouseCursor(), juce::MouseCursor (juce::MouseCursor::IBeamCursor));
        }
    }
}
