#include "app/KalderStandaloneFilterApp.h"

#include "app/AppLog.h"
#include "app/AppStorage.h"
#include "app/DisplayConnectionLoss.h"
#include "app/SettingsManager.h"
#include "app/SystemFontScan.h"
#include "app/UserNotices.h"
#include "app/WindowManagerAtoms.h"
#include "modules/KD_core/ui/ImagePrefetch.h"
#include "identifiers/SettingsKeys.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace juce
{
KalderStandaloneFilterApp::KalderStandaloneFilterApp()
{
    PluginHostType::jucePlugInClientCurrentWrapperType = AudioProcessor::wrapperType_Standalone;

    // A file JUCE's reader cannot take is set aside first; one that cannot be
    // moved is neither read nor written over.
    userSettings = kd::storage::openPropertiesFile (kd::storage::getPropertiesOptions (getApplicationName()));
}

KalderStandaloneFilterApp::~KalderStandaloneFilterApp()
{
    kd::waitForSystemFontScan(); // JUCE deletes the font list when it shuts down
    kd::releasePrefetchedImages();
    mainWindow = nullptr;
    if (Logger::getCurrentLogger() == logger.get())
        Logger::setCurrentLogger (nullptr);
}

const String KalderStandaloneFilterApp::getApplicationName()
{
    return kd::settings::productTitle;
}

const String KalderStandaloneFilterApp::getApplicationVersion()
{
    return "1.0.415";
}

bool KalderStandaloneFilterApp::moreThanOneInstanceAllowed()
{
    // One instance per user, enforced in initialise: JUCE's own lock lives in
    // /var/tmp for the whole machine, so one user's running copy would silently stop
    // every other user's from starting.
    return true;
}

void KalderStandaloneFilterApp::initialise (const String&)
{
    // JUCE opens its display connection here, and sets its own handler for a
    // lost one, which ends the program from inside Xlib: ours takes over at once.
    const auto* screen = Desktop::getInstance().getDisplays().getPrimaryDisplay();
    kd::installDisplayLossHandler ([this] { return saveSessionAfterDisplayLoss(); });

    // No display (DISPLAY unset or wrong, or the X server gone since the
    // program started): there is no window to make.
    if (screen == nullptr)
    {
        const auto name = SystemStats::getEnvironmentVariable ("DISPLAY", {});
        const auto message = "Cannot open the X display "
                             + (name.isNotEmpty() ? name.quoted() : String ("\":0.0\" (DISPLAY is not set)")) + ": ending";
        std::fprintf (stderr, "%s: %s\n", getApplicationName().toRawUTF8(), message.toRawUTF8());
        setApplicationReturnValue (1);
        quit();
        return;
    }

    instanceLock = std::make_unique<kd::SingleInstanceLock> (kd::storage::getProductFolder().getChildFile (".instance.lock"));

    if (instanceLock->isHeldElsewhere())
    {
        // Already running for this user: leave that instance alone.
        Logger::writeToLog (getApplicationName() + " is already running");
        quit();
        return;
    }

    // A settings folder the program cannot write to: no lock, and nothing of the
    // session will be kept. The user hears of it now rather than at the next start.
    folderNotWritableAtStart = ! instanceLock->isLocked() && ! kd::storage::isWritableFolder (kd::storage::getProductFolder());

    if (folderNotWritableAtStart)
    {
        const auto folder = kd::storage::getProductFolder();
        const auto why = kd::storage::whyNotWritable (folder);
        kd::UserNotices::getInstance().post (kd::notice::folderNotWritable,
                                             "The settings folder " + folder.getFullPathName().quoted() + " cannot be written to"
                                                 + (why.isNotEmpty() ? ": " + why : juce::String()) + ". Settings changed now will not be kept,"
                                                 " and a second copy of the program would not be stopped from starting.");
    }

    // Diagnostics go to the log file, not to the terminal that started the
    // program. A second instance (above) never writes into this one's log.
    logger = kd::storage::openLog (getApplicationName() + " " + getApplicationVersion());
    Logger::setCurrentLogger (logger.get());

    // A kill between a save's write and its rename leaves the temporary file
    // beside the settings file. Only with the lock held: no other instance
    // can be saving now.
    if (instanceLock->isLocked())
    {
        kd::storage::removeLeftoverTemporaryFiles (kd::storage::getPropertiesOptions (getApplicationName()).getDefaultFile());
        kd::storage::removeLeftoverTemporaryFiles (SettingsManager::getDefaultFile());
    }

    // The last session ended with its changes unsaved (a full disk at quit).
    if (instanceLock->isLocked())
    {
        const auto unsaved = kd::storage::takeUnsavedSessionNote();

        if (unsaved.failed())
            kd::UserNotices::getInstance().post (kd::notice::sessionNotSaved,
                                                 "The changes of your last session could not be saved: " + unsaved.getErrorMessage()
                                                     + " The settings saved before them are used.");
    }

    // SIGTERM and Ctrl-C take the same road as the quit menu, so the state is saved.
    quitSignals = std::make_unique<kd::QuitSignalWatcher> ([this]
                                                            {
                                                                quitBySignal = true;
                                                                systemRequestedQuit();
                                                            });

    mainWindow.reset (createWindow());

    mainWindow->switchToNativeTitleBar();
    mainWindow->setVisible (true);

    // JUCE's display connection is open now and has read the window-manager
    // atoms; it keeps the server, and so the atoms, from here.
    kd::releaseWindowManagerAtomsConnection();

    // The face has taken the pictures decoded for it; what it did not take goes.
    kd::releasePrefetchedImages();
}

void KalderStandaloneFilterApp::shutdown()
{
    // From here the orderly end saves, and takes the window apart; a display
    // lost meanwhile still saves what the window has stored so far.
    kd::releaseWindowManagerAtomsConnection();
    kd::waitForSystemFontScan(); // also when the program quits before it made a window
    kd::releasePrefetchedImages();
    const auto sessionRan = mainWindow != nullptr;
    mainWindow = nullptr; // the holder stores the state and the device set-up as it goes

    // A start that ended before its window (a second instance, no display)
    // has no session to save, and must not write over the files of another.
    if (sessionRan)
        saveSessionAtEnd();

    // Saved, or told unsaved: a display lost as JUCE closes it ends at once.
    // (This object is gone by then.)
    kd::installDisplayLossHandler ([] { return true; });
    quitSignals = nullptr;
    instanceLock = nullptr;
    Logger::setCurrentLogger (nullptr);
}

bool KalderStandaloneFilterApp::saveSessionAfterDisplayLoss()
{
    // What the orderly end stores, without the windows: they are gone with the display.
    if (mainWindow != nullptr)
    {
        mainWindow->storePosition();
        auto* holder = mainWindow->getPluginHolder();
        holder->savePluginState();
        holder->saveAudioDeviceState();
    }

    const auto result = saveSettingsFiles();
    const auto saved = result.wasOk();

    if (! saved)
    {
        Logger::writeToLog (result.getErrorMessage());
        kd::storage::noteUnsavedSession (result.getErrorMessage());
        if (userSettings != nullptr)
            userSettings->setNeedsToBeSaved (false); // nothing more is tried as the program ends
    }

    // The audio server sees the client leave rather than vanish mid-cycle.
    if (mainWindow != nullptr)
    {
        mainWindow->getPluginHolder()->stopPlaying();
        mainWindow->getDeviceManager().closeAudioDevice();
    }
    return saved;
}

void KalderStandaloneFilterApp::anotherInstanceStarted (const String&)
{
}

Result KalderStandaloneFilterApp::saveSession()
{
    if (mainWindow != nullptr)
    {
        mainWindow->storePosition();
        auto* holder = mainWindow->getPluginHolder();
        holder->savePluginState();
        holder->saveAudioDeviceState();
    }

    return saveSettingsFiles();
}

Result KalderStandaloneFilterApp::saveSettingsFiles()
{
    return kd::storage::saveSettingsFiles (userSettings.get(), SettingsManager::getInstanceWithoutCreating());
}

void KalderStandaloneFilterApp::saveSessionAtEnd()
{
    const auto result = saveSettingsFiles();

    // JUCE's destructor would try again behind the writer's checks.
    if (userSettings != nullptr)
        userSettings->setNeedsToBeSaved (false);

    if (result.wasOk())
    {
        // A quit that failed to save noted it for the next start; it is not true now.
        if (unsavedSessionNoted)
            kd::storage::withdrawUnsavedSessionNote();
        return;
    }

    const auto noted = kd::storage::noteUnsavedSession (result.getErrorMessage());
    const auto message = unsavedSessionMessage (result, noted);
    Logger::writeToLog (message);
    std::fprintf (stderr, "%s: %s\n", getApplicationName().toRawUTF8(), message.toRawUTF8());
}

bool KalderStandaloneFilterApp::unsavedSessionToldAtStart() const
{
    // A settings file left untouched for the session (told when it was found),
    // or a folder that could not be written to at start and still cannot.
    return (userSettings != nullptr && userSettings->getFile() == File())
           || (folderNotWritableAtStart && ! kd::storage::isWritableFolder (kd::storage::getProductFolder()));
}

String KalderStandaloneFilterApp::unsavedSessionMessage (const Result& failure, bool noted)
{
    const auto folder = kd::storage::getProductFolder();
    auto message = "The session's changes were not saved. " + failure.getErrorMessage();

    if (! noted)
        message << " The next start cannot tell you of this either: nothing can be written in "
                << folder.getFullPathName().quoted() << ".";

    return message;
}

String KalderStandaloneFilterApp::quitRemedy (const Result& failure, const File& folder)
{
    const auto reason = failure.getErrorMessage();
    const auto diskFull = reason.contains (std::strerror (ENOSPC)) || reason.contains (std::strerror (EDQUOT));

    if (! kd::storage::isWritableFolder (folder) && ! diskFull)
        return "Make its folder writable and quit again to keep them, or quit again to end without them.";

    if (diskFull)
        return "Make room on its disk and quit again to keep them, or quit again to end without them.";

    return "Put that right and quit again to keep them, or quit again to end without them.";
}

void KalderStandaloneFilterApp::systemRequestedQuit()
{
    // The session is written before the window goes: when it cannot be, the
    // window says so, and the next quit request ends the program all the
    // same (a quit by signal ends it at once; the end says it on stderr).
    if (const auto saved = saveSession(); saved.failed())
    {
        Logger::writeToLog ("Quit requested; " + saved.getErrorMessage());

        // Told in the window whatever the folder was at start (it may have
        // turned read-only, filled or gone since), unless the start told it
        // and it still holds. The next start is told too, when the folder
        // takes its note; the message says when it does not.
        if (! quitBySignal && ! quitWarnedOfUnsavedSession && mainWindow != nullptr && ! unsavedSessionToldAtStart())
        {
            quitWarnedOfUnsavedSession = true;
            const auto folder = kd::storage::getProductFolder();
            unsavedSessionNoted = kd::storage::noteUnsavedSession (saved.getErrorMessage());
            // In front of any message on screen (an earlier save's failure):
            // this close must show its answer, not leave the window as it was.
            kd::UserNotices::getInstance().postInFront (kd::notice::settingsNotSaved,
                                                        "Your settings could not be saved: " + saved.getErrorMessage() + " "
                                                            + quitRemedy (saved, folder)
                                                            + (unsavedSessionNoted ? String()
                                                                                   : String (" The next start cannot tell you of this either:"
                                                                                             " nothing can be written there.")));
            return;
        }
    }

    if (ModalComponentManager::getInstance()->cancelAllModalComponents())
    {
        Timer::callAfterDelay (100,
                               []
                               {
                                   if (auto* app = JUCEApplicationBase::getInstance())
                                       app->systemRequestedQuit();
                               });
        return;
    }

    quit();
}

KalderStandaloneFilterWindow* KalderStandaloneFilterApp::createWindow()
{
    return new KalderStandaloneFilterWindow (getApplicationName(),
                                             LookAndFeel::getDefaultLookAndFeel().findColour (ResizableWindow::backgroundColourId),
                                             userSettings.get(),
                                             false,
                                             {},
                                             nullptr,
                                             {},
                                             false);
}
} // namespace juce
