#include "modules/KD_core/tools/RecordingWindows.h"
#include "modules/KD_core/tools/ExternalOpener.h"
#include "modules/KD_core/tools/TakeHeader.h"

#include "app/AppStorage.h"
#include "app/SettingsManager.h"
#include "identifiers/SettingsKeys.h"

juce::String kd::defaultTakeName (juce::Time t)
{
    // the C locale's AM/PM whatever the user's locale
    const int hour = t.getHours();
    const int hour12 = hour % 12 == 0 ? 12 : hour % 12;
    return "riff_" + juce::String (t.getYear()) + "_" + juce::String (t.getMonth() + 1).paddedLeft ('0', 2) + "_"
           + juce::String (t.getDayOfMonth()).paddedLeft ('0', 2) + "_" + juce::String (hour12).paddedLeft ('0', 2) + "-"
           + juce::String (t.getMinutes()).paddedLeft ('0', 2) + (hour < 12 ? "AM" : "PM") + "_";
}

juce::String kd::sanitiseTakeName (const juce::String& typedName)
{
    const auto trimmed = typedName.trim();
    juce::String name;
    name.preallocateBytes (trimmed.getNumBytesAsUTF8());
    for (auto c : trimmed)
    {
        const bool unsafe = c == '/' || c == '\\' || c < 0x20 || c == 0x7f;
        name += unsafe ? juce::juce_wchar ('_') : c;
    }

    // a leading "~" would name another user's home, a leading "." a hidden file or ".."
    if (name.startsWithChar ('~') || name.startsWithChar ('.'))
        name = "_" + name.substring (1);
    return name;
}

juce::File kd::defaultRecordingsFolder()
{
    return juce::File::getSpecialLocation (juce::File::userDocumentsDirectory)
        .getChildFile (kd::settings::makerFolder)
        .getChildFile ("_Riff ideas");
}

juce::File kd::recordingsFolderFor (const RecordingSettings& settings)
{
    const auto text = settings.folderText.trim();
    if (! settings.storeUsable || text.isEmpty() || ! juce::File::isAbsolutePath (text))
        return defaultRecordingsFolder();
    return juce::File (text);
}

juce::File kd::defaultScratchFile()
{
    return kd::storage::getProductFolder().getChildFile ("TmpRec.wav");
}

//==============================================================================
namespace
{
RecordingSettings readApplicationSettings()
{
    RecordingSettings settings;
    auto* store = SettingsManager::getInstance();
    if (store == nullptr || ! store->isAvailable())
        return settings;

    settings.storeUsable = true;
    settings.folderText = store->getString (kd::settings::recFolderDir);
    settings.oggFormat = store->getBool (kd::settings::recOggFormat);
    return settings;
}

// Makes sure the folder exists; a sentence for the user when it cannot.
bool prepareFolder (const juce::File& folder, juce::String& error)
{
    if (folder.isDirectory())
        return true;

    if (folder.existsAsFile())
    {
        error = "The recordings folder " + folder.getFullPathName() + " is a file, not a folder.";
        return false;
    }

    const auto result = folder.createDirectory();
    if (result.failed() || ! folder.isDirectory())
    {
        error = "The recordings folder " + folder.getFullPathName() + " could not be created"
                + (result.failed() ? ": " + result.getErrorMessage() : juce::String (".")) ;
        return false;
    }
    return true;
}
} // namespace

RecordingTempFile::RecordingTempFile() : RecordingTempFile (kd::defaultScratchFile())
{
}

//==============================================================================
class RecordingTempFile::RescueThread : public juce::Thread
{
public:
    RescueThread (kd::TakeRescue rescueToRun, std::function<void (const kd::TakeRescueOutcome&)> reportToPost)
        : juce::Thread ("Take rescue"), rescue (std::move (rescueToRun)), report (std::move (reportToPost))
    {
    }

    ~RescueThread() override { stopThread (stopTimeoutMs); }

    void run() override
    {
        const auto outcome = rescue.run ([this] { return threadShouldExit(); });
        report (outcome);
    }

    // A copy looks at the stop request between chunks of a megabyte; this is
    // only reached on a disk that stopped answering.
    static constexpr int stopTimeoutMs = 10000;

private:
    kd::TakeRescue rescue;
    std::function<void (const kd::TakeRescueOutcome&)> report;
};

