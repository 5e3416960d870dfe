#pragma once

#include "modules/KD_core/ui/FloatPrecisionComponents.h"
#include "modules/KD_core/ui/ShowingWatcher.h"

#include <juce_audio_devices/juce_audio_devices.h>

/*  The input level of the device manager as a small bar meter, drawn by the
    look-and-feel's drawLevelMeter. It reads the level only while it shows: then
    it holds the manager's level measurer, which keeps input metering switched
    on in the manager, and runs its timer; hidden, it holds neither, so the
    audio thread measures nothing for it and no timer wakes the program.

    Message thread only; the level itself is written by the audio thread inside
    the device manager. */
class SimpleDeviceManagerInputLevelMeter : public FloatPrecisionComponent,
                                           public juce::Timer
{
public:
    explicit SimpleDeviceManagerInputLevelMeter (juce::AudioDeviceManager& managerToUse);
    ~SimpleDeviceManagerInputLevelMeter() override;

    void paint (juce::Graphics& g) override;
    void timerCallback() override;

    // The value handed to drawLevelMeter for a measured level: its cube root,
    // which makes quiet signals visible (0.001 is drawn as 0.1). 0 and below
    // give 0.
    static float displayValue (float measuredLevel) noexcept;

    static constexpr int refreshRateHz = 20;
    static constexpr float repaintThreshold = 0.005f; // smallest level change that repaints

    juce::AudioDeviceManager& manager;
    juce::AudioDeviceManager::LevelMeter::Ptr inputLevelGetter; // null while not showing
    float level = 0.0f; // the last level read, 0 while not showing

private:
    void showingChanged (bool showing);

    kd::ShowingWatcher showingWatcher { *this, [this] (bool showing) { showingChanged (showing); } };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SimpleDeviceManagerInputLevelMeter)
};
