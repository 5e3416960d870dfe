/*
 * Paints the tuner, metronome and recorder windows into images and checks them by the mean
 * brightness of chosen regions. Each test adds the controls to a bare parent component, places
 * them by hand or through their layout calls, sets the state to show and then renders the parent.
 * The image is kept as a PNG, and the regions are worked out in the parent's coordinates. Many
 * checks compare two regions, or one region in two renders, so they need no exact colours. The
 * last test also checks the layout numbers themselves.
 */
#include "modules/KD_core/tools/ToolControls.h"

#include "ui/UiTestHelpers.h"

#include <gtest/gtest.h>

#include <cmath>

// Each window is painted into an image (kept in <build>/ui_renders for review)
// and a few regions are checked: lit against dark lamps, the accent mark, ...
namespace
{
// Mean brightness of the pixels in an area, from 0 (black) to 1. An area that rounds to nothing or
// lies outside the image gives 0, so a "greater than" check on a misplaced component fails instead
// of dividing by zero.
float brightness (const juce::Image& image, juce::Rectangle<float> area)
{
    // Clipping to the image keeps the loops on existing pixels when a region hangs over the edge.
    const auto r = area.toNearestInt().getIntersection (image.getBounds());
    if (r.isEmpty())
        return 0.0f;
    double sum = 0.0;
    for (int y = r.getY(); y < r.getBottom(); ++y)
        for (int x = r.getX(); x < r.getRight(); ++x)
            sum += (double) image.getPixelAt (x, y).getBrightness();
    return (float) (sum / (double) (r.getWidth() * r.getHeight()));
}

void keepRender (const juce::Image& image, const juce::String& name)
{
    auto folder = kd::test::renderOutputFolder();
    folder.createDirectory();
    auto file = folder.getChildFile (name + ".png");
    // A juce::FileOutputStream appends to a file that already exists, so the picture of an earlier
    // run has to go first.
    file.deleteFile();
    juce::FileOutputStream out (file);
    juce::PNGImageFormat().writeImageToStream (image, out);
}
} // namespace

TEST (ToolWindowSnapshots, TunerShowsTheNoteAndLightsTheCentreLamp)
{
    juce::Component parent;
    // sizes as the editor lays them out at a width of 1000
    parent.setBounds (0, 0, 1000, 713);
    TunerPopupWindow popup;
    parent.addAndMakeVisible (popup);
    // The centre (500, 356.5) is the middle of the 1000 x 713 parent; the popup is 957 wide and
    // about 303 high.
    popup.setFloatBoundsFromCentre (500.0f, 356.5f, 957.0f, 0.317f * 957.0f);

    auto* tuner = popup.tunerComponent;
    ASSERT_NE (tuner, nullptr);
    // The pitch comes before the tuner was ever drawn: its pictures are decoded
    // at the first paint, and the note found before then must still show.
    tuner->updatePitch (440.0f);

    const auto image = kd::test::renderComponent (parent);
    keepRender (image, "tuner_popup_on_pitch");

    // The tuner sits inside the popup and the popup inside the parent, so both positions are added
    // to turn the tuner's own coordinates into image coordinates.
    const auto offset = tuner->getBounds().getPosition().toFloat() + popup.getPosition().toFloat();
    const auto noteArea = [&]
    {
        const auto b = tuner->floatBounds;
        // The note's box is sized from its height: 0.155 of the tuner's height, and 1.481 times as
        // wide as that. It starts 0.3 of its width left of the middle, so it is not centred on the
        // tuner.
        const auto nh = 0.155f * b.getHeight(), nw = 1.481f * nh;
        return juce::Rectangle<float> (b.getX() + 0.5f * b.getWidth() - 0.3f * nw, b.getY() + 0.755f * b.getHeight() - 0.5f * nh, nw, nh)
            .translated (offset.x, offset.y);
    }();
    const auto noteShown = brightness (image, noteArea);
    // Lamp 10 is the centre and lamp 15 stands for +25 cents, which makes 5 cents a lamp. Two
    // pixels are trimmed from each side to keep the lamp's edge out of the mean.
    const auto lamp = [&] (int i) { return tuner->diodeBounds[(size_t) i].translated (offset.x, offset.y).reduced (2.0f); };
    // Both lamps are measured while the pitch is exact, as the baseline for the same two places in
    // the second render.
    const auto centreOnPitch = brightness (image, lamp (10)), sharpLampOnPitch = brightness (image, lamp (15));
    EXPECT_GT (centreOnPitch, brightness (image, lamp (3)) + 0.15f);
    EXPECT_GT (brightness (image, tuner->backgroundBounds.translated (offset.x, offset.y)), 0.0f);

    // A quarter semitone above 440 Hz is about 446.4 Hz, or 25 cents sharp: five lamps to the
    // right of the centre.
    tuner->updatePitch (440.0f * std::pow (2.0f, 0.25f / 12.0f));
    const auto sharp = kd::test::renderComponent (parent);
    keepRender (sharp, "tuner_popup_quarter_sharp");
    // the lit lamp moved from the centre to +25
    EXPECT_GT (brightness (sharp, lamp (15)), sharpLampOnPitch + 0.15f);
    EXPECT_LT (brightness (sharp, lamp (10)), centreOnPitch - 0.15f);

    // Half a second of silence clears the note: its place goes dark.
    for (int tick = 0; tick < TunerComponent::silentTicksToClear; ++tick)
        tuner->updatePitch (-1.0f);
    const auto silent = kd::test::renderComponent (parent);
    keepRender (silent, "tuner_popup_silent");
    // The same area is compared with and without the note, so the background behind it cancels
    // out.
    EXPECT_GT (noteShown, brightness (silent, noteArea) + 0.02f);
}

