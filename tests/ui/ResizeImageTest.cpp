/*
 * Checks resizeImage by properties that hold for a good resampling filter rather than by stored
 * pixels. Size and format must be as asked, a flat area must stay flat to the byte, premultiplied
 * colour must stay within its alpha, and fine patterns must average out instead of forming moire.
 * A further test compares with ImageMagick where it is installed, and the last one demands the
 * same bytes from one thread and from several. The helpers at the top supply the pixel walk and a
 * repeatable test picture.
 */
#include "UiTestHelpers.h"

#include "modules/KD_core/ui/ResizeImage.h"

#include <cmath>
#include <cstring>
#include <random>

namespace
{
const juce::Image::PixelFormat formats[] = { juce::Image::SingleChannel, juce::Image::RGB, juce::Image::ARGB };

const char* formatName (juce::Image::PixelFormat f)
{
    return f == juce::Image::ARGB ? "ARGB" : f == juce::Image::RGB ? "RGB" : "single channel";
}

// Every byte of every pixel, for checks that do not care about channel order.
template <typename Fn>
void forEachByte (const juce::Image& image, Fn&& fn)
{
    // pixelStride is the distance in bytes from one pixel to the next, so the inner loop covers
    // whatever the format stores. The callback gets x, y, the byte's index in the pixel and its
    // value, widened to int so that a failure prints a number and not a character.
    const juce::Image::BitmapData d (image, juce::Image::BitmapData::readOnly);
    for (int y = 0; y < d.height; ++y)
        for (int x = 0; x < d.width; ++x)
            for (int c = 0; c < d.pixelStride; ++c)
                fn (x, y, c, (int) d.getPixelPointer (x, y)[c]);
}

// A smooth picture with edges and texture, standing in for photographic artwork.
juce::Image naturalImage (int w, int h)
{
    // Left uncleared, because the loops below set each pixel.
    juce::Image image (juce::Image::RGB, w, h, false);
    // The fixed seed gives the same noise in each run with the same standard library.
    std::mt19937 rng (7);
    std::normal_distribution<float> noise (0.0f, 6.0f);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            // Coordinates as fractions of the size, so the waves and the disc scale with the
            // picture.
            const auto fx = (float) x / (float) w, fy = (float) y / (float) h;
            auto r = 120.0f + 80.0f * std::sin (fx * 7.0f + fy * 3.0f) + noise (rng);
            auto g = 100.0f + 70.0f * std::cos (fy * 9.0f - fx * 2.0f) + noise (rng);
            auto b = 90.0f + 60.0f * std::sin ((fx + fy) * 11.0f) + noise (rng);
            // Assigning here replaces the noise as well, so the disc is perfectly flat with a
            // sharp rim.
            if (std::hypot (fx - 0.6f, fy - 0.4f) < 0.2f) // a hard-edged disc
                r = 240.0f, g = 220.0f, b = 40.0f;
            // For a width of 240 this is columns 49 and 50: w / 5 = 48 is excluded, and so is 51.
            if (x > w / 5 && x < w / 5 + 3) // a thin dark line
                r = g = b = 15.0f;
            // The noise has no bound, and converting a float outside the range of uint8 is
            // undefined, so the values are limited first.
            image.setPixelAt (x, y, juce::Colour::fromRGB ((juce::uint8) juce::jlimit (0.0f, 255.0f, r),
                                                           (juce::uint8) juce::jlimit (0.0f, 255.0f, g),
                                                           (juce::uint8) juce::jlimit (0.0f, 255.0f, b)));
        }
    return image;
}
} // namespace

TEST (ResizeImage, GivesTheRequestedSizeAndTheSourceFormat)
{
    struct Case
    {
        int sw, sh, dw, dh;
    };
    // Besides plain shrinking, these cover one-pixel sources and targets, single rows and columns,
    // an unchanged size, and a case that widens a hundredfold while the height shrinks from 7 to
    // 2.
    const Case cases[] = {
        { 100, 60, 37, 23 }, { 1, 1, 1, 1 }, { 1, 1, 5, 3 }, { 1, 40, 1, 10 }, { 40, 1, 7, 1 },
        { 10, 10, 1, 1 },    { 3, 7, 300, 2 }, { 64, 64, 64, 64 },
    };
    for (const auto format : formats)
        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (formatName (format)) + " " + juce::String (c.sw) + "x" + juce::String (c.sh) + " to "
                          + juce::String (c.dw) + "x" + juce::String (c.dh));
            for (const int quality : { 0, 1 })
            {
                const auto result = resizeImage (kd::test::solidImage (c.sw, c.sh, juce::Colours::orange, format), c.dw, c.dh, quality);
                ASSERT_TRUE (result.isValid());
                EXPECT_EQ (result.getWidth(), c.dw);
                EXPECT_EQ (result.getHeight(), c.dh);
                EXPECT_EQ (result.getFormat(), format);
            }
        }
}

