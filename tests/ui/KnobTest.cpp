/*
 * Drives the knobs with simulated mouse moves, presses and keys, and checks the value, the
 * read-out label and the chosen picture frame. KnobOnFace wires a KDPopupLabelKnob to a hidden
 * label in the same parent, and the knob then shows, hides, places and fills that label. Two
 * timers take part: the knob's own delays showing on hover, and the label's delays hiding after
 * some releases. They fire only while messages are pumped, so the tests wait on a condition. The
 * switch showValuePopups is static and affects all knobs, so the tests that rely on it restore it.
 */
#include "UiTestHelpers.h"

#include "modules/KD_core/ui/Knobs.h"

#include <cmath>

namespace
{
KDSliderValueLabel makeLabel()
{
    return KDSliderValueLabel (juce::Colours::white, juce::Colours::black, juce::Colours::red, 0.5f);
}

// A knob with a hidden read-out in a shared parent, as the editor builds them.
struct KnobOnFace
{
    // The knob is made visible at once, but the label is only added as a child and stays hidden
    // until the knob shows it.
    explicit KnobOnFace (juce::Component& parent)
    {
        parent.addAndMakeVisible (knob);
        parent.addChildComponent (label);
        // The knob gets only a pointer. The label remains a member of this struct, next to the
        // knob.
        knob.valueLabel = &label;
        knob.setRange (0.0, 10.0, 0.1);
        label.popupWidth = 40.0f;
        label.popupHeight = 16.0f;
        label.gap = 2.0f;
        // Puts the centre at (100, 100), the point at which the mouse tests aim.
        knob.setFloatBounds (60.0f, 60.0f, 80.0f, 80.0f);
    }

    KDPopupLabelKnob knob;
    KDSliderValueLabel label { juce::Colours::white, juce::Colours::black, juce::Colours::red, 0.5f };
};

// Sets the static switch on entry as well, so a test does not depend on what an earlier one left,
// and turns it on again afterwards.
struct PopupSwitch
{
    PopupSwitch() { KDPopupLabelKnob::showValuePopups = true; }
    ~PopupSwitch() { KDPopupLabelKnob::showValuePopups = true; }
};
} // namespace

TEST (KDSliderValueLabel, ReadOutFloorsWithAFewUlpsOfTolerance)
{
    struct Case
    {
        float value, scale;
        int decimals;
        bool strip;
        const char* text;
    };
    // Values are scaled and rounded down at the last shown decimal, so -3.25 gives -3.3 and 7.39
    // gives 7.3. The tolerance absorbs float error: 6.1f is slightly below 6.1 and would otherwise
    // read 6.0, and -81.8f is slightly below -81.8 and would read -81.81. Stripping removes a
    // single zero, so 2.00 becomes 2.0.
    const Case cases[] = {
        { -81.8f, 1.0f, 2, false, "-81.80" }, { -81.8f, 1.0f, 2, true, "-81.8" },  { -3.25f, 1.0f, 1, false, "-3.3" },
        { 7.39f, 1.0f, 1, false, "7.3" },     { 1.5f, 1.0f, 2, true, "1.5" },      { 2.0f, 1.0f, 2, true, "2.0" },
        { 0.3f, 1.0f, 1, false, "0.3" },      { 6.1f, 1.0f, 1, false, "6.1" },     { 0.7f, 10.0f, 1, false, "7.0" },
        { -60.0f, 1.0f, 1, false, "-60.0" },  { 12.0f, 1.0f, 0, false, "12" },     { 9.99f, 1.0f, 1, false, "9.9" },
        { 1.0e-6f, 1.0f, 2, false, "0.00" },  { 123456.7f, 1.0f, 1, false, "123456.7" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.value) + " x" + juce::String (c.scale) + " at " + juce::String (c.decimals));
        // A fresh label for each row, so no setting of the previous row carries over.
        auto label = makeLabel();
        label.scale = c.scale;
        label.decimals = c.decimals;
        label.stripTrailingZero = c.strip;
        label.setValue (c.value);
        EXPECT_EQ (label.text, c.text);
    }

    auto label = makeLabel();
    // The text ends in a zero on purpose for the check below: stripping would shorten it, and
    // applying the scale would turn 1.50 into 150.00.
    label.formatter = [] (float v, int decimals) { return juce::String (v, decimals) + "!0"; };
    label.scale = 100.0f;
    label.setValue (1.5f);
    EXPECT_EQ (label.text, "1.50!0") << "a formatter ignores scale and the trailing-zero rule";
}

