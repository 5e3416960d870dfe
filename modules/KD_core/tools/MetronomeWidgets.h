#pragma once

#include "modules/KD_core/ui/FloatPrecisionComponents.h"
#include "modules/KD_core/ui/FontSets.h"
#include "modules/KD_core/ui/Labels.h"
#include "modules/KD_core/ui/Palettes.h"
#include "modules/KD_core/ui/TooltipTexts.h"

#include <array>
#include <functional>
#include <memory>

// The metronome's grey palette: 42 opaque greys referred to by position.
// 0 captions; 1 "TAP TEMPO"; 2-4 tap face (normal, over, pressed); 5-8 minus and
// plus signs (disabled, normal, over, pressed); 9-11 typed numbers (normal, over,
// pressed); 19-24 and 29 beat dots; 25-27 start and stop symbols; 30 fader track
// edge; 32-34, 37-40 speed-trainer popup; 41 popup outlines.
struct MetronomeColours : KDPalette<42>
{
    MetronomeColours();
};

// 0 Noto Music (the accent mark), 1 Montserrat Regular (every text and number).
struct MetronomeFont : KDFontSet<2>
{
    MetronomeFont();
};

// The metronome's pictures by name ("FaderHandle", "FaderHoverHandle",
// "metronome", "metronome_hover", "metronome_active_left",
// "metronome_active_right"); an invalid image for any other name. Cached.
juce::Image getMetronomeImage (const char* name);

// A number that is dragged up and down or typed: the slider itself draws nothing
// and lies over an IlvaraLabel that shows its value (attachValueLabel).
class MetronomeVerticalTextSlider : public FloatPrecisionMinimalSlider
{
public:
    MetronomeVerticalTextSlider (int minimumValue, int maximumValue, int defaultValue, int maximumDigits);

    // Ties the label to the slider: double-click types a number (digits only, at
    // most maxDigits, clamped to the range), drags and typed values show in it.
    void attachValueLabel (IlvaraLabel* label);

    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;
    void paint (juce::Graphics&) override {}

    // Shows value in the label without any notification (a tempo the engine set).
    void showValueSilently (int value);

    std::function<void()> onDoubleClick = [] {};
    std::function<void()> onMouseEnter = [] {};
    std::function<void()> onMouseExit = [] {};
    std::function<void()> onMouseDown = [] {};
    std::function<void()> onMouseUp = [] {};
    std::function<void()> onValueChangeExtra = [] {};

    juce::SharedResourcePointer<MetronomeFont> metronomeFont;
    juce::SharedResourcePointer<MetronomeColours> metronomeColours;
    const int minimum, maximum, defaultValue, maxDigits;
    IlvaraLabel* valueLabel = nullptr;
};

// The tempo fader: a dark track and a square handle picture.
class MetronomeBpmHorizontalSlider : public FloatPrecisionHorizontalSlider
{
public:
    MetronomeBpmHorizontalSlider();

    void paint (juce::Graphics& g) override;

    // The handle's square in the slider's coordinates.
    juce::Rectangle<float> handleArea();

    juce::SharedResourcePointer<MetronomeColours> metronomeColours;
    juce::Image handleImage;
    juce::Image hoverHandleImage;
};

// The volume slider: a thin white track and a downward triangle handle.
class MetronomePopupSlider : public FloatPrecisionHorizontalSlider
{
public:
    MetronomePopupSlider();

    void paint (juce::Graphics& g) override;

    juce::Path handlePath;
};

// Text-less buttons that draw their symbol.
class MetronomeSymbolButton : public FloatPrecisionTextButton
{
public:
    // The colour for the state: pressed, over, normal, in that precedence; the
    // disabled entry when disabledEntry >= 0 and the button is disabled.
    juce::Colour stateColour (bool highlighted, bool down, int normal, int over, int pressed, int disabled = -1) const;

    juce::SharedResourcePointer<MetronomeColours> metronomeColours;
};

