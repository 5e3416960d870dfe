/*
 * Shows a mute switch above an audio device panel and keeps both laid out in proportion to the
 * page. The page starts without a panel; setDeviceManager() builds one, ties the switch to the
 * caller's mute value and lays everything out again. Until then rescanDevices() does nothing and
 * resized() places only the switch and its label.
 */
#include "modules/KD_core/editor/KDStandaloneInOutSettingsComponent.h"

KDMuteToggleButton::KDMuteToggleButton (const juce::String& on, const juce::String& off) : onText (on), offText (off)
{
}

void KDMuteToggleButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    const auto r = floatBounds;
    g.setColour ((*colours)[down ? 26 : (highlighted ? 27 : 28)]);
    g.fillRoundedRectangle (r, 0.15f * r.getHeight());

    g.setColour ((*colours)[30]);
    g.setFont ((*fonts)[1].withHeight (0.55f * r.getHeight()));
    g.drawText (getToggleState() ? onText : offText, r, juce::Justification::centred, true);
}

//==============================================================================
KDStandaloneInOutSettingsComponent::KDStandaloneInOutSettingsComponent()
{
    setLookAndFeel (&lookAndFeel);
    tooltipTexts->mute.applyTo (muteToggle);
    muteToggle.setClickingTogglesState (true);
    addAndMakeVisible (muteToggle);
    addAndMakeVisible (feedbackLabel);
}

KDStandaloneInOutSettingsComponent::~KDStandaloneInOutSettingsComponent()
{
    // Components hold a plain pointer to their look and feel, so it is cleared before the
    // lookAndFeel member is destroyed.
    setLookAndFeel (nullptr);
    deviceSelector.reset();
}

void KDStandaloneInOutSettingsComponent::setDeviceManager (juce::AudioDeviceManager& deviceManager, int maxInputChannels,
                                                            int maxOutputChannels, juce::Value& muteValue)
{
    maxInputs = juce::jmax (0, maxInputChannels);
    maxOutputs = juce::jmax (0, maxOutputChannels);

    deviceSelector = std::make_unique<KDAudioDeviceSelectorComponent> (deviceManager, 0, maxInputs, 0, maxOutputs,
                                                                       false, false, false, false);
    addAndMakeVisible (*deviceSelector);
    // referTo makes the switch share the caller's value: a click changes it, and a change made
    // elsewhere moves the switch.
    muteToggle.getToggleStateValue().referTo (muteValue);
    // The page's own size has not changed, so nothing else would give the new panel its bounds.
    resized();
}

void KDStandaloneInOutSettingsComponent::rescanDevices()
{
    if (deviceSelector != nullptr)
        deviceSelector->rescanDevices();
}

void KDStandaloneInOutSettingsComponent::paint (juce::Graphics& g)
{
    g.setColour ((*colours)[1]);
    g.fillRect (floatBounds);
}

void KDStandaloneInOutSettingsComponent::resized()
{
    const auto x = floatBounds.getX(), y = floatBounds.getY(), W = floatBounds.getWidth(), H = floatBounds.getHeight();
    const auto b = 0.03f * W;

    muteToggle.setFloatBounds (x + 0.32f * W, y + 0.03f * H, 3.4f * 1.7f * b, 1.7f * b);
    const auto toggleCentreY = y + 0.03f * H + 0.5f * 1.7f * b;
    feedbackLabel.setFloatBounds ((*fonts)[2], x + 0.015f * W, toggleCentreY - 0.5f * b, 0.32f * W - 0.03f * W, b);

    if (deviceSelector != nullptr)
    {
        // The fields are filled before setFloatBounds, so a layout it starts finds the new values.
        deviceSelector->labelX = x + 0.015f * W;
        deviceSelector->labelWidth = 0.32f * W - 0.03f * W;
        deviceSelector->comboX = 0.32f * W;
        deviceSelector->rowHeight = 1.5f * b;
        deviceSelector->labelHeight = b;
        deviceSelector->rowGap = 0.03f * H;
        // For W = 1000 and H = 600, b is 30: the switch is 51 high from y + 18, the panel starts
        // at y + 87 and is 495 high, leaving 18 below.
        deviceSelector->setFloatBounds (x, y + 1.7f * b + 0.06f * H, W, juce::jmax (0.0f, H - 1.7f * b - 0.09f * H));
    }
}
