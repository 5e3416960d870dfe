#pragma once

#include "app/AudioDeviceSettingsPanel.h"
#include "modules/KD_core/ui/FloatPrecisionComponents.h"
#include "modules/KD_core/ui/FontSets.h"
#include "modules/KD_core/ui/ShowingWatcher.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include <memory>

/*  The audio device panel: an optional device-type row (shown when the manager
    offers more than one type), then the settings panel of the current type, and
    optional MIDI rows that this application never switches on.

    It does not lay itself out from its own size: the parent sets the float
    layout values below (in this component's coordinates) and then places it;
    the settings panel reads the same values. It follows the device manager: its
    change messages bring every row up to date, and a one-second timer does the
    same only when the devices on offer or the open device's set-up differ from
    what the rows show (a change that came without a message). The timer runs
    while the panel shows; the panel checks once more as it comes into view.
    rescanDevices looks for newly plugged interfaces.

    Message thread only. */
class KDDeviceSelector : public FloatPrecisionComponent,
                         public juce::ChangeListener,
                         public juce::Timer
{
public:
    class MidiInputSelectorComponentListBox;

    KDDeviceSelector (juce::AudioDeviceManager& deviceManagerToUse,
                      int minInputChannels,
                      int maxInputChannels,
                      int minOutputChannels,
                      int maxOutputChannels,
                      bool showMidiInputOptions,
                      bool showMidiOutputSelector,
                      bool showChannelsAsStereoPairs,
                      bool hideAdvancedOptionsWithButton);
    ~KDDeviceSelector() override;

    void resized() override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void timerCallback() override;

    void updateAllControls();

    // Every device type looks for devices again (JUCE's ALSA type otherwise
    // lists the cards once per process), then the rows follow. The settings
    // window calls it when it opens.
    void rescanDevices();

    // What the rows show, as text: the device type, the devices it offers, and
    // the open device's name, channels, rate and buffer size.
    juce::String describeDevices() const;

    AudioDeviceSettingsPanel* getSettingsPanel() const noexcept { return audioDeviceSettingsComp.get(); }

    static constexpr int refreshIntervalMs = 1000;

    //==============================================================================
    juce::AudioDeviceManager& deviceManager;

    // Layout values, in pixels, set by the parent before it places the selector.
    float rowHeight = 1.0f;   // height of a combo row
    float labelHeight = 1.0f; // height of a row label and of its text
    float labelWidth = 1.0f;
    float typeRowGap = 1.0f;  // gap below the device-type row
    float comboX = 1.0f;      // left edge of combos, lists and buttons
    float labelX = 1.0f;      // left edge of the row labels
    float rowGap = 1.0f;      // vertical gap between rows

    juce::SharedResourcePointer<KDFonts> fonts;

    std::unique_ptr<juce::ComboBox> deviceTypeDropDown;
    std::unique_ptr<juce::Label> deviceTypeDropDownLabel;
    std::unique_ptr<AudioDeviceSettingsPanel> audioDeviceSettingsComp;
    juce::String audioDeviceSettingsCompType;
    int itemHeight = 24; // JUCE's row height; the layout uses the float values

    const int minOutputChannels, maxOutputChannels, minInputChannels, maxInputChannels;
    const bool showChannelsAsStereoPairs;
    const bool hideAdvancedOptionsWithButton;

    juce::Array<juce::MidiDeviceInfo> currentMidiOutputs;
    std::unique_ptr<MidiInputSelectorComponentListBox> midiInputsList;
    std::unique_ptr<juce::ComboBox> midiOutputSelector;
    std::unique_ptr<juce::Label> midiInputsLabel, midiOutputLabel;
    std::unique_ptr<juce::TextButton> bluetoothButton;

private:
    void updateDeviceType();

    juce::String shownDevices; // describeDevices() at the last full update

    kd::ShowingWatcher showingWatcher { *this, [this] (bool showing) { showingChanged (showing); } };
    void showingChanged (bool showing);
    void updateMidiOutput();
    void handleBluetoothButton();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KDDeviceSelector)
};

//==============================================================================
/*  The MIDI input list: one row with a tick box per available MIDI input. */
class KDDeviceSelector::MidiInputSelectorComponentListBox : public juce::ListBox,
                                                            public juce::ListBoxModel
{
public:
    MidiInputSelectorComponentListBox (juce::AudioDeviceManager& managerToUse, const juce::String& noItemsText);
    ~MidiInputSelectorComponentListBox() override;

    void updateDevices();

    int getNumRows() override;
    void paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool rowIsSelected) override;
    void listBoxItemClicked (int row, const juce::MouseEvent& e) override;
    void listBoxItemDoubleClicked (int row, const juce::MouseEvent&) override;
    void returnKeyPressed (int row) override;
    void paint (juce::Graphics& g) override;

    juce::AudioDeviceManager& deviceManager;
    const juce::String noItemsMessage;
    juce::Array<juce::MidiDeviceInfo> items;

private:
    void flipEnablement (int row);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiInputSelectorComponentListBox)
};

/*  The class the Input/Output settings page creates. */
class KDAudioDeviceSelectorComponent : public KDDeviceSelector
{
public:
    using KDDeviceSelector::KDDeviceSelector;
    ~KDAudioDeviceSelectorComponent() override;
};
