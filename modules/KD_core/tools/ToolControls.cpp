/*
 * Connects the widgets of the tuner, the metronome and the recorder to engines that the editor
 * passes in as plain pointers. Each group fills its widgets' callbacks once at construction, so a
 * click runs through a callback into the analyser, the manager or the scratch file, and the result
 * is written back to the widgets. The engine arrives later through a setter and may be null, so
 * the code tests it before use. The editor learns of popups through onPopupOpened and
 * onPopupClosed, and it drives the layout calls and updateTuner itself. The recorder adds a small
 * state machine, idle, recording and deciding, which decides what its buttons and its write check
 * do.
 */
#include "modules/KD_core/tools/ToolControls.h"

#include "app/UserNotices.h"

#include <cstring>

//==============================================================================
TunerControls::TunerControls()
{
    wire();
}

TunerControls::TunerControls (juce::AudioProcessorValueTreeState& state) : tunerPopup (state)
{
    wire();
}

// The destructor writes through the analyser pointer, so the analyser has to outlive these
// controls or be detached first with setAnalyser (nullptr).
TunerControls::~TunerControls()
{
    // the feed stops collecting and muting once no display is left
    if (analyser != nullptr)
        analyser->tunerActive = false;
}

// Runs from both constructors, before any analyser is set. The callbacks therefore test the
// pointer when they are called, not when they are installed.
void TunerControls::wire()
{
    tunerTooltipTexts->tuner.applyTo (tunerButton);
    tunerButton.onClick = [this] { openPopup(); };

    tunerPopup.onWindowOpen = [this]
    {
        // The hook comes before the null test, so the editor reacts to the popup even when there
        // is no analyser behind it.
        onPopupOpened();
        if (analyser == nullptr)
            return;
        // pushSamples returns early while this flag is false, so opening the popup is what starts
        // both the collecting and the muting.
        analyser->tunerActive = true;
        // The button takes its state from the analyser without a notification, so restoring it is
        // not mistaken for a click by the user.
        tunerPopup.tunerComponent->muteButton.setToggleState (analyser->muteWhileTuning.load(), juce::dontSendNotification);
    };
    tunerPopup.onWindowClose = [this]
    {
        onPopupClosed();
        // Only the active flag is cleared. muteWhileTuning keeps its value, so the next opening
        // shows the same mute setting, while the sound returns at once because pushSamples leaves
        // before its muting step.
        if (analyser != nullptr)
            analyser->tunerActive = false;
    };

    auto* tuner = tunerPopup.tunerComponent;
    tuner->muteButtonClicked = [this] (bool on)
    {
        if (analyser != nullptr)
            analyser->muteWhileTuning = on;
    };
    tuner->onFineTuneValueChange = [this] (float hz)
    {
        if (analyser != nullptr)
            analyser->referencePitch = hz;
    };
}

void TunerControls::setAnalyser (TunerAnalyser* analyserToUse)
{
    analyser = analyserToUse;
    // Here the pitch goes from the analyser to the display; later changes by the user travel the
    // other way, through onFineTuneValueChange.
    if (analyser != nullptr)
        tunerPopup.tunerComponent->setReferencePitch (analyser->referencePitch);
}

void TunerControls::addTo (juce::Component& editor)
{
    editor.addAndMakeVisible (tunerButton);
    editor.addChildComponent (tunerPopup);
}

void TunerControls::openPopup()
{
    tunerPopup.setVisible (true);
    tunerPopup.toFront (false);
    // The window callback is called by hand after the popup is visible, so its handler and the
    // editor's hook find it already shown.
    tunerPopup.onWindowOpen();
}

void TunerControls::closePopup()
{
    if (tunerPopup.isVisible())
        tunerPopup.closeWindow();
}

void TunerControls::layoutButton (float W, float H, float toolbarCentreY)
{
    // The button is a square sized from the height alone: H = 1000 gives a side of about 43,
    // whatever the width.
    const auto side = 0.04328f * H;
    tunerButton.setFloatBoundsFromCentre (0.854f * W, toolbarCentreY, side, side);
}

