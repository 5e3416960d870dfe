#pragma once

#include "modules/KD_core/tools/MetronomeWidgets.h"
#include "modules/KD_core/tools/PopupWrapper.h"
#include "modules/KD_core/ui/KDPopupWindow.h"

#include <functional>

// The metronome's control panel: tempo number and fader, tap tempo, start and
// stop, beat dots with accents, beat count, note value, speed trainer, sound and
// volume. It only reports what the user does through the callbacks; the owner
// performs the actions (MetronomeControls wires them to the engine).
// Message thread.
class MetronomePopupWindow : public KDPopupWindow
{
public:
    MetronomePopupWindow();
    ~MetronomePopupWindow() override;

    void mouseUp (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;
    bool keyPressed (const juce::KeyPress& key) override;
    void addComponents() override;
    void layoutComponents() override;
    void layoutQuitButton() override;

    // Beat-count buttons enabled inside 2..13 and the count shown.
    void updateBeatsDisplay();
    // Hides the volume slider (and unlights its button) when it shows.
    void closeVolumeSlider();
    // Shows a tempo that the engine set (tap tempo, trainer) on the number and the
    // fader without any notification, so nothing is written back.
    void showTempo (int bpm);
    // Start or stop shown, as the metronome plays or not; stopping darkens the dots.
    void showPlaying (bool playing);

    std::function<void()> backgroundClicked = [] {};
    std::function<void()> tapTempoButtonClicked = [] {};
    std::function<void()> noteButtonClicked = [] {};
    std::function<void()> trainerButtonClicked = [] {};
    std::function<void()> soundButtonClicked = [] {};
    std::function<void()> volumeButtonClicked = [] {};
    std::function<void()> playButtonClicked = [] {};
    std::function<void()> pauseButtonClicked = [] {};
    std::function<void (int)> bpmSliderValueChanged = [] (int) {};
    std::function<void (int)> beatsButtonClicked = [] (int) {};
    std::function<void (int)> accentDotClicked = [] (int) {};
    std::function<void (float)> volumeValueChanged = [] (float) {};

    juce::SharedResourcePointer<MetronomeFont> metronomeFont;
    juce::SharedResourcePointer<MetronomeColours> metronomeColours;
    int beats = 4;
    IlvaraCentredLabel bpmTextLabel { "bpmTextLabel", "BPM" };
    MetronomeVerticalTextSlider bpmSlider { 40, 300, 120, 3 };
    IlvaraCentredLabel bpmValueLabel { "bpmValueLabel", "---" };
    MetronomeTapTempoButton tapTempoButton;
    MetronomePopupPlayButton playButton;
    MetronomePopupPauseButton pauseButton;
    MetronomeBpmHorizontalSlider bpmFader;
    MetronomePopupMinusButton bpmMinusButton;
    MetronomePopupPlusButton bpmPlusButton;
    MetronomePopupDotsComponent beatDots;
    IlvaraCentredLabel beatsLabel { "beatsLabel", "_" };
    IlvaraCentredLabel beatsTextLabel { "beatsTxtLabel", "BEATS" };
    MetronomePopupMinusButton beatsMinusButton;
    MetronomePopupPlusButton beatsPlusButton;
    MetronomeNoteButton noteButton;
    MetronomeTrainerButton trainerButton;
    MetronomeSoundButton soundButton;
    MetronomeVolumeButton volumeButton;
    MetronomePopupSlider volumeSlider;

    static constexpr int bigTempoStep = 10;

private:
    void setLambdas();
    void updateTempoButtons (int bpm);
    void stepTempo (int delta);
};

// The speed trainer's row: [x] INCREASE SPEED BY [n] BPM EVERY [m] BAR(S).
class MetronomeTrainerTickToggleButton : public FloatPrecisionToggleButton
{
public:
    MetronomeTrainerTickToggleButton();

    void resized() override;
    void paintButton (juce::Graphics& g, bool highlighted, bool down) override;

    juce::Path tickPath;
    juce::SharedResourcePointer<MetronomeColours> metronomeColours;
};

class MetronomeTrainerPopupWindow : public KDPopupWindow
{
public:
    MetronomeTrainerPopupWindow();

    void paint (juce::Graphics& g) override;
    bool escapePressed() override; // closes it, as a second press on the trainer button does
    void addComponents() override;
    void layoutComponents() override;

    // Numbers and captions enabled and bright while the tick box is on.
    void updateEnabledState();

    std::function<void (int)> jumpValueChanged = [] (int) {};
    std::function<void (int)> intervalValueChanged = [] (int) {};
    std::function<void (bool)> isOnValueChanged = [] (bool) {};

    juce::SharedResourcePointer<MetronomeFont> metronomeFont;
    juce::SharedResourcePointer<MetronomeColours> metronomeColours;
    MetronomeVerticalTextSlider jumpSlider { 1, 99, 10, 2 };
    MetronomeVerticalTextSlider intervalSlider { 1, 50, 1, 2 };
    IlvaraLabel increaseLabel { "firstLabel", "INCREASE SPEED BY", juce::Justification::left };
    IlvaraLabel bpmEveryLabel { "secondLabel", "BPM EVERY", juce::Justification::left };
    IlvaraLabel barsLabel { "thirdLabel", "BAR(S)", juce::Justification::left };
    IlvaraCentredLabel jumpValueLabel { "firstLabel", "-" };
    IlvaraCentredLabel intervalValueLabel { "secondLabel", "-" };
    MetronomeTrainerTickToggleButton onTick;

private:
    void setLambdas();
};
