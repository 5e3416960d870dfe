/*
 * Places the settings page under its title and hosts both in a popup whose height depends on how
 * many sections the page built for itself.
 */
#include "modules/KD_core/editor/KDPreferencesWindow.h"

KDPreferencesComponent::KDPreferencesComponent (bool showRecordingSection, bool showDspQuality)
    : settingsPage (showRecordingSection, showDspQuality)
{
    titleLabel.setColour (juce::Label::textColourId, (*colours)[10]);
    addAndMakeVisible (titleLabel);
    addAndMakeVisible (settingsPage);
    // The page reaches up behind the title; the title stays readable in front.
    titleLabel.toFront (false);
}

void KDPreferencesComponent::resized()
{
    const auto x = floatBounds.getX(), y = floatBounds.getY(), w = floatBounds.getWidth(), h = floatBounds.getHeight();
    // The title scales with the parent's height, not with this component's own; without a parent
    // the own height stands in.
    const auto P = getParentComponent() != nullptr ? (float) getParentComponent()->getHeight() : h;

    // The page starts 0.015 of the width higher and grows by the same amount, so its bottom edge
    // stays where it was.
    settingsPage.setFloatBounds (x, y - 0.015f * w, w, h + 0.015f * w);
    titleHeight = 0.038f * P;
    titleLabel.setFloatBoundsFromCentre ((*fonts)[2], x + 0.5f * w, y + 0.5f * titleHeight, 0.25f * w, 0.5f * titleHeight);
}

//==============================================================================
KDPreferencesWindow::KDPreferencesWindow (bool showRecordingSection, bool showDspQuality)
    : PopupWrapper (std::make_unique<KDPreferencesComponent> (showRecordingSection, showDspQuality))
{
    preferencesComponent = static_cast<KDPreferencesComponent*> (getContent());

    // Sections right after construction, before the editor adds "Preferences".
    const auto oneSection = preferencesComponent->settingsPage.sections.size() == 1;
    // Exactly one flag set gives one section and 0.2; both or neither gives 0.33.
    contentHeightRatio = oneSection ? 0.2f : 0.33f;
    quitSizeFactor = 0.042857144f;
    quitOffsetX = -0.2f;
    quitOffsetY = oneSection ? -1.1f : -0.7f;
}