class MetronomeTapTempoButton : public MetronomeSymbolButton
{
public:
    MetronomeTapTempoButton() { setName ("tap tempo button"); }
    void paintButton (juce::Graphics& g, bool highlighted, bool down) override;

    juce::SharedResourcePointer<MetronomeFont> metronomeFont;
};

class MetronomePopupPlayButton : public MetronomeSymbolButton
{
public:
    void paintButton (juce::Graphics& g, bool highlighted, bool down) override;
};

class MetronomePopupPauseButton : public MetronomeSymbolButton
{
public:
    void paintButton (juce::Graphics& g, bool highlighted, bool down) override;
};

class MetronomePopupMinusButton : public MetronomeSymbolButton
{
public:
    void paintButton (juce::Graphics& g, bool highlighted, bool down) override;
};

class MetronomePopupPlusButton : public MetronomeSymbolButton
{
public:
    void paintButton (juce::Graphics& g, bool highlighted, bool down) override;
};

// Round icon buttons drawn from SVG drawings, with a hover ring on top.
class MetronomePopupCircleTextButton : public FloatPrecisionTextButton
{
public:
    MetronomePopupCircleTextButton();

    void paintButton (juce::Graphics& g, bool highlighted, bool down) override;
    virtual void updateIcon() {}

    std::unique_ptr<juce::Drawable> hoverOverlay;
    std::unique_ptr<juce::Drawable> icon;
    bool active = false;
};

// Note value: 0 quarter, 1 eighth, 2 sixteenth, other triplet.
class MetronomeNoteButton : public MetronomePopupCircleTextButton
{
public:
    MetronomeNoteButton() { updateIcon(); }
    void updateIcon() override;

    int value = 0;
};

// Lit while the speed-trainer popup is open (active) or the trainer runs (trainerOn).
class MetronomeTrainerButton : public MetronomePopupCircleTextButton
{
public:
    MetronomeTrainerButton() { updateIcon(); }
    void updateIcon() override;

    bool trainerOn = false;
};

// Click sound 0, 1 or 2 (other values show 2).
class MetronomeSoundButton : public MetronomePopupCircleTextButton
{
public:
    MetronomeSoundButton() { updateIcon(); }
    void updateIcon() override;

    int value = 0;
};

// Lit while the volume slider shows (active).
class MetronomeVolumeButton : public MetronomePopupCircleTextButton
{
public:
    MetronomeVolumeButton() { updateIcon(); }
    void updateIcon() override;
};

// One beat dot: a ring, or a disc while lit; an accented dot carries ">" above.
class MetronomeClickIndicator : public FloatPrecisionTextButton
{
public:
    explicit MetronomeClickIndicator (bool isAccented) : accented (isAccented) {}

    void paintButton (juce::Graphics& g, bool highlighted, bool down) override;

    juce::SharedResourcePointer<MetronomeColours> metronomeColours;
    juce::SharedResourcePointer<MetronomeFont> metronomeFont;
    bool lit = false;
    bool accented;
};

// The row of 13 beat dots, of which visibleDots are shown, centred; clicking a dot
// calls accentDotClicked with its index.
class MetronomePopupDotsComponent : public FloatPrecisionComponent
{
public:
    static constexpr int numDots = 13;

    MetronomePopupDotsComponent();

    void resized() override;
    void updateVisibleDots();
    void setCurrentBeat (int beat);
    void clearDots();

    std::function<void (int)> accentDotClicked = [] (int) {};
    juce::SharedResourcePointer<KDTooltipTexts> tooltipTexts;
    std::array<std::unique_ptr<MetronomeClickIndicator>, numDots> indicators;
    std::array<MetronomeClickIndicator*, numDots> dots {};
    int visibleDots = 7;
    int currentBeat = 0;
    float dotHeight = 1.0f, dotWidth = 1.0f, dotTop = 1.0f, dotGap = 1.0f;

private:
    void layoutDots();
};
