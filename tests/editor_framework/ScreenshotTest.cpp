/*
 * Opens popups in an editor at two widths, renders them to PNG files and compares single pixels
 * with the KDColors palette. The parameterised tests build a processor and a ShotEditor, set the
 * size, open a popup, take a snapshot and look up probe points mapped into the editor's
 * coordinates. Clicks made with triggerClick travel through the message queue, so messages have to
 * be pumped before their effect can be checked. Two plain tests cover the gate's reset dot and the
 * level meter's bars without an editor.
 */
#include "EditorTestHelpers.h"
#include "modules/KD_core/editor/EditorSettings.h"

#include <gtest/gtest.h>

namespace
{
// Where the pictures go for review: <build>/ui_renders/editor_framework/.
juce::File renderFolder()
{
    // The executable has to lie two folders below the build folder: for build/a/b/test the three
    // parents are b, a and build.
    auto folder = juce::File::getSpecialLocation (juce::File::currentExecutableFile)
                      .getParentDirectory()
                      .getParentDirectory()
                      .getParentDirectory()
                      .getChildFile ("ui_renders")
                      .getChildFile ("editor_framework");
    folder.createDirectory();
    return folder;
}

// At scale 1.0 one image pixel is one unit of the component, so points in its coordinates go
// straight to getPixelAt. If the file can't be opened, the image is still returned.
juce::Image snapshot (juce::Component& c, const juce::String& name)
{
    auto image = c.createComponentSnapshot (c.getLocalBounds(), true, 1.0f);
    juce::PNGImageFormat png;
    const auto file = renderFolder().getChildFile (name + ".png");
    // An output stream on an existing file appends to it, so the old picture has to go first.
    file.deleteFile();
    if (auto out = file.createOutputStream())
        png.writeImageToStream (image, *out);
    return image;
}

// The stand-in product face: a plain dark background, so that popups show.
class ShotEditor : public kd::test::FrameworkTestEditor
{
public:
    using FrameworkTestEditor::FrameworkTestEditor;
    void paint (juce::Graphics& g) override { g.fillAll (juce::Colour (90, 60, 40)); }
};

// The order of the members matters: store takes its path from folder, and useIt takes the address
// of store. Destruction runs backwards, so the override ends while its store is still alive.
struct TemporaryStore
{
    TemporaryStore() : store (folder.getFile().getChildFile ("Settings.xml")) {}
    juce::TemporaryFile folder;
    SettingsManager store;
    kd::ScopedEditorSettingsOverride useIt { &store };
};

// With KD_MANUAL_IMAGES set (docs/manual/make_screenshots.sh), the picture of
// one popup, cut out of the editor's, is written there for the user manual.
void writeManualImage (const juce::Image& editorImage, juce::Component& popup, const juce::String& name, int margin = 12)
{
    const auto folder = juce::SystemStats::getEnvironmentVariable ("KD_MANUAL_IMAGES", {});
    if (folder.isEmpty())
        return;

    // The popup with what hangs over its edges (the gate window's close button).
    auto whole = popup.getBoundsInParent();
    // Children give their bounds relative to the popup, so its position is added. With the popup
    // at (100, 50), a child at (-10, -10) starts at (90, 40), and a margin of 12 puts the corner
    // of the cut at (78, 28). The popup has to be a direct child of the pictured component.
    for (auto* child : popup.getChildren())
        if (child->isVisible())
            whole = whole.getUnion (child->getBoundsInParent() + popup.getPosition());
    const auto area = whole.expanded (margin).getIntersection (editorImage.getBounds());
    const auto file = juce::File (folder).getChildFile (name + ".png");
    file.deleteFile();
    juce::PNGImageFormat png;
    if (auto out = file.createOutputStream())
        png.writeImageToStream (editorImage.getClippedImage (area), *out);
}

juce::Point<int> centreOf (juce::Component& parent, juce::Component& child)
{
    return parent.getLocalPoint (&child, child.getLocalBounds().getCentre());
}

// Compares red, green and blue separately and leaves alpha out. With tolerance 3, a channel of 100
// matches 97 to 103.
bool near (juce::Colour a, juce::Colour b, int tolerance = 3)
{
    return std::abs (a.getRed() - b.getRed()) <= tolerance && std::abs (a.getGreen() - b.getGreen()) <= tolerance
           && std::abs (a.getBlue() - b.getBlue()) <= tolerance;
}

// The parameter is the editor's width; the tests take 0.713 of it as the height, cut to a whole
// number: 713 for 1000, 499 for 700.
class EditorScreenshots : public ::testing::TestWithParam<int>
{
};

// Settings window, both tabs: the selected tab is the lighter one.
TEST_P (EditorScreenshots, SettingsWindowTabs)
{
    const auto width = GetParam();
    // Declared before the editor, so that the override is in place when the settings page is built
    // and outlives it.
    TemporaryStore store;
    juce::SharedResourcePointer<KDColors> colours;
    kd::test::FrameworkTestProcessor processor;
    ShotEditor editor (processor);
    editor.setSize (width, (int) (0.713f * (float) width));
    editor.openSettingsWindow();

    auto& tabs = editor.settingsWindow.tabbedComponent;
    const auto probe = [&] (juce::Component& tab)
    {
        // Left part of the tab, clear of its text.
        return editor.getLocalPoint (&tab, juce::Point<int> (3, tab.getHeight() / 2));
    };

    auto io = snapshot (editor, "settings_io_" + juce::String (width));
    EXPECT_TRUE (near (io.getPixelAt (probe (tabs.inOutTabButton).x, probe (tabs.inOutTabButton).y), (*colours)[8]));
    EXPECT_TRUE (near (io.getPixelAt (probe (tabs.settingsTabButton).x, probe (tabs.settingsTabButton).y), (*colours)[0]));

    tabs.settingsTabButton.triggerClick();
    // triggerClick only posts the click; without this pump the first tab would still be showing.
    kd::test::pumpMessagesFor (50);
    ASSERT_TRUE (editor.settingsWindow.settingsComponent.isVisible());
    EXPECT_FALSE (tabs.inOutSettings.isVisible());

    auto page = snapshot (editor, "settings_page_" + juce::String (width));
    writeManualImage (page, editor.settingsWindow, "settings_page");
    EXPECT_TRUE (near (page.getPixelAt (probe (tabs.inOutTabButton).x, probe (tabs.inOutTabButton).y), (*colours)[0]));
    EXPECT_TRUE (near (page.getPixelAt (probe (tabs.settingsTabButton).x, probe (tabs.settingsTabButton).y), (*colours)[8]));
}

// Gate window on and off, with the level bar at several levels: probes left
// (0.1) and right (0.9) of the bar's length, outside the glow in its middle.
TEST_P (EditorScreenshots, GateWindowLevels)
{
    const auto width = GetParam();
    juce::SharedResourcePointer<KDColors> colours;
    kd::test::FrameworkTestProcessor processor;
    ShotEditor editor (processor);
    editor.setSize (width, (int) (0.713f * (float) width));
    editor.openGateSettingsWindow();

    auto& gate = *editor.gateWindow.gateComponent;
    auto& meter = gate.levelMeter;
    // The usable length is 1 - 0.04 - 0.052 = 0.908 of the meter's width. For a width of 500 that
    // is 454, which puts the probes about 45 and 409 from the bar's left end.
    const auto barLength = meter.floatBounds.getWidth() * (1.0f - 0.04f - 1.3f * 0.04f);
    const auto at = [&] (float share)
    {
        return editor.getLocalPoint (&meter, juce::Point<int> ((int) (meter.floatBounds.getX() + share * barLength), meter.getHeight() / 2));
    };

    struct Case
    {
        float level;
        bool left, right;
    };
    // At 0.5 the bar passes the left probe but doesn't reach the right one. A level above 1 has to
    // look like a full bar, NaN and infinity like an empty one.
    const Case cases[] = { { 0.0f, false, false }, { 0.5f, true, false }, { 1.0f, true, true }, { 4.0f, true, true },
                           { std::numeric_limits<float>::quiet_NaN(), false, false },
                           { std::numeric_limits<float>::infinity(), false, false } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.level);
        meter.level = c.level;
        auto image = snapshot (editor, "gate_on_" + juce::String (width) + "_" + juce::String (c.level));
        if (c.level == 0.5f)
            writeManualImage (image, editor.gateWindow, "gate", 30);
        const auto left = at (0.1f), right = at (0.9f);
        EXPECT_TRUE (near (image.getPixelAt (left.x, left.y), (*colours)[c.left ? 21 : 19]));
        EXPECT_TRUE (near (image.getPixelAt (right.x, right.y), (*colours)[c.right ? 21 : 19]));
    }