RecordingTempFile::RecordingTempFile (const juce::File& scratchFile) : tempFile (scratchFile), readSettings (readApplicationSettings)
{
    formatManager.registerBasicFormats();
}

RecordingTempFile::~RecordingTempFile()
{
    *alive = false;
    cancelRescue();
}

kd::TakeRescue RecordingTempFile::makeRescue (const juce::String& takeName) const
{
    kd::TakeRescue rescue (tempFile, getPendingMarker(), getRecordingsFolder());
    if (takeName.isNotEmpty())
        rescue.takeName = takeName;
    if (adjustRescue)
        adjustRescue (rescue);
    return rescue;
}

bool RecordingTempFile::keepStoppedTake()
{
    const auto marker = getPendingMarker();

    if (! marker.existsAsFile() && ! marker.replaceWithText (pendingMarkerText))
        return false;

    beginRescue ("the take that stopped");
    return isRescuing();
}

void RecordingTempFile::beginRescue (const juce::String& takeName)
{
    if (rescueThread != nullptr || ! getPendingMarker().existsAsFile())
        return;
    if (engine != nullptr && engine->isRecording())
        return; // the take is still running (another editor started it)

    std::weak_ptr<bool> token = alive;
    rescueThread = std::make_unique<RescueThread> (makeRescue (takeName),
                                                   [this, token] (const kd::TakeRescueOutcome& outcome)
                                                   {
                                                       juce::MessageManager::callAsync ([this, token, outcome]
                                                                                        {
                                                                                            if (auto a = token.lock(); a != nullptr && *a)
                                                                                                rescueEnded (outcome);
                                                                                        });
                                                   });
    rescueThread->startThread();
}

void RecordingTempFile::cancelRescue()
{
    if (rescueThread == nullptr)
        return;
    rescueThread->signalThreadShouldExit();
    rescueThread.reset(); // waits for it
}

void RecordingTempFile::rescueEnded (const kd::TakeRescueOutcome& outcome)
{
    rescueThread.reset(); // it has posted this as its last act
    if (onRescueDone)
        onRescueDone (outcome);
}

RecordingTempFile::SaveResult RecordingTempFile::failure (const juce::String& message) const
{
    juce::Logger::writeToLog ("Recording not saved: " + message);
    return { false, {}, message };
}

RecordingTempFile::SaveResult RecordingTempFile::saveRecording (const char* nameUtf8)
{
    return saveRecording (juce::String (juce::CharPointer_UTF8 (nameUtf8 != nullptr ? nameUtf8 : "")));
}

RecordingTempFile::SaveResult RecordingTempFile::saveRecording (const juce::String& name, bool forceWav)
{
    const auto settings = readSettings ? readSettings() : RecordingSettings {};
    const auto folder = kd::recordingsFolderFor (settings);
    bool ogg = settings.storeUsable && settings.oggFormat && ! forceWav;

    const auto fileName = kd::sanitiseTakeName (name);
    if (fileName.isEmpty())
        return failure ("Please type a name for the recording.");

    if (! tempFile.existsAsFile())
        return failure ("There is no recording to save: " + tempFile.getFullPathName() + " is missing.");

    juce::String error;
    if (! prepareFolder (folder, error))
        return failure (error);

    juce::String note;
    if (ogg)
    {
        std::unique_ptr<juce::AudioFormatReader> reader (formatManager.createReaderFor (tempFile));
        if (reader != nullptr && reader->sampleRate > maxOggSampleRate)
        {
            ogg = false;
            note = "Ogg Vorbis cannot hold a recording at " + juce::String (juce::roundToInt (reader->sampleRate)) + " Hz, so it was saved as WAV.";
        }
    }

    const juce::String extension = ogg ? ".ogg" : ".wav";
    auto target = folder.getChildFile (fileName + extension);
    // any entry counts as taken, also a folder of that name
    for (int n = 1; target.exists(); ++n)
        target = folder.getChildFile (fileName + "_" + juce::String (n) + extension);

    // the name is one file name; the take lands in the folder itself
    if (target.getParentDirectory() != folder)
        return failure ("The name " + name.quoted() + " cannot be used for a recording.");

    const bool written = ogg ? convertToOgg (target, error) : writeWavCopy (target, error);
    if (! written)
        return failure (error);

    markTakeHandled();
    juce::Logger::writeToLog ("Recording saved as " + target.getFullPathName());
    return { true, target, note };
}