void TunerControls::layoutPopup (float W, float H)
{
    // The popup's height follows its width, which keeps its proportions in an editor of any shape:
    // W = 1000 gives about 957 by 303.
    const auto tw = 0.957f * W;
    tunerPopup.setFloatBoundsFromCentre (0.5f * W, 0.5f * H, tw, 0.317f * tw);
}

void TunerControls::updateTuner()
{
    if (analyser == nullptr || ! tunerPopup.isVisible())
        return;

    auto* display = tunerPopup.tunerComponent;
    // Silence is tested first, so the detector does not run on a pending window while there is no
    // input to show a pitch for.
    if (analyser->inputSilent.load())
    {
        display->updatePitch (-1.0f); // a ready window stays ready
        return;
    }

    if (analyser->bufferReady.load())
    {
        // The detector reads the shared buffer in place. pushSamples writes to it only while
        // bufferReady is false, so the flag may be cleared only after this call; clearing it
        // earlier would let the audio thread overwrite the window during the analysis.
        const auto pitch = analyser->detector.getPitch (analyser->analysisBuffer.getReadPointer (0));
        display->updatePitch (pitch);
        analyser->bufferReady = false; // the audio thread may hand over the next window
    }
}

//==============================================================================
MetronomeControls::MetronomeControls()
{
    juce::SharedResourcePointer<KDTooltipTexts> texts;
    texts->metronome.applyTo (metronomeButton);
    // The callbacks are installed before the ticking starts, so the first tick already finds its
    // handlers.
    wire();
    metronomeManager.startTicking();
}

MetronomeControls::~MetronomeControls()
{
    // The manager is declared before the popups and the button and so is destroyed after them.
    // Ticking stops here, while the widgets its callbacks use still exist.
    metronomeManager.stopTicking();
}

void MetronomeControls::addTo (juce::Component& editor)
{
    editor.addAndMakeVisible (metronomeButton);
    editor.addChildComponent (metronomePopup);
    editor.addChildComponent (trainerPopup);
}

void MetronomeControls::showBeat (int beat)
{
    metronomePopup.beatDots.setCurrentBeat (beat);
    // Each click flips the side, so the icon swings right, left, right. It keeps no link to the
    // beat number, and an odd number of beats per bar still alternates.
    metronomeButton.swingRight = ! metronomeButton.swingRight;
    metronomeButton.repaint();
}

// The play button and the right click both come through here, so the toolbar icon and the popup
// show the same state whichever was used.
void MetronomeControls::start()
{
    metronomeManager.start();
    metronomeButton.animating = true;
    metronomeButton.repaint();
    metronomePopup.showPlaying (true);
}

void MetronomeControls::stop()
{
    metronomeManager.stop();
    metronomeButton.animating = false;
    // Back to the resting side: the first beat after the next start flips this to true, so every
    // run begins with a swing to the right.
    metronomeButton.swingRight = false;
    metronomeButton.repaint();
    metronomePopup.showPlaying (false);
}

void MetronomeControls::layoutButton (float W, float H, float toolbarCentreY)
{
    const auto h = 0.04763f * H;
    metronomeButton.setFloatBoundsFromCentre (0.809f * W, toolbarCentreY, 0.93f * h, h);
}

void MetronomeControls::layoutPopups (float W, float H)
{
    // The popups are scaled from the width and only centred by the height. With W = 1000 the
    // metronome popup is about 935 by 254 and the trainer popup about 734 by 132, its centre
    // slightly higher.
    const auto mw = 0.935f * W, mh = 0.272f * mw;
    metronomePopup.setFloatBoundsFromCentre (0.5f * W, 0.5f * H, mw, mh);
    trainerPopup.setFloatBoundsFromCentre (0.5f * W, 0.457f * H, 0.785f * mw, 0.52f * mh);
}

