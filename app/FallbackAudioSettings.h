#pragma once

#include "app/KalderStandalonePluginHolder.h"

namespace kd
{
/*  The audio settings the window offers until an editor installs its own
    (through the holder's showAudioSettings): JUCE's device selector and the
    feedback-protection switch. Without it the strip's "Settings" button would do
    nothing and the input could not be unmuted from the program. Message thread. */
class FallbackAudioSettings : public juce::Component
{
public:
    explicit FallbackAudioSettings (juce::KalderStandalonePluginHolder& holder);

    void resized() override;

    // Opens the settings in a dialog window that deletes itself when closed.
    static juce::DialogWindow* launch (juce::KalderStandalonePluginHolder& holder, juce::Component* parent);

private:
    juce::AudioDeviceSelectorComponent selector;
    juce::Label protectionLabel { {}, "Feedback protection:" };
    juce::ToggleButton protectionToggle { "Mute the input" };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FallbackAudioSettings)
};
} // namespace kd