TEST (ToolWindowSnapshots, MetronomePopupShowsTheAccentMarkAndTheLitDot)
{
    juce::Component parent;
    parent.setBounds (0, 0, 1000, 713);
    MetronomeControls controls;
    controls.addTo (parent);
    auto& popup = controls.metronomePopup;
    popup.setVisible (true);
    // The popup is 935 wide and about 254 high.
    const float mw = 935.0f, mh = 0.272f * mw;
    popup.setFloatBoundsFromCentre (500.0f, 356.5f, mw, mh);
    // Beats count from 0 here: this lights the dot at index 2, the third one, which is compared
    // with its neighbour at index 3 below.
    popup.beatDots.setCurrentBeat (2);

    const auto image = kd::test::renderComponent (parent);
    keepRender (image, "metronome_popup");

    // getLocalArea walks up through the nested parents, so this works for a child at any depth of
    // the popup.
    auto areaOf = [&] (juce::Component& c) { return parent.getLocalArea (&c, c.getLocalBounds().toFloat()); };

    // the accent mark sits above dot 0 only
    auto markArea = [&] (int i)
    {
        auto dot = areaOf (*popup.beatDots.dots[(size_t) i]);
        // Takes the top 35% of the dot's component and cuts 20% of the width from each side,
        // leaving the middle 60% where the mark is drawn.
        return dot.withHeight (0.35f * dot.getHeight()).reduced (0.2f * dot.getWidth(), 0.0f);
    };
    EXPECT_GT (brightness (image, markArea (0)), brightness (image, markArea (1)) + 0.02f);

    // the lit dot is a bright disc, the others dark rings
    auto discArea = [&] (int i)
    {
        auto dot = areaOf (*popup.beatDots.dots[(size_t) i]);
        const auto s = dot.getWidth();
        // A small square inside the disc, placed by the dot's width: for a width of 40 it is 12 x
        // 12 with its centre 18 above the bottom. It has to stay inside the ring, or a dark dot
        // would look bright too.
        return juce::Rectangle<float> (0.3f * s, 0.3f * s).withCentre ({ dot.getCentreX(), dot.getBottom() - 0.45f * s });
    };
    EXPECT_GT (brightness (image, discArea (2)), brightness (image, discArea (3)) + 0.3f);

    // the tempo number and the fader's handle are drawn
    EXPECT_GT (brightness (image, areaOf (popup.bpmValueLabel)), 0.05f);
    // handleArea() is in the fader's own coordinates, so the positions of the fader and of the
    // popup are both added.
    EXPECT_GT (brightness (image, popup.bpmFader.handleArea() + popup.bpmFader.getPosition().toFloat() + popup.getPosition().toFloat()), 0.05f);

    controls.trainerPopup.setVisible (true);
    controls.trainerPopup.setFloatBoundsFromCentre (500.0f, 0.457f * 713.0f, 0.785f * mw, 0.52f * mh);
    // The toggle is set without a notification, so the enabled state is refreshed by an explicit
    // call before rendering.
    controls.trainerPopup.onTick.setToggleState (true, juce::dontSendNotification);
    controls.trainerPopup.updateEnabledState();
    keepRender (kd::test::renderComponent (parent), "metronome_with_trainer");
}