void MetronomeControls::openPopup()
{
    metronomePopup.setVisible (true);
    metronomePopup.toFront (false);
    // The handler takes keyboard focus only if the popup is showing, so setVisible has to come
    // before this call.
    metronomePopup.onWindowOpen();
}

void MetronomeControls::closeTrainerPopup()
{
    if (trainerPopup.isVisible())
        trainerPopup.closeWindow();
}

void MetronomeControls::closePopups()
{
    // The trainer's close handler gives the focus to the metronome popup if that is showing.
    // Closing the trainer first lets the metronome popup's own hook have the last word on where
    // the focus goes.
    closeTrainerPopup();
    if (metronomePopup.isVisible())
        metronomePopup.closeWindow();
}

void MetronomeControls::wire()
{
    metronomeManager.onMetronomeClick = [this] (int beat) { showBeat (beat); };
    metronomeManager.onMetronomeClickAccent = [this] (int beat) { showBeat (beat); };
    // shown only: writing it back would let this late echo overwrite a newer tempo
    metronomeManager.onBpmUpdate = [this] (int bpm) { metronomePopup.showTempo (bpm); };

    metronomeButton.onClick = [this] { openPopup(); };
    metronomeButton.onRightClick = [this]
    {
        // The engine is asked instead of a flag kept here, because it may already have been
        // playing when these controls were made. With no engine the click counts as a start.
        auto* engine = metronomeManager.getEngine();
        if (engine != nullptr && engine->isPlaying())
            stop();
        else
            start();
    };

    auto& popup = metronomePopup;
    popup.onWindowOpen = [this]
    {
        onPopupOpened();
        // JUCE expects a component to be on screen when it takes keyboard focus, hence the test.
        if (metronomePopup.isShowing())
            metronomePopup.grabKeyboardFocus();
    };
    popup.onWindowClose = [this]
    {
        onPopupClosed();
        metronomePopup.closeVolumeSlider();
        // The trainer popup is a sibling in the editor, not a child of the metronome popup, so it
        // would stay on screen if it were not closed here.
        closeTrainerPopup();
    };
    popup.tapTempoButtonClicked = [this] { metronomeManager.tap(); };
    popup.accentDotClicked = [this] (int index)
    {
        // The index is used directly on the dots below, so a value outside 0 to numDots - 1 has to
        // be turned away first.
        if (index < 0 || index >= MetronomePopupDotsComponent::numDots)
            return;
        auto* dot = metronomePopup.beatDots.dots[(size_t) index];
        // The dot shows what the manager returns rather than flipping its own flag, so the two
        // cannot drift apart.
        dot->accented = metronomeManager.toggleAccent (index);
        dot->repaint();
    };
    popup.noteButtonClicked = [this]
    {
        closeTrainerPopup();
        const int value = metronomeManager.nextNoteValue();
        // The icon is rebuilt only when the value differs from the one shown.
        if (value != metronomePopup.noteButton.value)
        {
            metronomePopup.noteButton.value = value;
            metronomePopup.noteButton.updateIcon();
            metronomePopup.noteButton.repaint();
        }
    };
    popup.trainerButtonClicked = [this]
    {
        // The same button opens and closes the trainer popup, and the popup's visibility is the
        // state that decides which.
        if (! trainerPopup.isVisible())
        {
            trainerPopup.setVisible (true);
            trainerPopup.toFront (false);
            trainerPopup.onWindowOpen();
        }
        else
        {
            trainerPopup.closeWindow();
        }
    };
    popup.soundButtonClicked = [this]
    {
        closeTrainerPopup();
        const int value = metronomeManager.nextSound();
        if (value != metronomePopup.soundButton.value)
        {
            metronomePopup.soundButton.value = value;
            metronomePopup.soundButton.updateIcon();
            metronomePopup.soundButton.repaint();
        }
    };
    popup.volumeButtonClicked = [this] { closeTrainerPopup(); };
    popup.beatsButtonClicked = [this] (int n)
    {
        auto& p = metronomePopup;
        p.beats = metronomeManager.setBeats (n);
        // At least two dots stay visible: with 1 beat, p.beats is 1 but visibleDots is 2. The
        // upper limit is the engine's maxBeats.
        p.beatDots.visibleDots = juce::jlimit (2, MetronomeEngine::maxBeats, p.beats);
        p.beatDots.updateVisibleDots();
        p.updateBeatsDisplay();
    };
    popup.bpmSliderValueChanged = [this] (int bpm) { metronomeManager.setTempo (bpm); };
    popup.volumeValueChanged = [this] (float db) { metronomeManager.setVolume (db); };
    popup.playButtonClicked = [this] { start(); };
    popup.pauseButtonClicked = [this] { stop(); };
    popup.backgroundClicked = [this] { closeTrainerPopup(); };

    trainerPopup.onWindowOpen = [this]
    {
        if (metronomePopup.quitButton != nullptr)
            metronomePopup.quitButton->setVisible (false);
    };
    trainerPopup.onWindowClose = [this]
    {
        // The button is reset here and not in its click handler, because the trainer popup can
        // also be closed by a click on the background or by the note, sound and volume buttons.
        auto& button = metronomePopup.trainerButton;
        button.active = false;
        button.updateIcon();
        button.repaint();
        if (metronomePopup.quitButton != nullptr)
            metronomePopup.quitButton->setVisible (true);
        if (metronomePopup.isShowing())
            metronomePopup.grabKeyboardFocus();
    };
    trainerPopup.isOnValueChanged = [this] (bool on)
    {
        // The manager's answer is shown, not the requested value, so a refused change puts the
        // tick back. Setting it without a notification keeps this handler from being called again.
        const bool isOn = metronomeManager.setTrainerOn (on);
        trainerPopup.onTick.setToggleState (isOn, juce::dontSendNotification);
        trainerPopup.updateEnabledState();
        auto& button = metronomePopup.trainerButton;
        button.trainerOn = isOn;
        button.updateIcon();
        button.repaint();
    };
    // The slider is moved to the value the manager returns. JUCE sends no notification when a
    // slider already holds the value, so an accepted number ends the exchange here.
    trainerPopup.jumpValueChanged = [this] (int n)
    { trainerPopup.jumpSlider.setValue ((double) metronomeManager.setTrainerJump (n), juce::sendNotificationAsync); };
    trainerPopup.intervalValueChanged = [this] (int n)
    { trainerPopup.intervalSlider.setValue ((double) metronomeManager.setTrainerInterval (n), juce::sendNotificationAsync); };
}

