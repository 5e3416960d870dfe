#pragma once

#include "app/KalderStandaloneFilterWindow.h"
#include "app/QuitSignalWatcher.h"
#include "app/SingleInstanceLock.h"

namespace juce
{
/*  The application object: the per-user properties file, the single-instance
    rule, the log file, the main window, quit handling and the shut-down order.
    Message thread only. */
class KalderStandaloneFilterApp : public JUCEApplication
{
public:
    KalderStandaloneFilterApp();
    ~KalderStandaloneFilterApp() override;

    const String getApplicationName() override;
    const String getApplicationVersion() override;
    bool moreThanOneInstanceAllowed() override;
    void initialise (const String& commandLine) override;
    void shutdown() override;
    void anotherInstanceStarted (const String& commandLine) override;
    void systemRequestedQuit() override;

    virtual KalderStandaloneFilterWindow* createWindow();

    KalderStandaloneFilterWindow* getMainWindow() const noexcept { return mainWindow.get(); }

protected:
    // The per-user properties file, opened through kd::storage::openPropertiesFile.
    std::unique_ptr<PropertiesFile> userSettings;
    std::unique_ptr<KalderStandaloneFilterWindow> mainWindow;

private:
    // Stores the processor state, the device set-up and the window position and
    // writes the properties file, when the display connection is lost; then
    // closes the audio device. Returns whether the file was written.
    bool saveSessionAfterDisplayLoss();

    // Stores the processor state, the device set-up and the window position
    // and writes the settings files where they lack anything; why not, when
    // they could not be written.
    Result saveSession();

    // Writes the properties file and "Settings.xml" where they lack what the
    // session holds (kd::storage::saveSettingsFiles).
    Result saveSettingsFiles();

    // The last try at the end: says a failure in the log, on stderr (a quit by
    // signal has no window left to say it in) and to the next start.
    void saveSessionAtEnd();

    // Whether the user was told at start why nothing of the session can be
    // saved, and it still holds: then a quit is not held up to say it again.
    bool unsavedSessionToldAtStart() const;

    // The sentence for the user when the session could not be saved as the
    // program ends; `noted`: whether the next start will be told.
    static String unsavedSessionMessage (const Result& failure, bool noted);

    // What the user can do about a quit's failed save, from its reason and the folder.
    static String quitRemedy (const Result& failure, const File& folder);

    bool quitWarnedOfUnsavedSession = false; // a quit request found the session could not be saved
    bool quitBySignal = false;
    bool folderNotWritableAtStart = false;   // told at start (folderNotWritable)
    bool unsavedSessionNoted = false;        // this session left the next start a note

    std::unique_ptr<kd::SingleInstanceLock> instanceLock;
    std::unique_ptr<kd::QuitSignalWatcher> quitSignals;
    std::unique_ptr<FileLogger> logger; // JUCE's current logger from initialise to the end of shutdown

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KalderStandaloneFilterApp)
};
} // namespace juce