bool RecordingTempFile::writeWavCopy (const juce::File& target, juce::String& error)
{
    juce::TemporaryFile partial (target, juce::TemporaryFile::useHiddenFile);
    if (! tempFile.copyFileTo (partial.getFile()) || partial.getFile().getSize() != tempFile.getSize())
    {
        error = "The recording could not be written to " + target.getFullPathName() + ".";
        return false;
    }
    if (! partial.overwriteTargetFileWithTemporary())
    {
        error = "The recording could not be moved into place as " + target.getFullPathName() + ".";
        return false;
    }
    return true;
}

bool RecordingTempFile::convertToOgg (const juce::File& target, juce::String& error)
{
    std::unique_ptr<juce::AudioFormatReader> reader (formatManager.createReaderFor (tempFile));
    if (reader == nullptr)
    {
        error = "The recording in " + tempFile.getFullPathName() + " could not be read.";
        return false;
    }

    juce::TemporaryFile partial (target, juce::TemporaryFile::useHiddenFile);
    {
        auto stream = std::make_unique<juce::FileOutputStream> (partial.getFile(), 16384);
        if (stream->failedToOpen())
        {
            error = "The file " + target.getFullPathName() + " could not be opened for writing: " + stream->getStatus().getErrorMessage();
            return false;
        }

        juce::OggVorbisAudioFormat oggFormat;
        std::unique_ptr<juce::AudioFormatWriter> writer (oggFormat.createWriterFor (stream.get(), reader->sampleRate, 1, 16, {}, 0));
        if (writer == nullptr)
        {
            error = "The Ogg Vorbis encoder refused a recording at " + juce::String (juce::roundToInt (reader->sampleRate)) + " Hz.";
            return false;
        }
        stream.release(); // the writer owns it now

        if (! writer->writeFromAudioReader (*reader, 0, -1))
        {
            error = "The recording could not be encoded into " + target.getFullPathName() + ".";
            return false;
        }
        // the writer finishes the stream when it goes
    }

    if (partial.getFile().getSize() <= 0 || ! partial.overwriteTargetFileWithTemporary())
    {
        error = "The recording could not be written to " + target.getFullPathName() + ".";
        return false;
    }
    return true;
}

bool RecordingTempFile::hasUnsavedTake() const
{
    return getPendingMarker().existsAsFile() && tempFile.existsAsFile();
}

bool RecordingTempFile::startTake (juce::String& error)
{
    if (engine == nullptr)
    {
        error = "Recording is not available here.";
        return false;
    }

    if (isRescuing())
    {
        error = "The recording could not start yet: the unsaved take of the last session is still being moved to the"
                " recordings folder. Try again in a moment.";
        return false;
    }
    if (hasUnsavedTake())
    {
        // a new take would replace it: it is kept first, and the user hears where
        beginRescue();
        error = "The recording could not start yet: an earlier take in " + tempFile.getFullPathName()
                + " is being kept first. Try again in a moment.";
        return false;
    }

    const auto folder = tempFile.getParentDirectory();
    if (! folder.isDirectory() && folder.createDirectory().failed())
    {
        error = "The recording could not start: the folder " + folder.getFullPathName() + " could not be created.";
        return false;
    }

    if (! engine->startRecording (tempFile))
    {
        error = "The recording could not start: " + tempFile.getFullPathName() + " cannot be written.";
        return false;
    }

    getPendingMarker().replaceWithText (pendingMarkerText);
    return true;
}

int RecordingTempFile::stopTake()
{
    if (engine == nullptr)
        return 0;
    engine->stop();

    // A write the disk refused leaves a header that counts samples which never
    // reached it: it is made to say what the file holds before the take is
    // saved or kept.
    if (engine->hasWriteFailed())
    {
        const auto header = kd::TakeHeaderRepair::bringUpToDate (tempFile);
        juce::Logger::writeToLog ("The header of the take that could not be written: " + header.detail);
    }

    return engine->getDroppedBlockCount();
}