void MetronomeControls::setEngine (MetronomeEngine* engineToUse)
{
    // The manager must have the engine first, since restoreFromEngine reads it back from there.
    metronomeManager.setEngine (engineToUse);
    restoreFromEngine();
}

// Copies the engine's settings into the widgets. Without an engine it falls back to fixed values:
// no accents, note and sound 0, 4 beats, 0 dB, trainer jump and interval 2, not playing.
void MetronomeControls::restoreFromEngine()
{
    auto* engine = metronomeManager.getEngine();
    auto& p = metronomePopup;

    for (int i = 0; i < MetronomePopupDotsComponent::numDots; ++i)
    {
        auto* dot = p.beatDots.dots[(size_t) i];
        dot->accented = engine != nullptr && engine->accents[(size_t) i].load();
        dot->repaint();
    }

    const int note = engine != nullptr ? engine->noteValue.load() : 0;
    if (note != p.noteButton.value)
    {
        p.noteButton.value = note;
        p.noteButton.updateIcon();
    }
    const int sound = engine != nullptr ? engine->soundIndex.load() : 0;
    if (sound != p.soundButton.value)
    {
        p.soundButton.value = sound;
        p.soundButton.updateIcon();
    }

    p.beats = engine != nullptr ? engine->beats.load() : 4;
    p.beatDots.visibleDots = juce::jlimit (2, MetronomeEngine::maxBeats, p.beats);
    p.beatDots.updateVisibleDots();
    p.updateBeatsDisplay();

    p.volumeSlider.setValue (engine != nullptr ? (double) engine->gainDb.load() : 0.0, juce::sendNotificationAsync);

    trainerPopup.jumpSlider.setValue (engine != nullptr ? (double) engine->trainerJump.load() : 2.0, juce::sendNotificationAsync);
    trainerPopup.intervalSlider.setValue (engine != nullptr ? (double) engine->trainerInterval.load() : 2.0, juce::sendNotificationAsync);

    // a metronome that already plays (an earlier editor started it) shows so
    const bool playing = engine != nullptr && engine->isPlaying();
    // The widgets are set directly instead of through start(), which would also start the engine,
    // although it is already running.
    metronomeButton.animating = playing;
    p.showPlaying (playing);
}

