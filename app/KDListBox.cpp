/*
 * Fills the list with the page colour and draws the well over it, after bringing the rows up to
 * date once.
 */
#include "app/KDListBox.h"

KDListBox::KDListBox (const juce::String& nameToUse, juce::ListBoxModel* modelToUse)
    : juce::ListBox (nameToUse, modelToUse)
{
}

void KDListBox::paint (juce::Graphics& g)
{
    if (! contentInitialised)
    {
        contentInitialised = true;
        updateContent();
    }

    g.setColour ((*colours)[1]);
    g.fillRect (getLocalBounds());

    // The corner radius follows the width: 3 pixels for 300.
    g.setColour ((*colours)[2]);
    g.fillRoundedRectangle (localArea, localArea.getWidth() * 0.01f);
}

void KDListBox::paintOverChildren (juce::Graphics&)
{
    // No outline: the outline thickness only insets the rows.
}
