#pragma once

#include "FakeAudioDevices.h"
#include "UiTestHelpers.h"
#include "app/KDDeviceSelector.h"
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
// Stands in for the Input/Output settings page: the page colour, the settings
// look-and-feel's colours, tick boxes and seven-bar level meter, and the
// page's placement of the selector.
struct PageLookAndFeel : juce::LookAndFeel_V4
{
    PageLookAndFeel()
    {
        setColour (juce::Label::textColourId, (*colours)[10]);
        setColour (juce::ListBox::backgroundColourId, (*colours)[2]);
        setColour (juce::ListBox::outlineColourId, (*colours)[2]);
        setColour (juce::ListBox::textColourId, (*colours)[10]);
        setColour (juce::ComboBox::textColourId, (*colours)[10]);
        setColour (juce::ComboBox::backgroundColourId, (*colours)[1]);
    }

    void drawTickBox (juce::Graphics& g, juce::Component&, float x, float y, float w, float h, bool ticked, bool, bool, bool) override
    {
        const auto e = 0.12f * h;
        g.setColour ((*colours)[10]);
        const juce::Rectangle<float> box (x + e, y + e, w - 2.0f * e, h - 2.0f * e);
        if (ticked)
            g.fillRoundedRectangle (box, 0.05f * h);
        else
            g.drawRoundedRectangle (box.reduced (0.035f * h), 0.05f * h, 0.07f * h);
    }

    void drawLevelMeter (juce::Graphics& g, int width, int height, float level) override
    {
        const auto w = (float) width, h = (float) height, d = 0.1f * w;
        const auto n = juce::roundToInt (7.0f * level);
        for (int i = 0; i < 7; ++i)
        {
            g.setColour (n >= 0 && i <= n ? (*colours)[40] : (*colours)[39]);
            g.fillRoundedRectangle ((float) i * ((w - 7.0f * d) / 6.0f + d), 0.0f, d, h, 0.05f * h);
        }
    }

    juce::SharedResourcePointer<KDColors> colours;
};

struct PageStandIn : juce::Component
{
    PageStandIn() { setLookAndFeel (&lookAndFeel); }
    ~PageStandIn() override { setLookAndFeel (nullptr); }

    void paint (juce::Graphics& g) override { g.fillAll ((*colours)[1]); }

    PageLookAndFeel lookAndFeel;
    juce::SharedResourcePointer<KDColors> colours;
};

} // namespace kd::test