//==============================================================================
RecorderControls::RecorderControls() : RecorderControls (kd::defaultScratchFile())
{
}

RecorderControls::RecorderControls (const juce::File& scratchFile) : recordingTempFile (scratchFile)
{
    // These three hooks are defaults that the editor may replace. The first shows a popup over the
    // editor; the other two post to the shared notices and need no editor.
    showMessage = [this] (const juce::String& text) { showDefaultMessage (text); };
    showNotice = [] (const juce::String& text) { kd::UserNotices::getInstance().post (kd::notice::takeKept, text); };
    showTakeStopped = [] (const juce::String& text) { kd::UserNotices::getInstance().post (kd::notice::takeStopped, text); };
    // Must be set before the timer first runs, because timerCallback calls onTick without testing
    // it and an empty std::function throws.
    writeWatch.onTick = [this] { checkTakeIsWritten(); };
    recordingTempFile.onRescueDone = [this] (const kd::TakeRescueOutcome& outcome) { rescueEnded (outcome); };
    wire();
    showState (State::idle);
}

RecorderControls::~RecorderControls()
{
    *alive = false;
    writeWatch.stopTimer();
}

void RecorderControls::addTo (juce::Component& editor)
{
    // A SafePointer becomes null when the editor is deleted, which showDefaultMessage relies on.
    editorComponent = &editor;

    const auto& texts = *recordingPopup.tooltipTexts;
    texts.startRecording.applyTo (startRecordingButton);
    texts.stopRecording.applyTo (stopRecordingButton);
    texts.openRecordingsFolder.applyTo (recordingFolderButton);

    editor.addAndMakeVisible (startRecordingButton);
    editor.addChildComponent (stopRecordingButton);
    editor.addAndMakeVisible (recordingFolderButton);
    editor.addAndMakeVisible (recRedCircle);
    // JUCE draws later children on top, so the popups are added after the buttons they have to
    // cover.
    editor.addChildComponent (recordingPopup);
    editor.addChildComponent (confirmDeletePopup);
    editor.addChildComponent (messagePopup);
    // addAndMakeVisible has just shown the start button, so the state is applied again; a take
    // found running by an earlier setEngine call then shows the stop button.
    showState (state);
}

