#pragma once

#include "app/KDDeviceSelector.h"
#include "modules/KD_core/editor/KDSettingsLookAndFeel.h"
#include "modules/KD_core/ui/Labels.h"
#include "modules/KD_core/ui/TooltipTexts.h"

#include <juce_audio_utils/juce_audio_utils.h>

#include <memory>

// The feedback-protection switch: "Mute on" while the input is muted.
class KDMuteToggleButton : public FloatPrecisionToggleButton
{
public:
    KDMuteToggleButton (const juce::String& onText, const juce::String& offText);

    void paintButton (juce::Graphics& g, bool highlighted, bool down) override;

    juce::String onText, offText;
    juce::SharedResourcePointer<KDFonts> fonts;
    juce::SharedResourcePointer<KDColors> colours;
};

// The "Input / Output" page of the settings window: the feedback-protection
// switch above the audio device panel, which arrives once the editor reaches
// the holder's device manager.
class KDStandaloneInOutSettingsComponent : public FloatPrecisionComponent
{
public:
    KDStandaloneInOutSettingsComponent();
    ~KDStandaloneInOutSettingsComponent() override;

    // Builds the device panel on deviceManager (replacing an earlier one) with at
    // most maxInputChannels inputs and maxOutputChannels outputs, and binds the
    // switch to muteValue (true while the input is muted).
    void setDeviceManager (juce::AudioDeviceManager& deviceManager, int maxInputChannels, int maxOutputChannels,
                           juce::Value& muteValue);

    // Looks for newly plugged interfaces (nothing without a device panel).
    void rescanDevices();

    void paint (juce::Graphics& g) override;
    void resized() override;

    KDSettingsLookAndFeel lookAndFeel;
    KDMuteToggleButton muteToggle { "Mute on", "Mute off" };
    std::unique_ptr<KDAudioDeviceSelectorComponent> deviceSelector;
    IlvaraLabel feedbackLabel { "Feedback protection:", juce::Justification::centred };
    juce::SharedResourcePointer<KDFonts> fonts;
    juce::SharedResourcePointer<KDColors> colours;
    juce::SharedResourcePointer<KDTooltipTexts> tooltipTexts;
    int maxInputs = 0, maxOutputs = 0; // limits of the panel in place
};
