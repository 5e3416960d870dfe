/*
 * Checks that a window on the real display shows the same pixels as the off-screen render of the
 * same component. Face is put on the desktop and rendered once for comparison; ImageMagick's
 * import then grabs that part of the screen, again and again, until both agree or time runs out.
 */
#include "UiTestHelpers.h"

#include "modules/KD_core/ui/Knobs.h"
#include "modules/KD_core/ui/LevelMeter.h"

namespace
{
// A small face: background, a film-strip knob and a meter.
struct Face : juce::Component
{
    Face()
    {
        knob.sourceImages.clear();
        // 127 pictures, 0 to 126, turn from -2.4 to 2.4 radians; number 63 points straight up.
        for (int i = 0; i <= 126; ++i)
            knob.appendSourceImage (kd::test::dialFixture (96, -2.4f + 4.8f * (float) i / 126.0f, juce::Colour (70, 70, 80)));
        knob.setRange (0.0, 10.0);
        knob.setValue (6.5, juce::dontSendNotification);
        addAndMakeVisible (knob);
        meter.level = 0.3f;
        addAndMakeVisible (meter);
        setOpaque (true);
    }

    // An opaque component must cover its whole area, so the fill may not leave gaps.
    void paint (juce::Graphics& g) override { g.fillAll (juce::Colour (24, 26, 30)); }
    void resized() override
    {
        knob.setFloatBounds (20.5f, 10.25f, 80.0f, 80.0f);
        meter.setFloatBounds (10.3f, 100.6f, 140.0f, 9.0f);
    }

    MainKnob knob { "DialWithRef0", 126 };
    LevelMeter<OrvixColors> meter;
};
} // namespace

TEST (WindowCapture, WindowOnTheDisplayMatchesTheOffscreenRender)
{
    const juce::File import ("/usr/bin/import");
    if (! import.existsAsFile())
        GTEST_SKIP() << "ImageMagick's import is not installed";

    kd::test::tolerateXErrors();
    Face face;
    face.setBounds (40, 30, 160, 120);
    face.addToDesktop (0);
    face.setVisible (true);
    ASSERT_NE (face.getPeer(), nullptr);
    face.repaint();

    const auto expected = kd::test::renderComponent (face);
    const auto area = face.getScreenBounds();
    const auto file = kd::test::renderOutputFolder().getChildFile ("window_capture.png");

    // The window maps and paints when the machine gets to it: the screen is read
    // until it shows the picture, for up to two minutes.
    juce::Image captured;
    juce::String importOutput;
    kd::test::ImageDifference d;
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + 120000.0;
    do
    {
        kd::test::pumpMessagesFor (100);
        // Worst values and a deleted file keep a failed grab from passing on the previous round's
        // result.
        d = { 255.0, 255 };
        file.deleteFile();
        juce::ChildProcess capture;
        // For a window placed as asked, the crop reads 160x120+40+30.
        ASSERT_TRUE (capture.start (juce::StringArray { import.getFullPathName(), "-window", "root", "-crop",
                                                        juce::String (area.getWidth()) + "x" + juce::String (area.getHeight()) + "+"
                                                            + juce::String (area.getX()) + "+" + juce::String (area.getY()),
                                                        "png:" + file.getFullPathName() }));
        // Reading until the output ends comes before the wait, so import cannot stall on a full
        // pipe.
        importOutput = capture.readAllProcessOutput();
        capture.waitForProcessToFinish (60000);
        captured = juce::ImageFileFormat::loadFrom (file);
        if (captured.isValid() && captured.getBounds() == expected.getBounds())
            d = kd::test::compareImages (captured.convertedToFormat (juce::Image::ARGB), expected);
    } while (! (captured.isValid() && d.mean <= 0.5 && d.max <= 8) && juce::Time::getMillisecondCounterHiRes() < deadline);
    // The window goes before the asserts, which may return early. After a timeout, the checks
    // below judge the last grab.
    face.removeFromDesktop();

    ASSERT_TRUE (captured.isValid()) << importOutput;
    ASSERT_EQ (captured.getBounds(), expected.getBounds());
    EXPECT_LE (d.mean, 0.5);
    EXPECT_LE (d.max, 8);
}
