#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

namespace kd
{
/*  Watches the open audio device for stopping by itself. When the JACK server
    shuts down, an interface is unplugged or its driver fails, JUCE's device
    closes (or its thread ends) without telling the device manager: the
    program would go silent without a word. The watch tells the user (a notice
    on the window) and reopens the same set-up at every check until the device
    plays again, then takes the notice back if it still waits.

    A device the user closed, or never opened, is not watched. The set-up it
    reopens is not made the user's choice: what the properties file stores
    stays what the user chose.

    Message thread. */
class AudioDeviceWatch : private juce::Timer
{
public:
    explicit AudioDeviceWatch (juce::AudioDeviceManager& managerToWatch, bool startChecking = true);
    ~AudioDeviceWatch() override;

    // Seconds between checks (and so between attempts to reopen).
    static constexpr int checkIntervalMs = 2000;

    // One check now (the timer calls it; tests call it directly).
    void check();

    // After the set-up at start: when no device plays (no JACK server, no
    // sound card, a set-up that cannot open), the user is told, with
    // setupError (the device manager's answer, may be empty) and the way to
    // Settings. The notice goes once any device plays.
    void reportStart (const juce::String& setupError);

    bool isDeviceLost() const noexcept { return lost; }

private:
    void timerCallback() override { check(); }
    bool reopen();

    juce::AudioDeviceManager& manager;
    bool lost = false;
    bool missingReported = false;
    juce::String lostType;
    juce::AudioDeviceManager::AudioDeviceSetup lostSetup;
};
} // namespace kd
