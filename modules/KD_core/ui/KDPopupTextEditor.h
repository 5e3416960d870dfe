#pragma once

#include "modules/KD_core/ui/FloatPrecisionComponents.h"
#include "modules/KD_core/ui/Palettes.h"

// The single-line, centred text field of popups (the name of a take), at most
// 34 characters; in password style every character shows as a bullet. It has
// a caret only while it has the keyboard focus: JUCE's caret blinks on a timer
// of its own from its first placing on, focused or not, shown or not.
class KDPopupTextEditor : public FloatPrecisionTextEditor
{
public:
    explicit KDPopupTextEditor (bool passwordStyle);

    void focusGained (FocusChangeType cause) override;
    void focusLost (FocusChangeType cause) override;

    static constexpr int maxLength = 34;

private:
    void showCaret (bool shouldShow);

    juce::SharedResourcePointer<KDPopupColors> popupColors;
};

// Draws the text field as a black rounded rectangle without an outline.
class KDPopupTextEditorLookAndFeel : public juce::LookAndFeel_V4
{
public:
    KDPopupTextEditorLookAndFeel();

    void fillTextEditorBackground (juce::Graphics& g, int width, int height, juce::TextEditor& editor) override;
    void drawTextEditorOutline (juce::Graphics&, int, int, juce::TextEditor&) override {}

private:
    juce::SharedResourcePointer<KDPopupColors> popupColors;
};
