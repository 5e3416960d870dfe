/*
 * Hands a new gate settings page to the popup wrapper, keeps a typed pointer to it and sets the
 * popup's proportions.
 */
#include "modules/KD_core/editor/KDGateSettingsWindow.h"

KDGateSettingsWindow::KDGateSettingsWindow (juce::AudioProcessorValueTreeState& state)
    : PopupWrapper (std::make_unique<KDGateSettingsComponent> (state))
{
    gateComponent = static_cast<KDGateSettingsComponent*> (getContent());
    contentHeightRatio = 0.28f;
    quitSizeFactor = 0.0428571f;
    quitOffsetX = -0.25f;
    quitOffsetY = -0.7f;
}