TEST (ResizeImage, RefusesEmptyTargetsAndInvalidSources)
{
    const auto source = kd::test::solidImage (10, 10, juce::Colours::white);
    // The first element spells out its type, and the braced pairs after it are converted to that
    // type; without it the list would not compile.
    for (const auto& size : { juce::Point<int> (0, 5), { 5, 0 }, { -1, 5 }, { 5, -3 }, { 0, 0 } })
    {
        SCOPED_TRACE (size.toString());
        EXPECT_FALSE (resizeImage (source, size.x, size.y, 1).isValid());
    }
    // The target size is valid here, so the refusal is due to the source.
    EXPECT_FALSE (resizeImage (juce::Image(), 5, 5, 1).isValid());
}

TEST (ResizeImage, FlatStaysFlat)
{
    for (const auto format : formats)
    {
        SCOPED_TRACE (formatName (format));
        // Only ARGB gets a partial alpha, to have premultiplied values in the test; the other
        // formats stay opaque.
        const auto colour = juce::Colour (200, 120, 37).withAlpha (format == juce::Image::ARGB ? 0.6f : 1.0f);
        const auto source = kd::test::solidImage (57, 31, colour, format);
        const juce::Image::BitmapData s (source, juce::Image::BitmapData::readOnly);
        // The expected bytes are read from the source instead of the colour, because an ARGB image
        // stores them premultiplied: at alpha 0.6, a red of 200 is stored as about 120.
        std::vector<int> expected (s.pixelStride);
        for (int c = 0; c < s.pixelStride; ++c)
            expected[c] = s.getPixelPointer (0, 0)[c];

        // Shrinking, enlarging, the same size and a single pixel: in each case the filter weights
        // have to add up to one after rounding, or the flat colour would drift.
        for (const auto& size : { juce::Point<int> (20, 11), { 150, 90 }, { 57, 31 }, { 1, 1 } })
        {
            SCOPED_TRACE (size.toString());
            forEachByte (resizeImage (source, size.x, size.y, 1), [&] (int, int, int c, int v) { ASSERT_EQ (v, expected[c]); });
        }
    }
}

// A filter with negative lobes overshoots beside a hard edge. If colour and alpha were then
// limited independently, a colour could end up above its alpha, which is not a valid premultiplied
// pixel.
TEST (ResizeImage, PremultipliedColourNeverExceedsAlphaAtAHardEdge)
{
    juce::Image source (juce::Image::ARGB, 40, 40, true);
    source.clear ({ 0, 0, 20, 40 }, juce::Colours::white); // opaque white beside transparent black
    // A translucent strip over rows 10 to 14 of the right half. In white, each premultiplied
    // colour equals its alpha, so there is no slack that could hide a small excess.
    source.clear ({ 20, 10, 20, 5 }, juce::Colours::white.withAlpha (0.3f));

    for (const auto& size : { juce::Point<int> (13, 13), { 97, 97 }, { 40, 7 } })
    {
        SCOPED_TRACE (size.toString());
        const auto result = resizeImage (source, size.x, size.y, 1);
        const juce::Image::BitmapData d (result, juce::Image::BitmapData::readOnly);
        for (int y = 0; y < d.height; ++y)
            for (int x = 0; x < d.width; ++x)
            {
                const auto* p = d.getPixelPointer (x, y);
                // The order of the channels in memory depends on the platform, so the bytes are
                // addressed through PixelARGB's indices.
                const auto alpha = p[juce::PixelARGB::indexA];
                ASSERT_LE (p[juce::PixelARGB::indexR], alpha) << x << "," << y;
                ASSERT_LE (p[juce::PixelARGB::indexG], alpha) << x << "," << y;
                ASSERT_LE (p[juce::PixelARGB::indexB], alpha) << x << "," << y;
            }
    }
}