TEST (KDPopupLabelKnob, ReadOutSitsAboveTheKnob)
{
    juce::Component face;
    face.setBounds (0, 0, 300, 300);
    KnobOnFace k (face);
    // The fractions matter: counting from 60.5 instead of the integer position would move the
    // label half a pixel.
    k.knob.setFloatBounds (60.5f, 80.25f, 100.0f, 50.0f); // integer position (60, 80)
    k.knob.positionValueLabel();

    // X = 60 + 0.44 x 100 - 20 = 84; Y = 80 - 0.12 x 50 - 2 - 16 = 56
    EXPECT_EQ (k.label.getBounds(), juce::Rectangle<int> (84, 56, 40, 16));
    EXPECT_NEAR (k.label.floatBounds.getX(), 0.0f, 1e-4f);
}

// Follows one label through its states in sequence. Each block starts from the state the previous
// one left, so the order of the blocks matters.
TEST (KDPopupLabelKnob, HoverPressAndTimersDriveTheReadOut)
{
    PopupSwitch restore;
    kd::test::DesktopHost host (300, 300);
    KnobOnFace k (host.root());
    const juce::Point<float> centre (100.0f, 100.0f);

    // Hover: after the delay the read-out shows with the current value.
    k.knob.setValue (5.0, juce::dontSendNotification);
    host.advanceClock (1000);
    host.move (centre);
    // Entering the knob only starts the delay. The label is shown later, by the timer callback.
    EXPECT_TRUE (k.knob.isTimerRunning());
    EXPECT_EQ (k.knob.getTimerInterval(), 1000);
    // Pumps messages because the timer cannot fire otherwise, and ends once the label is visible.
    EXPECT_TRUE (kd::test::pumpMessagesUntil ([&] { return k.label.isVisible(); }, 30000));
    EXPECT_EQ (k.label.text, "5.0");
    // The hover timer runs once and stops itself when it has shown the label.
    EXPECT_FALSE (k.knob.isTimerRunning());

    // Still hovered when the timer fires again: stays.
    k.knob.timerCallback();
    EXPECT_TRUE (k.label.isVisible());

    // Leaving hides it.
    host.leave();
    EXPECT_FALSE (k.label.isVisible());

    // Press shows at once; an ordinary release hides at once.
    host.advanceClock (1000);
    host.move (centre);
    host.press (centre);
    EXPECT_TRUE (k.label.isVisible());
    EXPECT_FALSE (k.knob.isTimerRunning()) << "the press stops the hover timer";
    host.release (centre);
    // The label goes although the mouse is still over the knob, so the release decides here and
    // not the hover state.
    EXPECT_FALSE (k.label.isVisible());

    // Alt: the release leaves it up for the timed hide.
    host.advanceClock (1000);
    host.press (centre, juce::ModifierKeys::altModifier);
    host.release (centre, juce::ModifierKeys::altModifier);
    EXPECT_TRUE (k.label.isVisible());
    // pendingHide marks that the label's own 400 ms timer is now in charge of hiding. While it is
    // set, leaving the knob does not hide the label early.
    EXPECT_TRUE (k.label.pendingHide);
    EXPECT_EQ (k.label.getTimerInterval(), 400);
    host.leave();
    EXPECT_TRUE (k.label.isVisible()) << "a pending hide survives leaving";
    EXPECT_TRUE (kd::test::pumpMessagesUntil ([&] { return ! k.label.isVisible(); }, 30000));
    // The flag is cleared together with the hiding. Left set, it would keep a later leave from
    // hiding the label.
    EXPECT_FALSE (k.label.pendingHide);

    // A value change cancels a pending hide.
    k.label.setVisible (true);
    k.label.startTimer (400);
    k.label.pendingHide = true;
    // The synchronous notification runs the knob's reaction before setValue returns, so the checks
    // can follow directly.
    k.knob.setValue (7.3, juce::sendNotificationSync);
    EXPECT_FALSE (k.label.pendingHide);
    EXPECT_FALSE (k.label.isTimerRunning());
    EXPECT_EQ (k.label.text, "7.3");
}

