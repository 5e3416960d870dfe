/*
 * Holds the accessibility wording as plain tables, one row per control or per state of a control.
 * Code picks a row by member name and calls applyTo, which overwrites the three texts the
 * component had before. The framework table and the product table are separate types that repeat
 * many rows word for word without any link between them, so a change of wording has to be made in
 * both. The last table derives from the product table and replaces two of its rows when it is
 * constructed.
 */
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Accessibility texts of the controls: name, description and help text per
// row. Shared through juce::SharedResourcePointer and fixed after construction;
// no tooltip window shows them.

struct TooltipRow
{
    // The rows below are filled by position in this order: name, description, help text. All three
    // have the same type, so swapped strings or a reordered declaration still compile and simply
    // put the wrong text on a control. The literals are plain char strings, which juce::String
    // expects to be ASCII; accented letters would need an explicit UTF-8 conversion.
    juce::String name, description, helpText;

    // Gives component the row as its accessibility name, description and help text.
    void applyTo (juce::Component& component) const;
};

// The framework's controls: close buttons, settings, recording, metronome, gate.
struct KDTooltipTexts
{
    // Repeated with the same strings as close in the product table.
    TooltipRow close { "Close", "Close Window", "Press to close the current window." };
    TooltipRow website { "Visit our website", "Open the Kalder Digital website", "Opens the Kalder Digital website in your browser." };
    // Controls with two states have a row for each state. A component keeps the row applied last,
    // so code that shows the current state has to apply the other row when the state changes.
    TooltipRow mono { "Mono", "Mono mode", "Output audio as a mono signal." };
    TooltipRow stereo { "Stereo", "Stereo mode", "Output audio as a stereo signal. Useful when input is two different DI signals in stereo." };
    TooltipRow high { "High", "High Quality", "Use highest quality audio processing" };
    TooltipRow normal { "Normal (low CPU)", "Normal Quality", "Use normal quality for processing and lower the CPU use" };
    // These two rows and the two for value popups exist only in this table; the product table does
    // not repeat them.
    TooltipRow tooltipsOn { "Tooltips on", "Enable Tooltips", "Enable Tooltips for all controls" };
    TooltipRow tooltipsOff { "Tooltips off", "Disable Tooltips", "Disable Tooltips for all controls" };
    TooltipRow valuePopupsOn { "Value Popups on", "Enable Value Popups", "Enable Value Popups for all controls" };
    TooltipRow valuePopupsOff { "Value Popups off", "Disable Value Popups", "Disable Value Popups for all controls" };
    TooltipRow ogg { "ogg", "Save as ogg", "Save recordings in ogg format" };
    TooltipRow wav { "wav", "Save as wav", "Save recordings in wav format" };
    TooltipRow recordingFolder { "Recording folder", "Pick recording folder", "Choose where to save recordings" };
    TooltipRow gateOn { "Gate On", "Enable gate", "Switches the input gate on" };
    TooltipRow gateOff { "Gate off", "Disable gate", "Switches the input gate off" };
    // The help text speaks of left and right, so it fits only a control whose value rises from
    // left to right. A control with another direction needs other words.
    TooltipRow gateThreshold { "Gate Threshold", "Gate Threshold value",
                               "Set at which point the gate is activated. Left is more relaxed, right is more aggressive." };
    TooltipRow gateReset { "Gate Reset", "Reset gate to default", "Resets the gate threshold to factory setting." };
    TooltipRow mute { "Mute", "Mute output", "Mutes output to prevent feedback loop if I/O is not set up properly." };
    TooltipRow inputOutput { "Input / Output", "Adjust input, output settings", "Adjust input and output settings, sampling rate, and buffer size" };
    TooltipRow settings { "Settings", "Adjust general settings", "Adjust general audio settings" };
    // Holds the same three strings as settings. It is a separate member, so an edit to one does
    // not reach the other.
    TooltipRow settingsSecond { "Settings", "Adjust general settings", "Adjust general audio settings" };
    TooltipRow gateSettings { "Gate Settings", "Adjust gate settings", "Set up input gate threshold" };
    // Close to website in meaning but not in wording: this one announces a new browser window, so
    // the two rows are not interchangeable.
    TooltipRow seeOurProducts { "See our products", "Check the latest releases from Kalder Digital",
                                "Opens the Kalder Digital website in a new browser window." };
    TooltipRow userManual { "User Manual", "Open the user manual", "Opens the user manual of the plugin." };
    TooltipRow about { "About", "About window", "General plugin information" };
    // The help text covers both starting and stopping, so it still makes sense if the row stays in
    // place while recording. It quotes the button's caption, which has to match what the user
    // sees.
    TooltipRow startRecording { "Start recording", "Start recording audio",
                                "Press the 'rec' button to start recording the plugin audio. Press again to stop recording." };
    TooltipRow stopRecording { "Stop recording", "Stop recording audio", "Press to stop the current recording." };
    TooltipRow openRecordingsFolder { "Open folder with recordings", "Open recordings folder", "Opens the folder where your recordings are saved." };
    TooltipRow saveRecording { "Save recording", "Save the recorded idea", "Save the recorded idea to the recordings folder." };
    // Tells the user that the recording is lost for good, which the text of cancel does not say.
    // Keep the two distinct, since a screen reader user has only these words to tell them apart.
    TooltipRow dontSaveRecording { "Don't save recording", "Don't save the recorded idea", "Discard the recorded idea and delete forever." };
    TooltipRow cancel { "Cancel", "Cancel", "Close this window without saving." };
    TooltipRow confirm { "Confirm", "Confirm", "Confirm and save." };
    TooltipRow fileName { "File name", "Recording file name", "Type the name of the recording file." };
    TooltipRow metronome { "Metronome", "Open metronome window", "Opens the metronome window." };
    TooltipRow bpm { "BPM", "Metronome BPM value", "Metronome beats per minute (BPM) value. This sets the metronome tempo." };
    TooltipRow accent { "Accent", "Accent the first beat", "Play the first beat of every bar with an accent." };
    // This text and the next promise a step of one beat per minute. If the step of the buttons
    // changes, both texts have to change too.
    TooltipRow increaseBpm { "Increase BPM", "Increase the BPM value", "Raise the metronome tempo by one beat per minute." };
    TooltipRow decreaseBpm { "Decrease BPM", "Decrease the BPM value", "Lower the metronome tempo by one beat per minute." };
    TooltipRow tapTempo { "Tap tempo", "Tap the tempo", "Tap repeatedly to set the metronome tempo." };
    TooltipRow start { "Start", "Start metronome", "Starts the metronome." };
    TooltipRow stop { "Stop", "Stop metronome", "Stops the metronome." };
    // Unlike the BPM rows, this row and the next name no step size, so they hold for any number of
    // beats added or removed.
    TooltipRow increaseBeats { "Increase beats", "Increase the number of beats", "Add beats to construct a different rhythm pattern" };
    TooltipRow decreaseBeats { "Decrease beats", "Decrease the number of beats", "Remove beats to construct a different rhythm pattern" };
    TooltipRow metronomeVolume { "Metronome volume", "Metronome volume value", "Set the volume of the metronome clicks." };
    TooltipRow note { "Note", "Metronome note value",
                      "Select the note value for the metronome. This will determine how many clicks per beat you hear." };
    TooltipRow speedTrainer { "Speed Trainer", "Open the Speed Trainer", "Opens the Speed Trainer, which raises the tempo step by step." };
    TooltipRow metronomeTone { "Metronome tone", "Metronome click sound", "Select the sound of the metronome clicks." };
    // Same wording as metronomeVolume, kept as its own member for a second control; edit the two
    // together.
    TooltipRow metronomeVolumeButton { "Metronome volume", "Metronome volume value", "Set the volume of the metronome clicks." };
    TooltipRow speedTrainerIncrease { "Speed Trainer BPM increase value", "The BPM added at every step",
                                      "Set how many BPM the Speed Trainer adds at every step." };
    // Repeats speedTrainerIncrease word for word; speedTrainerIntervalSecond below does the same
    // for speedTrainerInterval. Each pair has to be edited together to stay alike.
    TooltipRow speedTrainerIncreaseSecond { "Speed Trainer BPM increase value", "The BPM added at every step",
                                            "Set how many BPM the Speed Trainer adds at every step." };
    TooltipRow speedTrainerInterval { "Speed Trainer Interval", "The number of bars to play before speeding up",
                                      "Set the number of bars that the metronome should play before the BPM gets increased." };
    TooltipRow speedTrainerIntervalSecond { "Speed Trainer Interval", "The number of bars to play before speeding up",
                                            "Set the number of bars that the metronome should play before the BPM gets increased." };
    // Description and help text are the same sentence and cover both states, so this row need not
    // be swapped when the switch changes.
    TooltipRow speedTrainerEnabled { "Speed Trainer Enabled", "Enable or disable the Speed Trainer", "Enable or disable the Speed Trainer." };
};

