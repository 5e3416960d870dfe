#pragma once

#include "modules/KD_core/tools/MetronomeAnimatedIconButton.h"
#include "modules/KD_core/tools/MetronomeManager.h"
#include "modules/KD_core/tools/MetronomePopupWindow.h"
#include "modules/KD_core/tools/RecordingWindows.h"
#include "modules/KD_core/tools/TunerAnalyser.h"
#include "modules/KD_core/tools/TunerWindow.h"

#include <functional>
#include <memory>

// The practice tools' buttons and popups with their wiring, ready for an editor
// to hold, add, lay out and hand its own duties to. Each group owns its widgets
// (public, so the editor places them) and performs the tools' workflow; the
// editor gives it the processor's engine and fills the hooks:
//   onPopupOpened  - set the popup's bit in the open-popup mask, show the veil,
//                    give the popup keyboard focus;
//   onPopupClosed  - clear the bit, hide the veil when no popup is left open,
//                    keyboard focus back to the editor.
// Message thread only.

// Tuner: the toolbar button and the popup, fed by updateTuner from the editor's
// timer. Bit 0x1.
class TunerControls
{
public:
    TunerControls();
    explicit TunerControls (juce::AudioProcessorValueTreeState& state);
    ~TunerControls();

    // The processor's tuner state; the reference pitch is taken from it.
    void setAnalyser (TunerAnalyser* analyserToUse);

    // Adds the button (visible) and the popup (hidden) to the editor.
    void addTo (juce::Component& editor);

    void openPopup();
    void closePopup();

    // The editor's layout for an editor of W x H with its control row centred at
    // toolbarCentreY (placed whether shown or not).
    void layoutButton (float W, float H, float toolbarCentreY);
    void layoutPopup (float W, float H);

    // One tick of the editor's 30 Hz timer: analyses a ready window while the
    // popup shows and hands the result to the display.
    void updateTuner();

    std::function<void()> onPopupOpened = [] {};
    std::function<void()> onPopupClosed = [] {};

    juce::SharedResourcePointer<TunerTooltipTexts> tunerTooltipTexts;
    TunerButton tunerButton;
    TunerPopupWindow tunerPopup;

    static constexpr int popupBit = 0x1;

private:
    void wire();

    TunerAnalyser* analyser = nullptr;
};

// Metronome: the manager, the toolbar button, the popup and the speed-trainer
// popup. Bit 0x80. The manager's timer runs from construction.
class MetronomeControls
{
public:
    MetronomeControls();
    ~MetronomeControls();

    // The processor's engine; the controls are restored from it.
    void setEngine (MetronomeEngine* engineToUse);

    // Adds the button (visible) and both popups (hidden) to the editor.
    void addTo (juce::Component& editor);

    void openPopup();
    void closePopups();       // trainer popup, then the metronome popup
    void closeTrainerPopup();
    void start();
    void stop();
    void restoreFromEngine();

    // The editor's layout (see TunerControls).
    void layoutButton (float W, float H, float toolbarCentreY);
    void layoutPopups (float W, float H);

    std::function<void()> onPopupOpened = [] {};
    std::function<void()> onPopupClosed = [] {};

    MetronomeManager metronomeManager;
    MetronomePopupWindow metronomePopup;
    MetronomeTrainerPopupWindow trainerPopup;
    MetronomeAnimatedIconButton metronomeButton;

    static constexpr int popupBit = 0x80;

private:
    void wire();
    void showBeat (int beat);
};

// Recorder: record and stop buttons, the folder button, the red dot, the save
// popup and its confirmation, and the scratch file. Bit 0x40.
class RecorderControls
{
public:
    enum class State
    {
        idle,
        recording,
        deciding
    };

    RecorderControls();
    explicit RecorderControls (const juce::File& scratchFile);
    ~RecorderControls();

    // The processor's recorder. A take left unsaved by an earlier session is kept
    // once the message loop runs (the window is up), on a thread of its own; a
    // take still running (an earlier editor started it) shows as running.
    void setEngine (RecordingEngine* engineToUse);

    // Adds the buttons, the dot and the popups (hidden) to the editor.
    void addTo (juce::Component& editor);

    // "r" without modifiers clicks the record button when it shows, else stop.
    bool keyPressed (const juce::KeyPress& key);

    void startRecording();
    void stopRecording();
    void saveRecording (const juce::String& name);
    void openFolder();

    // The editor's layout (see TunerControls).
    void layoutButtons (float W, float H, float toolbarCentreY);
    void layoutPopups (float W, float H);

    State getState() const noexcept { return state; }

    std::function<void()> onPopupOpened = [] {};
    std::function<void()> onPopupClosed = [] {};
    // Shows a sentence to the user; by default in messagePopup over the editor.
    std::function<void (const juce::String&)> showMessage;
    // Tells the user where an unsaved take of an earlier session went; by default
    // on the window's board of notices, as the program's other news at start.
    std::function<void (const juce::String&)> showNotice;
    // Tells the user that a take stopped because it could not be written (a
    // full disk); by default on the window's board of notices.
    std::function<void (const juce::String&)> showTakeStopped;

    // While a take runs: when the engine's writer thread has flagged a failed
    // write, stops the take, keeps what reached the disk and tells the user.
    // Called by a timer every writeCheckMs while a take runs.
    void checkTakeIsWritten();
    static constexpr int writeCheckMs = 100;

    RecordingTempFile recordingTempFile;
    RecordingPopupWindow recordingPopup;
    ConfirmDeleteRecordingPopupWindow confirmDeletePopup;
    SVGToggleButton startRecordingButton { "StartRecording", "rec_svg", "rec_hover_svg" };
    SVGToggleButton stopRecordingButton { "StopRecording", "rec_hover_svg", "rec_hover_svg" };
    RecordingFolderButton recordingFolderButton;
    RecRedCircleIndicator recRedCircle;
    UnidialInfoPopupWindow messagePopup { "" };

    static constexpr int popupBit = 0x40;

private:
    void wire();
    void showState (State newState);
    void showDefaultMessage (const juce::String& text);
    void rescueEnded (const kd::TakeRescueOutcome& outcome);
    // After a take (stopped) whose writing failed with errno `error`: keeps what
    // reached the disk as an unsaved take is kept, and tells the user.
    void keepTakeThatCouldNotBeWritten (int error);

    struct WriteWatch : juce::Timer
    {
        std::function<void()> onTick;
        void timerCallback() override { onTick(); }
    };

    State state = State::idle;
    WriteWatch writeWatch; // runs only while a take runs
    juce::Component::SafePointer<juce::Component> editorComponent;
    std::shared_ptr<bool> alive = std::make_shared<bool> (true); // for late replies of the folder opener
};