TEST (KDPopupLabelKnob, CtrlWithCommandStillShowsButDoesNotMove)
{
    // Declared first and so destroyed last: the switch is restored after the knob and the host are
    // gone.
    PopupSwitch restore;
    kd::test::DesktopHost host (300, 300);
    KnobOnFace k (host.root());
    int hooks = 0, extras = 0;
    k.knob.additionalOnMouseDown = [&] { ++hooks; };
    k.knob.onValueChangeExtra = [&] { ++extras; };
    k.knob.setValue (5.0, juce::dontSendNotification);

    // Outside macOS, JUCE gives commandModifier the same bit as ctrlModifier, so combining the two
    // named flags there would set only one bit.
    const juce::ModifierKeys both (2 | 8);
    host.advanceClock (1000);
    host.move ({ 100.0f, 100.0f }, both);
    host.press ({ 100.0f, 100.0f }, both);
    // Moves 35 px upwards in small steps. The second half of the test shows that an upward drag
    // without these keys raises the value.
    for (float y = 95.0f; y >= 65.0f; y -= 5.0f)
        host.drag ({ 100.0f, y }, both);
    host.release ({ 100.0f, 65.0f }, both);

    // The press hook still runs once, even though the drag that follows is ignored.
    EXPECT_EQ (hooks, 1);
    EXPECT_DOUBLE_EQ (k.knob.getValue(), 5.0);
    EXPECT_EQ (extras, 0);
    EXPECT_TRUE (k.label.isVisible()) << "the release with both held leaves the read-out up";

    // With the switch off nothing ever shows, but the text follows the value.
    host.leave();
    // The first half left the label up, so it is hidden by hand to make any showing in the second
    // half visible to the check.
    k.label.setVisible (false);
    KDPopupLabelKnob::showValuePopups = false;
    host.advanceClock (1000);
    host.move ({ 100.0f, 100.0f });
    host.press ({ 100.0f, 100.0f });
    for (float y = 95.0f; y >= 40.0f; y -= 5.0f)
        host.drag ({ 100.0f, y });
    EXPECT_FALSE (k.label.isVisible());
    EXPECT_GT (k.knob.getValue(), 5.0);
    // The value reached depends on the drag response, so the expected text is worked out from it,
    // with the same rounding down to one decimal and a small tolerance.
    EXPECT_EQ (k.label.text, juce::String (std::floor (k.knob.getValue() * 10.0 + 1e-6) / 10.0, 1));
    EXPECT_GT (extras, 0);
    host.release ({ 100.0f, 40.0f });
}

