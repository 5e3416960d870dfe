/*
 * Puts two tabs and their pages side by side and wraps them in a popup with a close button. The
 * window owns the settings page and hands it to the tabbed component by reference, so
 * settingsComponent has to be declared before tabbedComponent. Tab clicks meet in
 * showSelectedPage(), which derives both pages' visibility from one tab's state.
 */
#include "modules/KD_core/editor/KDTabbedSettingsWindow.h"

KDTabbedSettingsComponent::KDTabbedSettingsComponent (KDSettingsComponent& page) : settingsPage (&page)
{
    for (auto* tab : std::initializer_list<KDSettingsTabButton*> { &inOutTabButton, &settingsTabButton })
    {
        addAndMakeVisible (tab);
        tab->setClickingTogglesState (true);
        tab->setRadioGroupId (tabRadioGroup);
        tab->onClick = [this] { showSelectedPage(); };
    }

    // Set silently, so the two calls below have to match it by hand: the first page visible, the
    // other hidden.
    inOutTabButton.setToggleState (true, juce::dontSendNotification);
    addAndMakeVisible (inOutSettings);
    addChildComponent (*settingsPage);
}

void KDTabbedSettingsComponent::showSelectedPage()
{
    // Both tabs call this during a switch, also the one being turned off. Reading the state, not
    // the sender, makes the last call settle on the right page.
    const auto settingsOn = settingsTabButton.getToggleState();
    settingsPage->setVisible (settingsOn);
    inOutSettings.setVisible (! settingsOn);
}

void KDTabbedSettingsComponent::resized()
{
    const auto x = floatBounds.getX(), y = floatBounds.getY(), w = floatBounds.getWidth(), h = floatBounds.getHeight();
    const auto t = 0.0025f * h;
    outlineThickness = t;
    cornerSize = 0.005f * h;

    inOutTabButton.setFloatBounds (x + t, y + t, 0.19f * w, 0.13f * h);
    settingsTabButton.setFloatBounds (x + t, y + t + 0.13f * h, 0.19f * w, 0.13f * h);

    // For w = 1000 and h = 600, t is 1.5: the page starts at x + 191.5 and is 807 wide, ending one
    // outline short of the right edge.
    const auto pageX = x + t + 0.19f * w, pageW = w - 2.0f * t - 0.19f * w, pageH = h - 2.0f * t;
    inOutSettings.setFloatBounds (pageX, y + t, pageW, pageH);
    settingsPage->setFloatBounds (pageX, y + t, pageW, pageH);
}

void KDTabbedSettingsComponent::paint (juce::Graphics& g)
{
    const auto r = floatBounds.reduced (0.5f * outlineThickness);
    g.setColour ((*colours)[0]);
    g.fillRoundedRectangle (r, cornerSize);
}

void KDTabbedSettingsComponent::paintOverChildren (juce::Graphics& g)
{
    // Insetting by half the thickness keeps the whole stroke inside the bounds; drawn after the
    // children, it is not covered by the pages.
    const auto r = floatBounds.reduced (0.5f * outlineThickness);
    g.setColour ((*colours)[1]);
    g.drawRoundedRectangle (r, cornerSize, outlineThickness);
}

//==============================================================================
KDTabbedSettingsWindow::KDTabbedSettingsWindow (bool showRecordingSection, bool showDspQuality)
    : settingsComponent (showRecordingSection, showDspQuality)
{
    inOutSettingsComponent = &tabbedComponent.inOutSettings;
    drawShadow = false;
    drawLogo = false;

    tooltipTexts->inputOutput.applyTo (tabbedComponent.inOutTabButton);
    tooltipTexts->settings.applyTo (tabbedComponent.settingsTabButton);

    addAndMakeVisible (tabbedComponent);
    // The tabbed component was just added in front, so the close button is raised again, without
    // taking the keyboard focus.
    if (quitButton != nullptr)
        quitButton->toFront (false);
    setOpaque (false);
}

void KDTabbedSettingsWindow::mouseDown (const juce::MouseEvent& e)
{
    KDPopupWindow::mouseDown (e);
    // Only a press on the window itself counts, not one forwarded from a child.
    if (e.eventComponent == this && quitButton != nullptr)
        quitButton->triggerClick();
}

void KDTabbedSettingsWindow::layoutComponents()
{
    const auto x = floatBounds.getX(), y = floatBounds.getY(), w = floatBounds.getWidth(), h = floatBounds.getHeight();
    // The strip left free on the right, 0.025 * w, is exactly the close button's width in
    // layoutQuitButton().
    tabbedComponent.setFloatBounds (x, y + 0.04f * h, 0.975f * w, 0.96f * h);
}

void KDTabbedSettingsWindow::layoutQuitButton()
{
    if (quitButton == nullptr)
        return;
    const auto x = floatBounds.getX(), y = floatBounds.getY(), w = floatBounds.getWidth();
    quitButton->setFloatBounds (x + w - 0.025f * w, y, 0.025f * w, 0.025f * w);
}
