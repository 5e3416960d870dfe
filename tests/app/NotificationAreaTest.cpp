/*
 * Resizes a strip built on a null pointer and compares the bounds of its label and button, first
 * as constructed, then with `muted` cleared.
 */
#include "app/KalderStandaloneFilterWindow.h"

#include <gtest/gtest.h>

namespace
{
using NotificationArea = juce::KalderStandaloneFilterWindow::MainContentComponent::NotificationArea;

TEST (NotificationArea, LaysOutLabelAndButtonFromTheStripHeight)
{
    struct Case
    {
        int width, height;
        juce::Rectangle<int> button, label;
        float fontHeight;
    };
    // The expected inset is a tenth of the height, rounded down: 24 gives 2. In the last row 30 -
    // 2 * 4 leaves 22, all taken by the button, so the label's width is 0.
    const Case cases[] {
        { 1000, 24, { 932, 2, 66, 20 }, { 2, 2, 930, 20 }, 14.0f }, // editor 1000 x 600
        { 436, 6, { 417, 0, 19, 6 }, { 0, 0, 417, 6 }, 4.0f },       // a small editor: inset 0
        { 30, 40, { 4, 4, 22, 32 }, { 4, 4, 0, 32 }, 22.0f },        // narrower than the button wants
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.width) + " x " + juce::String (c.height));
        NotificationArea strip (nullptr);
        strip.setSize (c.width, c.height);

        EXPECT_EQ (strip.settingsButton.getBounds(), c.button);
        EXPECT_EQ (strip.notificationLabel.getBounds(), c.label);
        EXPECT_FLOAT_EQ (strip.notificationLabel.getFont().getHeight(), c.fontHeight);
    }
}

TEST (NotificationArea, UnmutedLabelTakesTheWholeInnerAreaAndTheButtonStays)
{
    NotificationArea strip (nullptr);
    strip.setSize (1000, 24);
    const auto buttonBefore = strip.settingsButton.getBounds();

    strip.muted = false;
    // The height has to differ from 24: JUCE calls resized() only when the size changes. Inset 3
    // leaves the label 1000 - 6 = 994 wide.
    strip.setSize (1000, 30);

    EXPECT_EQ (strip.notificationLabel.getBounds(), juce::Rectangle<int> (3, 3, 994, 24));
    EXPECT_EQ (strip.settingsButton.getBounds(), buttonBefore);
}
} // namespace
