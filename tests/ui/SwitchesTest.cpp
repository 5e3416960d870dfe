/*
 * Checks how the on/off widgets react to the mouse and which picture they paint in each state. The
 * mouse tests place widgets in a DesktopHost window, send events through its peer and read the
 * toggle state. The painting tests set the state directly, render off screen, and look at single
 * pixels or compare with reference pictures. Switch pictures are found by position, on before off,
 * so fixtures must be added in that order.
 */
#include "UiTestHelpers.h"

#include "modules/KD_core/ui/PictureButtons.h"
#include "modules/KD_core/ui/PowerButton.h"
#include "modules/KD_core/ui/ResamplingThread.h"

namespace
{
const juce::Colour onColour = juce::Colours::limegreen;
const juce::Colour offColour = juce::Colours::darkred;

// Replaces a picture widget's source images with solid fixtures.
void useFixtures (KDImageAssetComponent& widget, std::initializer_list<juce::Colour> colours, int size = 40)
{
    // Pictures already in the list would keep the first positions, so they go before the fixtures
    // are added from index 0.
    widget.sourceImages.clear();
    for (auto c : colours)
        widget.appendSourceImage (kd::test::solidImage (size, size, c));
}

juce::Colour centrePixel (juce::Component& c)
{
    return kd::test::renderComponent (c).getPixelAt (c.getWidth() / 2, c.getHeight() / 2);
}
} // namespace

TEST (BypassButton, DragFollowsTheHalfOfTheSwitchWithoutASecondFlipOnRelease)
{
    kd::test::DesktopHost host (200, 200);
    BypassButton<OrvixColors> power;
    host.root().addAndMakeVisible (power);
    power.setFloatBounds (20.0f, 30.4f, 60.0f, 100.0f); // floatBounds.y 0.4: the middle is at 50.4

    struct Case
    {
        const char* name;
        int endY; // in the switch
        bool on;
    };
    const Case cases[] = { { "ends at y 50 (above 50.4)", 50, true }, { "ends at y 51", 51, false } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Each case starts in the opposite state and the opposite half, so a switch that ignored
        // the drag would fail.
        power.setToggleState (! c.on, juce::dontSendNotification);
        host.advanceClock (1000);
        const float startY = c.on ? 95.0f : 10.0f;
        host.move ({ 50.0f, 30.0f + startY });
        host.press ({ 50.0f, 30.0f + startY });
        // The halfway point is still in the starting half: (95 + 50) / 2 = 72.5 is below 50.4 and
        // (10 + 51) / 2 = 30.5 above it. Only the next drag crosses the middle.
        host.drag ({ 50.0f, 30.0f + (startY + (float) c.endY) / 2.0f });
        host.drag ({ 50.0f, 30.0f + (float) c.endY });
        EXPECT_EQ (power.getToggleState(), c.on) << "during the drag";
        // A release over a button normally counts as a click; here it must not flip the state the
        // drag has already set.
        host.release ({ 50.0f, 30.0f + (float) c.endY });
        EXPECT_EQ (power.getToggleState(), c.on) << "after the release";
        EXPECT_FALSE (power.isDown());
    }

    // A drag that comes back to where it began keeps the state the drag set.
    power.setToggleState (true, juce::dontSendNotification);
    // In the switch these points are y 10 and 90: the drag goes down, up and down again, and the
    // lower half, where it ends, means off.
    host.advanceClock (1000);
    host.press ({ 50.0f, 40.0f });
    host.drag ({ 50.0f, 120.0f });
    host.drag ({ 50.0f, 40.0f });
    host.drag ({ 50.0f, 120.0f });
    host.release ({ 50.0f, 120.0f });
    EXPECT_FALSE (power.getToggleState());
}

