#pragma once

#include "modules/KD_core/editor/KDGateSettingsComponent.h"
#include "modules/KD_core/tools/PopupWrapper.h"

// The gate window: a popup wrapper hosting the gate settings.
class KDGateSettingsWindow : public PopupWrapper
{
public:
    explicit KDGateSettingsWindow (juce::AudioProcessorValueTreeState& state);

    KDGateSettingsComponent* gateComponent = nullptr;
};
