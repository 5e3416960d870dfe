#include "DeviceTestSupport.h"

using namespace kd::test;

namespace
{
TEST (DeviceSelector, OneDeviceTypeHasNoTypeRowAndThePanelFillsTheSelector)
{
    FakeDevices devices;
    ASSERT_EQ (devices.open ("Two In", "Two In", { 0 }), "");

    const auto selector = makePageSelector (devices.manager);
    applyPageLayout (*selector, 500.0f, 437.0f);
    selector->setFloatBounds (0.0f, 40.25f, 500.0f, 360.0f);

    EXPECT_EQ (selector->deviceTypeDropDown, nullptr);
    EXPECT_EQ (selector->deviceTypeDropDownLabel, nullptr);
    auto* panel = selector->getSettingsPanel();
    ASSERT_NE (panel, nullptr);
    EXPECT_EQ (panel->getPosition(), juce::Point<int> (0, 0));
    EXPECT_FLOAT_EQ (panel->floatBounds.getY(), selector->floatBounds.getY());
    EXPECT_FLOAT_EQ (panel->floatBounds.getWidth(), 500.0f);

    // The first row (input device) starts at the top; the page's labels and
    // controls are where the layout values put them.
    ASSERT_NE (panel->inputDeviceDropDown, nullptr);
    EXPECT_EQ (panel->inputDeviceDropDown->getBounds(), juce::Rectangle<int> (160, 0, 250, 22));
    EXPECT_EQ (panel->inputDeviceLabel->getBounds(), juce::Rectangle<int> (7, 4, 145, 15));
    EXPECT_EQ (panel->inputDeviceLabel->getJustificationType(), juce::Justification::centredRight);
}

TEST (DeviceSelector, TypeRowListsTheTypesAndSwitchesThePanel)
{
    FakeDevices devices ({ { "A Box", 2, 2 } }, "Fake A");
    devices.manager.addAudioDeviceType (std::make_unique<FakeDeviceType> ("Fake B", std::vector<FakeDeviceInfo> { { "B Box", 4, 2 } }));
    auto& typeB = *dynamic_cast<FakeDeviceType*> (devices.manager.getAvailableDeviceTypes()[1]);

    // Type B was last used with its fourth input; then its interface came back
    // with two inputs only, and type A is in use.
    devices.manager.setCurrentAudioDeviceType ("Fake B", true);
    ASSERT_EQ (devices.open ("B Box", "B Box", { 3 }), "");
    typeB.unplug ("B Box");
    typeB.plug ({ "B Box", 2, 2 });
    devices.manager.setCurrentAudioDeviceType ("Fake A", true);
    ASSERT_EQ (devices.open ("A Box", "A Box", { 0 }), "");

    const auto selector = makePageSelector (devices.manager);
    applyPageLayout (*selector, 500.0f, 437.0f);
    selector->setFloatBounds (0.0f, 40.0f, 500.0f, 360.0f);

    ASSERT_NE (selector->deviceTypeDropDown, nullptr);
    auto& types = *selector->deviceTypeDropDown;
    EXPECT_EQ (itemTexts (types), juce::StringArray ({ "Fake A", "Fake B" }));
    EXPECT_EQ (types.getItemId (0), 1);
    EXPECT_EQ (types.getText(), "Fake A");
    EXPECT_EQ (selector->deviceTypeDropDownLabel->getText(), "Audio device type:");
    EXPECT_EQ (&selector->getSettingsPanel()->type, devices.manager.getAvailableDeviceTypes()[0]);

    // Type row on top, the panel below it with the one-pixel gap.
    EXPECT_EQ (types.getBounds(), juce::Rectangle<int> (160, 0, (int) (500.0f * 0.515f * 0.6f), 22));
    EXPECT_FLOAT_EQ (selector->getSettingsPanel()->floatBounds.getHeight(), 360.0f - 22.5f - 1.0f);
    EXPECT_EQ (selector->getSettingsPanel()->getY(), 23);

    choose (types, "Fake B");
    pumpMessagesFor (30);

    auto* panel = selector->getSettingsPanel();
    ASSERT_NE (panel, nullptr);
    EXPECT_EQ (&panel->type, &typeB);
    EXPECT_EQ (devices.manager.getCurrentAudioDeviceType(), "Fake B");
    EXPECT_EQ (types.getText(), "Fake B");
    EXPECT_EQ (panel->inputDeviceDropDown->getText(), "B Box");

    // The fourth input is gone: the first one opens instead of none.
    EXPECT_EQ (devices.activeInputs(), std::vector<int> ({ 0 }));
    ASSERT_NE (panel->inputChanList, nullptr);
    EXPECT_EQ (panel->inputChanList->getNumRows(), 2);
}

// With no interface of any type the manager names no current type, yet it
// works with its first one: the panel shows that type's two device combos.
TEST (DeviceSelector, NoDeviceAnywhereShowsTheFirstTypesTwoCombosAtNone)
{
    FakeDevices devices ({}, "Fake A");
    devices.manager.addAudioDeviceType (std::make_unique<FakeDeviceType> ("Fake B", std::vector<FakeDeviceInfo>()));
    devices.manager.initialise (1, 2, nullptr, true);
    ASSERT_EQ (devices.manager.getCurrentAudioDevice(), nullptr);

    const auto selector = makePageSelector (devices.manager);
    applyPageLayout (*selector, 500.0f, 437.0f);
    selector->setFloatBounds (0.0f, 40.0f, 500.0f, 360.0f);

    EXPECT_EQ (selector->deviceTypeDropDown->getText(), "Fake A");
    auto* panel = selector->getSettingsPanel();
    ASSERT_NE (panel, nullptr);
    EXPECT_EQ (panel->inputDeviceDropDown->getText(), "<< none >>");
    EXPECT_EQ (panel->outputDeviceDropDown->getText(), "<< none >>");
    EXPECT_EQ (panel->inputChanList, nullptr);
    EXPECT_EQ (panel->outputChanList, nullptr);
    EXPECT_EQ (panel->sampleRateDropDown, nullptr);
    EXPECT_EQ (panel->bufferSizeDropDown, nullptr);
    EXPECT_FALSE (panel->testButton->isVisible());
    EXPECT_FALSE (panel->inputLevelMeter->isVisible());

    // An interface plugged in later is offered at once.
    dynamic_cast<FakeDeviceType*> (&panel->type)->plug ({ "Late Box", 2, 2 });
    pumpMessagesFor (30);
    EXPECT_EQ (itemTexts (*panel->inputDeviceDropDown), juce::StringArray ({ "Late Box", "<< none >>" }));
}

// Not used by this product's page; the pair path of the lists must still work.
TEST (DeviceSelector, StereoPairsListPairsAndSwitchBothChannels)
{
    struct Case
    {
        const char* name;
        int maxInputs;
        std::vector<int> rowsFlipped;
        std::vector<int> expected;
    };
    const Case cases[] = {
        { "a pair turns on both its channels", 4, { 2 }, { 0, 1, 4, 5 } },
        { "two pairs at most with four inputs", 4, { 2, 3 }, { 4, 5, 6, 7 } },
        { "one input allowed still gives one pair", 1, { 3 }, { 6, 7 } },
        { "a pair already on turns off", 4, { 0 }, {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        FakeDevices devices;
        ASSERT_EQ (devices.open ("Eight In", "Eight In", { 0 }), "");
        KDDeviceSelector selector (devices.manager, 0, c.maxInputs, 0, 2, false, false, true, false);
        auto& list = *selector.getSettingsPanel()->inputChanList;
        ASSERT_EQ (list.getNumRows(), 4);
        EXPECT_EQ (list.items[1], "Input 3 + 4");

        for (auto row : c.rowsFlipped)
            list.flipEnablement (row, true);
        EXPECT_EQ (devices.activeInputs(), c.expected);
    }
}

// Nothing of this product switches the MIDI rows on; they are built and shown
// as the stock selector's are.
TEST (DeviceSelector, MidiRowsSmoke)
{
    FakeDevices devices;
    ASSERT_EQ (devices.open ("Two In", "Two In", { 0 }), "");

    KDDeviceSelector selector (devices.manager, 0, 2, 0, 2, true, true, false, false);
    applyPageLayout (selector, 500.0f, 437.0f);
    selector.setFloatBounds (0.0f, 0.0f, 500.0f, 400.0f);

    ASSERT_NE (selector.midiInputsList, nullptr);
    EXPECT_EQ (selector.midiInputsList->noItemsMessage, "(No MIDI inputs available)");
    EXPECT_EQ (selector.midiInputsList->getNumRows(), juce::MidiInput::getAvailableDevices().size());
    EXPECT_EQ (selector.midiInputsLabel->getText(), "Active MIDI inputs:");
    EXPECT_EQ (selector.bluetoothButton, nullptr); // no Bluetooth MIDI pairing here

    ASSERT_NE (selector.midiOutputSelector, nullptr);
    EXPECT_EQ (selector.midiOutputLabel->getName(), "lm");
    EXPECT_EQ (selector.midiOutputLabel->getText(), "MIDI Output:");
    EXPECT_EQ (selector.midiOutputSelector->getItemText (0), "<< none >>");
    EXPECT_EQ (selector.midiOutputSelector->getItemId (0), -1);

    selector.midiOutputSelector->setSelectedId (-1, juce::sendNotificationSync);
    EXPECT_TRUE (devices.manager.getDefaultMidiOutputIdentifier().isEmpty());

    auto image = renderComponent (*selector.midiInputsList);
    EXPECT_TRUE (image.isValid());
}
} // namespace
