/*
 * Tests the cabinet menu widgets and the scaled image cache by reading back their state, geometry,
 * hook counts or rendered pixels. The button, menu, combo box and cache tests set fields or call
 * methods themselves; the toggle and custom IR row tests send clicks and moves through a
 * DesktopHost. The two tests that build the drop-down menu create ScopedTestFonts before it, so
 * that it outlives the widgets.
 */
#include "../ui/UiTestHelpers.h"

#include "editor/CabMenuButton.h"
#include "editor/ScaledFrameCache.h"
#include "modules/KD_core/ui/ResizeImage.h"
#include "editor/OrvixComponentNames.h"
#include "editor/TamberWidgets.h"

namespace
{
std::unique_ptr<juce::Drawable> solidDrawable (juce::Colour colour)
{
    auto d = std::make_unique<juce::DrawableRectangle>();
    d->setRectangle (juce::Parallelogram<float> (juce::Rectangle<float> (0.0f, 0.0f, 10.0f, 10.0f)));
    d->setFill (colour);
    return d;
}

// Hues are an eighth of the circle apart, so the eight slots get distinct colours and one pixel
// tells which drawing was painted: slot 2 has hue 0.25, slot 4 has 0.5.
juce::Colour slotColour (int slot) { return juce::Colour::fromHSV ((float) slot / 8.0f, 0.9f, 0.9f, 1.0f); }
} // namespace

TEST (CabMenuButton, EachChoiceShowsItsDrawingAndAMissingOneLeavesOnlyItsSlotEmpty)
{
    CabMenuButton button;
    for (size_t i = 0; i < button.drawings.size(); ++i)
        EXPECT_NE (button.drawings[i], nullptr) << "the artwork has " << CabMenuButton::drawingNames[i];

    for (size_t i = 0; i < button.drawings.size(); ++i)
        button.drawings[i] = solidDrawable (slotColour ((int) i));
    button.setFloatBounds (0.0f, 0.0f, 40.0f, 40.0f);

    const struct
    {
        // Choice 0 shows CAB_1, 1 shows CAB_off, 2 shows CAB_IR and 3 shows CAB_2. Values outside
        // that range, here 7 and -1, show CAB_1. The off and IR pairs have the hover drawing
        // first, so choice 1 is slot 5 plain and slot 4 hovered.
        int choice;
        bool hover;
        int slot; // in CAB_1, CAB_1_hover, CAB_2, CAB_2_hover, CAB_off_hover, CAB_off, CAB_IR_hover, CAB_IR
    } cases[] = { { 0, false, 0 }, { 0, true, 1 }, { 1, false, 5 }, { 1, true, 4 }, { 2, false, 7 },
                  { 2, true, 6 },  { 3, false, 2 }, { 3, true, 3 },  { 7, false, 0 }, { -1, true, 1 } };

    auto check = [&] (int missingSlot)
    {
        for (const auto& c : cases)
        {
            SCOPED_TRACE ("choice " + juce::String (c.choice) + (c.hover ? " hovered" : "") + ", missing slot " + juce::String (missingSlot));
            button.shownChoice = c.choice;
            button.hover = c.hover;
            const auto pixel = kd::test::renderComponent (button).getPixelAt (20, 20);
            if (c.slot == missingSlot)
                EXPECT_EQ (pixel.getAlpha(), 0) << "nothing is drawn for a missing drawing";
            else
                EXPECT_EQ (pixel, slotColour (c.slot));
        }
    };
    // No slot is -1, so here each case must show its own colour.
    check (-1);

    // Slot 2 is used only by choice 3 without hover, so that case alone must turn transparent;
    // choice 3 hovered still draws slot 3.
    button.drawings[2].reset(); // "CAB_2_svg" missing
    check (2);
}