TEST (ResizeImage, DownscaledPixelCheckerboardTurnsEvenGreyWithoutMoire)
{
    juce::Image source (juce::Image::SingleChannel, 120, 120, false);
    {
        // The scope ends the write access before the image is read as a source.
        juce::Image::BitmapData d (source, juce::Image::BitmapData::writeOnly);
        for (int y = 0; y < 120; ++y)
            for (int x = 0; x < 120; ++x)
                *d.getPixelPointer (x, y) = ((x + y) & 1) != 0 ? 255 : 0;
    }

    for (const auto& size : { juce::Point<int> (40, 40), { 37, 37 }, { 53, 29 }, { 17, 17 } })
    {
        SCOPED_TRACE (size.toString());
        // Start at the opposite ends so that the first pixel replaces both. The targets have to be
        // larger than 6 in each direction, or no pixel would lie inside the border; 17 x 17 leaves
        // 11 x 11.
        int lowest = 255, highest = 0;
        // Edge pixels see a repeated border; the inside must be flat.
        forEachByte (resizeImage (source, size.x, size.y, 1), [&] (int x, int y, int, int v) {
            if (x >= 3 && y >= 3 && x < size.x - 3 && y < size.y - 3)
            {
                lowest = juce::jmin (lowest, v);
                highest = juce::jmax (highest, v);
            }
        });
        // Half black and half white average to 127.5, and the limits allow 3.5 to either side.
        EXPECT_GE (lowest, 124);
        EXPECT_LE (highest, 131);
    }
}

TEST (ResizeImage, CloseToImageMagicksLanczosOnANaturalImage)
{
    const juce::File convert ("/usr/bin/convert");
    if (! convert.existsAsFile())
        GTEST_SKIP() << "ImageMagick is not installed";

    const auto source = naturalImage (240, 180);
    // createTempFile only picks an unused name, so the folder still has to be made under it.
    const auto folder = juce::File::createTempFile ("resize");
    folder.createDirectory();
    const auto input = folder.getChildFile ("in.png");
    {
        juce::FileOutputStream out (input);
        ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (source, out));
    }

    for (const auto& size : { juce::Point<int> (101, 73), { 60, 45 }, { 401, 300 } })
    {
        SCOPED_TRACE (size.toString());
        const auto output = folder.getChildFile ("out.png");
        juce::ChildProcess magick;
        // The "!" makes ImageMagick ignore the aspect ratio; otherwise 240 x 180 would not become
        // exactly 101 x 73. The PNG24 prefix asks for plain 8-bit RGB instead of a palette or grey
        // file.
        ASSERT_TRUE (magick.start (juce::StringArray { convert.getFullPathName(), input.getFullPathName(), "-filter", "Lanczos",
                                                        "-resize", juce::String (size.x) + "x" + juce::String (size.y) + "!",
                                                        "PNG24:" + output.getFullPathName() }));
        magick.waitForProcessToFinish (30000);
        const auto reference = juce::ImageFileFormat::loadFrom (output);
        ASSERT_TRUE (reference.isValid());

        const auto ours = resizeImage (source, size.x, size.y, 1);
        // Both go to ARGB first, since the loaded PNG need not have the same pixel format as our
        // result.
        const auto d = kd::test::compareImages (ours.convertedToFormat (juce::Image::ARGB), reference.convertedToFormat (juce::Image::ARGB));
        EXPECT_LE (d.mean, 1.5);
    }
    folder.deleteRecursively();
}

TEST (ResizeImage, BandsOnSeveralThreadsGiveTheSamePixelsAsOneThread)
{
    // Large enough to be split into bands; odd sizes so bands end mid-kernel.
    for (const auto format : formats)
    {
        SCOPED_TRACE (formatName (format));
        const auto source = naturalImage (1203, 867).convertedToFormat (format);
        // The last argument sets the number of threads, here 1 and then 7. Neither 867 nor 433
        // rows divide evenly by 7; both leave 6 over.
        const auto alone = resizeImage (source, 601, 433, 1, 1);
        const auto banded = resizeImage (source, 601, 433, 1, 7);
        ASSERT_TRUE (alone.isValid() && banded.isValid());

        const juce::Image::BitmapData a (alone, juce::Image::BitmapData::readOnly);
        const juce::Image::BitmapData b (banded, juce::Image::BitmapData::readOnly);
        // Counts differing rows, so a failure tells how far the damage spreads. The comparison
        // stops at the end of the pixels, because padding bytes at the end of a line have no
        // defined content.
        int differing = 0;
        for (int y = 0; y < a.height; ++y)
            differing += std::memcmp (a.getLinePointer (y), b.getLinePointer (y), (size_t) (a.width * a.pixelStride)) != 0;
        EXPECT_EQ (differing, 0);
    }
}
