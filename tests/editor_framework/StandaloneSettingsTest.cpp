#include "EditorTestHelpers.h"
#include "UiTestHelpers.h"
#include "common/JackDummyServer.h"
#include "app/KalderStandaloneFilterWindow.h"
#include "modules/KD_core/editor/EditorSettings.h"
#include "processor/OrvixProcessor.h"

#include <gtest/gtest.h>


using kd::test::JackDummyServer;
using kd::test::programExists;

namespace
{
using Window = juce::KalderStandaloneFilterWindow;

// The framework's editor as the application's window builds it for the
// product processor.
class WindowTestEditor : public KalderEditorBase
{
public:
    explicit WindowTestEditor (OrvixProcessorBase& p) : KalderEditorBase (p, p.apvts, true, true)
    {
        aspectRatio = 0.713f;
        initEditor();
        setSize (1000, 713);
    }

    static juce::AudioProcessorEditor* create (OrvixProcessorBase& p) { return new WindowTestEditor (p); }
};

struct ScopedEditorFactory
{
    ScopedEditorFactory() { OrvixProcessor::setEditorFactory (&WindowTestEditor::create); }
    ~ScopedEditorFactory() { OrvixProcessor::setEditorFactory (nullptr); }
};

struct TemporaryStore
{
    TemporaryStore() : store (folder.getFile().getChildFile ("Settings.xml")) {}
    juce::TemporaryFile folder;
    SettingsManager store;
    kd::ScopedEditorSettingsOverride useIt { &store };
};

WindowTestEditor* editorOf (Window& window)
{
    auto* content = dynamic_cast<Window::MainContentComponent*> (window.getContentComponent());
    return content != nullptr ? dynamic_cast<WindowTestEditor*> (content->getEditor()) : nullptr;
}


void choose (juce::ComboBox& box, const juce::String& text)
{
    for (int i = 0; i < box.getNumItems(); ++i)
        if (box.getItemText (i) == text)
            box.setSelectedId (box.getItemId (i), juce::sendNotificationSync);
}

// A second input is reachable: the device panel accepts a second channel
// (the bus's largest width, not its current one), the processor gets two
// inputs, the page offers "Input mode:" after "DSP quality:", and "Stereo"
// clears "monoInputMode".
TEST (StandaloneSettings, SecondInputThroughTheSettingsWindow)
{
    if (! programExists ("jackd") || ! programExists ("jack_lsp"))
        GTEST_SKIP() << "jackd is not installed";
    kd::test::tolerateXErrors();

    const auto serverName = "kd_editor_" + juce::String (getpid());
    setenv ("JACK_DEFAULT_SERVER", serverName.toRawUTF8(), 1);
    setenv ("JACK_NO_START_SERVER", "1", 1);
    // The manual's picture shows the buffer its text starts from: 256 samples.
    const auto forManual = juce::SystemStats::getEnvironmentVariable ("KD_MANUAL_IMAGES", {}).isNotEmpty();
    JackDummyServer server (serverName, 2, forManual ? 256 : 2048);
    ASSERT_TRUE (server.waitUntilReady (20000)) << "the JACK server did not come up";

    {
        TemporaryStore store;
        ScopedEditorFactory factory;
        juce::PropertySet settings;
        auto window = std::make_unique<Window> ("Orvix - ZEV T_Amber 100", juce::Colours::black, &settings, false);
        auto* editor = editorOf (*window);
        ASSERT_NE (editor, nullptr);
        auto& processor = *window->getAudioProcessor();

        ASSERT_TRUE (editor->createAudioDeviceSettings());
        auto* page = editor->settingsWindow.inOutSettingsComponent;
        ASSERT_NE (page->deviceSelector, nullptr);
        EXPECT_EQ (page->maxInputs, 2);
        EXPECT_EQ (page->maxOutputs, 2);

        // The strip's "Settings" button now opens the editor's own window.
        window->getPluginHolder()->showAudioSettings();
        EXPECT_TRUE (editor->settingsWindow.isVisible());

        auto& selector = *page->deviceSelector;
        ASSERT_NE (selector.deviceTypeDropDown, nullptr);
        choose (*selector.deviceTypeDropDown, "JACK");
        ASSERT_TRUE (kd::test::pumpMessagesUntil ([&]
                                                  {
                                                      auto* p = selector.getSettingsPanel();
                                                      return p != nullptr && p->inputChanList != nullptr
                                                             && p->inputChanList->getNumRows() == 2;
                                                  },
                                                  5000));

        selector.getSettingsPanel()->inputChanList->flipEnablement (1, true); // Ctrl-click on the second input
        ASSERT_TRUE (kd::test::pumpMessagesUntil ([&] { return processor.getTotalNumInputChannels() == 2; }, 5000));
        kd::test::pumpMessagesFor (100);

        // The page as the user sees it, for review and for the manual.
        editor->settingsWindow.tabbedComponent.inOutSettings.resized();
        {
            auto image = editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f);
            const auto folder = juce::File::getSpecialLocation (juce::File::currentExecutableFile)
                                    .getParentDirectory().getParentDirectory().getParentDirectory()
                                    .getChildFile ("ui_renders").getChildFile ("editor_framework");
            folder.createDirectory();
            juce::StringArray targets { folder.getChildFile ("settings_io_jack_1000.png").getFullPathName() };
            if (const auto manual = juce::SystemStats::getEnvironmentVariable ("KD_MANUAL_IMAGES", {}); manual.isNotEmpty())
                targets.add (juce::File (manual).getChildFile ("settings_io.png").getFullPathName());
            for (const auto& t : targets)
            {
                juce::File file (t);
                file.deleteFile();
                const auto area = t.contains ("settings_io.png") ? editor->settingsWindow.getBoundsInParent().expanded (12) : image.getBounds();
                juce::PNGImageFormat png;
                if (auto out = file.createOutputStream())
                    png.writeImageToStream (image.getClippedImage (area.getIntersection (image.getBounds())), *out);
            }
        }

        auto& settingsPage = editor->settingsWindow.settingsComponent;
        juce::StringArray rows;
        for (auto* r : settingsPage.getAudioSection()->rows)
            rows.add (r->getRowTitle());
        EXPECT_EQ (rows, (juce::StringArray { "DSP quality:", "Input mode:" }));

        auto* mode = settingsPage.getToggleRow ("Audio", "Input mode:");
        ASSERT_NE (mode, nullptr);
        EXPECT_TRUE (mode->firstOptionButton.getToggleState()); // mono, as stored
        mode->secondOptionButton.triggerClick();
        kd::test::pumpMessagesFor (100);
        EXPECT_FALSE ((bool) dynamic_cast<KalderProcessorBase&> (processor).getGuiState().getProperty ("monoInputMode", true));

        // The editor goes (a state reset does this): the strip's button must not
        // reach it any more.
        window->resetToDefaultState();
        kd::test::pumpMessagesFor (50);
        window->getPluginHolder()->deviceManager.closeAudioDevice();
        window.reset();
    }

