#pragma once

#include "modules/KD_core/editor/KDGateSettingsComponent.h"
#include "modules/KD_core/ui/KDPopupWindow.h"

// The gate window: a popup hosting the gate settings.
class KDGateSettingsWindow : public KDPopupWindow
{
public:
    explicit KDGateSettingsWindow (juce::AudioProcessorValueTreeState& state);

    void mouseDown (const juce::MouseEvent& e) override;
    void paint (juce::Graphics&) override {}
    void layoutComponents() override;
    void layoutQuitButton() override;

    std::unique_ptr<KDGateSettingsComponent> content;
    KDGateSettingsComponent* gateComponent = nullptr;

    float contentHeightRatio = 0.28f;
    float quitSizeFactor = 0.0428571f;
    float quitOffsetX = -0.25f;
    float quitOffsetY = -0.7f;
};
