/*
 * Supplies the editor tests with a temporary folder of sound files and with a comparison of
 * rendered pictures against stored references. expectFaceMatchesReference either rewrites the
 * reference or compares with it: it checks the sizes, lets matchPixels count the close pixels, and
 * on a mismatch writes pictures under face_renders in the working directory.
 */
#include "EditorTestHelpers.h"

namespace kd::test
{
void IrFolder::writeWav (const juce::File& file, double rate, int numSamples)
{
    // JUCE's file stream appends to an existing file, so the old one has to go first.
    file.deleteFile();
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::OutputStream> out (file.createOutputStream());
    ASSERT_NE (out, nullptr);
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (out.get(), rate, 1, 24, {}, 0));
    ASSERT_NE (writer, nullptr);
    // Released only after the check above: until a writer exists, out still has to free the
    // stream.
    out.release(); // the writer owns the stream
    juce::AudioBuffer<float> buffer (1, numSamples);
    buffer.clear();
    // A decaying burst of 0.5, 0.4, 0.32 and so on; the rest stays silent from clear(), and jmin
    // keeps files shorter than 64 samples in bounds.
    for (int i = 0; i < juce::jmin (numSamples, 64); ++i)
        buffer.setSample (0, i, 0.5f * std::pow (0.8f, (float) i));
    writer->writeFromAudioSampleBuffer (buffer, 0, numSamples);
}

IrFolder::IrFolder()
{
    folder = juce::File::createTempFile ("face_irs");
    folder.createDirectory();
    writeWav (file ("a.wav"), 48000.0, 2048);
    writeWav (file ("b.wav"), 44100.0, 1024);
    file ("c.wav").replaceWithText ("this is not a sound file\n");
    writeWav (file ("D.WAV"), 48000.0, 512);
    writeWav (file ("e.wav"), 8000.0, 16 * 8000); // 16 s: longer than the 15 s accepted
    file ("notes.txt").replaceWithText ("not offered\n");
}

// Walks the size of a and reads b at the same positions, so both must be equally large;
// expectFaceMatchesReference checks this first. A pixel counts as close when its worst channel,
// alpha included, differs by at most the tolerance.
PixelMatch matchPixels (const juce::Image& a, const juce::Image& b, int tolerance)
{
    PixelMatch m;
    const juce::Image::BitmapData da (a, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData db (b, juce::Image::BitmapData::readOnly);
    juce::int64 within = 0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
        {
            const auto pa = da.getPixelColour (x, y), pb = db.getPixelColour (x, y);
            const auto d = juce::jmax (std::abs (pa.getRed() - pb.getRed()), std::abs (pa.getGreen() - pb.getGreen()),
                                       std::abs (pa.getBlue() - pb.getBlue()), std::abs (pa.getAlpha() - pb.getAlpha()));
            m.worst = juce::jmax (m.worst, d);
            if (d <= tolerance)
                ++within;
        }
    m.shareWithin = (double) within / (double) juce::jmax (1, a.getWidth() * a.getHeight());
    return m;
}

namespace
{
bool writePng (const juce::Image& image, const juce::File& file)
{
    file.getParentDirectory().createDirectory();
    file.deleteFile();
    juce::FileOutputStream out (file);
    juce::PNGImageFormat png;
    return out.openedOk() && png.writeImageToStream (image, out);
}

// Grey is four times the largest colour difference, so 10 shows as 40, and 64 or more as white.
// Alpha is left out, so a difference in alpha alone stays black.
juce::Image differenceImage (const juce::Image& a, const juce::Image& b)
{
    juce::Image d (juce::Image::RGB, a.getWidth(), a.getHeight(), true);
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
        {
            const auto pa = a.getPixelAt (x, y), pb = b.getPixelAt (x, y);
            const auto v = (juce::uint8) juce::jmin (255, 4 * juce::jmax (std::abs (pa.getRed() - pb.getRed()),
                                                                            std::abs (pa.getGreen() - pb.getGreen()),
                                                                            std::abs (pa.getBlue() - pb.getBlue())));
            d.setPixelAt (x, y, juce::Colour (v, v, v));
        }
    return d;
}
} // namespace

void expectFaceMatchesReference (const juce::Image& rendered, const juce::String& name)
{
    const auto image = rendered.convertedToFormat (juce::Image::ARGB);
    const auto reference = juce::File (KD_SOURCE_DIR).getChildFile ("tests/product_editor/reference").getChildFile (name + ".png");
    // With this variable set to 1 the render becomes the new reference in the source tree and
    // nothing is compared.
    if (juce::SystemStats::getEnvironmentVariable ("UPDATE_GOLDEN", {}) == "1")
    {
        EXPECT_TRUE (writePng (image, reference));
        return;
    }

    const auto out = juce::File::getCurrentWorkingDirectory().getChildFile ("face_renders");
    const auto expected = juce::ImageFileFormat::loadFrom (reference).convertedToFormat (juce::Image::ARGB);
    if (! expected.isValid() || expected.getBounds() != image.getBounds())
    {
        writePng (image, out.getChildFile (name + "_actual.png"));
        FAIL() << "no reference picture of this size: " << reference.getFullPathName();
    }

    const auto match = matchPixels (image, expected, 8);
    // Up to 0.5 % of the pixels may differ by more than 8, for instance 2500 of 500000, however
    // large the difference; worst only goes into the message.
    if (match.shareWithin < 0.995)
    {
        writePng (image, out.getChildFile (name + "_actual.png"));
        writePng (expected, out.getChildFile (name + "_expected.png"));
        writePng (differenceImage (image, expected), out.getChildFile (name + "_difference.png"));
    }
    EXPECT_GE (match.shareWithin, 0.995) << name << ": worst channel difference " << match.worst << ", pictures in "
                                         << out.getFullPathName();
}
} // namespace kd::test