TEST (MainKnob, KeysJumpAndStepUnlessAModifierIsHeld)
{
    MainKnob knob ("DialWithRef0", 126);
    knob.setRange (0.0, 10.0, 0.5);
    // The double-click value doubles as the target of the Delete key.
    knob.setDoubleClickReturnValue (true, 3.0);

    struct Case
    {
        const char* name;
        juce::KeyPress key;
        double start, expected;
        bool handled;
    };
    // Page Up and Page Down move by one interval, 7.0 to 7.5 or 6.5. With a modifier held the key
    // is reported as not handled and the value stays, so JUCE can offer the key to the parent.
    const Case cases[] = {
        { "Delete resets", juce::KeyPress (juce::KeyPress::deleteKey), 7.0, 3.0, true },
        { "Home", juce::KeyPress (juce::KeyPress::homeKey), 7.0, 0.0, true },
        { "End", juce::KeyPress (juce::KeyPress::endKey), 7.0, 10.0, true },
        { "Page Up", juce::KeyPress (juce::KeyPress::pageUpKey), 7.0, 7.5, true },
        { "Page Down", juce::KeyPress (juce::KeyPress::pageDownKey), 7.0, 6.5, true },
        { "Shift+Delete", juce::KeyPress (juce::KeyPress::deleteKey, juce::ModifierKeys::shiftModifier, 0), 7.0, 7.0, false },
        { "Alt+Home", juce::KeyPress (juce::KeyPress::homeKey, juce::ModifierKeys::altModifier, 0), 7.0, 7.0, false },
        { "a letter", juce::KeyPress ('x'), 7.0, 7.0, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        knob.setValue (c.start, juce::dontSendNotification);
        EXPECT_EQ (knob.keyPressed (c.key), c.handled);
        EXPECT_DOUBLE_EQ (knob.getValue(), c.expected);
    }

    // An interval of 0 means a continuous range, which gives Page Up no step size.
    knob.setRange (0.0, 10.0, 0.0);
    knob.setValue (4.0, juce::dontSendNotification);
    EXPECT_FALSE (knob.keyPressed (juce::KeyPress (juce::KeyPress::pageUpKey))) << "no interval, no step";
    EXPECT_DOUBLE_EQ (knob.getValue(), 4.0);
}

TEST (MainKnob, PaintsTheFrameOfItsValueAndSkipsMissingFrames)
{
    MainKnob knob ("DialWithRef0", 126);
    ASSERT_EQ (knob.frames.getNumFrames(), 127);
    // Gives the knob drawn dials whose angle runs from -2.4 to 2.4 over the 127 frames. Frame 40
    // is left invalid to make a hole.
    for (int i = 0; i <= 126; ++i)
        knob.appendSourceImage (i == 40 ? juce::Image() : kd::test::dialFixture (96, -2.4f + 4.8f * (float) i / 126.0f, juce::Colour (60, 60, 66)));
    knob.setRange (0.0, 10.0);
    knob.setFloatBounds (0.4f, 0.2f, 64.0f, 64.0f);

    struct Case
    {
        double value;
        int frame;
    };
    // The frame is the proportion times 126, cut to a whole number: 3.2 gives 40.32 and so 40, and
    // 9.99 gives 125.87 and so 125. Only the very end of the range reaches 126.
    const Case cases[] = { { 0.0, 0 }, { 5.0, 63 }, { 10.0, 126 }, { 3.2, 40 }, { 9.99, 125 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.value);
        knob.setValue (c.value, juce::dontSendNotification);
        EXPECT_EQ (knob.currentFrame(), c.frame);
    }

    knob.setValue (3.2, juce::dontSendNotification);
    // The appended picture counts even when it is invalid: no neighbouring frame and no frame of
    // the strip is painted in its place.
    EXPECT_EQ (kd::test::renderComponent (knob).getPixelAt (32, 32).getAlpha(), 0) << "missing frame 40 paints nothing";

    for (const auto& [value, name] : { std::pair { 0.0, "knob_frame_0" }, { 5.0, "knob_frame_63" }, { 10.0, "knob_frame_126" } })
    {
        SCOPED_TRACE (name);
        knob.setValue (value, juce::dontSendNotification);
        kd::test::expectMatchesReference (kd::test::renderComponent (knob), name);
    }

    // A skewed range picks the frame from the skewed proportion.
    knob.setSkewFactorFromMidPoint (2.0);
    knob.setValue (2.0, juce::dontSendNotification);
    EXPECT_EQ (knob.currentFrame(), 63);
}