void RecordingTempFile::markTakeHandled()
{
    getPendingMarker().deleteFile();
}

bool RecordingTempFile::discardTake()
{
    const bool deleted = ! tempFile.exists() || tempFile.deleteFile();
    markTakeHandled();
    return deleted;
}

kd::TakeRescueOutcome RecordingTempFile::rescueUnsavedTake()
{
    if (engine != nullptr && engine->isRecording())
        return {}; // the take is still running (another editor started it)
    return makeRescue().run();
}

//==============================================================================
RecordingPopupWindow::RecordingPopupWindow()
{
    if (quitButton != nullptr)
        quitButton->setVisible (false);

    const auto& t = *tooltipTexts;
    t.saveRecording.applyTo (saveButton);
    t.dontSaveRecording.applyTo (dontSaveButton);

    addComponents();
    addChildComponent (veil);
}

RecordingPopupWindow::~RecordingPopupWindow()
{
    fileNameEditor = nullptr;
}

void RecordingPopupWindow::addComponents()
{
    const auto& colours = *popupColors;
    textLabel.setColour (juce::Label::textColourId, colours[25]);
    noticeLabel.setColour (juce::Label::textColourId, colours[25]);
    noticeLabel.setMinimumHorizontalScale (0.5f);

    saveButton.onClick = [this] { saveRecordingClicked (getFileName()); };
    dontSaveButton.onClick = [this] { deleteRecordingClicked(); };

    addAndMakeVisible (textLabel);
    addAndMakeVisible (saveButton);
    addAndMakeVisible (dontSaveButton);
    addAndMakeVisible (noticeLabel);

    if (isVisible())
        createNameField();
}

void RecordingPopupWindow::createNameField()
{
    if (fileNameEditor != nullptr)
        return;

    fileNameEditor = std::make_unique<KDPopupTextEditor> (false);
    auto& field = *fileNameEditor;
    tooltipTexts->fileName.applyTo (field);
    field.setLookAndFeel (&textEditorLookAndFeel);
    field.setTextToShowWhenEmpty ("File Name", juce::Colour (120, 120, 120));
    field.setText (keptName, false);
    // a name of nothing but spaces names no file: it cannot be saved
    field.onTextChange = [this] { saveButton.setEnabled (getFileName().trim().isNotEmpty()); };
    field.onReturnKey = [this]
    {
        if (getFileName().trim().isNotEmpty())
            saveRecordingClicked (getFileName());
    };
    addAndMakeVisible (field, getIndexOfChildComponent (&textLabel) + 1);
    layoutComponents();
}

void RecordingPopupWindow::visibilityChanged()
{
    KDPopupWindow::visibilityChanged();

    if (isVisible())
        createNameField();
    else if (fileNameEditor != nullptr)
    {
        keptName = fileNameEditor->getText();
        fileNameEditor = nullptr;
    }
}

juce::String RecordingPopupWindow::getFileName() const
{
    return fileNameEditor != nullptr ? fileNameEditor->getText() : keptName;
}

void RecordingPopupWindow::setDefaultRecordingName()
{
    keptName = kd::defaultTakeName (clock ? clock() : juce::Time::getCurrentTime());
    if (fileNameEditor != nullptr)
        fileNameEditor->setText (keptName, true);
    saveButton.setEnabled (getFileName().trim().isNotEmpty());
}

void RecordingPopupWindow::showNotice (const juce::String& text)
{
    noticeLabel.setText (text, juce::dontSendNotification);
}

void RecordingPopupWindow::layoutComponents()
{
    const auto x = floatBounds.getX(), y = floatBounds.getY(), w = floatBounds.getWidth(), h = floatBounds.getHeight();
    const auto u = buttonHeight, v = buttonWidth;
    const auto& font = (*popupFonts)[1];

    textLabel.setFloatBoundsFromCentre (font, x + 0.5f * w, y + 0.37f * h, 0.8f * w, 0.055f * h);
    if (fileNameEditor != nullptr)
    {
        fileNameEditor->setFont (font.withHeight (0.55f * u));
        fileNameEditor->applyFontToAllText (font.withHeight (0.55f * u));
        fileNameEditor->setFloatBoundsFromCentre (x + 0.5f * w, y + 0.55f * h, 2.06f * v, u);
    }
    saveButton.setFloatBoundsFromCentre (x + 0.5f * w - 0.53f * v, y + 0.675f * h, v, u);
    dontSaveButton.setFloatBoundsFromCentre (x + 0.5f * w + 0.53f * v, y + 0.675f * h, v, u);
    noticeLabel.setFloatBoundsFromCentre (font, x + 0.5f * w, y + 0.8f * h, 0.9f * w, 0.04f * h);
}

