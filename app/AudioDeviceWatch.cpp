#include "app/AudioDeviceWatch.h"

#include "app/UserNotices.h"

namespace kd
{
namespace
{
bool plays (juce::AudioIODevice* device)
{
    return device != nullptr && device->isOpen() && device->isPlaying();
}
} // namespace

AudioDeviceWatch::AudioDeviceWatch (juce::AudioDeviceManager& managerToWatch, bool startChecking) : manager (managerToWatch)
{
    if (startChecking)
        startTimer (checkIntervalMs);
}

AudioDeviceWatch::~AudioDeviceWatch()
{
    stopTimer();
}

void AudioDeviceWatch::reportStart (const juce::String& setupError)
{
    auto* device = manager.getCurrentAudioDevice();

    // A device that opened but does not play is the stopped-device case:
    // the first check reports it and opens it again.
    if (device != nullptr && device->isOpen())
        return;

    auto reason = setupError.trim();

    if (reason.isEmpty() && device != nullptr)
        reason = device->getLastError().trim();

    if (reason.isEmpty())
        reason = "no JACK server runs and no sound card answered";

    missingReported = true;
    UserNotices::getInstance().post (notice::audioDeviceMissing,
                                     "No audio device could be opened (" + reason
                                         + "), so the program plays nothing. Open Settings to choose a device.");
}

void AudioDeviceWatch::check()
{
    auto* device = manager.getCurrentAudioDevice();

    // The user chose a device that plays: the news of none is no longer true.
    if (missingReported && plays (device))
    {
        missingReported = false;
        UserNotices::getInstance().withdraw (notice::audioDeviceMissing);
    }

    if (! lost)
    {
        // No device: the user chose none, or none could open at start (which
        // the settings window shows); nothing stopped behind anyone's back.
        if (device == nullptr || plays (device))
            return;

        lost = true;
        lostType = device->getTypeName();
        lostSetup = manager.getAudioDeviceSetup();

        const auto reason = device->getLastError().trim();
        const auto name = device->getName();
        UserNotices::getInstance().post (notice::audioDeviceStopped,
                                         "The audio device " + name.quoted() + " (" + lostType + ") stopped"
                                             + (reason.isNotEmpty() ? ": " + reason : juce::String())
                                             + ". The sound comes back by itself when the device is there again;"
                                               " Settings can choose another one.");
        return; // the first attempt to reopen comes with the next check
    }

    // The user chose another device (or the same again) in the meantime.
    if (plays (device))
    {
        lost = false;
        UserNotices::getInstance().withdraw (notice::audioDeviceStopped);
        juce::Logger::writeToLog ("The audio device plays again: " + device->getName());
        return;
    }

    if (reopen())
    {
        lost = false;
        UserNotices::getInstance().withdraw (notice::audioDeviceStopped);
        juce::Logger::writeToLog ("The audio device was opened again: " + manager.getCurrentAudioDevice()->getName());
    }
}

bool AudioDeviceWatch::reopen()
{
    // A closed device object cannot always open again (a JACK device keeps the
    // client of the server that went away): a new one is made from the same
    // set-up, after the type has looked for its devices anew.
    manager.closeAudioDevice();

    if (manager.getCurrentAudioDeviceType() != lostType)
        manager.setCurrentAudioDeviceType (lostType, false);

    if (auto* type = manager.getCurrentDeviceTypeObject())
        type->scanForDevices();

    const auto error = manager.setAudioDeviceSetup (lostSetup, false);
    return error.isEmpty() && plays (manager.getCurrentAudioDevice());
}
} // namespace kd