TEST (ToolWindowSnapshots, RecorderPopupsAndToolbarButtons)
{
    juce::Component parent;
    parent.setBounds (0, 0, 1000, 713);
    RecorderControls recorder (juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("snapshot_scratch.wav"));
    // The message hook is replaced by one that does nothing, so a message sent through it cannot
    // disturb the test.
    recorder.showMessage = [] (const juce::String&) {};
    recorder.addTo (parent);
    recorder.startRecordingButton.setFloatBounds (20.0f, 660.0f, 40.0f, 40.0f);
    recorder.recRedCircle.setFloatBounds (48.0f, 660.0f, 12.0f, 12.0f);
    recorder.recordingFolderButton.setFloatBounds (70.0f, 660.0f, 40.0f, 40.0f);

    auto& popup = recorder.recordingPopup;
    popup.setVisible (true);
    popup.setFloatBoundsFromCentre (500.0f, 356.5f, 680.0f, 0.55f * 713.0f);
    // The clock is fixed before the default name is made, so the name in the picture does not
    // change from run to run.
    popup.clock = [] { return juce::Time (2024, 10, 18, 15, 45, 0, 0, true); };
    popup.setDefaultRecordingName();
    popup.showNotice ("3 audio blocks were lost while recording.");
    const auto image = kd::test::renderComponent (parent);
    keepRender (image, "recording_popup");
    EXPECT_GT (brightness (image, popup.saveButton.getBounds().toFloat() + popup.getPosition().toFloat()), 0.1f);
    EXPECT_GT (brightness (image, recorder.recRedCircle.getBounds().toFloat()), 0.1f);

    recorder.confirmDeletePopup.setVisible (true);
    // The confirmation takes 85% of the recording popup's size, about 578 x 333, around the same
    // centre, so the popup's veiled edge stays visible around it.
    recorder.confirmDeletePopup.setFloatBoundsFromCentre (500.0f, 356.5f, 0.85f * 680.0f, 0.85f * 0.55f * 713.0f);
    popup.veil.setVisible (true);
    keepRender (kd::test::renderComponent (parent), "recording_confirm_delete");

    // The toolbar buttons get a small parent of their own, so the popups above are not in these
    // pictures.
    juce::Component toolbar;
    toolbar.setBounds (0, 0, 300, 80);
    TunerControls tuner;
    MetronomeControls metronome;
    tuner.addTo (toolbar);
    metronome.addTo (toolbar);
    tuner.tunerButton.setFloatBounds (10.0f, 10.0f, 60.0f, 60.0f);
    metronome.metronomeButton.setFloatBounds (90.0f, 10.0f, 60.0f, 60.0f);
    keepRender (kd::test::renderComponent (toolbar), "toolbar_buttons_idle");
    // The swing state is set by hand, so the picture does not depend on a running metronome.
    metronome.metronomeButton.animating = true;
    metronome.metronomeButton.swingRight = true;
    keepRender (kd::test::renderComponent (toolbar), "toolbar_metronome_swing_right");
    EXPECT_GT (brightness (kd::test::renderComponent (toolbar), { 90.0f, 10.0f, 60.0f, 60.0f }), 0.02f);
}

TEST (ToolWindowSnapshots, EditorLayoutPlacesButtonsOnTheControlRowAndCentresThePopups)
{
    // A plain dark backdrop stands in for the editor, so the buttons and popups are seen against a
    // dark colour.
    struct DarkEditor : juce::Component
    {
        void paint (juce::Graphics& g) override { g.fillAll (juce::Colour (30, 30, 32)); }
    } editor;
    // cy0 is the vertical centre of the control row, about 674.5 for a height of 713.
    const float W = 1000.0f, H = 713.0f, cy0 = 0.946f * H;
    editor.setBounds (0, 0, (int) W, (int) H);

    RecorderControls recorder (juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("layout_scratch.wav"));
    MetronomeControls metronome;
    TunerControls tuner;
    recorder.addTo (editor);
    metronome.addTo (editor);
    tuner.addTo (editor);
    recorder.layoutButtons (W, H, cy0);
    recorder.layoutPopups (W, H);
    metronome.layoutButton (W, H, cy0);
    metronome.layoutPopups (W, H);
    tuner.layoutButton (W, H, cy0);
    tuner.layoutPopup (W, H);

    // The component's own position holds whole pixels and floatBounds holds the fraction left
    // over, so their sum gives back the centre that was asked for.
    auto centreOf = [] (FloatPrecisionPositioner& p)
    { return p.floatBounds.getCentre() + p.owner->getPosition().toFloat(); };
    // The expected centre is x = 690 and y = about 678.1, slightly below the row's centre line.
    EXPECT_NEAR (centreOf (recorder.startRecordingButton).x, 0.69f * W, 0.01f);
    EXPECT_NEAR (centreOf (recorder.startRecordingButton).y, cy0 + 0.005f * H, 0.01f);
    EXPECT_NEAR (centreOf (tuner.tunerButton).x, 0.854f * W, 0.01f);
    EXPECT_NEAR (tuner.tunerButton.floatBounds.getWidth(), 0.04328f * H, 0.01f);
    EXPECT_NEAR (centreOf (metronome.metronomePopup).y, 0.5f * H, 0.01f);
    // The trainer's width is a share of the metronome popup's, not of the editor's: 0.785 of 935,
    // about 734.
    EXPECT_NEAR (metronome.trainerPopup.floatBounds.getWidth(), 0.785f * 0.935f * W, 0.01f);
    EXPECT_NEAR (recorder.confirmDeletePopup.floatBounds.getHeight(), 0.85f * 0.55f * H, 0.01f);

    keepRender (kd::test::renderComponent (editor), "editor_toolbar");
    metronome.openPopup();
    keepRender (kd::test::renderComponent (editor), "editor_metronome_open");
    // The metronome's popups are closed before the tuner opens, so the next picture shows the
    // tuner without them.
    metronome.closePopups();
    tuner.openPopup();
    // 330 Hz is 4.98 semitones below 440 Hz, which rounds to 5 below A: the note E.
    tuner.tunerPopup.tunerComponent->updatePitch (330.0f);
    const auto image = kd::test::renderComponent (editor);
    keepRender (image, "editor_tuner_open");
    EXPECT_EQ (tuner.tunerPopup.tunerComponent->noteText, "E");
}