TEST (CabIRDropDownMenu, ColumnHoldsTheCabinetsAndLoadIrWithNoCabApart)
{
    kd::test::ScopedTestFonts fonts;
    for (const bool twoCabs : { true, false })
    {
        SCOPED_TRACE (twoCabs ? "two stock cabinets" : "one stock cabinet");
        CabIRDropDownMenu<OrvixComponentNames, OrvixColors> menu (twoCabs);
        menu.setFloatBounds (0.0f, 0.0f, 400.0f, 300.0f);

        const auto column = menu.columnItems();
        ASSERT_EQ (column.size(), twoCabs ? 3 : 2);
        EXPECT_EQ (menu.secondCabItem != nullptr, twoCabs);
        EXPECT_EQ (menu.noCabItem.getParentComponent(), nullptr) << "\"No cab\" is its own list row";

        const auto n = (float) column.size();
        for (int i = 0; i < column.size(); ++i)
        {
            auto* item = column[i];
            EXPECT_EQ (item->getParentComponent(), &menu);
            EXPECT_EQ (item->getX(), 1);
            // Rows step by an nth of the height plus a gap of 0.007 * 300 = 2.1, and the position
            // is rounded down. With three items the step is 102.1, giving y = 1, 103 and 205; with
            // two it is 152.1, giving 1 and 153.
            EXPECT_EQ (item->getY(), (int) std::floor (1.0f + (float) i * (300.0f / n + 0.007f * 300.0f)));
            EXPECT_NEAR (item->floatBounds.getWidth(), 0.47826087f * 400.0f, 1.0e-3f);
        }

        // The items are one radio group: choosing one clears the others.
        for (auto* item : menu.items())
            EXPECT_EQ (item->getRadioGroupId(), 666);
        // JUCE clears the rest of a radio group only among children of the same parent, so the
        // check uses two column items; noCabItem has no parent here.
        menu.loadIrItem.setToggleState (true, juce::dontSendNotification);
        menu.firstCabItem->setToggleState (true, juce::dontSendNotification);
        EXPECT_FALSE (menu.loadIrItem.getToggleState());

        const struct
        {
            juce::Component* item;
            const char* name;
        } texts[] = { { menu.firstCabItem.get(), "Modern Cab" }, { &menu.noCabItem, "No Cab" }, { &menu.loadIrItem, "Load Custom IR" } };
        for (const auto& t : texts)
            EXPECT_EQ (t.item->getName(), juce::String (t.name));
        if (twoCabs)
        {
            EXPECT_EQ (menu.secondCabItem->getName(), "Vintage Cab");
        }
    }
}

TEST (PresetButtonComponentWrapper, RowSizesFollowTheEditorWidthAndCabinetCount)
{
    kd::test::ScopedTestFonts fonts;
    // Built for two cabinets in all cases; the count passed to idealSizeFor decides the height, as
    // the one-cabinet row shows.
    CabIRDropDownMenu<OrvixComponentNames, OrvixColors> menu (true);
    CustomIrDropdownItem<OrvixColors> customItem ("CUSTOM IR");
    using Wrapper = PresetButtonComponentWrapper<OrvixColors>;

    const struct
    {
        const char* name;
        int editorWidth, cabs;
        int width, dropDownHeight, noCabHeight, customHeight;
    } cases[] = {
        // width: 0.37 W, at least 300, never above 0.9 W
        { "1000 wide, two cabinets", 1000, 2, 370, 118, 39, 29 },
        { "500 wide, two cabinets", 500, 2, 300, 95, 31, 23 },
        { "300 wide: 0.9 W", 300, 2, 270, 86, 28, 21 },
        { "1000 wide, one cabinet", 1000, 1, 370, 78, 39, 29 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The component passed in selects which row height comes back. The width is limited in
        // order: 0.37 * 500 = 185 rises to 300, while 0.37 * 300 = 111 rises to 300 and is then
        // cut to 270. Going from two cabinets to one takes about a third off the drop-down, 118 to
        // 78, and leaves the other rows unchanged.
        const auto dropDown = Wrapper::idealSizeFor (&menu, c.editorWidth, c.cabs);
        const auto noCab = Wrapper::idealSizeFor (&menu.noCabItem, c.editorWidth, c.cabs);
        const auto custom = Wrapper::idealSizeFor (&customItem, c.editorWidth, c.cabs);
        EXPECT_EQ (dropDown.x, c.width);
        EXPECT_EQ (dropDown.y, c.dropDownHeight);
        EXPECT_EQ (noCab.y, c.noCabHeight);
        EXPECT_EQ (custom.y, c.customHeight);
    }
}

TEST (TamberCustomIRToggleButton, LongNamesShowTheirEndsAndAnActiveToggleStaysOn)
{
    const struct
    {
        int length;
        bool shortened;
    } cases[] = { { 10, false }, { 60, false }, { 61, true }, { 200, true } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.length);
        juce::String name;
        for (int i = 0; i < c.length; ++i)
            name << juce::String::charToString ((juce::juce_wchar) ('a' + i % 26));
        const auto shown = TamberCustomIRToggleButton<OrvixColors>::shortenedText (name);
        // 61 characters shrink to 9 + 3 + 9 = 21. The letters repeat every 26, so the
        // 200-character name starts with "abcdefghi" but ends in "jklmnopqr", which catches code
        // that shows the start twice.
        if (c.shortened)
            EXPECT_EQ (shown, name.substring (0, 9) + "..." + name.substring (name.length() - 9));
        else
            EXPECT_EQ (shown, name);
    }

    kd::test::DesktopHost host (200, 100);
    TamberCustomIRToggleButton<OrvixColors> toggle;
    // With this setting a plain JUCE button would switch off on the second click; this toggle has
    // to stay on, while its hook still runs for both clicks.
    toggle.setClickingTogglesState (true);
    int presses = 0;
    toggle.secondHook = [&] { ++presses; };
    host.root().addAndMakeVisible (toggle);
    toggle.setFloatBounds (0.0f, 0.0f, 200.0f, 100.0f);

    host.click ({ 50.0f, 50.0f });
    EXPECT_TRUE (toggle.getToggleState());
    host.click ({ 50.0f, 50.0f });
    EXPECT_TRUE (toggle.getToggleState()) << "clicking the active toggle does nothing";
    EXPECT_EQ (presses, 2);
    host.leave();
}

