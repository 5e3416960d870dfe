/*
 * Checks how the resampling job turns the source images of picture components into scaled copies.
 * The tests call run() directly, so the work is finished when it returns and the results can be
 * read without waiting. Source and copy share an index, which is why an unusable source or scale
 * must leave an invalid placeholder instead of being skipped. The last test listens to the log
 * line and the onFinished callback.
 */
#include "UiTestHelpers.h"

#include "modules/KD_core/ui/ResamplingThread.h"

#include <limits>

namespace
{
struct Picture : KDImageAssetComponent
{
};

// Installs itself as JUCE's current logger while it lives and collects the lines. JUCE does not
// own the logger, so the destructor must unregister it; it sets none rather than the previous one,
// so two of these must not overlap.
struct CapturingLogger : juce::Logger
{
    CapturingLogger() { juce::Logger::setCurrentLogger (this); }
    ~CapturingLogger() override { juce::Logger::setCurrentLogger (nullptr); }
    void logMessage (const juce::String& message) override { lines.add (message); }
    juce::StringArray lines;
};
} // namespace

TEST (ResamplingThread, CopiesKeepTheirSourcesIndexAndTruncatedSize)
{
    Picture picture;
    picture.appendSourceImage (kd::test::solidImage (200, 101, juce::Colours::red));
    picture.appendSourceImage (juce::Image()); // a missing frame
    picture.appendSourceImage (kd::test::solidImage (30, 11, juce::Colours::blue, juce::Image::RGB));
    // A null entry, unlike the invalid image above, has no image object at all; it still takes up
    // index 3 in the copies.
    picture.sourceImages.add (nullptr);
    picture.setResampleScale (0.5);

    // The null component in the list must be passed over.
    ResamplingThread thread ({ &picture, nullptr }, "Main Resampling Thread");
    thread.run();

    ASSERT_EQ (picture.resampledImages.size(), 4);
    // Sizes are cut off, not rounded: 101 * 0.5 = 50.5 becomes 50, and below 11 * 0.5 = 5.5
    // becomes 5.
    EXPECT_EQ (picture.resampledImages[0]->getBounds(), juce::Rectangle<int> (100, 50));
    EXPECT_FALSE (picture.resampledImages[1]->isValid());
    EXPECT_EQ (picture.resampledImages[2]->getBounds(), juce::Rectangle<int> (15, 5));
    EXPECT_EQ (picture.resampledImages[2]->getFormat(), juce::Image::RGB);
    EXPECT_FALSE (picture.resampledImages[3]->isValid());

    // A second run replaces the copies instead of adding to them.
    thread.run();
    EXPECT_EQ (picture.resampledImages.size(), 4);
}

TEST (ResamplingThread, UnusableScalesAndTinyCopiesLeavePlaceholders)
{
    struct Case
    {
        const char* name;
        double scale;
        int width, height; // 0: placeholder
    };
    // The source is 40 x 40, so a scale of 0.01 gives 0.4, cut to 0, and 0.025 gives exactly one
    // pixel. The huge scale would need a side of 4e13, far beyond an int.
    const Case cases[] = {
        { "less than a pixel", 0.01, 0, 0 },
        { "one pixel", 0.025, 1, 1 },
        { "zero", 0.0, 0, 0 },
        { "negative", -0.5, 0, 0 },
        { "NaN", std::numeric_limits<double>::quiet_NaN(), 0, 0 },
        { "infinite", std::numeric_limits<double>::infinity(), 0, 0 },
        { "huge", 1.0e12, 0, 0 },
        { "upscale", 1.5, 60, 60 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Picture picture;
        picture.appendSourceImage (kd::test::solidImage (40, 40, juce::Colours::green));
        picture.setResampleScale (c.scale);
        ResamplingThread thread ({ &picture }, "Main Resampling Thread");
        thread.run();
        ASSERT_EQ (picture.resampledImages.size(), 1);
        if (c.width == 0)
            EXPECT_FALSE (picture.resampledImages[0]->isValid());
        else
            EXPECT_EQ (picture.resampledImages[0]->getBounds(), juce::Rectangle<int> (c.width, c.height));
    }
}

TEST (ResamplingThread, LogsItsTimeAndCallsOnFinishedEvenWhenEmpty)
{
    for (const bool empty : { true, false })
    {
        SCOPED_TRACE (empty ? "empty list" : "one picture");
        Picture picture;
        picture.appendSourceImage (kd::test::solidImage (8, 8, juce::Colours::white));

        // Lives for one pass of the loop, so each case starts with no lines.
        CapturingLogger logger;
        ResamplingThread thread (empty ? juce::Array<KDImageAssetComponent*>() : juce::Array<KDImageAssetComponent*> { &picture },
                                 "Main Resampling Thread");
        int finished = 0;
        thread.onFinished = [&] { ++finished; };
        thread.run();

        EXPECT_EQ (finished, 1);
        ASSERT_EQ (logger.lines.size(), 1);
        EXPECT_TRUE (logger.lines[0].startsWith ("Main Resampling Thread took ")) << logger.lines[0];
        EXPECT_TRUE (logger.lines[0].endsWith ("ms"));
        // getDoubleValue reads the number at the front and stops at the unit.
        EXPECT_GE (logger.lines[0].fromFirstOccurrenceOf (" took ", false, false).getDoubleValue(), 0.0);
    }
}
