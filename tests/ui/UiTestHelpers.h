#pragma once

#include "common/MessageLoop.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace kd::test
{
// A borderless window on the test display holding the components under test.
// Mouse events go through the window's peer as the system's would, with the
// pointer warped to the same place, so JUCE's hover and click logic runs as in
// the application.
class DesktopHost
{
public:
    DesktopHost (int width, int height);
    ~DesktopHost();

    juce::Component& root() { return content; }
    bool hasPeer() const { return content.getPeer() != nullptr; }

    void move (juce::Point<float> positionInRoot, juce::ModifierKeys mods = {});
    void press (juce::Point<float> positionInRoot, juce::ModifierKeys mods = {});
    void drag (juce::Point<float> positionInRoot, juce::ModifierKeys mods = {});
    void release (juce::Point<float> positionInRoot, juce::ModifierKeys mods = {});
    void click (juce::Point<float> positionInRoot, juce::ModifierKeys mods = {});
    void leave();

    // Milliseconds of the synthetic clock; events far apart never make double-clicks.
    void advanceClock (int ms) { clock += ms; }

private:
    void send (juce::Point<float> positionInRoot, juce::ModifierKeys mods);

    juce::Component content;
    juce::int64 clock = 0;
};

// Outside a JUCE application JUCE leaves Xlib's default error handler in place,
// which ends the process on any asynchronous X error (a window destroyed while
// an event for it is still queued). The application installs JUCE's tolerant
// handler; tests that open windows install one of the same kind with this.
void tolerateXErrors();

// Paints the component and its children into a new ARGB image of its size.
juce::Image renderComponent (juce::Component& component);

// Compares image with tests/ui/reference/<name>.png: mean absolute difference
// per channel at most meanTolerance and no channel further than maxTolerance.
// With UPDATE_GOLDEN=1 in the environment it writes the reference instead. The
// rendered image is always written to <build>/ui_renders/<name>.png for review.
void expectMatchesReference (const juce::Image& image, const juce::String& name, double meanTolerance = 1.0,
                             int maxTolerance = 48);

// Mean and maximum absolute channel difference of two images of the same size.
struct ImageDifference
{
    double mean = 0.0;
    int max = 0;
};
ImageDifference compareImages (const juce::Image& a, const juce::Image& b);

// Whether two images (either may be invalid) hold the same pixels, whatever their formats.
bool samePixels (const juce::Image& a, const juce::Image& b);

juce::File renderOutputFolder();

// A solid image of one colour.
juce::Image solidImage (int width, int height, juce::Colour colour, juce::Image::PixelFormat format = juce::Image::ARGB);
} // namespace kd::test

#include "modules/KD_core/ui/FontSets.h"

namespace kd::test
{
// Holds the three shared font sets and fills every entry with DejaVu Sans, so
// that pictures with text do not depend on which embedded fonts exist yet.
// Widgets built while it lives share these instances.
class ScopedTestFonts
{
public:
    ScopedTestFonts();

    static juce::Font dejaVu();

private:
    juce::SharedResourcePointer<OrvixFonts> orvixFonts;
    juce::SharedResourcePointer<KDFonts> kdFonts;
    juce::SharedResourcePointer<KDPopupFonts> popupFonts;
};

// A blank ARGB image with a filled circle and a pointer at angle (radians) for
// knob-frame and switch fixtures.
juce::Image dialFixture (int size, float angle, juce::Colour body);
} // namespace kd::test
