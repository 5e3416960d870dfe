#include "EditorTestHelpers.h"

#include <gtest/gtest.h>

#include <thread>

using kd::test::FrameworkTestEditor;
using kd::test::FrameworkTestProcessor;

namespace
{
struct FitCase
{
    const char* name;
    std::optional<kd::EditorDisplayInfo> display;
    int requestedWidth;
    int expectedWidth, expectedHeight;
};

// Width and height both stay within 0.9 of the user area (aspect 0.713); a
// width that already fits is kept; with no display only the aspect is applied.
TEST (EditorDisplayFit, KeepsBothSidesInsideTheUserArea)
{
    const FitCase cases[] = {
        { "1920x1080 keeps 1000", kd::EditorDisplayInfo { { 0, 0, 1920, 1080 }, 1.0 }, 1000, 1000, 713 },
        { "1920x1080 height-bound", kd::EditorDisplayInfo { { 0, 0, 1920, 1080 }, 1.0 }, 3000, 1363, 971 },
        { "1280x1024 width-bound", kd::EditorDisplayInfo { { 0, 0, 1280, 1024 }, 1.0 }, 3000, 1152, 821 },
        { "1024x768 width-bound", kd::EditorDisplayInfo { { 0, 0, 1024, 768 }, 1.0 }, 3000, 921, 656 },
        { "800x1280 portrait", kd::EditorDisplayInfo { { 0, 0, 800, 1280 }, 1.0 }, 3000, 720, 513 },
        { "800x1280 portrait, small", kd::EditorDisplayInfo { { 0, 0, 800, 1280 }, 1.0 }, 600, 600, 427 },
        { "no display", std::nullopt, 3000, 3000, 2139 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        FrameworkTestProcessor processor;
        FrameworkTestEditor editor (processor, true, true, c.display);
        editor.setSize (c.requestedWidth, (int) (0.713f * (float) c.requestedWidth));

        EXPECT_EQ (editor.getWidth(), c.expectedWidth);
        EXPECT_EQ (editor.getHeight(), c.expectedHeight);
        if (c.display)
        {
            EXPECT_LE (editor.getWidth(), 0.9 * c.display->userArea.getWidth());
            EXPECT_LE (editor.getHeight(), 0.9 * c.display->userArea.getHeight());
        }
    }
}

TEST (EditorDisplayFit, ZeroWidthLeavesChildrenAlone)
{
    FrameworkTestProcessor processor;
    FrameworkTestEditor editor (processor);
    editor.setSize (1000, 713);
    const auto layouts = editor.layoutCalls;

    editor.setSize (0, 713);
    EXPECT_EQ (editor.layoutCalls, layouts);
}

struct ScaleCase
{
    const char* name;
    double scale;
    juce::Rectangle<int> area;
    juce::Point<int> physical;
    bool hiDpi;
    int resamples;
};

// The first check always applies; scale 1 resamples the artwork, a higher scale
// switches the widgets to drawing their source images.
TEST (EditorDisplayScale, FirstCheckSetsModeFromScale)
{
    const ScaleCase cases[] = {
        { "scale 1", 1.0, { 0, 0, 1920, 1080 }, { 1920, 1080 }, false, 1 },
        { "scale 2", 2.0, { 0, 0, 1440, 900 }, { 2880, 1800 }, true, 0 },
        { "scale 1.25", 1.25, { 0, 0, 1535, 863 }, { 1918, 1078 }, true, 0 },
        { "scale 0.75", 0.75, { 0, 0, 1920, 1080 }, { 1440, 810 }, false, 1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        FrameworkTestProcessor processor;
        FrameworkTestEditor editor (processor, true, true, kd::EditorDisplayInfo { c.area, c.scale });
        editor.setSize (1000, 713);

        editor.checkDisplayScale();
        EXPECT_EQ (editor.lastDisplaySize, c.physical);
        EXPECT_EQ (editor.hiDpiModeCalls, 1);
        EXPECT_EQ (editor.lastHiDpiMode, c.hiDpi);
        EXPECT_EQ (editor.hiDpi, c.hiDpi);
        EXPECT_EQ (editor.resampleCalls, c.resamples);

        // The same physical size again changes nothing.
        editor.checkDisplayScale();
        EXPECT_EQ (editor.hiDpiModeCalls, 1);
    }
}

// Moving to a display with the same logical area but another scale is seen by
// the periodic check within 15 ticks (half a second at 30 Hz), not before.
TEST (EditorDisplayScale, TimerTickChecksOnEveryFifteenthTick)
{
    FrameworkTestProcessor processor;
    FrameworkTestEditor editor (processor, true, true, kd::EditorDisplayInfo { { 0, 0, 1440, 900 }, 1.0 });
    editor.setSize (1000, 700);
    editor.checkDisplayScale();
    ASSERT_EQ (editor.hiDpiModeCalls, 1);

    editor.fakeDisplay = kd::EditorDisplayInfo { { 0, 0, 1440, 900 }, 2.0 };
    int ticks = 0;
    while (editor.hiDpiModeCalls == 1 && ticks < 100)
    {
        editor.displayScaleTimerTick();
        ++ticks;
    }

    EXPECT_EQ (ticks, 15);
    EXPECT_TRUE (editor.hiDpi);
    EXPECT_EQ (editor.lastDisplaySize, juce::Point<int> (2880, 1800));
}

// At 1000 wide every centred popup is 800 wide except the 0.84 one; at 700 wide
// every popup takes 0.9 of the editor.
TEST (EditorPopupSizing, WidthRuleAtTwoEditorWidths)
{
    struct Case
    {
        int editorWidth;
        float factor, expected;
    };
    const Case cases[] = {
        { 1000, 0.69f, 800.0f }, { 1000, 0.75f, 800.0f }, { 1000, 0.6f, 800.0f }, { 1000, 0.84f, 840.0f },
        { 700, 0.69f, 630.0f },  { 700, 0.75f, 630.0f },  { 700, 0.6f, 630.0f },  { 700, 0.84f, 630.0f },
    };

    FrameworkTestProcessor processor;
    FrameworkTestEditor editor (processor);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.editorWidth) + " x " + juce::String (c.factor));
        editor.setSize (c.editorWidth, (int) (0.713f * (float) c.editorWidth));
        EXPECT_FLOAT_EQ (editor.getPopupWidth (c.factor), c.expected);
    }
}

