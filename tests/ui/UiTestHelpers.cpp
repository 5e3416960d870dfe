/*
 * Gives the UI tests a real window with synthetic mouse input, off-screen rendering, picture
 * comparison and drawn fixtures. Every mouse call of DesktopHost ends in send(), which moves the
 * pointer, sets the modifiers and hands the peer an event stamped by the host's own clock.
 * Rendered pictures go through expectMatchesReference(), which saves them and measures them with
 * compareImages(). The clock, the current modifiers and the pointer carry over from one event to
 * the next, so the order of calls matters.
 */
#include "UiTestHelpers.h"

#include <dlfcn.h>

namespace kd::test
{
void tolerateXErrors()
{
    // The static runs the lambda once per process, so later calls never replace a handler set in
    // the meantime. The library is not closed again, which keeps it loaded.
    static const bool installed = []
    {
        // The same libX11 that JUCE loads; its error handler is process-wide.
        void* x11 = dlopen ("libX11.so.6", RTLD_LAZY);
        if (x11 == nullptr)
            return false;
        using Handler = int (*) (void*, void*);
        using SetHandler = Handler (*) (Handler);
        auto setHandler = reinterpret_cast<SetHandler> (dlsym (x11, "XSetErrorHandler"));
        if (setHandler == nullptr)
            return false;
        setHandler ([] (void*, void*) { return 0; });
        return true;
    }();
    juce::ignoreUnused (installed);
}

DesktopHost::DesktopHost (int width, int height)
{
    tolerateXErrors();
    // Set before addToDesktop(), because JUCE chooses an opaque or a semi-transparent window from
    // it.
    content.setOpaque (true);
    content.setBounds (0, 0, width, height);
    content.addToDesktop (0);
    content.setVisible (true);
    content.toFront (true);
    // Let the window appear before events arrive.
    pumpMessagesFor (50);
    clock = juce::Time::currentTimeMillis();
}

DesktopHost::~DesktopHost()
{
    content.removeFromDesktop();
}

void DesktopHost::send (juce::Point<float> positionInRoot, juce::ModifierKeys mods)
{
    auto* peer = content.getPeer();
    // In a failed ASSERT only send() returns: the event is dropped, the failure is recorded and
    // the calling test goes on.
    ASSERT_NE (peer, nullptr);
    clock += 10;
    // root() is itself the window, so its positions are the peer's own. The pointer needs whole
    // screen coordinates, while the event keeps the fraction.
    juce::Desktop::setMousePosition (content.localPointToGlobal (positionInRoot.roundToInt()));
    // Events take their keyboard modifiers from here, as the X peer sets them.
    juce::ModifierKeys::currentModifiers = mods;
    peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, positionInRoot, mods,
                            juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation, clock);
}

// These four differ only in the button flag. JUCE tells a press from a drag, and a release from a
// move, by whether the button was down in the previous event, so a drag without a press before it
// acts as the press.
void DesktopHost::move (juce::Point<float> p, juce::ModifierKeys mods) { send (p, mods.withoutMouseButtons()); }
void DesktopHost::press (juce::Point<float> p, juce::ModifierKeys mods) { send (p, mods.withFlags (juce::ModifierKeys::leftButtonModifier)); }
void DesktopHost::drag (juce::Point<float> p, juce::ModifierKeys mods) { send (p, mods.withFlags (juce::ModifierKeys::leftButtonModifier)); }
void DesktopHost::release (juce::Point<float> p, juce::ModifierKeys mods) { send (p, mods.withoutMouseButtons()); }

void DesktopHost::click (juce::Point<float> p, juce::ModifierKeys mods)
{
    // A second passes on both sides, so the press never pairs with an earlier or later one. The
    // move comes first, so the widget is hovered before it is pressed.
    advanceClock (1000);
    move (p, mods);
    press (p, mods);
    release (p, mods);
    advanceClock (1000);
}

void DesktopHost::leave()
{
    move ({ -50.0f, -50.0f });
    juce::ModifierKeys::currentModifiers = {};
}

juce::Image renderComponent (juce::Component& component)
{
    // A component without a size still gives a valid 1 x 1 image. The image starts cleared, so
    // unpainted pixels have alpha 0, which tests for invisible widgets rely on.
    juce::Image image (juce::Image::ARGB, juce::jmax (1, component.getWidth()), juce::jmax (1, component.getHeight()), true);
    juce::Graphics g (image);
    component.paintEntireComponent (g, false);
    return image;
}

bool samePixels (const juce::Image& a, const juce::Image& b)
{
    if (a.isValid() != b.isValid())
        return false;
    if (! a.isValid())
        return true;
    // compareImages() walks both images by the size of the first, so unequal sizes must end here.
    if (a.getBounds() != b.getBounds())
        return false;
    return compareImages (a.convertedToFormat (juce::Image::ARGB), b.convertedToFormat (juce::Image::ARGB)).max == 0;
}

