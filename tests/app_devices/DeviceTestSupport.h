#pragma once

#include "FakeAudioDevices.h"
#include "UiTestHelpers.h"
#include "app/KDDeviceSelector.h"
#include "modules/KD_core/editor/KDSettingsLookAndFeel.h"
#include "modules/KD_core/editor/KDStandaloneInOutSettingsComponent.h"
#include "modules/KD_core/ui/Palettes.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <vector>

namespace kd::test
{
using Panel = AudioDeviceSettingsPanel;
using ChannelList = AudioDeviceSettingsPanel::ChannelSelectorListBox;

inline juce::BigInteger bitsOf (std::initializer_list<int> channels)
{
    juce::BigInteger bits;
    for (auto c : channels)
        bits.setBit (c);
    return bits;
}

inline juce::BigInteger bitsOf (const std::vector<int>& channels)
{
    juce::BigInteger bits;
    for (auto c : channels)
        bits.setBit (c);
    return bits;
}

inline std::vector<int> channelsOf (const juce::BigInteger& bits)
{
    std::vector<int> channels;
    for (int i = 0; i <= bits.getHighestBit(); ++i)
        if (bits[i])
            channels.push_back (i);
    return channels;
}

// A device manager that knows only fake device types.
struct FakeDevices
{
    explicit FakeDevices (std::vector<FakeDeviceInfo> interfaces = standardInterfaces(), const juce::String& typeName = "Fake")
    {
        auto t = std::make_unique<FakeDeviceType> (typeName, std::move (interfaces));
        type = t.get();
        manager.addAudioDeviceType (std::move (t));
    }

    // Opens input and output interfaces with these input channels and the
    // default outputs (or these outputs).
    juce::String open (const juce::String& input, const juce::String& output, const std::vector<int>& inputs,
                       const std::vector<int>* outputs = nullptr)
    {
        auto setup = manager.getAudioDeviceSetup();
        setup.inputDeviceName = input;
        setup.outputDeviceName = output;
        setup.useDefaultInputChannels = false;
        setup.inputChannels = bitsOf (inputs);
        setup.useDefaultOutputChannels = outputs == nullptr;
        if (outputs != nullptr)
            setup.outputChannels = bitsOf (*outputs);
        return manager.setAudioDeviceSetup (setup, true);
    }

    std::vector<int> activeInputs() const { return channelsOf (manager.getAudioDeviceSetup().inputChannels); }
    std::vector<int> activeOutputs() const { return channelsOf (manager.getAudioDeviceSetup().outputChannels); }

    juce::AudioDeviceManager manager;
    FakeDeviceType* type = nullptr;
};

// The layout values the Input/Output page gives the selector for a page of
// width w and height h (page at the origin).
inline void applyPageLayout (KDDeviceSelector& selector, float w, float h)
{
    const auto b = 0.03f * w;
    selector.labelX = 0.015f * w;
    selector.labelWidth = 0.32f * w - 0.03f * w;
    selector.comboX = 0.32f * w;
    selector.rowHeight = 1.5f * b;
    selector.labelHeight = b;
    selector.rowGap = 0.03f * h;
}

// The selector as the Input/Output page creates it: inputs and outputs 0 to 2,
// no MIDI rows, channels singly, advanced options shown.
inline std::unique_ptr<KDAudioDeviceSelectorComponent> makePageSelector (juce::AudioDeviceManager& manager, int maxInputs = 2)
{
    return std::make_unique<KDAudioDeviceSelectorComponent> (manager, 0, maxInputs, 0, 2, false, false, false, false);
}

// Places a selector inside a page of width w, height h as the Input/Output page does.
inline void placeAsOnPage (KDDeviceSelector& selector, float w, float h)
{
    applyPageLayout (selector, w, h);
    const auto b = 0.03f * w;
    selector.setFloatBounds (0.0f, 1.7f * b + 0.06f * h, w, h - 1.7f * b - 0.09f * h);
}

inline int idOfItem (const juce::ComboBox& combo, const juce::String& text)
{
    for (int i = 0; i < combo.getNumItems(); ++i)
        if (combo.getItemText (i) == text)
            return combo.getItemId (i);
    return 0;
}

// Chooses an item the way a user does: the combo's change handler runs.
inline void choose (juce::ComboBox& combo, const juce::String& text)
{
    const auto id = idOfItem (combo, text);
    ASSERT_NE (id, 0) << "no item " << text;
    combo.setSelectedId (id, juce::sendNotificationSync);
}

inline juce::StringArray itemTexts (const juce::ComboBox& combo)
{
    juce::StringArray texts;
    for (int i = 0; i < combo.getNumItems(); ++i)
        texts.add (combo.getItemText (i));
    return texts;
}

// Stands in for the Input/Output settings page where a test needs only its
// look: the page colour and the settings look-and-feel, installed on the page.
struct PageStandIn : juce::Component
{
    PageStandIn() { setLookAndFeel (&lookAndFeel); }
    ~PageStandIn() override { setLookAndFeel (nullptr); }

    void paint (juce::Graphics& g) override { g.fillAll ((*colours)[1]); }

    KDSettingsLookAndFeel lookAndFeel;
    juce::SharedResourcePointer<KDColors> colours;
};

// The page itself when it hosts the selector; until then a stand-in with its
// look and the selector placed as the page places it.
struct HostedSelector
{
    HostedSelector (juce::AudioDeviceManager& manager, float w, float h)
    {
        realPage.setDeviceManager (manager, 2, 2, muteValue);
        realPage.setFloatBounds (0.0f, 0.0f, w, h);

        if (auto* hosted = dynamic_cast<KDDeviceSelector*> (realPage.deviceSelector.get()))
        {
            selector = hosted;
            page = &realPage;
            return;
        }

        ownSelector = makePageSelector (manager);
        standIn.setBounds (0, 0, (int) std::ceil (w), (int) std::ceil (h));
        standIn.addAndMakeVisible (*ownSelector);
        placeAsOnPage (*ownSelector, w, h);
        selector = ownSelector.get();
        page = &standIn;
    }

    juce::Value muteValue { true };
    KDStandaloneInOutSettingsComponent realPage;
    PageStandIn standIn;
    std::unique_ptr<KDAudioDeviceSelectorComponent> ownSelector;
    juce::Component* page = nullptr;
    KDDeviceSelector* selector = nullptr;
};
} // namespace kd::test