TEST (BypassButton, ClicksToggleOnceAndCtrlOnlyRunsTheHook)
{
    kd::test::DesktopHost host (200, 200);
    struct Case
    {
        const char* name;
        juce::ModifierKeys mods;
        bool toggles;
    };
    // Outside Apple platforms JUCE's commandModifier is the same bit as ctrlModifier, so the named
    // constant would turn the last row into a Ctrl click. Bit 2 blocks the toggle, with or without
    // bit 8.
    const Case cases[] = { { "plain click", {}, true }, { "Ctrl", juce::ModifierKeys (2), false },
                           { "Ctrl and Command", juce::ModifierKeys (2 | 8), false }, { "Command alone", juce::ModifierKeys (8), true } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        BypassButton<OrvixColors> power;
        UnidialImageToggleButton<OrvixColors> pedal { juce::Image(), juce::Image() };
        MenuButton<OrvixColors> menu;
        int hooks = 0;
        power.additionalOnMouseDown = [&] { ++hooks; };
        pedal.additionalOnMouseDown = [&] { ++hooks; };
        menu.additionalOnMouseDown = [&] { ++hooks; };
        // A plain JUCE button keeps its state on a click unless this is set.
        menu.setClickingTogglesState (true);

        juce::Component* widgets[] = { &power, &pedal, &menu };
        juce::Button* buttons[] = { &power, &pedal, &menu };
        for (int i = 0; i < 3; ++i)
        {
            host.root().addAndMakeVisible (widgets[i]);
            // The widgets start at x 10, 70 and 130 and are 50 wide, so they never overlap and
            // each click reaches one of them.
            widgets[i]->setBounds (10 + 60 * i, 10, 50, 80);
            host.click (widgets[i]->getBounds().getCentre().toFloat(), c.mods);
            EXPECT_EQ (buttons[i]->getToggleState(), c.toggles) << i;
        }
        // One call per widget, in the Ctrl cases too: the hook runs whether or not the click
        // toggles.
        EXPECT_EQ (hooks, 3);
        // The pointer leaves and the modifiers are emptied while the widgets still exist; they are
        // locals that end with this pass.
        host.leave();
        host.root().removeAllChildren();
    }
}

TEST (BypassButton, PaintsCopiesOnlyWhileReadyAndInUse)
{
    BypassButton<OrvixColors> power;
    useFixtures (power, { onColour, offColour });
    power.setFloatBounds (0.0f, 0.0f, 40.0f, 40.0f);
    // The copies have colours of their own, so the painted colour tells both the state and the
    // list it came from.
    power.resampledImages.add (new juce::Image (kd::test::solidImage (40, 40, juce::Colours::blue)));
    power.resampledImages.add (new juce::Image (kd::test::solidImage (40, 40, juce::Colours::yellow)));

    struct Case
    {
        const char* name;
        bool on, useSource, ready;
        juce::Colour expected;
    };
    // The source flag wins even when copies are ready, and copies that are not ready fall back to
    // the source picture, as the last row shows.
    const Case cases[] = {
        { "on, source", true, true, true, onColour },         { "off, source", false, true, true, offColour },
        { "on, copies", true, false, true, juce::Colours::blue }, { "off, copies", false, false, true, juce::Colours::yellow },
        { "on, copies not ready", true, false, false, onColour },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        power.setToggleState (c.on, juce::dontSendNotification);
        power.setUseSourceImages (c.useSource);
        power.setResampledImagesReady (c.ready);
        EXPECT_EQ (centrePixel (power), c.expected);
    }
}

TEST (PowerSwitchPictures, OnAndOffOnBothPaintPaths)
{
    FadeableBypassButton<OrvixColors> power;
    power.sourceImages.clear();
    power.appendSourceImage (kd::test::dialFixture (64, 0.0f, onColour));          // on
    power.appendSourceImage (kd::test::dialFixture (64, 3.14159f, offColour));     // off
    power.appendSourceImage (kd::test::dialFixture (64, 3.14159f, offColour));     // off to on
    power.appendSourceImage (kd::test::dialFixture (64, 0.0f, onColour));          // on to off
    power.setFloatBounds (0.3f, 0.6f, 32.0f, 32.0f);
    power.setResampleScale (0.5);
    // Calling run() directly does the resampling on this thread, so the copies are complete when
    // it returns. Pictures, bounds and scale must be set before it.
    ResamplingThread ({ &power }, "Main Resampling Thread").run();

    for (const bool useCopies : { false, true })
        for (const bool on : { true, false })
        {
            const auto name = juce::String ("power_") + (on ? "on" : "off") + (useCopies ? "_copies" : "_source");
            SCOPED_TRACE (name);
            power.setToggleState (on, juce::dontSendNotification);
            power.setUseSourceImages (! useCopies);
            power.setResampledImagesReady (useCopies);
            kd::test::expectMatchesReference (kd::test::renderComponent (power), name);
        }
}

