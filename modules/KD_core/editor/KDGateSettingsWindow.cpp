#include "modules/KD_core/editor/KDGateSettingsWindow.h"

KDGateSettingsWindow::KDGateSettingsWindow (juce::AudioProcessorValueTreeState& state)
    : content (std::make_unique<KDGateSettingsComponent> (state)), gateComponent (content.get())
{
    drawLogo = false;
    drawShadow = false;
    addAndMakeVisible (*content);
    if (quitButton != nullptr)
        quitButton->toFront (false);
}

void KDGateSettingsWindow::mouseDown (const juce::MouseEvent& e)
{
    if (e.eventComponent == this)
        closeWindow();
}

void KDGateSettingsWindow::layoutComponents()
{
    const auto x = floatBounds.getX() + margin, y = floatBounds.getY() + margin;
    const auto w = floatBounds.getWidth() - 2.0f * margin, h = floatBounds.getHeight() - 2.0f * margin;
    const auto ch = contentHeightRatio * w;
    content->setFloatBounds (x, y + h - ch, w, ch);
}

void KDGateSettingsWindow::layoutQuitButton()
{
    if (quitButton == nullptr)
        return;
    const auto x = floatBounds.getX() + margin, y = floatBounds.getY() + margin;
    const auto w = floatBounds.getWidth() - 2.0f * margin;
    const auto s = quitSizeFactor * w;
    quitButton->setFloatBounds (x + w + quitOffsetX * s, y + quitOffsetY * s, s, s);
}
