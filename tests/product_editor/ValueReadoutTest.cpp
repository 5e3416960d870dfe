/*
 * Opens the product editor on a standalone processor and checks the value read-outs of its faders
 * and knobs. The fixture builds the processor first, then the editor that refers to it, and sizes
 * the editor so that the labels have real dimensions. One test drives parameters and compares
 * label text, fit and background; the other drives the settings pages and reads the static flags
 * shared by all knobs and sliders.
 */
#include "EditorTestHelpers.h"
#include "common/StandaloneProcessor.h"

#include "modules/KD_core/ui/Knobs.h"
#include "modules/KD_core/ui/Sliders.h"

using namespace kd::test;

namespace
{
// The editor as the application shows it (standalone: both settings pages).
struct ReadoutFixture : ::testing::Test
{
    void SetUp() override
    {
        tolerateXErrors();
        processor = asStandalone ([] { return std::make_unique<OrvixProcessor>(); });
        processor->uiWidth = 1000;
        editor = std::make_unique<OrvixEditor> (*processor);
        editor->setVisible (true);
        moveToDisplay (*editor, 8000, 6000, 1.0);
        editor->setSize (1000, (int) (1000.0f * editor->aspectRatio));
    }

    void TearDown() override
    {
        // The editor holds a reference to the processor, so it goes first, and messages still
        // queued for it are run before the processor follows. The two flags are static and outlive
        // the fixture, hence the reset to true.
        editor.reset();
        pumpMessagesFor (20);
        processor.reset();
        KDPopupLabelKnob::showValuePopups = true;
        PopupLabelSlider::showValuePopups = true;
    }

    std::unique_ptr<OrvixProcessor> processor;
    std::unique_ptr<OrvixEditor> editor;
};

// The faders read in dB, each value whole in its label, and the label hides
// what lies under it (the face's separator line crosses the faders' labels).
TEST_F (ReadoutFixture, FaderReadoutsShowTheirDecibelsWholeOverAPlainBackground)
{
    struct Case
    {
        const char* name;
        juce::String id;
        float value;
        const char* text;
    };
    const Case cases[] = {
        { "input at its minimum", "Input-Volume", -24.0f, "-24.0 dB" },
        { "input raised", "Input-Volume", 7.5f, "7.5 dB" },
        { "output at its minimum", "Output-Volume", -12.0f, "-12.0 dB" },
        { "output at 0", "Output-Volume", 0.0f, "0.0 dB" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        setParameter (*processor, c.id, c.value);
        pumpMessagesFor (10);
        auto& fader = c.id == "Input-Volume" ? editor->inputFader : editor->outputFader;
        auto& label = *fader.valueLabel;
        // Giving the label its value directly checks the text without a drag on the fader.
        label.setValue ((float) fader.getValue());
        EXPECT_EQ (label.text + label.suffix, c.text);

        // Measures with the font at the height the label derives from its own size. The margin is
        // 0.3 of the height: a label 20 high must leave 6 free in its width.
        const auto font = (*label.fonts)[0].withHeight (label.fontHeightFactor * label.popupHeight);
        EXPECT_LT (font.getStringWidthFloat (label.text + label.suffix), label.popupWidth - 0.3f * label.popupHeight)
            << "no ellipsis";
    }

    // Over a bright line, the inside of the label stays dark.
    auto& label = *editor->inputFader.valueLabel;
    juce::Image line (juce::Image::ARGB, (int) std::ceil (label.popupWidth), (int) std::ceil (label.popupHeight), true);
    {
        juce::Graphics g (line);
        g.fillAll (juce::Colours::white);
        label.setFloatBounds (0.0f, 0.0f, label.popupWidth, label.popupHeight);
        label.paint (g);
    }
    // White has brightness 1, so a result under 0.3 means that paint covered it. The sample sits
    // near the top edge, at mid-width.
    const auto inside = line.getPixelAt (line.getWidth() / 2, (int) (0.1f * label.popupHeight) + 1).getBrightness();
    EXPECT_LT (inside, 0.3f) << "the background lets what lies under the label show through";
}

// Both settings pages' "Show values:" rows switch the knob's and the faders'
// read-outs.
TEST_F (ReadoutFixture, EveryShowValuesRowSwitchesTheReadouts)
{
    struct Case
    {
        const char* name;
        KDSettingsComponent& page;
    };
    const Case cases[] = {
        { "settings window's page", editor->settingsWindow.settingsComponent },
        { "preferences page", editor->preferencesWindow.preferencesComponent->settingsPage },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // False comes first because the page before left both flags true; a page that switched
        // nothing would fail here.
        for (const bool show : { false, true })
        {
            c.page.setValuePopupsStatus (show);
            EXPECT_EQ (KDPopupLabelKnob::showValuePopups, show);
            EXPECT_EQ (PopupLabelSlider::showValuePopups, show);
        }
    }
}
} // namespace
