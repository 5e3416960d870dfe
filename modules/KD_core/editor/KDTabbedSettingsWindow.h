#pragma once

#include "modules/KD_core/editor/KDSettingsComponent.h"
#include "modules/KD_core/editor/KDStandaloneInOutSettingsComponent.h"
#include "modules/KD_core/ui/KDPopupWindow.h"

// The two tabs on the left ("Input / Output", "Settings") and the page of the
// selected tab beside them.
class KDTabbedSettingsComponent : public FloatPrecisionComponent
{
public:
    explicit KDTabbedSettingsComponent (KDSettingsComponent& settingsPage);

    void paint (juce::Graphics& g) override;
    void paintOverChildren (juce::Graphics& g) override;
    void resized() override;

    // Shows the page of the tab that is on.
    void showSelectedPage();

    KDStandaloneInOutSettingsComponent inOutSettings;
    KDSettingsComponent* settingsPage;
    juce::SharedResourcePointer<KDColors> colours;
    KDInOutTabButton inOutTabButton;
    KDPreferencesTabButton settingsTabButton;
    float outlineThickness = 1.0f, cornerSize = 1.0f;

    static constexpr int tabRadioGroup = 522;
};

// The standalone application's settings popup. A click on its own area outside
// the tabs and pages closes it, as its close button does.
class KDTabbedSettingsWindow : public KDPopupWindow
{
public:
    KDTabbedSettingsWindow (bool showRecordingSection, bool showDspQuality);

    void mouseDown (const juce::MouseEvent& e) override;
    void paint (juce::Graphics&) override {}
    void layoutComponents() override;
    void layoutQuitButton() override;

    KDSettingsComponent settingsComponent;
    KDStandaloneInOutSettingsComponent* inOutSettingsComponent = nullptr;
    KDTabbedSettingsComponent tabbedComponent { settingsComponent };
};