    // Off: threshold disabled, only the dimmed background.
    gate.offTick.triggerClick();
    kd::test::pumpMessagesFor (50);
    EXPECT_FALSE (gate.thresholdSlider.isEnabled());
    // With the gate on, this level would light the left probe, so colour 20 there shows that the
    // level is ignored when it is off.
    meter.level = 1.0f;
    auto off = snapshot (editor, "gate_off_" + juce::String (width));
    const auto left = at (0.1f);
    EXPECT_TRUE (near (off.getPixelAt (left.x, left.y), (*colours)[20]));
    auto* param = processor.parameters.getParameter ("Gate-Enable");
    EXPECT_LT (param->getValue(), 0.5f);
}

TEST_P (EditorScreenshots, AboutAndBurger)
{
    const auto width = GetParam();
    juce::SharedResourcePointer<KDColors> colours;
    kd::test::FrameworkTestProcessor processor;
    ShotEditor editor (processor);
    editor.setSize (width, (int) (0.713f * (float) width));
    editor.aboutWindow.titleLabel.setText ("Orvix - ZEV T_Amber 100", juce::dontSendNotification);

    editor.showBurgerMenu();
    auto burger = snapshot (editor, "burger_" + juce::String (width));
    writeManualImage (burger, editor.burgerMenu, "burger", 0);
    const auto item = centreOf (editor, editor.burgerMenu.aboutItem);
    EXPECT_TRUE (near (burger.getPixelAt (editor.burgerMenu.getX() + editor.burgerMenu.getWidth() - 8, item.y), (*colours)[1]));

    // Calling onClick directly runs the handler at once, so no pump is needed before the next
    // check.
    editor.burgerMenu.aboutItem.onClick();
    EXPECT_FALSE (editor.burgerMenu.isVisible());
    writeManualImage (snapshot (editor, "about_" + juce::String (width)), editor.aboutWindow, "about");
    // 800 is 80 percent of 1000, but 630 is 90 percent of 700. Another width in the suite would
    // also be compared with 630, so it needs its own value here.
    EXPECT_EQ (editor.aboutWindow.getWidth(), width == 1000 ? 800 : 630);
}

