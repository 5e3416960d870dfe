/*
 * Connects one audio processor to the audio device, the MIDI inputs and a settings store. The
 * constructor creates the processor; init then opens the device, restores the stored state and
 * only after that hands the processor to the player. Audio goes from the device manager through
 * the size enforcer, which cuts blocks to the announced size, to the holder's own callback, which
 * applies the input mute, and on to the player. A timer polls a changed flag and saves the
 * settings once changes pause. The destructor stops the timers first and stores the state while
 * the processor still exists.
 */
#include "app/KalderStandalonePluginHolder.h"

#include "app/AppStorage.h"
#include "app/JackMessages.h"
#include "app/PluginFactory.h"
#include "app/RescanningDeviceType.h"
#include "app/UserNotices.h"
#include "outside/OutsideInput.h"
#include "processor/StateRestoreReport.h"

#include <algorithm>

namespace juce
{
namespace
{
// Outcome of the search by name. An empty inputName or outputName means that no device matched on
// that side; setupAudioDevices copies both names into the set-up as they are.
struct PreferredDevice
{
    String type, inputName, outputName;
};

// Matches within a single device type. The flags record a match apart from the name, so callers
// need not infer one from the text being non-empty.
struct DeviceMatch
{
    String input, output;
    bool inputFound = false, outputFound = false;
};

// First input name, then first output name, of one device type that matches the
// preferred name as a case-insensitive wildcard pattern.
DeviceMatch findDeviceInType (AudioIODeviceType& type, const String& preferredName)
{
    DeviceMatch match;

    // Inputs are listed with true, outputs with false. The pattern has to cover the whole name:
    // "usb*" matches "USB Audio", while "usb" alone does not.
    for (const auto& name : type.getDeviceNames (true))
        if (name.matchesWildcard (preferredName, true))
        {
            match.input = name;
            match.inputFound = true;
            break;
        }

    for (const auto& name : type.getDeviceNames (false))
        if (name.matchesWildcard (preferredName, true))
        {
            match.output = name;
            match.outputFound = true;
            break;
        }

    return match;
}

// A type with both an input and an output match wins over one with either.
PreferredDevice findPreferredDevice (AudioDeviceManager& manager, const String& preferredName)
{
    // First pass: one type has to supply both sides, because a set-up is opened under a single
    // type. If the first type matches only an output and the second matches both, the second is
    // returned.
    for (auto* type : manager.getAvailableDeviceTypes())
    {
        const auto match = findDeviceInType (*type, preferredName);

        if (match.inputFound && match.outputFound)
            return { type->getTypeName(), match.input, match.output };
    }

    // Reached only when no type matched on both sides. The first type with either match wins, and
    // the name of the other side stays empty.
    for (auto* type : manager.getAvailableDeviceTypes())
    {
        const auto match = findDeviceInType (*type, preferredName);

        if (match.inputFound || match.outputFound)
            return { type->getTypeName(), match.input, match.output };
    }

    // Nothing matched: the manager keeps the type it has, and both names are empty.
    return { manager.getCurrentAudioDeviceType(), {}, {} };
}

// Turns a suffix into a chooser pattern, with or without its dot: ".state" and "state" both give
// "*.state".
String getFilePatterns (const String& fileSuffix)
{
    // Without this an empty suffix would give "*.", instead of no filter.
    if (fileSuffix.isEmpty())
        return {};

    return (fileSuffix.startsWithChar ('.') ? "*" : "*.") + fileSuffix;
}
} // namespace

//==============================================================================
KalderStandalonePluginHolder::KalderStandalonePluginHolder (PropertySet* settingsToUse,
                                                            bool takeOwnershipOfSettings,
                                                            const String& preferredDefaultDeviceName,
                                                            const AudioDeviceManager::AudioDeviceSetup* preferredSetupOptions,
                                                            const Array<PluginInOuts>& channels,
                                                            bool shouldAutoOpenMidiDevices)
    : settings (settingsToUse, takeOwnershipOfSettings),
      channelConfiguration (channels),
      autoOpenMidiDevices (shouldAutoOpenMidiDevices)
{
    // A Value tells its listeners asynchronously, so valueChanged does not run inside the
    // assignment below. When it does run it reads the value current by then, which may already be
    // the stored one set by reloadAudioDeviceState.
    shouldMuteInput.addListener (this);
    shouldMuteInput = true;

    // Has to come before the channel counts are asked for: without a processor both counts are 0,
    // and no audio input would be requested.
    createPlugin();

    const auto inChannels = getNumInputChannels();

    // A copy of its own, because init may run after the constructor has returned, when the
    // caller's struct may be gone.
    if (preferredSetupOptions != nullptr)
        options = std::make_unique<AudioDeviceManager::AudioDeviceSetup> (*preferredSetupOptions);

    const auto audioInputRequired = inChannels > 0;

    if (audioInputRequired && RuntimePermissions::isRequired (RuntimePermissions::recordAudio)
        && ! RuntimePermissions::isGranted (RuntimePermissions::recordAudio))
    {
        // The answer can come later, so the device name is captured by value. A refusal still runs
        // init, with the input disabled.
        RuntimePermissions::request (RuntimePermissions::recordAudio,
                                     [this, preferredDefaultDeviceName] (bool granted)
                                     { init (granted, preferredDefaultDeviceName); });
    }
    else
    {
        // No permission is needed or it was given before, so start-up finishes here. A processor
        // without inputs passes false, and the device is opened for output only.
        init (audioInputRequired, preferredDefaultDeviceName);
    }

    // A plain PropertySet does not broadcast changes, hence the cast. A ChangeBroadcaster queues
    // messages only while it has listeners, so when init has already run above, the values it
    // wrote do not come back as changes.
    if (auto* file = dynamic_cast<PropertiesFile*> (settings.get()))
        file->addChangeListener (this);

    deviceManager.addChangeListener (this);
    // A timer separate from the holder's own, which looks for MIDI devices, so each keeps its own
    // interval. The callback is set before the timer starts.
    autosaveTimer.onTick = [this] { checkForChangesToSave(); };
    autosaveTimer.startTimer (autosaveCheckMs);
}

KalderStandalonePluginHolder::~KalderStandalonePluginHolder()
{
    // Timers, device watch and change listeners go first, so that no tick or notification reaches
    // the holder while the rest is taken down, and the values stored below do not call back into
    // it.
    stopTimer();
    autosaveTimer.stopTimer();
    deviceWatch.reset();
    deviceManager.removeChangeListener (this);

    if (auto* file = dynamic_cast<PropertiesFile*> (settings.get()))
        file->removeChangeListener (this);

    // Every orderly end keeps the current state, whichever way the quit came.
    savePluginState();
    // Only after the save above, which does nothing once the processor is gone.
    deletePlugin();
    saveAudioDeviceState();

    // The empty identifier has to be the one given in setupAudioDevices, or the player would stay
    // registered. Until these two calls the device may still be running, with a player that holds
    // no processor.
    deviceManager.removeMidiInputDeviceCallback ({}, &player);
    deviceManager.removeAudioCallback (&maxSizeEnforcer);
}

void KalderStandalonePluginHolder::init (bool enableAudioInput, const String& preferredDefaultDeviceName)
{
    // The order matters. The device is open before the watch looks at it, and the state is
    // restored before startPlaying, so the audio thread cannot run the processor while its first
    // state is being set.
    setupAudioDevices (enableAudioInput, preferredDefaultDeviceName, options.get());
    deviceWatch = std::make_unique<kd::AudioDeviceWatch> (deviceManager);
    reloadPluginState();
    startPlaying();
    // After the state's own notices: what the user's files need comes first.
    deviceWatch->reportStart (deviceSetupError);

    // Starts the holder's own timer, whose callback looks twice a second for MIDI inputs that came
    // or went.
    if (autoOpenMidiDevices)
        startTimer (500);
}

//==============================================================================
void KalderStandalonePluginHolder::createPlugin()
{
    // Set before the processor is created, so that its constructor already sees that it runs
    // standalone.
    PluginHostType::jucePlugInClientCurrentWrapperType = AudioProcessor::wrapperType_Standalone;

    AudioProcessor::setTypeOfNextNewPlugin (AudioProcessor::wrapperType_Standalone);
    processor.reset (createPluginFilter());
    // The type applies to whichever processor is constructed next, so it is put back at once; a
    // processor made later would otherwise be taken for a standalone one too.
    AudioProcessor::setTypeOfNextNewPlugin (AudioProcessor::wrapperType_Undefined);

    // Start-up goes on without a processor: the channel counts become 0, the state methods return
    // early and the player is given null.
    if (processor == nullptr)
    {
        Logger::writeToLog ("Error: the processor could not be created");
        processorHasPotentialFeedbackLoop = false;
        return;
    }

    // Leaves only the main buses enabled, the same ones the channel counts are taken from.
    processor->disableNonMainBuses();
    // Provisional values, so that the processor has a rate and block size before a device runs.
    // The player gives it the real ones when it prepares it.
    processor->setRateAndBufferSizeDetails (44100, 512);
    // Paired with removeListener in deletePlugin; from here on audioProcessorChanged hears of
    // changes.
    processor->addListener (this);

    // Sound can only loop from the speakers back into the input when there are channels on both
    // sides.
    processorHasPotentialFeedbackLoop = getNumInputChannels() > 0 && getNumOutputChannels() > 0;
}

void KalderStandalonePluginHolder::deletePlugin()
{
    // The player has to let go first, because the audio thread processes through its pointer;
    // freeing the processor before that would leave it a dangling one.
    stopPlaying();

    if (processor != nullptr)
        processor->removeListener (this);

    processor = nullptr;
}

// A given configuration overrides the processor's main bus, and only its first entry counts: with
// 1 in and 2 out there, this returns 1 whatever the bus has. Without a processor it is 0, even
// when a configuration was given.
int KalderStandalonePluginHolder::getNumInputChannels() const
{
    if (processor == nullptr)
        return 0;

    return channelConfiguration.isEmpty() ? processor->getMainBusNumInputChannels()
                                          : channelConfiguration[0].numIns;
}

// Follows the same rule as the inputs, so both counts come from the same source.
int KalderStandalonePluginHolder::getNumOutputChannels() const
{
    if (processor == nullptr)
        return 0;

    return channelConfiguration.isEmpty() ? processor->getMainBusNumOutputChannels()
                                          : channelConfiguration[0].numOuts;
}

void KalderStandalonePluginHolder::startPlaying()
{
    player.setProcessor (processor.get());
}

void KalderStandalonePluginHolder::stopPlaying()
{
    player.setProcessor (nullptr);
}

//==============================================================================
void KalderStandalonePluginHolder::savePluginState()
{
    // storedStateProtected means that the stored state could not be used in full and could not be
    // copied aside either. Writing here would destroy the user's only copy.
    if (settings == nullptr || processor == nullptr || storedStateProtected)
        return;

    MemoryBlock data;
    processor->getStateInformation (data);
    // Property values are text, hence the encoding. It begins with the byte count and a dot, so a
    // block of 300 bytes starts with "300.".
    settings->setValue ("filterState", data.toBase64Encoding());
}

void KalderStandalonePluginHolder::reloadPluginState()
{
    if (settings == nullptr || processor == nullptr)
        return;

    // Nothing stored, as on a first start: the processor keeps its default state and no notice is
    // posted.
    if (settings->getValue ("filterState").isEmpty())
        return;

    // Through the checked decoder: JUCE's own allocates whatever size the text
    // declares ("-1." throws), and a state over the one size limit is refused.
    MemoryBlock data;

    // A block that decodes to no bytes counts as damaged, just like a failed read. The processor
    // has not been touched at this point, so its default state stands.
    if (const auto read = kd::storage::readSavedState (*settings, data); read.failed() || data.getSize() == 0)
    {
        keepStoredStateAside (read.failed() ? read.getErrorMessage() : String ("The saved state is damaged."), true);
        return;
    }

    processor->setStateInformation (data.getData(), (int) data.getSize());

    // The interface is optional. A processor without it cannot report a problem, so its stored
    // state is not copied aside.
    if (const auto* reporting = dynamic_cast<const kd::StateRestoreReporting*> (processor.get()))
    {
        const auto report = reporting->getLastStateRestoreReport();

        // A state taken in part is kept aside too: the next save replaces the stored one, and what
        // was left out would be gone with it.
        if (report.outcome == kd::StateRestoreReport::Outcome::refused)
            keepStoredStateAside (report.message, true);
        else if (report.outcome == kd::StateRestoreReport::Outcome::restoredInPart)
            keepStoredStateAside (report.message, false);
    }
}

// The state lives inside the settings file, so the whole file is copied. If that works, later
// saves may overwrite the stored state; if not, storedStateProtected stops them.
void KalderStandalonePluginHolder::keepStoredStateAside (const String& problem, bool refused)
{
    Logger::writeToLog ("The stored processor state was " + String (refused ? "refused" : "taken in part") + ": " + problem);

    const auto* file = dynamic_cast<PropertiesFile*> (settings.get());
    String whyNoCopy;
    // File() stands for no copy, both when copying failed and when there was no file on disk to
    // copy. In the second case whyNoCopy stays empty, and the notice below leaves out the reason
    // in brackets.
    const auto copy = file != nullptr && file->getFile().existsAsFile() ? kd::storage::keepCopy (file->getFile(), &whyNoCopy) : File();

    if (copy != File())
    {
        kd::UserNotices::getInstance().post (kd::notice::refusedState,
                                             problem + " It was kept as it was in " + copy.getFileName().quoted()
                                                 + " in the settings folder"
                                                 + (refused ? ", and the program starts from its default state." : "."));
        return;
    }

    // Nowhere to keep it: then it stays where it is, and nothing is saved over it.
    storedStateProtected = true;
    // The reason is set inside a longer sentence, so its final full stop is trimmed: "Disk full."
    // becomes " (Disk full), so it is left".
    kd::UserNotices::getInstance().post (kd::notice::refusedState,
                                         problem + " It could not be copied aside" + (whyNoCopy.isNotEmpty() ? " (" + whyNoCopy.trimCharactersAtEnd (".") + ")" : String())
                                             + ", so it is left in the settings file untouched, and changes to the state made now will not be saved.");
}

void KalderStandalonePluginHolder::audioProcessorChanged (AudioProcessor*, const ChangeDetails& details)
{
    // A change of latency, program or parameter info alone is no reason to save. The call may
    // arrive on whichever thread the processor changed on, so the saving itself is left to the
    // autosave timer.
    if (details.nonParameterStateChanged)
        markStateChanged();
}

void KalderStandalonePluginHolder::checkForChangesToSave()
{
    const auto now = Time::getMillisecondCounter();

    // Reads and clears the flag in one step, so a change flagged by another thread just afterwards
    // is kept for the next tick instead of being wiped.
    if (stateChanged.exchange (false))
    {
        saveDue = true;
        // Each new change restarts the wait: with changes seen at 1000 and 1400 ms, the save comes
        // at the first tick at least autosaveDelayMs after 1400. The unsigned difference also
        // holds when the counter wraps: from 4294967290 to 5 is 11 ms.
        lastChangeSeenMs = now;
    }

    // The writes wait for a quiet moment, so a fader being moved is written once.
    if (saveDue && now - lastChangeSeenMs >= (uint32) autosaveDelayMs)
    {
        // Cleared before the attempt, so a failing save is not repeated on every tick; the next
        // change makes it due again.
        saveDue = false;
        saveSettingsNow();
    }
}

bool KalderStandalonePluginHolder::saveSettingsNow()
{
    // Both put the current values into the settings before needsToBeSaved is asked. Setting a
    // property to the text it already holds does not mark the file as changed, so an unchanged
    // state causes no write.
    savePluginState();
    saveAudioDeviceState();

    auto* file = dynamic_cast<PropertiesFile*> (settings.get());

    // Settings without a file, or with nothing new in them, count as success.
    if (file == nullptr || ! file->needsToBeSaved())
        return true;

    // A temporary file is written, fsynced and renamed over the old one, then
    // the folder fsynced; what the next start would refuse is not written.
    const auto saved = kd::storage::savePropertiesFile (*file);

    if (saved.wasOk())
    {
        // Ends the run of failures, so that a later one is shown to the user again.
        saveFailureShown = false;
        return true;
    }

    Logger::writeToLog (saved.getErrorMessage());

    // One notice for each run of failures, though every failure is logged; otherwise each autosave
    // on a full disk would post another.
    if (! saveFailureShown)
    {
        saveFailureShown = true;
        // The writer's words name the file and the system's reason.
        kd::UserNotices::getInstance().post (kd::notice::settingsNotSaved,
                                             "Your settings could not be saved: " + saved.getErrorMessage()
                                                 + " Changes made now will be lost when the program ends.");
    }

    return false;
}

//==============================================================================
void KalderStandalonePluginHolder::setupAudioDevices (bool enableAudioInput,
                                                      const String& preferredDefaultDeviceName,
                                                      const AudioDeviceManager::AudioDeviceSetup* preferredSetupOptions)
{
    // Before anything asks the manager for its types: ALSA's must be able to
    // look for newly plugged interfaces when the settings window opens.
    kd::installRescanningDeviceTypes (deviceManager);
    kd::routeJackMessagesToLog();

    // The manager calls the enforcer, not the holder: blocks reach the holder's own callback only
    // after they have been cut to size.
    deviceManager.addAudioCallback (&maxSizeEnforcer);
    // An empty identifier registers the player for all MIDI inputs rather than a single one, so
    // devices enabled later by timerCallback reach it without another registration.
    deviceManager.addMidiInputDeviceCallback ({}, &player);

    AudioDeviceManager::AudioDeviceSetup setup;
    // Zero for rate and buffer size leaves the choice to the device.
    setup.sampleRate = 0;
    setup.bufferSize = 0;
    setup.useDefaultInputChannels = true;
    setup.useDefaultOutputChannels = true;

    // A complete set-up wins over a device name; the name is searched for only without one.
    if (preferredSetupOptions != nullptr)
    {
        setup = *preferredSetupOptions;
    }
    else if (preferredDefaultDeviceName.isNotEmpty())
    {
        const auto preferred = findPreferredDevice (deviceManager, preferredDefaultDeviceName);
        // The type has to be current before the device is opened, because the names found belong
        // to that type.
        deviceManager.setCurrentAudioDeviceType (preferred.type, true);
        setup.inputDeviceName = preferred.inputName;
        setup.outputDeviceName = preferred.outputName;
    }

    // Only the first input channel of the interface; the outputs keep the device's default pair.
    setup.useDefaultInputChannels = false;

    if (setup.inputChannels.countNumberOfSetBits() > 1)
        setup.inputChannels.clearBit (1);

    // With the default flag off, this bit set decides which inputs open, and an empty one would
    // open none. The empty set of a fresh set-up becomes {0}, and a stereo pair {0, 1} becomes {0}
    // as well.
    setup.inputChannels.setBit (0);

    reloadAudioDeviceState (enableAudioInput, preferredDefaultDeviceName, &setup);
}

void KalderStandalonePluginHolder::reloadAudioDeviceState (bool enableAudioInput,
                                                           const String& preferredDefaultDeviceName,
                                                           const AudioDeviceManager::AudioDeviceSetup* preferredSetupOptions)
{
    std::unique_ptr<XmlElement> savedState;

    if (settings != nullptr)
    {
        // Stored as XML text inside the properties file: parsed through the
        // same checks as any outside XML.
        savedState = kd::storage::readAudioSetup (*settings);
        // Without a stored choice the input starts muted. With no settings at all, the value set
        // in the constructor stays.
        shouldMuteInput.setValue (settings->getBoolValue ("shouldMuteInput", true));
    }

    auto totalInChannels = getNumInputChannels();
    auto totalOutChannels = getNumOutputChannels();

    // A MIDI effect has no audio channels, but it is driven by the audio callback. Asking for one
    // output gets a device opened that makes those calls.
    if (processor != nullptr && totalInChannels == 0 && totalOutChannels == 0 && processor->isMidiEffect())
        totalOutChannels = 1;

    // A saved set-up takes precedence; the preferred name and options serve when there is none.
    // The true lets the manager fall back to a default device when the saved one cannot be opened.
    // Without permission for the input, zero inputs are requested.
    const auto error = deviceManager.initialise (enableAudioInput ? totalInChannels : 0,
                                                 totalOutChannels,
                                                 savedState.get(),
                                                 true,
                                                 preferredDefaultDeviceName,
                                                 preferredSetupOptions);

    // Kept for init, which passes it to the device watch only after the state's notices have been
    // posted.
    deviceSetupError = error;

    if (error.isNotEmpty())
        Logger::writeToLog ("Audio device: " + error);
}

void KalderStandalonePluginHolder::saveAudioDeviceState()
{
    if (settings == nullptr)
        return;

    // Without a set-up of its own (first start on the default device) the manager has
    // nothing to store; an older stored one is kept rather than blanked.
    if (auto xml = deviceManager.createStateXml())
        settings->setValue ("audioSetup", xml.get());

    // Taken from the Value and not from muteInput, which lags behind until valueChanged has been
    // delivered.
    settings->setValue ("shouldMuteInput", (bool) shouldMuteInput.getValue());
}

//==============================================================================
void KalderStandalonePluginHolder::askUserToSaveState (const String& fileSuffix)
{
    // launchAsync returns at once, so the chooser is held in a member to live until its callback.
    // Opening another one replaces it.
    stateFileChooser = std::make_unique<FileChooser> (TRANS ("Save current state"),
                                                      getLastFile(),
                                                      getFilePatterns (fileSuffix),
                                                      true,
                                                      false);

    const auto flags = FileBrowserComponent::saveMode
                       | FileBrowserComponent::canSelectFiles
                       | FileBrowserComponent::warnAboutOverwriting;

    stateFileChooser->launchAsync (flags,
                                   [this] (const FileChooser& chooser)
                                   {
                                       // An empty File means that the user cancelled; the
                                       // remembered file then stays as it was.
                                       if (chooser.getResult() == File())
                                           return;

                                       // Remembered before the write, so the next dialog opens
                                       // there even if saving fails.
                                       setLastFile (chooser);

                                       if (const auto saved = saveStateToFile (chooser.getResult()); saved.failed())
                                           AlertWindow::showMessageBoxAsync (MessageBoxIconType::WarningIcon,
                                                                             TRANS ("Error whilst saving"),
                                                                             saved.getErrorMessage());
                                   });
}

void KalderStandalonePluginHolder::askUserToLoadState (const String& fileSuffix)
{
    // Shares its member with the save dialog, so at most one of the two exists at a time.
    stateFileChooser = std::make_unique<FileChooser> (TRANS ("Load a saved state"),
                                                      getLastFile(),
                                                      getFilePatterns (fileSuffix),
                                                      true,
                                                      false);

    const auto flags = FileBrowserComponent::openMode | FileBrowserComponent::canSelectFiles;

    stateFileChooser->launchAsync (flags,
                                   [this] (const FileChooser& chooser)
                                   {
                                       if (chooser.getResult() == File())
                                           return;

                                       setLastFile (chooser);

                                       String partLeftOut;
                                       // Three outcomes: a failure shows its message, a state
                                       // taken in part shows what was left out, and a full load
                                       // says nothing.
                                       const auto result = loadStateFromFile (chooser.getResult(), &partLeftOut);

                                       if (result.failed())
                                           AlertWindow::showMessageBoxAsync (MessageBoxIconType::WarningIcon,
                                                                             TRANS ("Error whilst loading"),
                                                                             result.getErrorMessage());
                                       else if (partLeftOut.isNotEmpty())
                                           AlertWindow::showMessageBoxAsync (MessageBoxIconType::WarningIcon,
                                                                             TRANS ("State loaded in part"),
                                                                             partLeftOut);
                                   });
}

Result KalderStandalonePluginHolder::saveStateToFile (const File& file)
{
    if (processor == nullptr)
        return Result::fail (TRANS ("Couldn't write to the specified file!"));

    MemoryBlock data;
    // The file holds the processor's raw block, without the text encoding used in the settings;
    // loadStateFromFile expects the same.
    processor->getStateInformation (data);

    // A temporary file renamed into place: a failed write or a crash keeps the
    // old file. The system's reason follows the message.
    if (const auto written = kd::storage::writeFileDurably (file, data.getData(), data.getSize()); written.failed())
        return Result::fail (TRANS ("Couldn't write to the specified file!") + " " + written.getErrorMessage());

    return Result::ok();
}

Result KalderStandalonePluginHolder::loadStateFromFile (const File& file, String* partLeftOut)
{
    if (processor == nullptr)
        return Result::fail (TRANS ("Couldn't read from the specified file!"));

    // A regular file within the one state size limit that start-up keeps too;
    // a pipe or device chosen by mistake never blocks the window.
    MemoryBlock data;

    if (const auto read = kd::outside::readFile (file, maxStateFileBytes, data); read.failed())
        return read;

    // An empty file reads without an error, so it has to be turned away here.
    if (data.isEmpty())
        return Result::fail (TRANS ("The file does not hold a saved state."));

    // Looked up before the state is handed over, because it decides which check comes first and is
    // asked for the result afterwards.
    const auto* reporting = dynamic_cast<const kd::StateRestoreReporting*> (processor.get());

    if (reporting == nullptr)
    {
        // A processor that cannot say whether it took the block: only a block whose
        // root is the one this processor writes is handed over.
        MemoryBlock current;
        // The processor's present state serves as the sample. Only the name of its root element is
        // compared, not its contents, and only when that state is itself binary XML.
        processor->getStateInformation (current);

        // Its XML goes through the same checks as any outside XML first.
        auto parsed = Result::ok();

        if (const auto currentXml = kd::outside::parseBinaryXml (current.getData(), current.getSize(), parsed))
        {
            const auto loadedXml = kd::outside::parseBinaryXml (data.getData(), data.getSize(), parsed);

            // The second parse has overwritten the result, so this returns the reason why the
            // chosen file could not be read.
            if (loadedXml == nullptr)
                return parsed;

            if (! loadedXml->hasTagName (currentXml->getTagName()))
                return Result::fail (TRANS ("The file does not hold a saved state."));
        }
    }

    // The processor decides, as it does for the state restored at start-up (older
    // forms of the state included); a block it refuses changes nothing.
    processor->setStateInformation (data.getData(), (int) data.getSize());

    if (reporting != nullptr)
    {
        // Asked for straight after the call, since it describes the latest restore only.
        const auto report = reporting->getLastStateRestoreReport();

        // Returns before markStateChanged: a refused block changed nothing, so there is nothing
        // new to save.
        if (report.wasRefused())
            return Result::fail (report.message);

        // A partial restore still counts as success. The message goes to the caller only if it
        // passed somewhere to put it.
        if (report.outcome == kd::StateRestoreReport::Outcome::restoredInPart && partLeftOut != nullptr)
            *partLeftOut = report.message;
    }

    // Lets the autosave carry the loaded state into the settings, so the next start comes up with
    // it.
    markStateChanged();
    return Result::ok();
}

File KalderStandalonePluginHolder::getLastFile() const
{
    File lastFile;

    if (settings != nullptr)
    {
        const auto path = settings->getValue ("lastStateFile");

        // File expects an absolute path. An empty or relative value is skipped and ends in the
        // documents folder below.
        if (File::isAbsolutePath (path))
            lastFile = File (path);
    }

    if (lastFile == File())
        lastFile = File::getSpecialLocation (File::userDocumentsDirectory);

    return lastFile;
}

void KalderStandalonePluginHolder::setLastFile (const FileChooser& chooser)
{
    if (settings != nullptr)
        settings->setValue ("lastStateFile", chooser.getResult().getFullPathName());
}

//==============================================================================
void KalderStandalonePluginHolder::valueChanged (Value& value)
{
    // The audio thread reads this atomic copy, because a Value may not be shared between threads.
    muteInput = (bool) value.getValue();
    markStateChanged();
}

void KalderStandalonePluginHolder::timerCallback()
{
    const auto newMidiDevices = MidiInput::getAvailableDevices();

    // Usually nothing has changed, and the device manager is left alone.
    if (newMidiDevices == lastMidiDevices)
        return;

    // Only the differences are applied. When {A, B} becomes {B, C}, A is disabled and C enabled,
    // while B keeps whatever setting the user gave it.
    for (const auto& oldDevice : lastMidiDevices)
        if (! newMidiDevices.contains (oldDevice))
            deviceManager.setMidiInputDeviceEnabled (oldDevice.identifier, false);

    for (const auto& newDevice : newMidiDevices)
        if (! lastMidiDevices.contains (newDevice))
            deviceManager.setMidiInputDeviceEnabled (newDevice.identifier, true);

    // Replaced last, since both loops compare against the old list.
    lastMidiDevices = newMidiDevices;
}

//==============================================================================
void KalderStandalonePluginHolder::audioDeviceIOCallbackWithContext (const float* const* inputChannelData,
                                                                     int numInputChannels,
                                                                     float* const* outputChannelData,
                                                                     int numOutputChannels,
                                                                     int numSamples,
                                                                     const AudioIODeviceCallbackContext& context)
{
    // A device that announced no buffer size: the player neither prepared the
    // processor nor sized its scratch for surplus inputs, so running the block
    // would write past that scratch. The device gets silence instead.
    if (announcedBlockSize.load (std::memory_order_relaxed) <= 0)
    {
        // The output buffers may hold old data, so returning without clearing them could play
        // noise. A null pointer marks a channel with no buffer.
        for (auto ch = 0; ch < numOutputChannels; ++ch)
            if (outputChannelData[ch] != nullptr)
                FloatVectorOperations::clear (outputChannelData[ch], numSamples);
        return;
    }

    // Muting swaps the input for silence and leaves the output alone, so the processor keeps
    // running and anything it generates itself is still heard.
    if (muteInput.load (std::memory_order_relaxed))
    {
        // The buffer was sized when the device started. It is not enlarged here, because
        // allocating could stall the audio thread.
        if (emptyBuffer.getNumChannels() >= numInputChannels && emptyBuffer.getNumSamples() >= numSamples)
        {
            emptyBuffer.clear(); // does nothing while the buffer is still marked clear
            inputChannelData = emptyBuffer.getArrayOfReadPointers();
        }
        else
        {
            // Larger than announced: hand over no input at all, which the player
            // treats as silence.
            inputChannelData = nullptr;
            // Goes with the null pointer above: a count left above zero would have the player read
            // through it.
            numInputChannels = 0;
        }
    }

    player.audioDeviceIOCallbackWithContext (inputChannelData, numInputChannels,
                                             outputChannelData, numOutputChannels,
                                             numSamples, context);
}

void KalderStandalonePluginHolder::audioDeviceAboutToStart (AudioIODevice* device)
{
    // Allocates the silent input before any block arrives, one channel for each active input: one
    // input at 256 samples gives 1 x 256.
    emptyBuffer.setSize (device->getActiveInputChannels().countNumberOfSetBits(),
                         device->getCurrentBufferSizeSamples());
    emptyBuffer.clear();
    // A negative size becomes 0, which the audio callback takes as the sign to play silence.
    announcedBlockSize = jmax (0, device->getCurrentBufferSizeSamples());

    if (announcedBlockSize.load() == 0)
        Logger::writeToLog ("The audio device announced no buffer size: it plays silence");

    // Here the player prepares the processor for the device's rate and block size. The MIDI output
    // is fetched anew on each start, since audioDeviceStopped drops it.
    player.audioDeviceAboutToStart (device);
    player.setMidiOutput (deviceManager.getDefaultMidiOutput());
}

void KalderStandalonePluginHolder::audioDeviceStopped()
{
    // The player gives up its MIDI output and stops before the size and the buffer are cleared.
    // With the size at 0, a block that came before the next start would be silent.
    player.setMidiOutput (nullptr);
    player.audioDeviceStopped();
    announcedBlockSize = 0;
    emptyBuffer.setSize (0, 0);
}

//==============================================================================
void KalderStandalonePluginHolder::CallbackMaxSizeEnforcer::prepare (int maxBlockSize,
                                                                     int numInputChannels,
                                                                     int numOutputChannels)
{
    // The arrays are sized here so that the audio callback never has to allocate. A negative count
    // is raised to 0 first, because cast to size_t it would become enormous.
    maximumSize = maxBlockSize;
    storedInputChannels.resize ((size_t) jmax (0, numInputChannels));
    storedOutputChannels.resize ((size_t) jmax (0, numOutputChannels));
}

void KalderStandalonePluginHolder::CallbackMaxSizeEnforcer::audioDeviceAboutToStart (AudioIODevice* device)
{
    // The limits have to be in place before the inner callback starts and blocks begin to arrive.
    prepare (device->getCurrentBufferSizeSamples(),
             device->getActiveInputChannels().countNumberOfSetBits(),
             device->getActiveOutputChannels().countNumberOfSetBits());
    inner.audioDeviceAboutToStart (device);
}

void KalderStandalonePluginHolder::CallbackMaxSizeEnforcer::audioDeviceStopped()
{
    inner.audioDeviceStopped();
}

void KalderStandalonePluginHolder::CallbackMaxSizeEnforcer::audioDeviceIOCallbackWithContext (const float* const* inputChannelData,
                                                                                              int numInputChannels,
                                                                                              float* const* outputChannelData,
                                                                                              int numOutputChannels,
                                                                                              int numSamples,
                                                                                              const AudioIODeviceCallbackContext& context)
{
    // A device that announced no usable buffer size: nothing was sized from it, so
    // the block goes through whole (splitting by 0 would never advance).
    if (maximumSize <= 0)
    {
        // The holder's own callback sees the same missing size and answers with silence.
        inner.audioDeviceIOCallbackWithContext (inputChannelData, numInputChannels,
                                                outputChannelData, numOutputChannels,
                                                numSamples, context);
        return;
    }

    // Never more channels than were announced at start: the pointer arrays hold no more.
    const auto numIns = jmin (numInputChannels, (int) storedInputChannels.size());
    const auto numOuts = jmin (numOutputChannels, (int) storedOutputChannels.size());

    // Outputs beyond the announced count are not passed on, so nothing else would fill them; they
    // are silenced for the whole block at once.
    for (auto ch = numOuts; ch < numOutputChannels; ++ch)
        if (outputChannelData[ch] != nullptr)
            FloatVectorOperations::clear (outputChannelData[ch], numSamples);

    // Walks through the block in pieces no longer than announced. With a maximum of 256, a block
    // of 600 samples goes out as 256, 256 and 88, starting at 0, 256 and 512.
    for (auto position = 0; position < numSamples;)
    {
        const auto length = jmin (maximumSize, numSamples - position);

        // A null channel stays null: adding the position would turn it into an invalid pointer
        // that passes the later null checks.
        for (auto ch = 0; ch < numIns; ++ch)
            storedInputChannels[(size_t) ch] = inputChannelData[ch] != nullptr ? inputChannelData[ch] + position : nullptr;

        for (auto ch = 0; ch < numOuts; ++ch)
            storedOutputChannels[(size_t) ch] = outputChannelData[ch] != nullptr ? outputChannelData[ch] + position : nullptr;

        // Every piece gets the same context, so a host time in it refers to the start of the whole
        // block, not of the piece.
        inner.audioDeviceIOCallbackWithContext (storedInputChannels.data(), numIns,
                                                storedOutputChannels.data(), numOuts,
                                                length, context);
        position += length;
    }
}
} // namespace juce
