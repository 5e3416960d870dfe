#pragma once

#include "modules/KD_core/editor/KDSettingsRows.h"

#include <functional>

// A titled group of settings rows, in the order they were added.
class KDSettingsSectionComponent : public FloatPrecisionComponent
{
public:
    explicit KDSettingsSectionComponent (const juce::String& title);

    juce::String getSectionTitle() const { return titleLabel.getText(); }
    KDBaseSettingsComponent* findRow (const juce::String& rowTitle) const;
    void addRow (KDBaseSettingsComponent* row);    // takes ownership
    void removeRow (const juce::String& rowTitle); // deletes it

    // x of the second option button of this section's "Format:" row, in row
    // coordinates; 0 without such a row.
    float getFormatOptionX() const;

    void paint (juce::Graphics& g) override;
    void resized() override;

    IlvaraLabel titleLabel { "", juce::Justification::left };
    juce::OwnedArray<KDBaseSettingsComponent> rows;
    float rowTextHeight = 1.0f, horizontalMargin = 1.0f, topMargin = 1.0f, labelColumnWidth = 1.0f;
    juce::SharedResourcePointer<KDColors> colours;
    juce::SharedResourcePointer<KDFonts> fonts;
};

// The settings page: sections "Audio", "Preferences" and "Recording" (always in
// that order) with their rows. Every control acts at once.
class KDSettingsComponent : public FloatPrecisionComponent
{
public:
    KDSettingsComponent (bool showRecordingSection, bool showDspQuality);
    ~KDSettingsComponent() override;

    void setStereoOptionAvailable (bool available);
    // Show a state without calling any callback; nothing when the row is absent.
    void showMonoStatus (bool mono);
    void showUltraQualityStatus (bool high);

    void addShowValuePopupsSettingsOption();
    void addStereoOption();
    void removeStereoOption();
    void setSectionPresent (const juce::String& title, bool present);

    KDSettingsSectionComponent* getSection (const juce::String& title) const;
    KDSettingsSectionComponent* getAudioSection() const { return getSection ("Audio"); }
    KDSettingsSectionComponent* getRecordingSection() const { return getSection ("Recording"); }
    KDSettingsSectionComponent* getPreferencesSection() const { return getSection ("Preferences"); }

    // The toggle row of that title in that section, or null.
    KDToggleSettingComponent* getToggleRow (const juce::String& sectionTitle, const juce::String& rowTitle) const;

    void paint (juce::Graphics& g) override;
    void resized() override;

    std::function<void (bool)> setMonoStatus = [] (bool) {};
    std::function<void (bool)> setUltraQualityStatus = [] (bool) {};
    std::function<void (bool)> setValuePopupsStatus = [] (bool) {};

    KDSettingsLookAndFeel lookAndFeel;
    bool stereoOptionAvailable = false;
    const bool showRecordingSection, showDspQuality;
    juce::OwnedArray<KDSettingsSectionComponent> sections;
    juce::SharedResourcePointer<KDFonts> fonts;
    juce::SharedResourcePointer<KDColors> colours;
    juce::SharedResourcePointer<KDTooltipTexts> tooltipTexts;

    static inline const juce::String audioTitle { "Audio" }, preferencesTitle { "Preferences" }, recordingTitle { "Recording" };
    static inline const juce::String dspQualityRow { "DSP quality:" }, inputModeRow { "Input mode:" },
        showValuesRow { "Show values:" }, formatRow { "Format:" }, saveToRow { "Save to:" };

private:
    void sortSections();
    KDToggleSettingComponent* addToggleRow (KDSettingsSectionComponent& section, const juce::String& title,
                                            const juce::String& key, int radioGroup, const juce::String& first,
                                            const juce::String& second, const TooltipRow& firstTexts,
                                            const TooltipRow& secondTexts);
};