TEST (RelativePopupBoundsRules, WidthReserveAndEdgeKeeping)
{
    const RelativePopupBounds bounds { 0.1f, 1000.0f, 700.0f };
    EXPECT_FLOAT_EQ (bounds.getConstrainedWidth (690.0f, 800.0f), 800.0f);
    EXPECT_FLOAT_EQ (bounds.getConstrainedWidth (950.0f, 800.0f), 950.0f);
    EXPECT_FLOAT_EQ ((RelativePopupBounds { 0.1f, 700.0f, 500.0f }.getConstrainedWidth (500.0f, 800.0f)), 630.0f);
    EXPECT_FLOAT_EQ ((RelativePopupBounds { -1.0f, 700.0f, 500.0f }.getConstrainedWidth (500.0f, 800.0f)), 700.0f);
    EXPECT_FLOAT_EQ ((RelativePopupBounds { 2.0f, 700.0f, 500.0f }.getConstrainedWidth (500.0f, 800.0f)), 0.0f);

    // A box of width 300 keeps the right edge of a box at 600 with width 200.
    EXPECT_FLOAT_EQ (bounds.getConstrainedX (600.0f, 200.0f, 300.0f), 500.0f);
    EXPECT_FLOAT_EQ (bounds.getConstrainedY (400.0f, 100.0f, 250.0f), 250.0f);
}

// A "DSP-Quality" change on another thread after the editor is gone posts work
// that must find no editor; a change while it lives reaches the message thread.
TEST (EditorParameterListener, QualityChangeAfterEditorDeletedDoesNothing)
{
    FrameworkTestProcessor processor;
    auto editor = std::make_unique<FrameworkTestEditor> (processor);
    editor->setSize (1000, 713);

    auto* param = processor.parameters.getParameter (kd::ids::dspQuality.getParamID());
    ASSERT_NE (param, nullptr);

    // While the editor lives the page follows, on the message thread.
    auto* quality = editor->settingsWindow.settingsComponent.getToggleRow ("Audio", "DSP quality:");
    ASSERT_NE (quality, nullptr);
    std::thread writer ([param] { param->setValueNotifyingHost (0.0f); });
    writer.join();
    EXPECT_TRUE (kd::test::pumpMessagesUntil ([&] { return quality->secondOptionButton.getToggleState(); }, 30000));

    std::thread lastWriter ([param] { param->setValueNotifyingHost (1.0f); });
    lastWriter.join();
    editor.reset(); // before the posted refresh runs

    std::thread lateWriter ([param] { param->setValueNotifyingHost (0.0f); });
    lateWriter.join();

    kd::test::pumpMessagesFor (50);
    SUCCEED();
}
} // namespace