// The reset dot returns the threshold to its default through the attachment
// (asynchronously); without the gate's parameters the window still builds.
TEST (GateWindow, ResetDotAndMissingParameters)
{
    {
        kd::test::FrameworkTestProcessor processor;
        KDGateSettingsComponent gate (processor.parameters);
        auto* threshold = processor.parameters.getParameter ("Gate-Threshold");
        threshold->setValueNotifyingHost (threshold->convertTo0to1 (-20.0f));
        ASSERT_NEAR (gate.thresholdSlider.getValue(), -20.0, 1.0e-3);

        gate.resetDot.triggerClick();
        // The default is -60, so the value plus 60 has to come within 0.001 of zero.
        EXPECT_TRUE (kd::test::pumpMessagesUntil ([&] { return std::abs (threshold->convertFrom0to1 (threshold->getValue()) + 60.0f) < 1.0e-3f; }, 30000));
    }
    {
        kd::test::FrameworkTestProcessor processor (true, false, true, false);
        KDGateSettingsComponent gate (processor.parameters);
        EXPECT_EQ (gate.enableAttachment, nullptr);
        EXPECT_EQ (gate.thresholdAttachment, nullptr);
        // Layout and a click have to get through with both attachments null; nothing is asserted
        // afterwards.
        gate.setFloatBounds (0.0f, 0.0f, 800.0f, 224.0f);
        gate.resetDot.triggerClick();
        kd::test::pumpMessagesFor (50);
    }
}

INSTANTIATE_TEST_SUITE_P (Widths, EditorScreenshots, ::testing::Values (1000, 700));

TEST (SettingsLookAndFeelPicture, LevelMeterBarsLight)
{
    KDSettingsLookAndFeel lnf;
    juce::SharedResourcePointer<KDColors> colours;
    const int w = 140, h = 10;

    for (const auto& [level, lit] : { std::pair { 0.0f, 1 }, std::pair { 0.5f, 5 }, std::pair { 1.0f, 7 } })
    {
        SCOPED_TRACE (level);
        juce::Image image (juce::Image::ARGB, w, h, true);
        juce::Graphics g (image);
        lnf.drawLevelMeter (g, w, h, level);

        // Seven bars of 14 pixels fill 98 of the 140, which leaves 42 for six gaps of 7. Bars
        // therefore start 21 apart, and their centres lie at 7, 28, 49 and so on up to 133.
        const auto d = 0.1f * (float) w;
        for (int i = 0; i < 7; ++i)
        {
            const auto x = (int) ((float) i * (((float) w - 7.0f * d) / 6.0f + d) + 0.5f * d);
            EXPECT_TRUE (near (image.getPixelAt (x, h / 2), (*colours)[i < lit ? 40 : 39])) << "bar " << i;
        }
    }
}
} // namespace
