/*
 * Runs the device selector page against a real JACK server with a dummy driver, from the choice of
 * the device type to the test tone. The server comes up first under a name of its own, then a
 * device manager starts on ALSA and the page is hosted in a window. The test switches the type to
 * JACK, checks the rebuilt settings panel, and clicks a channel and the test button as a user
 * would. Messages have to be pumped between the steps so that the page can follow the manager's
 * changes.
 */
#include "DeviceTestSupport.h"
#include "common/JackDummyServer.h"

using namespace kd::test;

namespace
{
TEST (JackSelector, ChoosingJackListsTheServersInputsTicksTwoAndPlaysTheTone)
{
    if (! programExists ("jackd") || ! programExists ("jack_lsp"))
        GTEST_SKIP() << "jackd is not installed";

    // The process id keeps test runs at the same time from meeting on one server name.
    const auto serverName = "kd_devsel_" + juce::String (getpid());
    // The JACK library reads these variables when a client connects, so they must be set before
    // the manager looks for devices. The second keeps the library from launching a server by
    // itself.
    setenv ("JACK_DEFAULT_SERVER", serverName.toRawUTF8(), 1);
    setenv ("JACK_NO_START_SERVER", "1", 1);

    JackDummyServer server (serverName, 8);
    ASSERT_TRUE (server.started());
    ASSERT_TRUE (server.waitUntilReady (20000)) << "the JACK server did not come up";

    {
        // The inner scope destroys the page and the manager while the server is still running.
        juce::AudioDeviceManager manager;
        // As the holder does: one input, two outputs, with ALSA as the saved type.
        const auto alsaOnly = juce::parseXML ("<DEVICESETUP deviceType=\"ALSA\"/>");
        manager.initialise (1, 2, alsaOnly.get(), true);

        DesktopHost host (500, 437);
        HostedSelector hosted (manager, 500.0f, 437.0f);
        host.root().addAndMakeVisible (*hosted.page);
        pumpMessagesFor (30);
        auto& selector = *hosted.selector;

        ASSERT_NE (selector.deviceTypeDropDown, nullptr);
        const auto types = itemTexts (*selector.deviceTypeDropDown);
        EXPECT_TRUE (types.contains ("ALSA"));
        EXPECT_TRUE (types.contains ("JACK"));

        // ALSA with nothing open (as without a sound card): the two device combos
        // at the no-device item and no other row.
        ASSERT_EQ (selector.deviceTypeDropDown->getText(), "ALSA");
        auto* alsaPanel = selector.getSettingsPanel();
        ASSERT_NE (alsaPanel, nullptr);
        EXPECT_EQ (alsaPanel->inputDeviceDropDown->getText(), "<< none >>");
        EXPECT_EQ (alsaPanel->outputDeviceDropDown->getText(), "<< none >>");
        EXPECT_EQ (alsaPanel->inputChanList, nullptr);
        EXPECT_EQ (alsaPanel->bufferSizeDropDown, nullptr);
        EXPECT_FALSE (alsaPanel->testButton->isVisible());

        choose (*selector.deviceTypeDropDown, "JACK");
        // The switch replaces the settings panel, so the condition fetches it anew on each pass. A
        // pointer taken before the switch must not be used afterwards.
        ASSERT_TRUE (pumpMessagesUntil ([&]
                                        {
                                            auto* p = selector.getSettingsPanel();
                                            return p != nullptr && p->inputChanList != nullptr;
                                        },
                                        5000));

        auto& panel = *selector.getSettingsPanel();
        EXPECT_EQ (manager.getCurrentAudioDeviceType(), "JACK");
        EXPECT_EQ (panel.inputDeviceDropDown->getText(), "system");
        EXPECT_EQ (panel.outputDeviceDropDown->getText(), "system");
        EXPECT_EQ (panel.inputChanList->getNumRows(), 8);
        EXPECT_EQ (panel.outputChanList->getNumRows(), 2);
        EXPECT_EQ (itemTexts (*panel.sampleRateDropDown), juce::StringArray ({ "48000 Hz" }));
        // 2048 / 48000 s is 42.67 ms, shown with one decimal.
        EXPECT_EQ (itemTexts (*panel.bufferSizeDropDown), juce::StringArray ({ "2048 samples (42.7 ms)" }));

        // A second input with a Ctrl-click on its tick box, then the test tone.
        auto& list = *panel.inputChanList;
        // Rows count from 0, so this is the second input. The x position, 0.6 of the row height,
        // falls on the tick box at the left edge.
        const auto row = list.getRowPosition (1, true);
        host.click (host.root().getLocalPoint (&list, juce::Point<float> ((float) list.getRowHeight() * 0.6f, (float) row.getCentreY())),
                    juce::ModifierKeys (juce::ModifierKeys::ctrlModifier));
        host.leave();
        pumpMessagesFor (100);
        // Ctrl adds to the selection: input 0 stays active beside the newly ticked input 1.
        EXPECT_EQ (channelsOf (manager.getAudioDeviceSetup().inputChannels), std::vector<int> ({ 0, 1 }));

        auto& test = *panel.testButton;
        ASSERT_TRUE (test.isEnabled());
        host.click (host.root().getLocalPoint (&test, test.getLocalBounds().getCentre().toFloat()));
        host.leave();
        pumpMessagesFor (200);

        ASSERT_NE (manager.getCurrentAudioDevice(), nullptr);
        EXPECT_TRUE (manager.getCurrentAudioDevice()->isPlaying());
        EXPECT_TRUE (manager.getCurrentAudioDevice()->getLastError().isEmpty());
        EXPECT_EQ (juce::Component::getCurrentlyModalComponent(), nullptr); // no error box

        manager.closeAudioDevice();
    }

    unsetenv ("JACK_DEFAULT_SERVER");
}
} // namespace
