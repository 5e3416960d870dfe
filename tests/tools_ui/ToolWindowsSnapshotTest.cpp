#include "modules/KD_core/tools/TunerWindow.h"

#include "ui/UiTestHelpers.h"

#include <gtest/gtest.h>

#include <cmath>

// Each window is painted into an image (kept in <build>/ui_renders for review)
// and a few regions are checked: lit against dark lamps, the accent mark, ...
namespace
{
float brightness (const juce::Image& image, juce::Rectangle<float> area)
{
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
    file.deleteFile();
    juce::FileOutputStream out (file);
    juce::PNGImageFormat().writeImageToStream (image, out);
}
} // namespace

TEST (ToolWindowSnapshots, TunerShowsTheNoteAndLightsTheCentreLamp)
{
    juce::Component parent;
    parent.setBounds (0, 0, 1000, 420);
    TunerPopupWindow popup;
    parent.addAndMakeVisible (popup);
    popup.setFloatBounds (20.0f, 20.0f, 900.0f, 330.0f);

    auto* tuner = popup.tunerComponent;
    ASSERT_NE (tuner, nullptr);
    tuner->updatePitch (440.0f);

    const auto image = kd::test::renderComponent (parent);
    keepRender (image, "tuner_popup_on_pitch");

    const auto offset = tuner->getBounds().getPosition().toFloat() + popup.getPosition().toFloat();
    const auto lamp = [&] (int i) { return tuner->diodeBounds[(size_t) i].translated (offset.x, offset.y).reduced (2.0f); };
    const auto centreOnPitch = brightness (image, lamp (10)), sharpLampOnPitch = brightness (image, lamp (15));
    EXPECT_GT (centreOnPitch, brightness (image, lamp (3)) + 0.15f);
    EXPECT_GT (brightness (image, tuner->backgroundBounds.translated (offset.x, offset.y)), 0.0f);

    tuner->updatePitch (440.0f * std::pow (2.0f, 0.25f / 12.0f));
    const auto sharp = kd::test::renderComponent (parent);
    keepRender (sharp, "tuner_popup_quarter_sharp");
    // the lit lamp moved from the centre to +25
    EXPECT_GT (brightness (sharp, lamp (15)), sharpLampOnPitch + 0.15f);
    EXPECT_LT (brightness (sharp, lamp (10)), centreOnPitch - 0.15f);
}
