#pragma once

#include "modules/KD_core/tools/PopupWrapper.h"
#include "modules/KD_core/tools/TunerNote.h"
#include "modules/KD_core/ui/PictureButtons.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <functional>

// Accessibility texts of the tuner's controls.
struct TunerTooltipTexts
{
    TooltipRow mute { "Mute", "Mutes audio", "Mutes the audio while tuning the instrument" };
    TooltipRow pitch { "Tuner Pitch", "Tuner Pitch value", "Set reference pitch for the tuner." };
    TooltipRow tuner { "Tuner", "Open tuner window", "Opens a floating tuner window." };
};

// The tuner's display font ("tuner_digital_font_ttf").
struct TunerFont : KDFontSet<1>
{
    TunerFont();
};

// The tuner's lettering colours (all the same cream).
struct TunerColours : KDPalette<4>
{
    TunerColours();
};

// The tuner's pictures by name ("TunerBackground", "TunerArrow", "TunerDelete",
// "TunerMuteButton", "up_normal" ... "down_down", "tuner_button_off"/"_on", ...);
// an invalid image for any other name. Cached.
juce::Image getTunerImage (const char* name);

// The picture of note i (0 E, 1 F, ... 11 D#) and the four-frame sprite of lamp i
// (0..20, 10 the centre). Cached.
juce::Image loadNoteImage (int index);
juce::Image loadDiodeImage (int index);

// A small arrow button of the reference-pitch control.
class FineTuneUpDownButton : public FloatPrecisionTextButton
{
public:
    explicit FineTuneUpDownButton (bool isUp);

    void mouseDown (const juce::MouseEvent& e) override;
    void paintButton (juce::Graphics& g, bool highlighted, bool down) override;

    std::function<void (const juce::MouseEvent&)> additionalOnMouseDown;
    juce::Image normalImage, hoverImage, downImage;
};

class FineTuneSlider : public FloatPrecisionVerticalSlider
{
public:
    FineTuneSlider() = default;
};

// The reference-pitch control: an invisible vertical drag area showing its value
// as "<n> Hz", with up and down arrows; double-click types a value (three
// digits, clamped to the range).
class FineTuneSliderExtended : public FineTuneSlider
{
public:
    FineTuneSliderExtended();

    void paint (juce::Graphics&) override {}
    void resized() override;
    bool keyPressed (const juce::KeyPress& key) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;

    void updateValueLabel (int value);
    void attachValueLabel();

    std::function<void()> onValueChangeExtra = [] {};
    std::function<void()> onDoubleClick = [] {};
    juce::SharedResourcePointer<TunerFont> tunerFont;
    juce::SharedResourcePointer<TunerColours> tunerColours;
    FineTuneUpDownButton upButton { true };
    FineTuneUpDownButton downButton { false };
    IlvaraLabel fineTuneValueLabel { "fineTuneValueLabel", "_ Hz", juce::Justification::left };
};

// The mute-while-tuning switch: two frames of "TunerMuteButton".
class TunerMuteButton : public FloatPrecisionToggleButton
{
public:
    TunerMuteButton();

    void paintButton (juce::Graphics& g, bool highlighted, bool down) override;

    juce::Image offImage, onImage;
};

// The toolbar's tuner button.
class TunerButton : public SVGToggleButton
{
public:
    TunerButton() : SVGToggleButton ("TunerButton", "tuner_button_off_svg", "tuner_button_on_svg") {}

    void mouseDown (const juce::MouseEvent& e) override;

    std::function<void (const juce::MouseEvent&)> additionalOnMouseDown;
};

// A close button drawn with "TunerDelete" (the metronome popup's).
class TunerQuitButton : public FloatPrecisionTextButton
{
public:
    TunerQuitButton() : image (getTunerImage ("TunerDelete")) {}

    void paintButton (juce::Graphics& g, bool highlighted, bool down) override;

    juce::Image image;
};

class TunerLookAndFeel : public juce::LookAndFeel_V4
{
public:
    // Nothing for the value editor ("pitchValueEditor"); a black rounded field else.
    void fillTextEditorBackground (juce::Graphics& g, int width, int height, juce::TextEditor& editor) override;
};

// The tuner display: note picture, an arc of 21 lamps, the in-tune arrow, the
// reference pitch and the mute switch. updatePitch is fed by the editor's timer
// while the popup shows. Message thread.
class TunerComponent : public FloatPrecisionComponent
{
public:
    TunerComponent();
    explicit TunerComponent (juce::AudioProcessorValueTreeState& state);
    ~TunerComponent() override;

    // A detector result in Hz; anything not finite and above 0 is a no-pitch tick.
    void updatePitch (float pitch);

    void paint (juce::Graphics& g) override;
    void paintOverChildren (juce::Graphics& g) override;
    void resized() override;

    // Sets the reference-pitch control (and the note computation) to hz without
    // calling onFineTuneValueChange; used when the editor restores it.
    void setReferencePitch (float hz);

    // Brightness of every lamp, 0 (dark) to 1, as drawn now.
    std::array<float, 21> getLampLevels() const;
    bool isArrowShown() const;
    bool isNoteShown() const { return noteText != "-" && ! noPitchShown; }

    // A lamp of brightness level is drawn as frame `lower` at opacity
    // lowerOpacity, then frame lower + 1 at upperOpacity (0: not drawn).
    struct LampFrames
    {
        int lower = 0;
        float lowerOpacity = 1.0f, upperOpacity = 0.0f;
    };
    static LampFrames framesForLevel (float level);

    static constexpr int numLamps = 21;
    static constexpr int silentTicksToClear = TunerNote::noPitchTicksToClear; // half a second at 30 Hz

    juce::AudioProcessorValueTreeState* valueTreeState = nullptr; // kept for the owner; not used
    juce::Image backgroundImage, arrowImage;
    juce::Rectangle<float> backgroundBounds, displayArea;
    TunerLookAndFeel tunerLookAndFeel;
    TunerMuteButton muteButton;
    FineTuneSliderExtended fineTuneSlider;
    juce::SharedResourcePointer<TunerTooltipTexts> tooltipTexts;
    juce::String noteText { "-" };
    int diodeIndex = 0;
    float centsFraction = 0.0f;
    float referencePitch = 440.0f;
    bool noPitchShown = true;
    int silentTicks = 0;
    std::array<juce::Rectangle<float>, numLamps> diodeBounds;
    std::array<juce::String, 12> noteNames { "E", "F", "Fsharp", "G", "Gsharp", "A", "Asharp", "B", "C", "Csharp", "D", "Dsharp" };
    juce::Image currentNoteImage;
    // Decoded at the first paint (loadPictures), not with the component.
    std::array<juce::Image, 12> noteImages;
    std::array<juce::Image, numLamps> diodeImages;

    std::function<void (bool)> muteButtonClicked;
    std::function<void (float)> onFineTuneValueChange;

private:
    void loadPictures();
    bool picturesLoaded = false;
    void computeDiodeBounds();
    void drawDiodes (juce::Graphics& g);
};

// The tuner popup: a wrapper around one TunerComponent, without a card of its own.
class TunerPopupWindow : public PopupWrapper
{
public:
    TunerPopupWindow();
    explicit TunerPopupWindow (juce::AudioProcessorValueTreeState& state);

    TunerComponent* tunerComponent = nullptr;

private:
    void applySettings();
};
