#pragma once

#include "app/AudioDeviceWatch.h"
#include "outside/OutsideInput.h"

#include <juce_audio_utils/juce_audio_utils.h>

#include <atomic>
#include <functional>
#include <vector>

namespace juce
{
/*  Hosts the product processor as a standalone program: owns the processor, the
    audio device manager and the processor player, feeds the processor from the
    device (splitting over-long blocks, silencing the input while feedback
    protection is on) and keeps the processor state and the device set-up in the
    application's properties file.

    Message thread, except the device callbacks (audio thread). */
class KalderStandalonePluginHolder : public AudioIODeviceCallback,
                                     private Timer,
                                     private Value::Listener,
                                     private AudioProcessorListener,
                                     private ChangeListener
{
public:
    struct PluginInOuts
    {
        short numIns, numOuts;
    };

    // Largest state file that loading accepts: the one limit for saved states,
    // at start-up and when loaded by hand.
    static constexpr int64 maxStateFileBytes = kd::outside::maxStateBytes;

    KalderStandalonePluginHolder (PropertySet* settingsToUse,
                                  bool takeOwnershipOfSettings = true,
                                  const String& preferredDefaultDeviceName = String(),
                                  const AudioDeviceManager::AudioDeviceSetup* preferredSetupOptions = nullptr,
                                  const Array<PluginInOuts>& channels = {},
                                  bool shouldAutoOpenMidiDevices = false);
    ~KalderStandalonePluginHolder() override;

    //==============================================================================
    virtual void createPlugin();
    virtual void deletePlugin();

    void startPlaying();
    void stopPlaying();

    // "filterState" from the processor, unless a stored state the processor
    // refused could not be kept aside: that one is never written over.
    void savePluginState();
    // Restores "filterState". A state that is refused, or taken without a part
    // of it, is kept beside the properties file (a copy named
    // "<name>.unreadable.settings") and the user is told (UserNotices).
    void reloadPluginState();

    //==============================================================================
    // Nothing of the session depends on a clean quit: a change of the processor
    // state, the device set-up, the feedback protection or any stored setting is
    // written to the properties file (temporary file, fsync, rename) about
    // autosaveDelayMs after the last change. A failed write is shown to the user,
    // once until a write succeeds again.
    static constexpr int autosaveDelayMs = 2000;
    static constexpr int autosaveCheckMs = 1000;

    // Any thread (the audio thread too): only an atomic flag.
    void markStateChanged() noexcept { stateChanged.store (true); }

    // Stores the processor state and device set-up and writes the properties
    // file now, if anything changed. Returns false when the file could not be
    // written. Message thread.
    bool saveSettingsNow();

    bool isStoredStateProtected() const noexcept { return storedStateProtected; }

    void setupAudioDevices (bool enableAudioInput,
                            const String& preferredDefaultDeviceName,
                            const AudioDeviceManager::AudioDeviceSetup* preferredSetupOptions);
    void reloadAudioDeviceState (bool enableAudioInput,
                                 const String& preferredDefaultDeviceName,
                                 const AudioDeviceManager::AudioDeviceSetup* preferredSetupOptions);
    void saveAudioDeviceState();

    // State files chosen by the user, through an asynchronous file chooser.
    void askUserToSaveState (const String& fileSuffix = String());
    void askUserToLoadState (const String& fileSuffix = String());

    // What the choosers do with the chosen file. Loading refuses files larger than
    // maxStateFileBytes and files that do not hold a state of this processor; a
    // refused file leaves the processor as it was.
    Result saveStateToFile (const File& file);
    // A state the processor takes without a part of it (its impulse response) is
    // loaded, and partLeftOut, when given, receives why.
    Result loadStateFromFile (const File& file, String* partLeftOut = nullptr);

    File getLastFile() const;
    void setLastFile (const FileChooser& chooser);

    int getNumInputChannels() const;
    int getNumOutputChannels() const;

    //==============================================================================
    // Splits device blocks longer than the buffer size the device announced when it
    // started, so that nothing sized from that figure is overrun.
    class CallbackMaxSizeEnforcer : public AudioIODeviceCallback
    {
    public:
        explicit CallbackMaxSizeEnforcer (AudioIODeviceCallback& callbackToWrap) : inner (callbackToWrap) {}

        void audioDeviceIOCallbackWithContext (const float* const* inputChannelData,
                                               int numInputChannels,
                                               float* const* outputChannelData,
                                               int numOutputChannels,
                                               int numSamples,
                                               const AudioIODeviceCallbackContext& context) override;
        void audioDeviceAboutToStart (AudioIODevice* device) override;
        void audioDeviceStopped() override;

        // Sizes the pointer arrays for a device (message thread, device stopped);
        // audioDeviceAboutToStart calls it with the device's figures.
        void prepare (int maxBlockSize, int numInputChannels, int numOutputChannels);

    private:
        AudioIODeviceCallback& inner;
        int maximumSize = 0;
        std::vector<const float*> storedInputChannels;
        std::vector<float*> storedOutputChannels;
    };

    //==============================================================================
    std::function<void()> showAudioSettings; // set by the editor; may stay empty

    OptionalScopedPointer<PropertySet> settings;
    std::unique_ptr<AudioProcessor> processor;
    AudioDeviceManager deviceManager;
    AudioProcessorPlayer player;
    Array<PluginInOuts> channelConfiguration;

    bool processorHasPotentialFeedbackLoop = true;
    std::atomic<bool> muteInput { true }; // the audio thread's copy of shouldMuteInput
    Value shouldMuteInput;                // feedback protection: input muted
    AudioBuffer<float> emptyBuffer;
    // The block size the running device announced at start; 0 when it announced
    // none, so that JUCE's player sized its scratch from nothing.
    std::atomic<int> announcedBlockSize { 0 };
    bool autoOpenMidiDevices;

    std::unique_ptr<AudioDeviceManager::AudioDeviceSetup> options;
    Array<MidiDeviceInfo> lastMidiDevices;

    std::unique_ptr<FileChooser> stateFileChooser;

    //==============================================================================
    void audioDeviceIOCallbackWithContext (const float* const* inputChannelData,
                                           int numInputChannels,
                                           float* const* outputChannelData,
                                           int numOutputChannels,
                                           int numSamples,
                                           const AudioIODeviceCallbackContext& context) override;
    void audioDeviceAboutToStart (AudioIODevice* device) override;
    void audioDeviceStopped() override;

private:
    void valueChanged (Value& value) override;
    void timerCallback() override;

    void audioProcessorParameterChanged (AudioProcessor*, int, float) override { markStateChanged(); }
    void audioProcessorChanged (AudioProcessor*, const ChangeDetails& details) override;
    void changeListenerCallback (ChangeBroadcaster*) override { markStateChanged(); }

    void keepStoredStateAside (const String& problem, bool refused);
    void checkForChangesToSave();

    struct AutosaveTimer : public Timer
    {
        std::function<void()> onTick;
        void timerCallback() override { onTick(); }
    };

    std::atomic<bool> stateChanged { false };
    bool saveDue = false;
    uint32 lastChangeSeenMs = 0;
    bool saveFailureShown = false;
    bool storedStateProtected = false; // a refused "filterState" that could not be kept aside
    AutosaveTimer autosaveTimer;
    // Tells the user when the device stops by itself and reopens it; made once
    // the devices are set up.
    std::unique_ptr<kd::AudioDeviceWatch> deviceWatch;
    String deviceSetupError; // the device manager's answer at the last set-up; empty when it had none

    void init (bool enableAudioInput, const String& preferredDefaultDeviceName);

    CallbackMaxSizeEnforcer maxSizeEnforcer { *this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KalderStandalonePluginHolder)
};
} // namespace juce
