/*
 * Checks that KnobFrameStrip delivers dial frames scaled to the drawn size with the same pixels as
 * scaling each decoded original directly. The frame asked for is returned by the call itself,
 * while threads fill in the others for that size. A request at another size starts a new set and
 * drops the old one, and destroying the strip has to end the threads of both. The last test
 * follows a frame into MainKnob's painting. Most of these tests need the embedded dial frames, as
 * they assert valid images.
 */
#include "UiTestHelpers.h"

#include "modules/KD_core/ui/ImageAssets.h"
#include "modules/KD_core/ui/Knobs.h"
#include "modules/KD_core/ui/KnobFrameStrip.h"
#include "modules/KD_core/ui/ResizeImage.h"

namespace
{
// The frame as the face drew it before the strip: the decoded original through
// the high-quality filter at the drawn size.
juce::Image expectedFrame (int index, int width, int height)
{
    // The temporary string returned by knobFrameResourceName lives until the end of the full
    // expression, so its c_str() stays valid during the call.
    const auto source = loadResourceImage (knobFrameResourceName ("DialWithRef0", index).c_str());
    // The original is returned only if neither side has to shrink. One smaller side is enough to
    // send the picture through the filter.
    if (width >= source.getWidth() && height >= source.getHeight())
        return source;
    return resizeImage (source, width, height, 1);
}
} // namespace

TEST (KnobFrameStrip, FramesMatchTheRescaledOriginalsAtEverySize)
{
    // The second argument is the last index, not a count: frames 0 to 126 make 127.
    KnobFrameStrip strip ("DialWithRef0", 126);
    EXPECT_EQ (strip.getNumFrames(), 127);
    EXPECT_EQ (strip.framesReady(), 0) << "nothing is decoded before a frame is asked for";

    struct Case
    {
        const char* name;
        int index, width, height;
    };
    const Case cases[] = {
        { "the face at 500 px", 0, 123, 123 },
        { "the face at 1000 px", 63, 247, 247 },
        { "the face at 1600 px", 126, 395, 395 },
        { "an uneven rectangle", 17, 200, 180 },
        { "as large as the original", 100, 600, 600 },
        { "enlarged: the original, drawn stretched", 5, 900, 900 },
    };
    // One strip serves all rows, so each request also changes the size while the previous one may
    // still be filling.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto frame = strip.frameAt (c.index, c.width, c.height);
        const auto expected = expectedFrame (c.index, c.width, c.height);
        ASSERT_TRUE (frame.isValid());
        // For the 900 px row both images must keep the original's size, because enlarging is left
        // to the drawing.
        ASSERT_EQ (frame.getBounds(), expected.getBounds());
        // No tolerance: the strip has to give exactly the pixels of the direct route.
        EXPECT_EQ (kd::test::compareImages (frame, expected).max, 0);
    }
}

TEST (KnobFrameStrip, FillsTheOtherFramesInTheBackgroundAndDropsAnOldSize)
{
    KnobFrameStrip strip ("DialWithRef0", 126);
    const auto first = strip.frameAt (40, 96, 96);
    ASSERT_TRUE (first.isValid());
    strip.waitUntilComplete();
    EXPECT_EQ (strip.framesReady(), 127);

    // Ready frames are the ones handed out, not made again.
    const auto again = strip.frameAt (40, 96, 96);
    // Copies of a juce::Image share their pixels, so equal addresses mean that the stored frame
    // was handed out again. As first is still held, its memory cannot have been reused for a new
    // frame.
    EXPECT_EQ (juce::Image::BitmapData (again, juce::Image::BitmapData::readOnly).data,
               juce::Image::BitmapData (first, juce::Image::BitmapData::readOnly).data);
    // This frame was made in the background, and must match the direct route as exactly as a
    // requested one.
    const auto other = strip.frameAt (120, 96, 96);
    EXPECT_EQ (kd::test::compareImages (other, expectedFrame (120, 96, 96)).max, 0);

    // A new size: only its own frames count, and they are the new size.
    const auto resized = strip.frameAt (3, 64, 64);
    EXPECT_EQ (resized.getBounds(), juce::Rectangle<int> (64, 64));
    strip.waitUntilComplete();
    // The count covers the current size alone: it is 127 again, not the sum of both sets.
    EXPECT_EQ (strip.framesReady(), 127);
    EXPECT_EQ (strip.frameAt (126, 64, 64).getBounds(), juce::Rectangle<int> (64, 64));
}

TEST (KnobFrameStrip, RefusesWhatItCannotDraw)
{
    KnobFrameStrip strip ("DialWithRef0", 126);
    struct Case
    {
        const char* name;
        int index, width, height;
    };
    // Valid indices are 0 to 126 and both sides must be above 0. Each row breaks one of these
    // rules.
    const Case cases[] = {
        { "index below 0", -1, 100, 100 },  { "index past the last", 127, 100, 100 },
        { "empty width", 3, 0, 100 },       { "empty height", 3, 100, 0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_FALSE (strip.frameAt (c.index, c.width, c.height).isValid());
    }

    // A strip whose frames are not embedded gives invalid frames and no thread
    // keeps trying.
    KnobFrameStrip missing ("NoSuchDial", 3);
    EXPECT_FALSE (missing.frameAt (1, 50, 50).isValid());
    // Has to return although no frame can be made, or the test would hang. Failed frames are not
    // counted as ready.
    missing.waitUntilComplete();
    EXPECT_EQ (missing.framesReady(), 0);
}

TEST (KnobFrameStrip, DestroyedWhileFillingStopsItsThreads)
{
    // The strip is local to the loop body, so each pass destroys one, and nothing waits for
    // completion beforehand.
    for (int size : { 80, 160, 240 })
    {
        SCOPED_TRACE (size);
        KnobFrameStrip strip ("DialWithRef0", 126);
        EXPECT_TRUE (strip.frameAt (60, size, size).isValid());
        EXPECT_TRUE (strip.frameAt (61, size + 1, size + 1).isValid()); // leaves a stopping set behind
    }
}

TEST (MainKnob, DrawsTheStripFrameOfItsValueAtItsPixelSize)
{
    MainKnob knob ("DialWithRef0", 126);
    EXPECT_TRUE (knob.sourceImages.isEmpty()) << "the knob keeps no decoded originals";
    knob.setRange (0.0, 10.0);
    // 5 in the range 0 to 10 is the proportion 0.5, and 0.5 x 126 selects frame 63.
    knob.setValue (5.0, juce::dontSendNotification);
    knob.setFloatBounds (0.0f, 0.0f, 96.0f, 96.0f);

    const auto drawn = kd::test::renderComponent (knob);
    juce::Image expected (juce::Image::ARGB, drawn.getWidth(), drawn.getHeight(), true);
    {
        juce::Graphics g (expected);
        // Draws the reference frame into the knob's own float bounds, so both pictures have the
        // same placement.
        g.drawImage (expectedFrame (63, 96, 96), knob.floatBounds);
    }
    // Allows a difference of 1, where the tests of the strip alone demand equal pixels.
    EXPECT_LE (kd::test::compareImages (drawn, expected).max, 1);
}
