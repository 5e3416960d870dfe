#pragma once

#include "app/KDListBox.h"
#include "app/SimpleDeviceManagerInputLevelMeter.h"
#include "modules/KD_core/ui/FloatPrecisionComponents.h"
#include "modules/KD_core/ui/FontSets.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include <memory>

// What the device selector hands its settings panel: the device manager and the
// channel limits the caller allows.
struct AudioDeviceSetupDetails
{
    juce::AudioDeviceManager* manager = nullptr;
    int minNumInputChannels = 0, maxNumInputChannels = 0;
    int minNumOutputChannels = 0, maxNumOutputChannels = 0;
    bool useStereoPairs = false;
};

/*  The body of the device selector for one device type: input and output device
    combos, the input and output channel lists, sample rate and buffer size, the
    "Test" button and the input level meter. It reads and changes the device
    manager's set-up and rebuilds its rows on the manager's change messages.

    The input side is single-channel by default: a click in the input list moves
    the one active input; with Ctrl (Command) held it adds one, up to the
    caller's maximum. Rows sit on a fixed grid computed from the layout values of
    the KDDeviceSelector that holds the panel.

    Message thread only. */
class AudioDeviceSettingsPanel : public FloatPrecisionComponent,
                                 public juce::ChangeListener
{
public:
    AudioDeviceSettingsPanel (juce::AudioIODeviceType& typeToShow,
                              const AudioDeviceSetupDetails& setupDetails,
                              bool hideAdvancedOptionsWithButton);
    ~AudioDeviceSettingsPanel() override;

    void resized() override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override;

    // Brings every row in line with the device manager: creates or deletes rows
    // as the open device changes, refills the combos and lays out.
    void updateAllControls();

    // Applies a change made in one of the combos to the device manager. Errors
    // are shown in an asynchronous warning box.
    void updateConfig (bool outputDeviceChanged, bool inputDeviceChanged, bool sampleRateChanged, bool bufferSizeChanged);

    // After another input device (or device type) opened: a device that runs with
    // no input although it has inputs (none of the chosen channels exists there)
    // gets its first input. Returns the device manager's error text, if any.
    static juce::String openFirstInputIfNoneIsActive (juce::AudioDeviceManager& manager, int maxInputChannels);

    // Shows a device manager's error in an asynchronous warning box.
    static void showErrorBox (const juce::String& error);

    //==============================================================================
    // Item texts.
    static juce::String getNoDeviceString();                          // "<< none >>"
    static juce::String getSampleRateText (int rate);                 // "44100 Hz"
    static juce::String getBufferSizeText (int samples, double rate); // "256 samples (5.8 ms)"; rate 0 counts as 48000

    //==============================================================================
    /*  One side's channels as a list of tick boxes. Its own model. */
    class ChannelSelectorListBox : public KDListBox,
                                   public juce::ListBoxModel
    {
    public:
        enum BoxType
        {
            audioInputType = 0,
            audioOutputType = 1
        };

        ChannelSelectorListBox (const AudioDeviceSetupDetails& setupDetails, BoxType boxTypeToUse);
        ~ChannelSelectorListBox() override;

        // Reloads the channel names of the open device (none without a device).
        void refresh();

        int getNumRows() override;
        void paintListBoxItem (int rowNumber, juce::Graphics& g, int width, int height, bool rowIsSelected) override;
        void listBoxItemClicked (int row, const juce::MouseEvent& e) override;
        void listBoxItemDoubleClicked (int row, const juce::MouseEvent&) override;
        void returnKeyPressed (int row) override;

        // Turns the channel (or pair) of a row on or off in the device manager.
        // allowSeveralInputs: the input side may add a channel instead of moving
        // the single active one. Rows that the open device does not have (also
        // when the device changed since the names were read) are ignored.
        void flipEnablement (int row, bool allowSeveralInputs);

        // "Input 1" and "Input 2" give "Input 1 + 2".
        static juce::String getNameForChannelPair (const juce::String& name1, const juce::String& name2);

        // Turns bit index on or off within [minNumber, maxNumber] active bits. Off
        // only while more than minNumber are on. On: while maxNumber or more are on,
        // the lowest active bit goes when it lies below index, else the highest.
        static void flipBit (juce::BigInteger& chans, int index, int minNumber, int maxNumber);

        const AudioDeviceSetupDetails setup;
        const BoxType boxType;
        juce::StringArray items;
        juce::SharedResourcePointer<KDFonts> fonts;

    private:
        // Number of rows the open device has now, whatever items says.
        int getNumRowsOfOpenDevice() const;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChannelSelectorListBox)
    };

    //==============================================================================
    juce::AudioIODeviceType& type;
    const AudioDeviceSetupDetails setup;

    std::unique_ptr<juce::ComboBox> outputDeviceDropDown, inputDeviceDropDown, sampleRateDropDown, bufferSizeDropDown;
    std::unique_ptr<juce::Label> outputDeviceLabel, inputDeviceLabel, sampleRateLabel, bufferSizeLabel, inputChanLabel,
        outputChanLabel;
    std::unique_ptr<juce::TextButton> testButton;
    std::unique_ptr<SimpleDeviceManagerInputLevelMeter> inputLevelMeter;
    std::unique_ptr<juce::TextButton> showUIButton;
    std::unique_ptr<juce::TextButton> showAdvancedSettingsButton;
    std::unique_ptr<juce::TextButton> resetDeviceButton;
    juce::SharedResourcePointer<KDFonts> fonts;
    std::unique_ptr<ChannelSelectorListBox> inputChanList, outputChanList;

private:
    void updateOutputsComboBox();
    void updateInputsComboBox();
    void updateControlPanelButton();
    void updateResetButton();
    void updateSampleRateComboBox (juce::AudioIODevice* currentDevice);
    void updateBufferSizeComboBox (juce::AudioIODevice* currentDevice);
    void addNamesToDeviceBox (juce::ComboBox& combo, bool isInputs);
    void showCorrectDeviceName (juce::ComboBox* box, bool isInput);


    void showDeviceUIPanel();
    bool showDeviceControlPanel();
    void resetDevice();
    void toggleAdvancedSettings();
    int getLowestY() const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AudioDeviceSettingsPanel)
};
