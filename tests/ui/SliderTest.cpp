/*
 * Checks the fader and the read-out that floats above it. FaderOnFace puts both on the same
 * parent, so their positions share one coordinate system, and links them through valueLabel. Some
 * tests call positionValueLabel, updateValueLabel or timerCallback by hand to get the result at
 * once; others send mouse events through a DesktopHost. The last test paints the pair into a
 * reference picture.
 */
#include "UiTestHelpers.h"

#include "modules/KD_core/ui/Sliders.h"

namespace
{
struct FaderOnFace
{
    // The label is added hidden, and a test that needs it visible shows it. Trailing zeros are
    // kept so that zero reads "0.0". The bounds are set last, when range, images and label are in
    // place.
    explicit FaderOnFace (juce::Component& parent)
    {
        parent.addAndMakeVisible (fader);
        parent.addChildComponent (label);
        fader.valueLabel = &label;
        fader.setRange (-60.0, 12.0, 0.1);
        label.popupWidth = 40.0f;
        label.popupHeight = 16.0f;
        label.gap = 2.0f;
        label.decimals = 1;
        label.stripTrailingZero = false;
        fader.handleImage = kd::test::solidImage (20, 20, juce::Colours::lightgrey);
        fader.hoverHandleImage = kd::test::solidImage (20, 20, juce::Colours::white);
        fader.setFloatBounds (20.25f, 100.0f, 200.0f, 20.0f);
    }

    HorizontalFader fader;
    KDSliderValueLabel label { juce::Colours::white, juce::Colours::black, juce::Colours::orange, 0.6f };
};
} // namespace

TEST (HorizontalFader, HandleAndReadOutFollowTheValue)
{
    juce::Component face;
    face.setBounds (0, 0, 300, 200);
    FaderOnFace f (face);

    struct Case
    {
        const char* name;
        double value;
        float handleX;     // in the fader, from its float origin
        float labelCentre; // from the fader's float left edge
    };
    // The handle is 20 wide and travels 200 - 20 = 180; -24 is 36 of the 72 dB range, so it sits
    // at 90. The read-out's centre runs from 7.5 to 192.5 instead of following the handle's centre
    // from 10 to 190, and the two meet in the middle at 100.
    const Case cases[] = {
        { "minimum", -60.0, 0.0f, 0.75f * 20.0f / 2.0f },
        { "maximum", 12.0, 180.0f, 200.0f - 0.75f * 20.0f / 2.0f },
        { "middle", -24.0, 90.0f, 100.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        f.fader.setValue (c.value, juce::dontSendNotification);
        EXPECT_NEAR (f.fader.handleArea().getX() - f.fader.floatBounds.getX(), c.handleX, 1e-3f);
        f.fader.positionValueLabel();
        // Half the popup width of 40 leads from the label's left edge to its centre.
        const auto labelCentre = (float) f.label.getX() + f.label.floatBounds.getX() + 20.0f;
        EXPECT_NEAR (labelCentre - 20.25f, c.labelCentre, 1e-3f);
        EXPECT_EQ (f.label.getY(), 100 - 2 - 16);
    }
}

TEST (PopupLabelSlider, HoverReShowsAVisibleReadOutAndBringsItToTheFront)
{
    kd::test::DesktopHost host (300, 200);
    FaderOnFace f (host.root());
    // Added after the label and so in front of it, which gives the hover something to bring the
    // label past.
    juce::Component cover;
    host.root().addAndMakeVisible (cover);
    cover.setBounds (0, 0, 10, 10);

    f.fader.setValue (0.0, juce::dontSendNotification);
    f.label.setVisible (true);
    // A text no value could produce, to prove that the hover writes it anew.
    f.label.text = "stale";
    f.fader.timerCallback();
    EXPECT_EQ (f.label.text, "0.0");
    EXPECT_TRUE (f.label.isVisible());
    EXPECT_EQ (host.root().getIndexOfChildComponent (&f.label), host.root().getNumChildComponents() - 1);

    // Has no valueLabel, so the mouse events and the timer must cope with a null pointer.
    PopupLabelSlider bare;
    host.root().addAndMakeVisible (bare);
    bare.setFloatBounds (10.0f, 150.0f, 100.0f, 20.0f);
    host.advanceClock (1000);
    host.move ({ 50.0f, 160.0f });
    host.press ({ 50.0f, 160.0f });
    host.drag ({ 90.0f, 160.0f });
    host.release ({ 90.0f, 160.0f });
    bare.timerCallback();
    SUCCEED() << "a slider without a read-out behaves as a plain slider";
}

TEST (PopupLabelSlider, CtrlWithCommandNeitherMovesNorResetsButShows)
{
    kd::test::DesktopHost host (300, 200);
    FaderOnFace f (host.root());
    f.fader.setDoubleClickReturnValue (true, 0.0);
    // Differs from the double-click value of 0.0, so a reset would show as well as a move.
    f.fader.setValue (-30.0, juce::dontSendNotification);
    const juce::ModifierKeys both (2 | 8);
    const juce::Point<float> handle (20.25f + 60.0f, 110.0f);

    host.advanceClock (1000);
    host.move (handle, both);
    host.press (handle, both);
    EXPECT_TRUE (f.label.isVisible());
    for (float x = handle.x; x < 200.0f; x += 10.0f)
        host.drag ({ x, 110.0f }, both);
    host.release ({ 200.0f, 110.0f }, both);
    // A second press at the same point with no clock advance in between, where a double click
    // could reset the value.
    host.press (handle, both);
    host.release (handle, both);
    EXPECT_DOUBLE_EQ (f.fader.getValue(), -30.0);
}

TEST (FaderPictures, FaderWithItsReadOut)
{
    kd::test::ScopedTestFonts fonts;
    juce::Component face;
    face.setBounds (0, 0, 260, 90);
    FaderOnFace f (face);
    f.fader.setFloatBounds (20.25f, 50.5f, 200.0f, 24.0f);
    f.label.popupWidth = 52.0f;
    f.label.popupHeight = 22.0f;
    f.label.suffix = " dB";
    f.fader.setValue (-12.4, juce::dontSendNotification);
    // The label starts hidden and would be left out of the painting.
    f.label.setVisible (true);
    f.fader.updateValueLabel();

    juce::Image image (juce::Image::ARGB, 260, 90, true);
    {
        juce::Graphics g (image);
        g.fillAll (juce::Colour (30, 30, 30));
        face.paintEntireComponent (g, false);
    }
    // The text holds the number alone; the unit stays in suffix.
    EXPECT_EQ (f.label.text, "-12.4");
    kd::test::expectMatchesReference (image, "fader_with_readout");
}