    unsetenv ("JACK_DEFAULT_SERVER");
}

// Without the application's window there is no device panel: a log line, no
// crash, and the page keeps its feedback switch alone.
TEST (StandaloneSettings, NoWindowNoDevicePanel)
{
    kd::test::LogCapture log;
    kd::test::FrameworkTestProcessor processor;
    kd::test::FrameworkTestEditor editor (processor);
    EXPECT_FALSE (editor.createAudioDeviceSettings());
    EXPECT_EQ (log.count ("no device panel"), 1);
    EXPECT_EQ (editor.settingsWindow.inOutSettingsComponent->deviceSelector, nullptr);
}

// The device panel's limits come from the widest layout each main bus accepts,
// not from the bus's current width.
TEST (StandaloneSettings, ChannelLimitsFromTheWidestBusLayout)
{
    kd::test::FrameworkTestProcessor processor;
    juce::AudioProcessor::BusesLayout mono;
    mono.inputBuses.add (juce::AudioChannelSet::mono());
    mono.outputBuses.add (juce::AudioChannelSet::stereo());
    ASSERT_TRUE (processor.setBusesLayout (mono));
    ASSERT_EQ (processor.getTotalNumInputChannels(), 1);

    const auto none = KalderEditorBase::getDeviceChannelLimits (processor, {});
    EXPECT_EQ (none, juce::Point<int> (2, 2));
    const auto configured = KalderEditorBase::getDeviceChannelLimits (processor, { { -1, 1 } });
    EXPECT_EQ (configured, juce::Point<int> (2, 2));
}

// The holder's settings callback belongs to the editor only while it lives.
TEST (StandaloneSettings, HolderCallbackNeverReachesADeletedEditor)
{
    kd::test::tolerateXErrors();
    TemporaryStore store;
    ScopedEditorFactory factory;
    juce::PropertySet settings;
    auto window = std::make_unique<Window> ("Orvix - ZEV T_Amber 100", juce::Colours::black, &settings, false);
    auto* holder = window->getPluginHolder();
    auto* first = editorOf (*window);
    ASSERT_NE (first, nullptr);

    // Replaces processor and editor; the old editor is gone.
    window->resetToDefaultState();
    auto* second = editorOf (*window);
    ASSERT_NE (second, nullptr);

    holder->showAudioSettings();
    EXPECT_TRUE (second->settingsWindow.isVisible());

    // With the content (and its editor) gone the callback falls back to what the
    // window had before.
    window->clearContentComponent();
    ASSERT_TRUE (holder->showAudioSettings);
    holder->showAudioSettings();
    kd::test::pumpMessagesFor (50);
    window.reset();
}
} // namespace
