/*
 * Tests components that are placed with float coordinates on a whole-pixel grid, and the filter
 * that blocks mouse input while Ctrl and Command are held together. Placement is checked on bare
 * components: the whole-pixel bounds, the fraction kept in floatBounds and the number of resized()
 * calls. The mouse tests need a desktop host with a real peer and send clicks and drags through
 * it, with and without the blocked modifiers.
 */
#include "UiTestHelpers.h"

#include "modules/KD_core/ui/FloatPrecisionComponents.h"

#include <limits>

namespace
{
// Counts layout passes, which shows whether a placement was acted on even when the bounds look the
// same afterwards.
struct CountingComponent : FloatPrecisionComponent
{
    void resized() override { ++resizedCalls; }
    int resizedCalls = 0;
};

constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();
constexpr float infinity = std::numeric_limits<float>::infinity();

// Written as raw bits because JUCE gives its Command and Ctrl constants the same value outside
// Apple platforms, where the named flags could not express both keys at once.
const juce::ModifierKeys ctrlAndCommand { 2 | 8 };
const juce::ModifierKeys commandOnly { 8 };
const juce::ModifierKeys ctrlOnly { 2 };
} // namespace

TEST (FloatPrecisionPositioner, PlacesOnTheEnclosingPixelsAndKeepsTheSubPixelOffset)
{
    struct Case
    {
        const char* name;
        float x, y, w, h;
        juce::Rectangle<int> bounds;
        juce::Rectangle<float> floatBounds;
    };
    // Bounds run from the floor of the start to the ceiling of the end. In the first row x covers
    // 10.3 to 30.7, so pixels 10 to 31, a width of 21 with 0.3 left over. A start of -0.5 floors
    // to -1, not 0, so its offset is +0.5. The centred row starts at 11 - 1.25 = 9.75 and ends at
    // 12.25: pixels 9 to 13.
    const Case cases[] = {
        { "fractional", 10.3f, 5.75f, 20.4f, 8.5f, { 10, 5, 21, 10 }, { 0.3f, 0.75f, 20.4f, 8.5f } },
        { "negative start", -0.5f, 0.0f, 4.0f, 4.0f, { -1, 0, 5, 4 }, { 0.5f, 0.0f, 4.0f, 4.0f } },
        { "whole numbers", 3.0f, 7.0f, 12.0f, 6.0f, { 3, 7, 12, 6 }, { 0.0f, 0.0f, 12.0f, 6.0f } },
        { "zero size", 2.5f, 2.5f, 0.0f, 0.0f, { 2, 2, 1, 1 }, { 0.5f, 0.5f, 0.0f, 0.0f } },
        { "from centre", 0.0f, 0.0f, 0.0f, 0.0f, { 9, 19, 4, 4 }, { 0.75f, 0.75f, 2.5f, 2.5f } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        CountingComponent component;
        // This row leaves its x, y, w and h at zero, since the centre and size are given here
        // instead.
        if (juce::String (c.name) == "from centre")
            component.setFloatBoundsFromCentre (11.0f, 21.0f, 2.5f, 2.5f);
        else
            component.setFloatBounds (c.x, c.y, c.w, c.h);

        EXPECT_EQ (component.getBounds(), c.bounds);
        // The offset comes from a subtraction, which loses some float precision, so it gets a
        // tolerance that the unchanged width and height do not need.
        EXPECT_NEAR (component.floatBounds.getX(), c.floatBounds.getX(), 1e-5f);
        EXPECT_NEAR (component.floatBounds.getY(), c.floatBounds.getY(), 1e-5f);
        EXPECT_FLOAT_EQ (component.floatBounds.getWidth(), c.floatBounds.getWidth());
        EXPECT_FLOAT_EQ (component.floatBounds.getHeight(), c.floatBounds.getHeight());
    }
}

TEST (FloatPrecisionPositioner, IgnoresNonFiniteNegativeAndHugePlacements)
{
    struct Case
    {
        const char* name;
        float x, y, w, h;
    };
    // NaN and infinity have no whole-pixel value, and 3.0e9 is above the largest int, 2147483647.
    const Case cases[] = {
        { "NaN x", notANumber, 0, 10, 10 },     { "infinite width", 0, 0, infinity, 10 }, { "-inf y", 0, -infinity, 10, 10 },
        { "negative width", 0, 0, -5, 10 }, { "negative height", 0, 0, 5, -1 }, { "beyond int", 3.0e9f, 0, 10, 10 },
        { "end beyond int", 0, 0, 1.0e9f, 1.0e9f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        CountingComponent component;
        // A valid placement comes first, so there are bounds, an offset and a call count that the
        // refused one must leave alone.
        component.setFloatBounds (1.5f, 2.5f, 3.0f, 4.0f);
        const auto before = component.getBounds();
        const auto floatBefore = component.floatBounds;
        const auto calls = component.resizedCalls;

        component.setFloatBounds (c.x, c.y, c.w, c.h);
        EXPECT_EQ (component.getBounds(), before);
        EXPECT_EQ (component.floatBounds, floatBefore);
        EXPECT_EQ (component.resizedCalls, calls);
    }
}

TEST (FloatPrecisionPositioner, RelaysOutEvenWhenTheIntegerBoundsStayTheSame)
{
    CountingComponent component;
    component.setFloatBounds (10.2f, 4.0f, 20.0f, 10.0f);
    EXPECT_EQ (component.resizedCalls, 2) << "once for the new size, once for the placement";

    // The whole-pixel bounds are unchanged, so JUCE itself does not call resized(); the one extra
    // call comes from the placement.
    component.setFloatBounds (10.2f, 4.0f, 20.0f, 10.0f);
    EXPECT_EQ (component.resizedCalls, 3);

    // 10.6 to 30.6 covers the same pixels as 10.2 to 30.2. Without the extra layout pass, contents
    // drawn from floatBounds would stay at the old offset.
    component.setFloatBounds (10.6f, 4.0f, 20.0f, 10.0f); // same pixels, new offset
    EXPECT_EQ (component.getBounds(), juce::Rectangle<int> (10, 4, 21, 10));
    EXPECT_EQ (component.resizedCalls, 4);
    EXPECT_NEAR (component.floatBounds.getX(), 0.6f, 1e-5f);
}

TEST (FloatPrecisionLabel, TextHeightFollowsThePlacedHeight)
{
    FloatPrecisionLabel label ("name", "text");
    // The font comes in at height 20 but takes the height of the placed box, 12.5; its own height
    // does not count.
    label.setFloatBounds (juce::Font (20.0f), 0.0f, 0.0f, 50.0f, 12.5f);
    EXPECT_FLOAT_EQ (label.getFont().getHeight(), 12.5f);

    label.setFloatBoundsFromCentre (juce::Font (20.0f), 30.0f, 30.0f, 50.0f, 7.25f);
    EXPECT_FLOAT_EQ (label.getFont().getHeight(), 7.25f);
    EXPECT_EQ (label.getJustificationType(), juce::Justification::left);
}

TEST (FloatPrecisionMouseFilter, CtrlWithCommandBlocksToggleButtonsOtherModifiersPass)
{
    kd::test::DesktopHost host (200, 100);
    // Without a peer the simulated mouse events would have no window to arrive at, so the test
    // stops here.
    ASSERT_TRUE (host.hasPeer());

    struct Case
    {
        const char* name;
        juce::ModifierKeys mods;
        bool toggles;
    };
    const Case cases[] = {
        { "no modifier", {}, true },
        { "Command alone", commandOnly, true },
        { "Ctrl alone (Command on Linux)", ctrlOnly, true },
        { "Ctrl and Command", ctrlAndCommand, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // A new button starts switched off, so its state after one click shows directly whether
        // the click got through.
        FloatPrecisionToggleButton button;
        host.root().addAndMakeVisible (button);
        button.setFloatBounds (20.0f, 20.0f, 60.0f, 30.0f);

        host.click ({ 40.0f, 30.0f }, c.mods);
        EXPECT_EQ (button.getToggleState(), c.toggles);
        host.leave();
        // Taken out of the host before the next case adds its own button at the same place.
        host.root().removeChildComponent (&button);
    }
}

TEST (FloatPrecisionMouseFilter, CtrlWithCommandLeavesSliderValuesAlone)
{
    kd::test::DesktopHost host (300, 100);
    ASSERT_TRUE (host.hasPeer());

    for (const bool blocked : { true, false })
    {
        SCOPED_TRACE (blocked ? "Ctrl and Command" : "plain");
        const auto mods = blocked ? ctrlAndCommand : juce::ModifierKeys();

        FloatPrecisionHorizontalSlider slider;
        slider.setRange (0.0, 100.0);
        slider.setValue (50.0, juce::dontSendNotification);
        // The return value 10 differs from the start value 50 and lies on the other side of it
        // from the drag, so a double click cannot be mistaken for one.
        slider.setDoubleClickReturnValue (true, 10.0);
        // Without snapping, a press alone does not move the value to the mouse, so a change has to
        // come from the drag.
        slider.setSliderSnapsToMousePosition (false);
        host.root().addAndMakeVisible (slider);
        slider.setFloatBounds (0.0f, 0.0f, 200.0f, 40.0f);

        // Moves the clock on so that earlier clicks cannot join this press into a double click.
        host.advanceClock (1000);
        host.move ({ 100.0f, 20.0f }, mods);
        host.press ({ 100.0f, 20.0f }, mods);
        for (float x = 105.0f; x <= 160.0f; x += 5.0f)
            host.drag ({ x, 20.0f }, mods);
        host.release ({ 160.0f, 20.0f }, mods);
        if (blocked)
            EXPECT_DOUBLE_EQ (slider.getValue(), 50.0);
        else
            EXPECT_GT (slider.getValue(), 50.0);

        slider.setValue (50.0, juce::dontSendNotification);
        // Separates the drag from the two quick clicks that follow, which together make one double
        // click.
        host.advanceClock (1000);
        host.press ({ 100.0f, 20.0f }, mods);
        host.release ({ 100.0f, 20.0f }, mods);
        host.press ({ 100.0f, 20.0f }, mods);
        host.release ({ 100.0f, 20.0f }, mods);
        // When blocked, the value stays at 50; otherwise the double click returns it to 10.
        EXPECT_DOUBLE_EQ (slider.getValue(), blocked ? 50.0 : 10.0);

        host.leave();
        host.root().removeChildComponent (&slider);
    }
}