// The product window's controls and the framework rows it repeats.
struct OrvixTooltipTexts
{
    // Not inherited from the framework table: this struct stands alone, and the rows that match do
    // so only because the strings were written twice.
    TooltipRow close { "Close", "Close Window", "Press to close the current window." };
    TooltipRow website { "Visit our website", "Open the Kalder Digital website", "Opens the Kalder Digital website in your browser." };
    // The tab rows describe opening a page, while inputOutput and settings further down describe
    // the settings themselves. Both kinds are needed, with different texts under the same names.
    TooltipRow inputOutputTab { "Input / Output", "Open input output tab", "Press to open the input and output settings." };
    TooltipRow settingsTab { "Settings", "Open settings tab", "Press to open the plugin settings." };
    // Shares its name with mute below, but this text is about silencing the instrument while
    // tuning and the other about preventing feedback.
    TooltipRow tunerMute { "Mute", "Mutes audio", "Mutes the audio while tuning the instrument" };
    TooltipRow tunerPitch { "Tuner Pitch", "Tuner Pitch value", "Set reference pitch for the tuner." };
    TooltipRow gateThreshold { "Gate Threshold", "Gate Threshold value",
                               "Set at which point the gate is activated. Left is more relaxed, right is more aggressive." };
    TooltipRow gateReset { "Gate Reset", "Reset gate to default", "Resets the gate threshold to factory setting." };
    TooltipRow mono { "Mono", "Mono mode", "Output audio as a mono signal." };
    TooltipRow stereo { "Stereo", "Stereo mode", "Output audio as a stereo signal. Useful when input is two different DI signals in stereo." };
    TooltipRow high { "High", "High Quality", "Use highest quality audio processing" };
    TooltipRow normal { "Normal (low CPU)", "Normal Quality", "Use normal quality for processing and lower the CPU use" };
    TooltipRow ogg { "ogg", "Save as ogg", "Save recordings in ogg format" };
    TooltipRow wav { "wav", "Save as wav", "Save recordings in wav format" };
    TooltipRow recordingFolder { "Recording folder", "Pick recording folder", "Choose where to save recordings" };
    TooltipRow gateOn { "Gate On", "Enable gate", "Switches the input gate on" };
    TooltipRow gateOff { "Gate off", "Disable gate", "Switches the input gate off" };
    TooltipRow mute { "Mute", "Mute output", "Mutes output to prevent feedback loop if I/O is not set up properly." };
    TooltipRow inputOutput { "Input / Output", "Adjust input, output settings", "Adjust input and output settings, sampling rate, and buffer size" };
    TooltipRow settings { "Settings", "Adjust general settings", "Adjust general audio settings" };
    TooltipRow gateSettings { "Gate Settings", "Adjust gate settings", "Set up input gate threshold" };
    TooltipRow seeOurProducts { "See our products", "Check the latest releases from Kalder Digital",
                                "Opens the Kalder Digital website in a new browser window." };
    TooltipRow about { "About", "About window", "General plugin information" };
    // General names for the two built-in cabinets. OrvixModelTooltipTexts overwrites this row and
    // the next, so an edit here does not show in that table.
    TooltipRow cab1 { "Cab 1", "Use the first cab", "Use the cab perfectly matched by producer Tavo Kalder" };
    TooltipRow cab2 { "Cab 2", "Use the second cab", "Use the cab perfectly matched by producer Tavo Kalder" };
    TooltipRow noCab { "No Cab", "No cab ir", "Don't use cab ir" };
    TooltipRow loadCustomIr { "Load Custom IR", "Load a custom cab ir", "Load custom ir file from disk" };
    TooltipRow inputLevel { "Input Level", "Input Level setting", "Set the level of your input signal." };
    TooltipRow outputLevel { "Output Level", "Output Level setting", "Set the level of your output signal." };
    TooltipRow gain { "Gain", "Set the amount of amp gain", "Sets the amount of amp gain and distortion." };
    TooltipRow power { "Power", "Toggle amp power switch", "Turns the amp on or off." };
    TooltipRow menu { "Menu", "Menu button", "Menu button with various options." };
    TooltipRow pedal { "Pedal", "Pedal On/Off", "Switch the pedal on or off." };
    // Same strings as pedal, for a second control; change both together.
    TooltipRow pedalSecond { "Pedal", "Pedal On/Off", "Switch the pedal on or off." };
    TooltipRow tuner { "Tuner", "Open tuner window", "Opens a floating tuner window." };
    TooltipRow cabMenu { "Cab Menu", "Open cab menu", "Open cab menu to pick from stock cab, no cab, or custom IR." };
};

// The product editor's table: the two built-in cabinets carry their own names.
struct OrvixModelTooltipTexts : OrvixTooltipTexts
{
    // The base's default rows are set before this body runs, so all the others keep their wording.
    // juce::SharedResourcePointer shares one object per type: code that asks for OrvixTooltipTexts
    // gets a different object, with the general cabinet names.
    OrvixModelTooltipTexts()
    {
        // The assignment replaces the whole row, so the help text has to be given again although
        // it is unchanged. Left out, it would become empty.
        cab1 = { "Modern Cab", "Use the modern cab", "Use the cab perfectly matched by producer Tavo Kalder" };
        cab2 = { "Vintage Cab", "Use the vintage cab", "Use the cab perfectly matched by producer Tavo Kalder" };
    }
};