ConfirmDeleteRecordingPopupWindow::ConfirmDeleteRecordingPopupWindow()
{
    if (quitButton != nullptr)
        quitButton->setVisible (false);
    // the save popup under it shows the logo; here it would run into the question
    smallLogo = true;
    drawLogo = false;

    const auto& t = *tooltipTexts;
    t.cancel.applyTo (cancelButton);
    t.confirm.applyTo (confirmButton);
    addComponents();
}

void ConfirmDeleteRecordingPopupWindow::addComponents()
{
    textLabel.setColour (juce::Label::textColourId, (*popupColors)[25]);
    cancelButton.onClick = [this] { cancelClicked(); };
    confirmButton.onClick = [this] { confirmClicked(); };
    addAndMakeVisible (textLabel);
    addAndMakeVisible (cancelButton);
    addAndMakeVisible (confirmButton);
}

bool ConfirmDeleteRecordingPopupWindow::escapePressed()
{
    if (cancelClicked)
        cancelClicked();
    return true;
}

void ConfirmDeleteRecordingPopupWindow::layoutComponents()
{
    const auto x = floatBounds.getX(), y = floatBounds.getY(), w = floatBounds.getWidth(), h = floatBounds.getHeight();
    const auto u = buttonHeight, v = buttonWidth;
    textLabel.setFloatBoundsFromCentre ((*popupFonts)[1], x + 0.5f * w, y + 0.4f * h, 0.8f * w, 0.065f * h);
    confirmButton.setFloatBoundsFromCentre (x + 0.5f * w - 0.53f * v, y + 0.65f * h, v, u);
    cancelButton.setFloatBoundsFromCentre (x + 0.5f * w + 0.53f * v, y + 0.65f * h, v, u);
}

//==============================================================================
bool openRecordingsFolder (const juce::File& folder, std::function<void (const juce::String&)> onFailure)
{
    juce::String error;
    if (! prepareFolder (folder, error))
    {
        juce::Logger::writeToLog (error);
        if (onFailure)
            onFailure (error);
        return false;
    }
    return kd::openWithSystem (folder.getFullPathName(), std::move (onFailure));
}

void RecordingFolderButton::paintButton (juce::Graphics& g, bool highlighted, bool)
{
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
    auto* drawable = (flashOn || highlighted || isDown()) ? hoverDrawable.get() : normalDrawable.get();
    if (drawable != nullptr)
        drawable->drawWithin (g, floatBounds, juce::RectanglePlacement::stretchToFit, 1.0f);
}

void RecordingFolderButton::startFlashing()
{
    flashOn = true;
    flashCount = 0;
    repaint();
    startTimerHz (4);
}

void RecordingFolderButton::timerCallback()
{
    if (flashCount < flashLimit)
    {
        ++flashCount;
        flashOn = ! flashOn;
    }
    else
    {
        flashOn = false;
        stopTimer();
        flashCount = 0;
    }
    repaint();
}

RecRedCircleIndicator::RecRedCircleIndicator() : SVGImage ("RecRedCircleIndicator", "rec_circle_svg")
{
    setInterceptsMouseClicks (false, false);
}

void RecRedCircleIndicator::paint (juce::Graphics& g)
{
    if (dotOn)
        SVGImage::paint (g);
}

void RecRedCircleIndicator::timerCallback()
{
    dotOn = ! dotOn;
    repaint();
}

void RecRedCircleIndicator::startBlinking()
{
    dotOn = false;
    repaint();
    startTimerHz (2);
}

void RecRedCircleIndicator::stopBlinking()
{
    stopTimer();
    dotOn = true;
    repaint();
}
