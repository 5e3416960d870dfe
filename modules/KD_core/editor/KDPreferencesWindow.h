#pragma once

#include "modules/KD_core/editor/KDSettingsComponent.h"
#include "modules/KD_core/tools/PopupWrapper.h"

// The settings page of the plug-in form under the title "Audio Settings".
class KDPreferencesComponent : public FloatPrecisionComponent
{
public:
    KDPreferencesComponent (bool showRecordingSection, bool showDspQuality);

    void resized() override;

    KDSettingsComponent settingsPage;
    float titleHeight = 0.0f;
    IlvaraLabel titleLabel { "Audio Settings", juce::Justification::centred };
    juce::SharedResourcePointer<KDFonts> fonts;
    juce::SharedResourcePointer<KDColors> colours;
};

// The settings popup of the editor outside the standalone application.
class KDPreferencesWindow : public PopupWrapper
{
public:
    KDPreferencesWindow (bool showRecordingSection, bool showDspQuality);

    void paint (juce::Graphics&) override {}

    KDPreferencesComponent* preferencesComponent = nullptr;
};