void RecorderControls::wire()
{
    // A click does not flip the buttons by itself. showState alone decides what they show, so a
    // start that fails leaves them as they were.
    startRecordingButton.setClickingTogglesState (false);
    stopRecordingButton.setClickingTogglesState (false);
    recordingFolderButton.setClickingTogglesState (false);

    startRecordingButton.onClick = [this] { startRecording(); };
    stopRecordingButton.onClick = [this] { stopRecording(); };
    recordingFolderButton.onClick = [this] { openFolder(); };

    recordingPopup.onWindowOpen = [this]
    {
        onPopupOpened();
        // Set at each opening, so a name typed for the previous take does not carry over to this
        // one.
        recordingPopup.setDefaultRecordingName();
        if (recordingPopup.isShowing() && recordingPopup.fileNameEditor != nullptr)
            recordingPopup.fileNameEditor->grabKeyboardFocus();
    };
    // The message can come over the recording popup (a folder that failed to
    // open reports late): the face stays dimmed until both are closed.
    recordingPopup.onWindowClose = [this]
    {
        if (! messagePopup.isVisible())
            onPopupClosed();
    };
    messagePopup.onWindowClose = [this]
    {
        if (! recordingPopup.isVisible())
            onPopupClosed();
    };
    // A StringRef does not own its text, so it is copied into a String before being passed on.
    recordingPopup.saveRecordingClicked = [this] (juce::StringRef name) { saveRecording (juce::String (name)); };
    recordingPopup.deleteRecordingClicked = [this]
    {
        // Nothing is discarded yet: the delete button only opens the confirmation, and the take
        // goes in confirmClicked.
        confirmDeletePopup.setVisible (true);
        confirmDeletePopup.toFront (false);
        confirmDeletePopup.onWindowOpen();
    };

    confirmDeletePopup.onWindowOpen = [this]
    {
        recordingPopup.veil.setVisible (true);
        // The focus starts on Cancel, the choice that keeps the take.
        if (confirmDeletePopup.isShowing())
            confirmDeletePopup.cancelButton.grabKeyboardFocus();
    };
    confirmDeletePopup.onWindowClose = [this] { recordingPopup.veil.setVisible (false); };
    confirmDeletePopup.cancelClicked = [this] { confirmDeletePopup.closeWindow(); };
    confirmDeletePopup.confirmClicked = [this]
    {
        confirmDeletePopup.closeWindow();
        juce::String error;
        const bool deleted = recordingTempFile.discardTake (error);
        // The recording popup closes even if discarding failed, and before the error is shown. Its
        // close handler then finds no message open and lifts the veil, and the message dims the
        // face anew.
        recordingPopup.closeWindow();
        showState (State::idle);
        if (! deleted)
        {
            juce::Logger::writeToLog (error);
            if (showMessage)
                showMessage (error);
        }
    };

}

void RecorderControls::setEngine (RecordingEngine* engineToUse)
{
    recordingTempFile.engine = engineToUse;
    // A running take is still writing its scratch file, so no rescue is started for it. A null
    // engine takes the other branch, and the rescue is queued all the same.
    if (engineToUse != nullptr && engineToUse->isRecording())
        showState (State::recording);
    else
    {
        // After the window is up (this runs while the editor is made), on a
        // thread of its own: a large take never holds up the window or a quit.
        std::weak_ptr<bool> token = alive;
        // The queued call may run after these controls are destroyed. The token is checked before
        // this is touched.
        juce::MessageManager::callAsync ([this, token]
                                         {
                                             if (auto a = token.lock(); a != nullptr && *a)
                                                 recordingTempFile.beginRescue();
                                         });
    }
}

void RecorderControls::rescueEnded (const kd::TakeRescueOutcome& outcome)
{
    // The folder button flashes only when the take was really moved; for other outcomes the user
    // gets the message alone, if there is one.
    if (outcome.kind == kd::TakeRescueOutcome::Kind::moved)
        recordingFolderButton.startFlashing();
    if (outcome.message.isNotEmpty() && showNotice)
        showNotice (outcome.message);
}

void RecorderControls::showState (State newState)
{
    state = newState;
    const bool recording = state == State::recording;
    startRecordingButton.setVisible (! recording);
    // While deciding, the start button is visible but disabled, so a new take cannot begin before
    // the last one is saved or deleted.
    startRecordingButton.setEnabled (state == State::idle);
    stopRecordingButton.setVisible (recording);
    stopRecordingButton.setEnabled (recording);
    if (recording)
    {
        recRedCircle.startBlinking();
        // The write check follows the state: it starts with a take and stops in both other states,
        // so each change of state has to go through showState.
        writeWatch.startTimer (writeCheckMs);
    }
    else
    {
        recRedCircle.stopBlinking();
        writeWatch.stopTimer();
    }
}