ImageDifference compareImages (const juce::Image& a, const juce::Image& b)
{
    ImageDifference d;
    const juce::Image::BitmapData da (a, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData db (b, juce::Image::BitmapData::readOnly);
    double sum = 0.0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
        {
            const auto pa = da.getPixelColour (x, y);
            const auto pb = db.getPixelColour (x, y);
            const int diffs[] = { std::abs (pa.getRed() - pb.getRed()), std::abs (pa.getGreen() - pb.getGreen()),
                                  std::abs (pa.getBlue() - pb.getBlue()), std::abs (pa.getAlpha() - pb.getAlpha()) };
            for (auto v : diffs)
            {
                sum += v;
                d.max = juce::jmax (d.max, v);
            }
        }
    // The sum covers four channels per pixel: in a 2 x 1 image with one channel off by 16, the
    // mean is 16 / 8 = 2 and the maximum 16. The jmax avoids dividing by zero for an empty image.
    d.mean = sum / (4.0 * juce::jmax (1, a.getWidth() * a.getHeight()));
    return d;
}

juce::File renderOutputFolder()
{
    auto folder = juce::File::getCurrentWorkingDirectory().getChildFile ("ui_renders");
    folder.createDirectory();
    return folder;
}

namespace
{
bool writePng (const juce::Image& image, const juce::File& file)
{
    // FileOutputStream appends to an existing file, so without this the old picture would stay in
    // front and be the one read back.
    file.deleteFile();
    juce::FileOutputStream out (file);
    juce::PNGImageFormat png;
    return out.openedOk() && png.writeImageToStream (image, out);
}
} // namespace

void expectMatchesReference (const juce::Image& image, const juce::String& name, double meanTolerance, int maxTolerance)
{
    writePng (image, renderOutputFolder().getChildFile (name + ".png"));

    const auto reference = juce::File (KD_SOURCE_DIR).getChildFile ("tests/ui/reference").getChildFile (name + ".png");
    // Update mode returns before any comparison, so it passes whenever the file can be written.
    if (juce::SystemStats::getEnvironmentVariable ("UPDATE_GOLDEN", {}) == "1")
    {
        reference.getParentDirectory().createDirectory();
        EXPECT_TRUE (writePng (image, reference));
        return;
    }

    const auto expected = juce::ImageFileFormat::loadFrom (reference);
    ASSERT_TRUE (expected.isValid()) << "no reference picture " << reference.getFullPathName();
    ASSERT_EQ (expected.getWidth(), image.getWidth());
    ASSERT_EQ (expected.getHeight(), image.getHeight());

    const auto d = compareImages (image.convertedToFormat (juce::Image::ARGB), expected.convertedToFormat (juce::Image::ARGB));
    // The limits catch different faults: one channel off by 100 in a 32 x 32 picture gives a mean
    // of only 100 / 4096 = 0.02 but breaks the maximum of 48.
    EXPECT_LE (d.mean, meanTolerance) << name;
    EXPECT_LE (d.max, maxTolerance) << name;
}

juce::Image solidImage (int width, int height, juce::Colour colour, juce::Image::PixelFormat format)
{
    juce::Image image (format, width, height, false);
    image.clear (image.getBounds(), colour);
    return image;
}
} // namespace kd::test

namespace kd::test
{
juce::Font ScopedTestFonts::dejaVu()
{
    static juce::MemoryBlock data;
    // The file is read once; if that fails the block stays empty and the next call tries again.
    if (data.isEmpty())
        juce::File ("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf").loadFileAsData (data);
    return kd::fontFromData (data.getData(), data.getSize());
}

ScopedTestFonts::ScopedTestFonts()
{
    // This overwrites the shared tables themselves, so widgets that already hold them see the
    // change too.
    for (auto& f : orvixFonts->entries)
        f = dejaVu();
    for (auto& f : kdFonts->entries)
        f = dejaVu();
    for (auto& f : popupFonts->entries)
        f = dejaVu();
}

juce::Image dialFixture (int size, float angle, juce::Colour body)
{
    juce::Image image (juce::Image::ARGB, size, size, true);
    juce::Graphics g (image);
    const auto s = (float) size;
    g.setColour (body);
    g.fillEllipse (0.1f * s, 0.1f * s, 0.8f * s, 0.8f * s);
    g.setColour (juce::Colours::white);
    const auto c = 0.5f * s;
    // Angle 0 points up and grows clockwise, as y runs downwards. At size 64 the pointer runs from
    // (32, 32) to (32, 7.68), inside the circle, which begins at 6.4.
    g.drawLine (c, c, c + 0.38f * s * std::sin (angle), c - 0.38f * s * std::cos (angle), 0.06f * s);
    return image;
}
} // namespace kd::test
