#pragma once

#include "modules/KD_core/editor/KDSettingsLookAndFeel.h"
#include "modules/KD_core/ui/Labels.h"
#include "modules/KD_core/ui/TooltipTexts.h"

#include <functional>
#include <memory>

// One line of a settings section: a right-aligned title in the label column,
// then its control. The section finds a row by its title.
class KDBaseSettingsComponent : public FloatPrecisionComponent
{
public:
    explicit KDBaseSettingsComponent (const juce::String& title);

    // The text whose width sets the option column.
    virtual juce::String getOptionText() = 0;

    juce::String getRowTitle() const { return titleLabel.getText(); }

    IlvaraLabel titleLabel { "", juce::Justification::right };
    float labelWidth = 1.0f;
    float optionLabelWidth = 1.0f;
    juce::SharedResourcePointer<KDFonts> fonts;

protected:
    void layoutTitle();
};

// A two-option row: two tick boxes in a radio group with their labels. On every
// change of the first option it calls onSelectionChanged and, with a key, writes
// the store (inverted when invertSettingsValue is set).
class KDToggleSettingComponent : public KDBaseSettingsComponent
{
public:
    KDToggleSettingComponent (const juce::String& title, const juce::String& settingsKey, int radioGroupId);

    void setOptionTexts (const juce::String& first, const juce::String& second);
    juce::String getOptionText() override { return firstOptionLabel.getText(); }
    void resized() override;

    // Shows a selection without calling anything.
    void showSelection (bool firstSelected);

    std::function<void (bool firstSelected)> onSelectionChanged;
    IlvaraLabel firstOptionLabel { "On", juce::Justification::left };
    IlvaraLabel secondOptionLabel { "Off", juce::Justification::left };
    KDSettingsTickToggleButton firstOptionButton, secondOptionButton;
    juce::String settingsKey;
    bool invertSettingsValue = false;

private:
    void firstOptionClicked();
};

// The small "info" picture that reports the pointer entering and leaving it.
class KDOggInfoIconComponent : public FloatPrecisionComponent
{
public:
    KDOggInfoIconComponent();

    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;

    std::function<void()> onMouseEnter = [] {};
    std::function<void()> onMouseExit = [] {};
    juce::Image iconImage;
};

// The recording-format row, with an info icon whose hover text is shown in the
// settings page (infoParent) so that it may overlap the rows around it.
class KDFormatToggleSettingsComponent : public KDToggleSettingComponent
{
public:
    KDFormatToggleSettingsComponent (FloatPrecisionComponent* infoParent, const juce::String& title,
                                     const juce::String& settingsKey, int radioGroupId);
    ~KDFormatToggleSettingsComponent() override;

    void resized() override;

    FloatPrecisionComponent* infoParent;
    KDOggInfoIconComponent infoIcon;
    std::unique_ptr<IlvaraLabel> infoLabel;
};

// The "Browse..." button of the folder row.
class KDRecordingDirectoryPickerButton : public FloatPrecisionTextButton
{
public:
    void paintButton (juce::Graphics& g, bool highlighted, bool down) override;

    juce::SharedResourcePointer<KDFonts> fonts;
    juce::SharedResourcePointer<KDColors> colours;
};

// The recordings-folder row: a "Browse..." button and the stored path. The
// folder chooser is a window of its own (not drawn inside the editor), and the
// path is shown exactly as chosen and stored.
class KDLocationSelectorComponent : public KDBaseSettingsComponent
{
public:
    explicit KDLocationSelectorComponent (const juce::String& title);

    juce::String getOptionText() override { return {}; }
    void resized() override;

    void openRecFolderPicker();
    // The chooser's result handler: an empty result (cancel) changes nothing.
    void setRecordingFolder (const juce::FileChooser& chooser);
    // Stores folder as the recordings folder and shows it.
    void applyChosenFolder (const juce::File& folder);

    // The stored recordings folder, empty when the store is unreadable.
    static juce::String readStoredFolder();

    KDRecordingDirectoryPickerButton browseButton;
    IlvaraLabel pathLabel { "Directory:", juce::Justification::left };
    std::unique_ptr<juce::FileChooser> folderChooser;
    juce::File defaultFolder;
    int formatOptionX = 0;
    juce::SharedResourcePointer<KDTooltipTexts> tooltipTexts;
    juce::SharedResourcePointer<KDColors> colours;

    static inline const juce::String noPathText { "DIRECTORY_PATH" };
};