void RecorderControls::checkTakeIsWritten()
{
    auto* engine = recordingTempFile.engine;

    // The state is tested too, so a tick outside a take cannot stop it and report the same failure
    // a second time.
    if (state != State::recording || engine == nullptr || ! engine->hasWriteFailed())
        return;

    // The take goes on failing while it runs: it stops now, with what reached
    // the disk, rather than when the user presses Stop.
    recordingTempFile.stopTake();
    keepTakeThatCouldNotBeWritten (engine->getWriteError());
}

void RecorderControls::keepTakeThatCouldNotBeWritten (int error)
{
    // The number is an errno value, turned into text for both the log and the user.
    const auto reason = juce::String (std::strerror (error));
    const auto folder = recordingTempFile.tempFile.getParentDirectory().getFullPathName();
    juce::Logger::writeToLog ("The take could not be written to " + recordingTempFile.tempFile.getFullPathName() + " (" + reason
                              + "); it was stopped");

    // Kept where the user looks for takes: moved into the recordings folder
    // (a rename on the same disk, which needs no room), or beside the scratch
    // file; the user hears where once it is there.
    if (recordingTempFile.keepStoppedTake())
    {
        showState (State::idle);
        if (showTakeStopped)
            showTakeStopped ("The recording stopped: it could not be written to " + folder.quoted() + " (" + reason
                             + "). What was recorded until then is kept; the next message says where.");
        return;
    }

    // Not even its note could be written: the save popup keeps it until the user decides.
    showState (State::deciding);
    recordingPopup.showNotice ("The recording stopped: it could not be written to " + folder.quoted() + " (" + reason + ").");
    recordingPopup.setVisible (true);
    recordingPopup.toFront (false);
    recordingPopup.onWindowOpen();
}

void RecorderControls::startRecording()
{
    if (state != State::idle)
        return;

    juce::String error;
    if (! recordingTempFile.startTake (error))
    {
        juce::Logger::writeToLog (error);
        if (showMessage)
            showMessage (error);
        return; // idle: no popup offers an earlier take
    }
    // The state changes only once the take has started, so a failed start leaves the dot dark and
    // the write check off.
    showState (State::recording);
}

void RecorderControls::stopRecording()
{
    if (state != State::recording)
        return;

    const int dropped = recordingTempFile.stopTake(); // flushed and complete on return

    // A write refused before the stop, or by the take's last flush as it
    // closed: the same as when the take fails while it runs.
    if (auto* engine = recordingTempFile.engine; engine != nullptr && engine->hasWriteFailed())
    {
        keepTakeThatCouldNotBeWritten (engine->getWriteError());
        return;
    }

    // Set before the popup opens, because saveRecording ignores a name given in any other state.
    showState (State::deciding);

    juce::String notice;
    if (dropped > 0)
        notice = juce::String (dropped) + (dropped == 1 ? " audio block was" : " audio blocks were")
                 + " lost while recording (the computer was too busy).";
    // Passed on even when empty, so that a notice left from an earlier take is replaced. One lost
    // block reads "1 audio block was lost", three read "3 audio blocks were lost".
    recordingPopup.showNotice (notice);
    recordingPopup.setVisible (true);
    recordingPopup.toFront (false);
    recordingPopup.onWindowOpen();
}

void RecorderControls::saveRecording (const juce::String& name)
{
    // After a successful save the state is idle, so a second request for the same take ends here.
    if (state != State::deciding)
        return;

    const auto result = recordingTempFile.saveRecording (name);
    if (! result.saved)
    {
        // the popup, the name and the scratch file stay: nothing is lost
        recordingPopup.showNotice (result.message);
        return;
    }

    recordingPopup.closeWindow();
    showState (State::idle);
    recordingFolderButton.startFlashing();
    // A saved take can still carry a message. It comes after the popup has closed, so it is not
    // covered by it.
    if (result.message.isNotEmpty() && showMessage)
        showMessage (result.message);
}

