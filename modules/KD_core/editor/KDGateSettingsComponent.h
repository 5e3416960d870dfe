#pragma once

#include "modules/KD_core/editor/KDSettingsLookAndFeel.h"
#include "modules/KD_core/tools/MetronomeWidgets.h"
#include "modules/KD_core/ui/KDSliderValueLabel.h"
#include "modules/KD_core/ui/Labels.h"
#include "modules/KD_core/ui/Sliders.h"
#include "modules/KD_core/ui/TooltipTexts.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

// The threshold control of the gate window: a downward triangle over the level
// meter, which serves as its track.
class GateHorizontalSlider : public PopupLabelSlider
{
public:
    GateHorizontalSlider();

    void paint (juce::Graphics& g) override;
    void positionValueLabel() override;

    // Centre x of the marker at the current value, in the slider's coordinates.
    float getMarkerCentreX();

    juce::Path thumb;
    juce::SharedResourcePointer<KDColors> colours;
};

// The level bar behind the threshold marker: full at +2.5 dB, empty at -60 dB.
// level, over and overHold are written by the product's meter update.
class KDGateLevelMeter : public FloatPrecisionComponent
{
public:
    explicit KDGateLevelMeter (bool drawBackground);

    void paint (juce::Graphics& g) override;
    void resized() override;

    // Share of the bar length lit at a linear peak; a level that is not a finite
    // number counts as silence.
    static float barFraction (float level) noexcept;

    juce::SharedResourcePointer<KDColors> colours;
    bool enabled = true;
    float level = 0.0f;
    bool over = false;
    int overHold = 0;
    bool drawBackground;
    bool drawGradient = false;
    juce::ColourGradient gradient;
};

class KDGateButtonTooltip;

// The small round reset button under the threshold slider.
class KDGateDotButton : public FloatPrecisionTextButton
{
public:
    void paintButton (juce::Graphics& g, bool highlighted, bool down) override;
    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;

    juce::SharedResourcePointer<KDColors> colours;
    KDGateButtonTooltip* tooltip = nullptr;
};

// The text shown beside the reset button while the pointer is over it.
class KDGateButtonTooltip : public FloatPrecisionComponent
{
public:
    explicit KDGateButtonTooltip (const juce::String& text);

    void paint (juce::Graphics& g) override;

    juce::SharedResourcePointer<KDFonts> fonts;
    juce::SharedResourcePointer<KDColors> colours;
    juce::String text;
};

// The content of the gate window: gate on/off, threshold with the live level
// behind it, and the reset button.
class KDGateSettingsComponent : public FloatPrecisionComponent
{
public:
    explicit KDGateSettingsComponent (juce::AudioProcessorValueTreeState& state);
    ~KDGateSettingsComponent() override;

    // Dims the threshold row and the meter while the gate is off.
    void updateGateEnabledState();

    void paint (juce::Graphics& g) override;
    void resized() override;

    GateHorizontalSlider thresholdSlider;
    IlvaraLabel titleLabel { "Gate settings", juce::Justification::centred };
    IlvaraLabel gateLabel { "Gate:", juce::Justification::right };
    IlvaraLabel onLabel { "On", juce::Justification::left };
    IlvaraLabel offLabel { "Off", juce::Justification::left };
    KDSettingsTickToggleButton onTick, offTick;
    IlvaraLabel thresholdLabel { "Gate threshold:", juce::Justification::right };
    KDGateLevelMeter levelMeter { true };
    KDGateDotButton resetDot;
    KDGateButtonTooltip resetTooltip { "Reset gate" };
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> enableAttachment;
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> thresholdAttachment;
    juce::SharedResourcePointer<KDFonts> fonts;
    juce::SharedResourcePointer<KDColors> colours;
    juce::SharedResourcePointer<KDTooltipTexts> tooltipTexts;
    juce::SharedResourcePointer<MetronomeColours> metronomeColours;
    KDSliderValueLabel valueLabel;
    const juce::ParameterID gateEnableId { "Gate-Enable", 1 };
    const juce::ParameterID gateThresholdId { "Gate-Threshold", 1 };

    static constexpr int gateRadioGroup = 122;
};
