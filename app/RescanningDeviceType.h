#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <functional>
#include <memory>

/*  A device type that can look for devices again. JUCE's ALSA type lists the
    sound cards once per process, so an interface plugged in later never shows:
    this type holds one made by a factory and, on every scan after the first,
    replaces it with a fresh one that enumerates the cards anew. When the lists
    changed it tells its listeners (the device manager, which then drops a
    device that has gone and tells its own listeners).

    The open device does not refer to the type that made it, so replacing the
    type leaves a playing device alone. Message thread only. */
class RescanningDeviceType : public juce::AudioIODeviceType
{
public:
    using Factory = std::function<std::unique_ptr<juce::AudioIODeviceType>()>;

    // Starts with `first` (whose name this type takes); every rescan replaces
    // it with one from the factory, which must give a type of that name.
    RescanningDeviceType (std::unique_ptr<juce::AudioIODeviceType> first, Factory makeType);
    ~RescanningDeviceType() override;

    void scanForDevices() override;
    juce::StringArray getDeviceNames (bool wantInputNames) const override;
    int getDefaultDeviceIndex (bool forInput) const override;
    int getIndexOfDevice (juce::AudioIODevice* device, bool asInput) const override;
    bool hasSeparateInputsAndOutputs() const override;
    juce::AudioIODevice* createDevice (const juce::String& outputDeviceName, const juce::String& inputDeviceName) override;

private:
    struct Forwarder;

    void adopt (std::unique_ptr<juce::AudioIODeviceType> type);

    Factory makeType;
    std::unique_ptr<Forwarder> forwarder;
    std::unique_ptr<juce::AudioIODeviceType> inner;
    bool scanned = false;
};

namespace kd
{
// Gives the manager JUCE's device types for this system, in JUCE's order, with
// ALSA's made rescannable. Call before anything else asks the manager for its
// types (afterwards it has made its own and this does nothing).
void installRescanningDeviceTypes (juce::AudioDeviceManager& manager);

// Every type of the manager looks for devices again (ALSA through the type
// above; JACK asks its server anew). A device that has gone is dropped and the
// manager's listeners hear of any change. Message thread.
void rescanAudioDevices (juce::AudioDeviceManager& manager);
} // namespace kd
