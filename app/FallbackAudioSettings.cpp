/*
 * Puts an optional input-mute switch above JUCE's device selector and shows the pair in a dialog.
 * The switch is bound to the holder's own mute value, so no copy is kept here to go stale.
 */
#include "app/FallbackAudioSettings.h"

namespace kd
{
FallbackAudioSettings::FallbackAudioSettings (juce::KalderStandalonePluginHolder& holder)
    : selector (holder.deviceManager,
                0, juce::jmax (2, holder.getNumInputChannels()),
                0, juce::jmax (2, holder.getNumOutputChannels()),
                false, false, true, false)
{
    addAndMakeVisible (selector);

    if (holder.processorHasPotentialFeedbackLoop)
    {
        protectionToggle.getToggleStateValue().referTo (holder.shouldMuteInput);
        // Attached on its left, the label follows the toggle, so resized places only the toggle.
        protectionLabel.attachToComponent (&protectionToggle, true);
        addAndMakeVisible (protectionToggle);
    }

    // Comes last because it calls resized, which needs to know whether the toggle is visible.
    setSize (500, 420);
}

void FallbackAudioSettings::resized()
{
    auto area = getLocalBounds().reduced (8);

    if (protectionToggle.isVisible())
    {
        auto row = area.removeFromTop (28);
        // The share left free is for the label: at 500 wide the row is 484, so the toggle starts
        // 169 pixels into it.
        protectionToggle.setBounds (row.withTrimmedLeft (juce::roundToInt (row.getWidth() * 0.35f)));
        area.removeFromTop (8);
    }

    selector.setBounds (area);
}

juce::DialogWindow* FallbackAudioSettings::launch (juce::KalderStandalonePluginHolder& holder, juce::Component* parent)
{
    juce::DialogWindow::LaunchOptions options;
    options.content.setOwned (new FallbackAudioSettings (holder));
    options.dialogTitle = TRANS ("Audio Settings");
    options.dialogBackgroundColour = parent != nullptr ? parent->getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId)
                                                       : juce::Colours::darkgrey;
    options.componentToCentreAround = parent;
    options.escapeKeyTriggersCloseButton = true;
    options.useNativeTitleBar = true;
    options.resizable = false;
    return options.launchAsync();
}
} // namespace kd