TEST (BypassLed, ShowsItsFrameAndLetsClicksThrough)
{
    BypassLed lamp;
    useFixtures (lamp, { juce::Colours::red, juce::Colours::green, juce::Colours::blue });
    lamp.setFloatBounds (0.0f, 0.0f, 40.0f, 40.0f);
    EXPECT_FALSE (lamp.hitTest (20, 20));

    // Three pictures make 0 to 2 the valid frames. 3 and -1 lie just outside and must paint
    // nothing.
    const std::pair<int, juce::Colour> cases[] = { { 0, juce::Colours::red }, { 2, juce::Colours::blue },
                                                    { 3, juce::Colours::transparentBlack }, { -1, juce::Colours::transparentBlack } };
    for (const auto& [frame, colour] : cases)
    {
        SCOPED_TRACE (frame);
        lamp.frameIndex = frame;
        EXPECT_EQ (centrePixel (lamp).getARGB(), colour.getARGB());
    }
}

TEST (PictureSwitches, SilverSwitchShowsUpWhileOnAndLampsFollowTheirFlags)
{
    SilverSwitchButton<OrvixColors> pedal ("Switch1_Up", "Switch1_Down");
    useFixtures (pedal, { onColour, offColour });
    pedal.setFloatBounds (0.0f, 0.0f, 40.0f, 40.0f);
    pedal.setToggleState (true, juce::dontSendNotification);
    EXPECT_EQ (centrePixel (pedal), onColour);
    pedal.setToggleState (false, juce::dontSendNotification);
    EXPECT_EQ (centrePixel (pedal), offColour);

    PedalLampIndicator dark (false, false, "PedalLampOn", "PedalLampOff");
    // The picture is smaller than the lamp: drawn unscaled from the corner it would end at pixel 9
    // and miss the sampled pixel at 20 / 2 = 10.
    dark.onImage = kd::test::solidImage (10, 10, onColour);
    dark.setFloatBounds (0.0f, 0.0f, 20.0f, 20.0f);
    int clicks = 0;
    dark.onClick = [&] { ++clicks; };
    EXPECT_EQ (centrePixel (dark).getAlpha(), 0) << "invisible while off";
    dark.isOn = true;
    EXPECT_EQ (centrePixel (dark), onColour);
    // Calling the handler directly skips hit-testing, so this checks that the handler itself never
    // runs onClick.
    dark.mouseDown (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &dark, &dark,
                                      juce::Time(), {}, juce::Time(), 1, false));
    EXPECT_EQ (clicks, 0) << "not clickable";

    SVGToggleButton missing ("svg", "no_such_svg", "no_such_hover_svg");
    missing.setBounds (0, 0, 10, 10);
    EXPECT_EQ (centrePixel (missing).getAlpha(), 0);

    MenuButton<OrvixColors> menu;
    menu.setFloatBounds (0.0f, 0.0f, 50.0f, 50.0f);
    menu.showNotificationDot = true;
    juce::SharedResourcePointer<OrvixColors> colours;
    // The dot spans 6.3 to 15.3 on both axes, so its centre, 10.8, lies inside pixel 10, well away
    // from the blended edge.
    EXPECT_EQ (kd::test::renderComponent (menu).getPixelAt (10, 10), (*colours)[76]) << "the dot: 9 px wide from (6.3, 6.3)";
    menu.showNotificationDot = false;
    EXPECT_EQ (kd::test::renderComponent (menu).getPixelAt (10, 10).getAlpha(), 0);
}