void RecorderControls::openFolder()
{
    std::weak_ptr<bool> token = alive;
    // The reply can arrive late, even after the controls are gone, so it goes through the same
    // token as the queued rescue.
    openRecordingsFolder (recordingTempFile.getRecordingsFolder(),
                          [this, token] (const juce::String& message)
                          {
                              if (auto stillAlive = token.lock(); stillAlive != nullptr && *stillAlive && showMessage)
                                  showMessage (message);
                          });
}

void RecorderControls::layoutButtons (float W, float H, float toolbarCentreY)
{
    const auto cy = toolbarCentreY + 0.005f * H;
    const auto bh = 0.0342f * H;
    startRecordingButton.setFloatBoundsFromCentre (0.69f * W, cy, 2.709f * bh, bh);
    // Start and stop share the same bounds, since showState makes exactly one of them visible.
    stopRecordingButton.setFloatBoundsFromCentre (0.69f * W, cy, 2.709f * bh, bh);
    const auto fh = 0.0336f * H;
    recordingFolderButton.setFloatBoundsFromCentre (0.762f * W, cy, 1.307f * fh, fh);
    // The dot sits inside the button, half a button height from its left edge. With W = H = 1000
    // the button is about 93 by 34, its left edge is near 644 and the dot's centre near 661.
    const auto left = 0.69f * W - 0.5f * 2.709f * bh;
    recRedCircle.setFloatBoundsFromCentre (left + 0.5f * bh, cy, 0.443f * bh, 0.443f * bh);
}

void RecorderControls::layoutPopups (float W, float H)
{
    const auto pw = 0.68f * W, ph = 0.55f * H;
    recordingPopup.setFloatBoundsFromCentre (0.5f * W, 0.5f * H, pw, ph);
    // Slightly smaller than the recording popup, at 85% of each side, so the veiled popup stays
    // visible around it.
    confirmDeletePopup.setFloatBoundsFromCentre (0.5f * W, 0.5f * H, 0.85f * pw, 0.85f * ph);
    messagePopup.placeCentred ({ W, H }, 0.6f * W, 0.35f * H);
}

bool RecorderControls::keyPressed (const juce::KeyPress& key)
{
    // Shift counts as a modifier as well, so Shift+R is left to others. Both letter cases are
    // still accepted below, as the key code may come as either.
    if (key.getModifiers().isAnyModifierKeyDown())
        return false;
    const auto code = key.getKeyCode();
    if (code != 'r' && code != 'R')
        return false;

    // While deciding, the start button is visible but disabled, so the key starts nothing, yet it
    // is still reported as used.
    if (startRecordingButton.isVisible())
        startRecordingButton.triggerClick();
    else
        stopRecordingButton.triggerClick();
    return true;
}

void RecorderControls::showDefaultMessage (const juce::String& text)
{
    auto* editor = editorComponent.getComponent();
    // Without an editor, before addTo or after the editor is deleted, there is nowhere to show the
    // text and it is dropped.
    if (editor == nullptr)
        return;

    messagePopup.messageLabel.setText (text, juce::dontSendNotification);
    const auto w = (float) editor->getWidth(), h = (float) editor->getHeight();
    // Read before the popup is shown: a second message that arrives while the first is open
    // replaces its text without calling onPopupOpened again.
    const auto wasVisible = messagePopup.isVisible();
    messagePopup.setVisible (true);
    // Placed at each message from the editor's current size, so it fits without waiting for a
    // layout pass.
    messagePopup.placeCentred ({ w, h }, 0.6f * w, 0.35f * h);
    // Dimmed under it as under every popup.
    if (! wasVisible)
        onPopupOpened();
    messagePopup.toFront (true);
}
