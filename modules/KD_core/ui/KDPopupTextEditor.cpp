/*
 * Sets up the popup text field from the shared palette and ties its caret to keyboard focus; a
 * matching look-and-feel paints the field's black rounded background.
 */
#include "modules/KD_core/ui/KDPopupTextEditor.h"


KDPopupTextEditor::KDPopupTextEditor (bool passwordStyle) : FloatPrecisionTextEditor ({}, 0)
{
    setIndents (0, 0);
    setJustification (juce::Justification::centred);
    if (passwordStyle)
        setPasswordCharacter ((juce::juce_wchar) 0x2022);
    setInputRestrictions (maxLength, {});
    const auto& c = *popupColors;
    // Selected text keeps the normal text colour, so only the highlight behind it marks a
    // selection.
    setColour (juce::TextEditor::textColourId, c[3]);
    setColour (juce::TextEditor::highlightedTextColourId, c[3]);
    setColour (juce::TextEditor::backgroundColourId, c[4]);
    setColour (juce::TextEditor::highlightColourId, c[5]);
    showCaret (false);
}

void KDPopupTextEditor::focusGained (FocusChangeType cause)
{
    showCaret (true);
    FloatPrecisionTextEditor::focusGained (cause);
}

void KDPopupTextEditor::focusLost (FocusChangeType cause)
{
    // The base class handles the loss first and the caret is hidden last, so the field ends up
    // without one.
    FloatPrecisionTextEditor::focusLost (cause);
    showCaret (false);
}

void KDPopupTextEditor::showCaret (bool shouldShow)
{
    setCaretVisible (shouldShow);
    setMouseCursor (juce::MouseCursor::IBeamCursor); // a text field's pointer either way
}

KDPopupTextEditorLookAndFeel::KDPopupTextEditorLookAndFeel()
{
    const auto& c = *popupColors;
    setColour (juce::TextEditor::textColourId, c[3]);
    setColour (juce::TextEditor::highlightedTextColourId, c[3]);
    setColour (juce::TextEditor::backgroundColourId, c[4]);
    setColour (juce::TextEditor::highlightColourId, c[5]);
}

void KDPopupTextEditorLookAndFeel::fillTextEditorBackground (juce::Graphics& g, int, int height, juce::TextEditor& editor)
{
    // The fill is black whatever backgroundColourId holds. The corner radius follows the height:
    // 40 gives 2.4.
    g.setColour (juce::Colours::black);
    g.fillRoundedRectangle (editor.getLocalBounds().toFloat(), 0.06f * (float) height);
}
