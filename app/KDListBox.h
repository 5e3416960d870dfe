#pragma once

#include "modules/KD_core/ui/Palettes.h"

#include <juce_gui_basics/juce_gui_basics.h>

/*  A list box drawn as a dark rounded well on the page colour, with no outline.
    The owner writes localArea: the exact (sub-pixel) rectangle of the well inside
    the list's whole-pixel bounds. The rows are drawn on top by the model.
    Message thread only. */
class KDListBox : public juce::ListBox
{
public:
    explicit KDListBox (const juce::String& nameToUse = {}, juce::ListBoxModel* modelToUse = nullptr);

    void paint (juce::Graphics& g) override;
    void paintOverChildren (juce::Graphics& g) override;

    juce::Rectangle<float> localArea;                // x, y, width, height inside the integer bounds
    juce::SharedResourcePointer<KDColors> colours;
    bool contentInitialised = false;                 // rows brought up to date at the first paint

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KDListBox)
};