TEST (CustomIrDropdownItem, ArrowPressRefreshesTheListOnceThePointerLeavesTheRow)
{
    kd::test::DesktopHost host (400, 200);
    CustomIrDropdownItem<OrvixColors> item ("CUSTOM IR");
    int refreshes = 0, triggers = 0;
    item.refreshHook = [&] { ++refreshes; };
    item.triggerHook = [&] { ++triggers; };
    host.root().addAndMakeVisible (item);
    item.setFloatBounds (0.0f, 0.0f, 400.0f, 40.0f);

    // The row sits at the root's origin, so its own coordinates serve as host coordinates.
    const auto next = item.nextButton.getBounds().getCentre().toFloat();
    host.click (next);
    EXPECT_TRUE (item.needsRefresh);
    host.move ({ 200.0f, 20.0f }); // onto the name, still in the row
    EXPECT_EQ (refreshes, 0);
    host.move ({ 200.0f, 150.0f }); // out of the row
    EXPECT_EQ (refreshes, 1);
    EXPECT_FALSE (item.needsRefresh);

    host.click ({ 200.0f, 20.0f });
    // The count covers the earlier arrow click too, so an arrow press must not trigger the row.
    EXPECT_EQ (triggers, 1) << "a press on the name selects the row";
    host.move ({ 200.0f, 150.0f });
    EXPECT_EQ (refreshes, 1) << "no arrow was pressed";
    host.leave();
}

TEST (TamberMicSelectorCombobox, ArrowKeysCallTheStepHooksOnly)
{
    TamberMicSelectorCombobox<OrvixColors> box ("IRs");
    int previous = 0, next = 0;
    box.onPrevious = [&] { ++previous; };
    box.onNext = [&] { ++next; };
    // The counts are running totals over the whole table, so the order of the rows matters; the
    // last two keys return false and change neither count.
    const struct
    {
        int key;
        bool handled;
        int previous, next;
    } cases[] = { { juce::KeyPress::upKey, true, 1, 0 },   { juce::KeyPress::leftKey, true, 2, 0 },
                  { juce::KeyPress::downKey, true, 2, 1 }, { juce::KeyPress::rightKey, true, 2, 2 },
                  { 'a', false, 2, 2 },                    { juce::KeyPress::spaceKey, false, 2, 2 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.key);
        EXPECT_EQ (box.keyPressed (juce::KeyPress (c.key)), c.handled);
        EXPECT_EQ (previous, c.previous);
        EXPECT_EQ (next, c.next);
    }
}

TEST (ScaledFrameCache, DrawsTheHighQualityCopyAndMakesItOnce)
{
    // A fine grid aliases under the bilinear filter; the cached copy is the
    // Lanczos copy of the target's size.
    juce::Image source (juce::Image::ARGB, 600, 600, true);
    // Black and white cells of 2 x 2 pixels. Shrinking 600 to 120 puts 5 x 5 source pixels into
    // each target pixel, so averaging mixes both colours.
    for (int y = 0; y < 600; ++y)
        for (int x = 0; x < 600; ++x)
            source.setPixelAt (x, y, ((x / 2 + y / 2) % 2) == 0 ? juce::Colours::white : juce::Colours::black);

    ScaledFrameCache cache;
    juce::Image drawn (juce::Image::ARGB, 120, 120, true);
    {
        juce::Graphics g (drawn);
        cache.draw (g, source, { 0.0f, 0.0f, 120.0f, 120.0f });
        // The same image and size again must reuse the first copy, so the cache still holds one
        // entry.
        cache.draw (g, source, { 0.0f, 0.0f, 120.0f, 120.0f });
    }
    EXPECT_EQ (cache.size(), 1u);

    const auto expected = resizeImage (source, 120, 120, 1);
    const auto d = kd::test::compareImages (drawn, expected);
    EXPECT_LE (d.max, 1);

    // Grey everywhere: the pattern averages out instead of showing stripes.
    const auto centre = drawn.getPixelAt (60, 60);
    // Equal shares of 0 and 255 average 127.5; the margin allows 104 to 152.
    EXPECT_NEAR (centre.getRed(), 128, 24);
}
