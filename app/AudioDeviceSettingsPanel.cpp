/*
 * Shows one audio device type's devices, channels, sample rates and buffer sizes, and applies the
 * user's choices to the device manager. A combo change goes to updateConfig, which edits a copy of
 * the manager's current set-up and hands it back; a tick in a channel list takes the same road
 * through flipEnablement. The manager's change message then returns through changeListenerCallback
 * to updateAllControls, which makes, refills or removes controls to match the device that is
 * really open. The manager is therefore the one holder of the state, and the controls only mirror
 * it. Positions come from the enclosing KDDeviceSelector, without which resized does nothing.
 */
#include "app/AudioDeviceSettingsPanel.h"

#include "app/KDDeviceSelector.h"

#include <cmath>

namespace
{
// Whole-pixel bounds of a float rectangle, each value truncated towards zero.
juce::Rectangle<int> truncated (float x, float y, float w, float h)
{
    return { (int) x, (int) y, (int) w, (int) h };
}
} // namespace

//==============================================================================
AudioDeviceSettingsPanel::AudioDeviceSettingsPanel (juce::AudioIODeviceType& typeToShow,
                                                    const AudioDeviceSetupDetails& setupDetails,
                                                    bool hideAdvancedOptionsWithButton)
    : type (typeToShow), setup (setupDetails)
{
    // The manager is used without a null check from here to the destructor, so it must exist now
    // and outlive the panel. The assertion stops debug builds only.
    jassert (setup.manager != nullptr);

    if (hideAdvancedOptionsWithButton)
    {
        showAdvancedSettingsButton = std::make_unique<juce::TextButton> (TRANS ("Show advanced settings..."));
        addAndMakeVisible (*showAdvancedSettingsButton);
        showAdvancedSettingsButton->setClickingTogglesState (true);
        showAdvancedSettingsButton->onClick = [this] { toggleAdvancedSettings(); };
    }

    // JUCE requires a scan before a type is asked for its device names, which addNamesToDeviceBox
    // does. The device controls themselves are not made here but in updateAllControls.
    type.scanForDevices();
    setup.manager->addChangeListener (this);
}

AudioDeviceSettingsPanel::~AudioDeviceSettingsPanel()
{
    // The manager lives longer than the panel, and a change message sent after this point would
    // otherwise reach a destroyed listener.
    setup.manager->removeChangeListener (this);
}

void AudioDeviceSettingsPanel::changeListenerCallback (juce::ChangeBroadcaster*)
{
    // The sender needs no checking: the panel registers itself with the manager alone.
    updateAllControls();
}

//==============================================================================
juce::String AudioDeviceSettingsPanel::getNoDeviceString()
{
    // Only the word goes through the translation; the angle brackets stay outside, so the key to
    // translate is plain "none".
    return "<< " + TRANS ("none") + " >>";
}

juce::String AudioDeviceSettingsPanel::getSampleRateText (int rate)
{
    return juce::String (rate) + " Hz";
}

juce::String AudioDeviceSettingsPanel::getBufferSizeText (int samples, double rate)
{
    if (! (rate > 0.0)) // devices that do not report their rate
        rate = 48000.0;

    return juce::String (samples) + " samples (" + juce::String ((double) samples * 1000.0 / rate, 1) + " ms)";
}

//==============================================================================
void AudioDeviceSettingsPanel::updateAllControls()
{
    // These four cope with having no open device. The channel lists, sample rate and buffer size
    // below need one, as they are filled from what it reports.
    updateOutputsComboBox();
    updateInputsComboBox();
    updateControlPanelButton();
    updateResetButton();

    if (auto* currentDevice = setup.manager->getCurrentAudioDevice())
    {
        // A list appears only where there is something to choose. With a minimum of 2 and a device
        // of 2 outputs, 2 < 2 fails and the list goes, since both channels must stay on anyway.
        if (setup.maxNumOutputChannels > 0 && setup.minNumOutputChannels < currentDevice->getOutputChannelNames().size())
        {
            if (outputChanList == nullptr)
            {
                outputChanList = std::make_unique<ChannelSelectorListBox> (setup, ChannelSelectorListBox::audioOutputType);
                addAndMakeVisible (*outputChanList);
                outputChanLabel = std::make_unique<juce::Label> (juce::String(), TRANS ("Output channels:"));
                outputChanLabel->setJustificationType (juce::Justification::centredRight);
                addAndMakeVisible (*outputChanLabel);
            }

            // The list object survives a change of device, so its names and row count have to be
            // fetched again each time.
            outputChanList->refresh();
        }
        else
        {
            outputChanLabel.reset();
            outputChanList.reset();
        }

        // The same rule as for the outputs, with the input limits and the device's input names.
        if (setup.maxNumInputChannels > 0 && setup.minNumInputChannels < currentDevice->getInputChannelNames().size())
        {
            if (inputChanList == nullptr)
            {
                inputChanList = std::make_unique<ChannelSelectorListBox> (setup, ChannelSelectorListBox::audioInputType);
                addAndMakeVisible (*inputChanList);
                inputChanLabel = std::make_unique<juce::Label> (juce::String(), TRANS ("Input channels:"));
                inputChanLabel->setJustificationType (juce::Justification::centredRight);
                addAndMakeVisible (*inputChanLabel);
            }

            inputChanList->refresh();
        }
        else
        {
            inputChanLabel.reset();
            inputChanList.reset();
        }

        updateSampleRateComboBox (currentDevice);
        updateBufferSizeComboBox (currentDevice);
    }
    else
    {
        // Without a device there are no channels, rates or sizes to offer, so these controls are
        // destroyed, not just hidden. The update functions make them anew when a device opens.
        inputChanLabel.reset();
        outputChanLabel.reset();
        sampleRateLabel.reset();
        bufferSizeLabel.reset();

        inputChanList.reset();
        outputChanList.reset();
        sampleRateDropDown.reset();
        bufferSizeDropDown.reset();

        // -1 is the id addNamesToDeviceBox gives the "none" entry. No notification, or showing the
        // state would call updateConfig and change it.
        if (outputDeviceDropDown != nullptr)
            outputDeviceDropDown->setSelectedId (-1, juce::dontSendNotification);

        if (inputDeviceDropDown != nullptr)
            inputDeviceDropDown->setSelectedId (-1, juce::dontSendNotification);
    }

    // Without an open device only the two device combos remain: a test tone or an
    // input level has nothing to go to or come from.
    const auto deviceOpen = setup.manager->getCurrentAudioDevice() != nullptr;

    if (testButton != nullptr)
        testButton->setVisible (deviceOpen);

    if (inputLevelMeter != nullptr)
        inputLevelMeter->setVisible (deviceOpen);

    // Sent once the controls exist, so those made in this pass are told too.
    sendLookAndFeelChange();
    // The children are placed first because the height is taken from their positions. If setSize
    // changes the height, resized runs again with the same outcome: it uses the panel's width but
    // not its height, so the size settles.
    resized();
    setSize (getWidth(), getLowestY() + 4);
}

int AudioDeviceSettingsPanel::getLowestY() const
{
    // Hidden children count as well, so the height does not shrink when the test button is merely
    // made invisible. Controls without bounds end at 0 and add nothing.
    int y = 0;

    for (auto* c : getChildren())
        y = juce::jmax (y, c->getBottom());

    return y;
}

//==============================================================================
void AudioDeviceSettingsPanel::addNamesToDeviceBox (juce::ComboBox& combo, bool isInputs)
{
    // Fills the box from the type's last scan and leaves "none" selected; the callers follow with
    // showCorrectDeviceName to select the open device.
    const auto names = type.getDeviceNames (isInputs);

    combo.clear (juce::dontSendNotification);

    // Ids are the name's index plus one, because a JUCE combo box reserves 0 for "nothing
    // selected". "None" takes -1, so a negative id means no device throughout this panel.
    for (int i = 0; i < names.size(); ++i)
        combo.addItem (names[i], i + 1);

    combo.addItem (getNoDeviceString(), -1);
    combo.setSelectedId (-1, juce::dontSendNotification);
}

void AudioDeviceSettingsPanel::showCorrectDeviceName (juce::ComboBox* box, bool isInput)
{
    // A side without a combo arrives here as null: the update functions and updateConfig call this
    // without checking first.
    if (box == nullptr)
        return;

    auto* currentDevice = setup.manager->getCurrentAudioDevice();
    // The index is negative when no device is open or the open one is not found in this type.
    // Otherwise it is turned into the id of addNamesToDeviceBox: index 2 selects id 3.
    const auto index = currentDevice != nullptr ? type.getIndexOfDevice (currentDevice, isInput) : -1;

    box->setSelectedId (index < 0 ? -1 : index + 1, juce::dontSendNotification);

    // The test tone needs an output, so only the output side decides whether the button works.
    if (testButton != nullptr && ! isInput)
        testButton->setEnabled (index >= 0);
}

void AudioDeviceSettingsPanel::updateOutputsComboBox()
{
    // A type whose devices are input and output in one gets its single combo here, even when no
    // output channels are wanted; the label then reads "Device:".
    if (setup.maxNumOutputChannels > 0 || ! type.hasSeparateInputsAndOutputs())
    {
        if (outputDeviceDropDown == nullptr)
        {
            outputDeviceDropDown = std::make_unique<juce::ComboBox>();
            outputDeviceDropDown->onChange = [this] { updateConfig (true, false, false, false); };
            addAndMakeVisible (*outputDeviceDropDown);

            outputDeviceLabel = std::make_unique<juce::Label> (juce::String(),
                                                               type.hasSeparateInputsAndOutputs() ? TRANS ("Output:") : TRANS ("Device:"));
            outputDeviceLabel->setJustificationType (juce::Justification::centredRight);
            addAndMakeVisible (*outputDeviceLabel);

            if (setup.maxNumOutputChannels > 0)
            {
                testButton = std::make_unique<juce::TextButton> (TRANS ("Test"), TRANS ("Plays a test tone"));
                addAndMakeVisible (*testButton);
                testButton->onClick = [this] { setup.manager->playTestSound(); };
            }
        }

        // Refilled on each update, while the combo and its handler are kept. The refill selects
        // "none", so showCorrectDeviceName has to come after it.
        addNamesToDeviceBox (*outputDeviceDropDown, false);
    }

    showCorrectDeviceName (outputDeviceDropDown.get(), false);
}

void AudioDeviceSettingsPanel::updateInputsComboBox()
{
    // For a type with combined devices the output combo already chooses the input too, so neither
    // a second combo nor the level meter is made.
    if (setup.maxNumInputChannels > 0 && type.hasSeparateInputsAndOutputs())
    {
        if (inputDeviceDropDown == nullptr)
        {
            inputDeviceDropDown = std::make_unique<juce::ComboBox>();
            inputDeviceDropDown->onChange = [this] { updateConfig (false, true, false, false); };
            addAndMakeVisible (*inputDeviceDropDown);

            inputDeviceLabel = std::make_unique<juce::Label> (juce::String(), TRANS ("Input:"));
            inputDeviceLabel->setJustificationType (juce::Justification::centredRight);
            addAndMakeVisible (*inputDeviceLabel);

            inputLevelMeter = std::make_unique<SimpleDeviceManagerInputLevelMeter> (*setup.manager);
            addAndMakeVisible (*inputLevelMeter);
        }

        addNamesToDeviceBox (*inputDeviceDropDown, true);
    }

    showCorrectDeviceName (inputDeviceDropDown.get(), true);
}

void AudioDeviceSettingsPanel::updateControlPanelButton()
{
    auto* currentDevice = setup.manager->getCurrentAudioDevice();
    // The old button is dropped first, so a device without a control panel ends up with none.
    showUIButton.reset();

    if (currentDevice != nullptr && currentDevice->hasControlPanel())
    {
        showUIButton = std::make_unique<juce::TextButton> (TRANS ("Control Panel"), TRANS ("Opens the device's own control panel"));
        addAndMakeVisible (*showUIButton);
        showUIButton->onClick = [this] { showDeviceUIPanel(); };
    }

    resized();
}

void AudioDeviceSettingsPanel::updateResetButton()
{
    // Offered on the same condition as the control panel button, but an existing button is kept
    // from one update to the next and removed only when the condition fails.
    if (auto* currentDevice = setup.manager->getCurrentAudioDevice(); currentDevice != nullptr && currentDevice->hasControlPanel())
    {
        if (resetDeviceButton == nullptr)
        {
            resetDeviceButton = std::make_unique<juce::TextButton> (
                TRANS ("Reset Device"),
                TRANS ("Resets the audio interface - sometimes needed after changing a device's properties in its custom control panel"));
            addAndMakeVisible (*resetDeviceButton);
            resetDeviceButton->onClick = [this] { resetDevice(); };
            resized();
        }

        return;
    }

    resetDeviceButton.reset();
}

void AudioDeviceSettingsPanel::updateSampleRateComboBox (juce::AudioIODevice* currentDevice)
{
    if (sampleRateDropDown == nullptr)
    {
        sampleRateDropDown = std::make_unique<juce::ComboBox>();
        addAndMakeVisible (*sampleRateDropDown);

        sampleRateLabel = std::make_unique<juce::Label> (juce::String(), TRANS ("Sample rate:"));
        sampleRateLabel->setJustificationType (juce::Justification::centredRight);
        addAndMakeVisible (*sampleRateLabel);
    }
    else
    {
        // Without notification: an asynchronous change message from the refill
        // would reach the handler attached below and apply the rate again.
        sampleRateDropDown->clear (juce::dontSendNotification);
        sampleRateDropDown->onChange = nullptr;
    }

    for (auto rate : currentDevice->getAvailableSampleRates())
    {
        // The rate in whole Hz doubles as the item's id, which is how updateConfig gets it back:
        // picking "44100 Hz" yields id 44100.
        const auto intRate = juce::roundToInt (rate);
        sampleRateDropDown->addItem (getSampleRateText (intRate), intRate);
    }

    // Set by text, not by id, so that a current rate missing from the device's list is still
    // shown. The selected id is then 0, which updateConfig ignores.
    sampleRateDropDown->setText (getSampleRateText (juce::roundToInt (currentDevice->getCurrentSampleRate())), juce::dontSendNotification);
    // Attached only after the list is filled and the current rate shown, so that it answers the
    // user's choices alone.
    sampleRateDropDown->onChange = [this] { updateConfig (false, false, true, false); };
}

void AudioDeviceSettingsPanel::updateBufferSizeComboBox (juce::AudioIODevice* currentDevice)
{
    if (bufferSizeDropDown == nullptr)
    {
        bufferSizeDropDown = std::make_unique<juce::ComboBox>();
        addAndMakeVisible (*bufferSizeDropDown);

        bufferSizeLabel = std::make_unique<juce::Label> (juce::String(), TRANS ("Audio buffer size:"));
        bufferSizeLabel->setJustificationType (juce::Justification::centredRight);
        addAndMakeVisible (*bufferSizeLabel);
    }
    else
    {
        bufferSizeDropDown->clear (juce::dontSendNotification);
        bufferSizeDropDown->onChange = nullptr;
    }

    // The rate is needed for the milliseconds in the item texts, so a change of rate makes these
    // texts stale; updateAllControls refills them.
    const auto currentRate = currentDevice->getCurrentSampleRate();

    // As with the rates, the size itself is the id that updateConfig reads back.
    for (auto size : currentDevice->getAvailableBufferSizes())
        bufferSizeDropDown->addItem (getBufferSizeText (size, currentRate), size);

    // Selected by id, so a current size that the device does not list leaves the box blank.
    bufferSizeDropDown->setSelectedId (currentDevice->getCurrentBufferSizeSamples(), juce::dontSendNotification);
    bufferSizeDropDown->onChange = [this] { updateConfig (false, false, false, true); };
}

//==============================================================================
void AudioDeviceSettingsPanel::updateConfig (bool outputDeviceChanged, bool inputDeviceChanged, bool sampleRateChanged,
                                             bool bufferSizeChanged)
{
    auto& manager = *setup.manager;
    // Kept unedited so that the input device's name can be compared after the change.
    const auto previous = manager.getAudioDeviceSetup();
    auto config = previous;
    juce::String error;

    if (outputDeviceChanged || inputDeviceChanged)
    {
        // Both names are taken from their combos, whichever one changed. "None" becomes an empty
        // name, which means no device on that side; a side without a combo keeps the manager's
        // name.
        if (outputDeviceDropDown != nullptr)
            config.outputDeviceName = outputDeviceDropDown->getSelectedId() < 0 ? juce::String() : outputDeviceDropDown->getText();

        if (inputDeviceDropDown != nullptr)
            config.inputDeviceName = inputDeviceDropDown->getSelectedId() < 0 ? juce::String() : inputDeviceDropDown->getText();

        // One combo stands for both directions here, so the input must follow it or it would still
        // name the former device.
        if (! type.hasSeparateInputsAndOutputs())
            config.inputDeviceName = config.outputDeviceName;

        // Only one side's flag is touched. A new output device gets the manager's default
        // channels, as the old channel choice may not fit it.
        if (inputDeviceChanged)
            config.useDefaultInputChannels = false; // the chosen input channels stay
        else
            config.useDefaultOutputChannels = true;

        // The second argument marks the set-up as the user's own choice, so the manager includes
        // it in the state it saves. The returned text is empty on success.
        error = manager.setAudioDeviceSetup (config, true);

        // The chosen channels stay where the new input device has them; a device
        // that has none of them would open silent and with nothing ticked.
        if (error.isEmpty() && config.inputDeviceName != previous.inputDeviceName)
            error = openFirstInputIfNoneIsActive (manager, setup.maxNumInputChannels);

        // Shows at once what is really open: after a failure that may differ from the entry the
        // user picked.
        showCorrectDeviceName (inputDeviceDropDown.get(), true);
        showCorrectDeviceName (outputDeviceDropDown.get(), false);

        updateControlPanelButton();
        resized();
    }
    else if (sampleRateChanged)
    {
        // Id 0 stands for a text that matches no item, such as an unlisted current rate, and is
        // not a rate to apply.
        if (sampleRateDropDown != nullptr && sampleRateDropDown->getSelectedId() > 0)
        {
            config.sampleRate = sampleRateDropDown->getSelectedId();
            error = manager.setAudioDeviceSetup (config, true);
        }
    }
    else if (bufferSizeChanged)
    {
        if (bufferSizeDropDown != nullptr && bufferSizeDropDown->getSelectedId() > 0)
        {
            config.bufferSize = bufferSizeDropDown->getSelectedId();
            error = manager.setAudioDeviceSetup (config, true);
        }
    }

    // Reached by all three branches; the error is still empty where nothing was applied.
    if (error.isNotEmpty())
        showErrorBox (error);
}

juce::String AudioDeviceSettingsPanel::openFirstInputIfNoneIsActive (juce::AudioDeviceManager& manager, int maxInputChannels)
{
    auto* device = manager.getCurrentAudioDevice();
    auto config = manager.getAudioDeviceSetup(); // the channels the device really opened

    // Nothing to do without an open device, without inputs wanted or offered, or when a channel is
    // already on. The empty result counts as success for updateConfig.
    if (device == nullptr || maxInputChannels <= 0 || config.inputDeviceName.isEmpty() || ! config.inputChannels.isZero()
        || device->getInputChannelNames().isEmpty())
        return {};

    // With the default flag on, the manager would choose channels itself and disregard the bit set
    // below.
    config.useDefaultInputChannels = false;
    config.inputChannels.setBit (0);
    return manager.setAudioDeviceSetup (config, true);
}

//==============================================================================
void AudioDeviceSettingsPanel::showErrorBox (const juce::String& error)
{
    // The asynchronous box returns at once, so the caller is not held up until the user closes it.
    juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, TRANS ("Error when trying to open audio device!"), error);
}

bool AudioDeviceSettingsPanel::showDeviceControlPanel()
{
    if (auto* device = setup.manager->getCurrentAudioDevice())
    {
        // A bare modal window that blocks input to the program's other components while the
        // device's own panel is open. It is local, so its modal state ends when the call returns.
        juce::Component modalWindow;
        modalWindow.setOpaque (true);
        modalWindow.addToDesktop (0);
        modalWindow.enterModalState();

        return device->showControlPanel();
    }

    return false;
}

void AudioDeviceSettingsPanel::showDeviceUIPanel()
{
    // A true result is taken to mean that settings may have changed, so the device is closed and
    // opened again to pick them up. Without a device the result is false and nothing happens.
    if (showDeviceControlPanel())
    {
        setup.manager->closeAudioDevice();
        setup.manager->restartLastAudioDevice();

        // The device's panel may have left another window in front.
        if (auto* top = getTopLevelComponent())
            top->toFront (true);
    }
}

void AudioDeviceSettingsPanel::resetDevice()
{
    // Reopens the device with its last set-up, as after the control panel but without showing one.
    setup.manager->closeAudioDevice();
    setup.manager->restartLastAudioDevice();
}

void AudioDeviceSettingsPanel::toggleAdvancedSettings()
{
    // The click has flipped the toggle state before this runs, so the state read is the new one:
    // on gives "Hide advanced settings...".
    showAdvancedSettingsButton->setButtonText ((showAdvancedSettingsButton->getToggleState() ? "Hide " : "Show ")
                                               + juce::String ("advanced settings..."));
    resized();
}

//==============================================================================
void AudioDeviceSettingsPanel::resized()
{
    // The measures below belong to the selector, so until the panel sits inside one there is
    // nothing to lay out with.
    auto* selector = findParentComponentOfClass<KDDeviceSelector>();

    if (selector == nullptr)
        return;

    const auto r = selector->rowHeight;
    const auto l = selector->labelHeight;
    const auto g = selector->rowGap;
    const auto x = selector->comboX;
    // The fractional width is preferred, to avoid building on a width already rounded to pixels;
    // the component's own serves while floatBounds is not set.
    const auto w = floatBounds.getWidth() > 0.0f ? floatBounds.getWidth() : (float) getWidth();
    const auto halfW = w / 2.0f;

    // Top edges of the rows: input, output, input channels, output channels, sample rate, buffer
    // size, then the button row. Lists take three rows. With r = 20, g = 5 and a start of 0 they
    // are 0, 25, 50, 115, 180, 205 and 237.5. The space is reserved even where a control is
    // absent, so the others do not move.
    const auto y0 = floatBounds.getY();
    const auto y1 = y0 + r + g;
    const auto y2 = y1 + r + g;
    const auto y3 = y2 + 3.0f * r + g;
    const auto y4 = y3 + 3.0f * r + g;
    const auto y5 = y4 + r + g;
    const auto yT = y5 + r + 2.5f * g;
    const auto buttonWidth = 5.78f * l; // 3.4 x 1.7 l

    const auto labelFont = (*fonts)[2].withHeight (l);
    const auto placeLabel = [&] (juce::Label* label, float rowY)
    {
        // Controls come and go with the device, so a missing one is skipped here instead of at
        // each call.
        if (label == nullptr)
            return;

        label->setFont (labelFont);
        // Centred on a single row: with r = 20 and l = 12 the label starts 4 below the row's top.
        // Beside a list this lines it up with the first of the three rows.
        label->setBounds (truncated (selector->labelX, rowY + (r - l) / 2.0f, selector->labelWidth, l));
    };

    const auto placeList = [&] (ChannelSelectorListBox* list, float listY)
    {
        if (list == nullptr)
            return;

        const auto listHeight = 3.0f * r;
        // The component takes whole pixels that cover the fractional area, and localArea keeps the
        // exact place inside it. With x = 10.4 and halfW = 100.3 the bounds run from 10 to 111 and
        // localArea starts at 0.4.
        const auto fx = std::floor (x);
        const auto fy = std::floor (listY);
        list->localArea = { x - fx, listY - fy, halfW, listHeight };
        // Truncation would give 0 for an r below one pixel, hence the floor of 1.
        list->setRowHeight (juce::jmax (1, (int) r));
        // 0.7 percent of the list's width, truncated: 300 gives 2 pixels, and 100 gives no
        // outline.
        list->setOutlineThickness ((int) (halfW * 0.01f * 0.7f));
        list->setBounds ((int) fx, (int) fy, (int) std::ceil (x + halfW) - (int) fx, (int) std::ceil (listY + listHeight) - (int) fy);
    };

    if (inputDeviceDropDown != nullptr)
        inputDeviceDropDown->setBounds (truncated (x, y0, halfW, r));
    placeLabel (inputDeviceLabel.get(), y0);

    if (outputDeviceDropDown != nullptr)
        outputDeviceDropDown->setBounds (truncated (x, y1, halfW, r));
    placeLabel (outputDeviceLabel.get(), y1);

    placeList (inputChanList.get(), y2);
    placeLabel (inputChanLabel.get(), y2);

    placeList (outputChanList.get(), y3);
    placeLabel (outputChanLabel.get(), y3);

    if (sampleRateDropDown != nullptr)
        sampleRateDropDown->setBounds (truncated (x, y4, halfW, r));
    placeLabel (sampleRateLabel.get(), y4);

    if (bufferSizeDropDown != nullptr)
        bufferSizeDropDown->setBounds (truncated (x, y5, halfW, r));
    placeLabel (bufferSizeLabel.get(), y5);

    if (testButton != nullptr)
        testButton->setBounds (truncated (x, yT, buttonWidth, 1.7f * l));

    // Placed to the right of the test button's space, whether or not that button exists. Both are
    // centred on yT + 0.85 l, the meter being 1.5 l high and the button 1.7 l.
    if (inputLevelMeter != nullptr)
        inputLevelMeter->setBounds (truncated (x + buttonWidth + 2.0f * (r - l), yT + 0.85f * l - 0.75f * l, buttonWidth, 1.5f * l));

    // "Control Panel", "Reset Device" and "Show advanced settings..." have no
    // place on this grid; ALSA and JACK devices have no control panel.
}

//==============================================================================
AudioDeviceSettingsPanel::ChannelSelectorListBox::ChannelSelectorListBox (const AudioDeviceSetupDetails& setupDetails,
                                                                          BoxType boxTypeToUse)
    : KDListBox ({}, nullptr), setup (setupDetails), boxType (boxTypeToUse)
{
    // The names are fetched before the model is attached, so getNumRows has its answer when the
    // list first asks.
    refresh();
    setModel (this);
}

AudioDeviceSettingsPanel::ChannelSelectorListBox::~ChannelSelectorListBox()
{
    setModel (nullptr); // the model is this object: detach before its base part goes
}

void AudioDeviceSettingsPanel::ChannelSelectorListBox::refresh()
{
    // Cleared first, so that without an open device the list is empty and does not keep the last
    // device's names.
    items.clear();

    if (auto* currentDevice = setup.manager->getCurrentAudioDevice())
    {
        items = boxType == audioInputType ? currentDevice->getInputChannelNames() : currentDevice->getOutputChannelNames();

        if (setup.useStereoPairs)
        {
            juce::StringArray pairs;

            // An odd channel at the end gets a row of its own: five channels give three rows, the
            // last with a single name.
            for (int i = 0; i < items.size(); i += 2)
            {
                if (i + 1 >= items.size())
                    pairs.add (items[i].trim());
                else
                    pairs.add (getNameForChannelPair (items[i], items[i + 1]));
            }

            items = pairs;
        }
    }

    // updateContent takes up a new row count; the repaint is for names or ticks that changed while
    // the count stayed the same.
    updateContent();
    repaint();
}

int AudioDeviceSettingsPanel::ChannelSelectorListBox::getNumRows()
{
    return items.size();
}

int AudioDeviceSettingsPanel::ChannelSelectorListBox::getNumRowsOfOpenDevice() const
{
    // Asks the device itself and not the stored names, which is what lets flipEnablement notice
    // that they are out of date.
    auto* currentDevice = setup.manager->getCurrentAudioDevice();

    if (currentDevice == nullptr)
        return 0;

    const auto numChannels = boxType == audioInputType ? currentDevice->getInputChannelNames().size()
                                                       : currentDevice->getOutputChannelNames().size();
    // Rounded up to agree with the pairing in refresh: five channels make (5 + 1) / 2 = 3 rows.
    return setup.useStereoPairs ? (numChannels + 1) / 2 : numChannels;
}

void AudioDeviceSettingsPanel::ChannelSelectorListBox::paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool)
{
    // A list box may paint rows past the end of its content, for which there is no name.
    if (! juce::isPositiveAndBelow (row, items.size()))
        return;

    // The ticks are read from the manager at each paint and stored nowhere, so a repaint is enough
    // to show a changed set-up.
    const auto config = setup.manager->getAudioDeviceSetup();
    const auto& channels = boxType == audioInputType ? config.inputChannels : config.outputChannels;
    // A pair is ticked when either channel is on: row 2 looks at channels 4 and 5.
    const auto enabled = setup.useStereoPairs ? (channels[row * 2] || channels[row * 2 + 1]) : channels[row];

    const auto tickRight = (float) getRowHeight(); // the tick area ends at x = row height
    const auto h = (float) height;
    // With row and item height 20 the box is 15 wide and starts at x = 5, y = 2.5, flush with the
    // right end of the tick area.
    const auto tick = 0.75f * h;

    getLookAndFeel().drawTickBox (g, *this, tickRight - tick, (h - tick) / 2.0f, tick, tick, enabled, true, true, false);

    g.setColour (findColour (juce::ListBox::textColourId));
    g.setFont ((*fonts)[1].withHeight (0.5f * h));
    g.drawText (items[row],
                (int) (tickRight + 0.3f * tick),
                (int) ((h - 0.5f * h) / 2.0f),
                (int) ((float) width - tick - tickRight - 0.3f * tick),
                (int) (0.5f * h),
                juce::Justification::centredLeft,
                true);
}

void AudioDeviceSettingsPanel::ChannelSelectorListBox::listBoxItemClicked (int row, const juce::MouseEvent& e)
{
    selectRow (row);

    // The same limit as the tick area in paintListBoxItem: a click to the right of it only selects
    // the row. Ctrl or Command lets further inputs be added to those already on.
    if (e.x < getRowHeight())
        flipEnablement (row, e.mods.isCommandDown() || e.mods.isCtrlDown());
}

void AudioDeviceSettingsPanel::ChannelSelectorListBox::listBoxItemDoubleClicked (int row, const juce::MouseEvent&)
{
    // Works across the whole row, and as a click without a modifier: inputs not shown in pairs are
    // limited to one.
    flipEnablement (row, false);
}

void AudioDeviceSettingsPanel::ChannelSelectorListBox::returnKeyPressed (int row)
{
    flipEnablement (row, false);
}

void AudioDeviceSettingsPanel::ChannelSelectorListBox::flipEnablement (int row, bool allowSeveralInputs)
{
    // The names may be older than the device: a click that arrives between a
    // device change and the refresh must not switch on a channel the device lacks.
    if (! juce::isPositiveAndBelow (row, juce::jmin (items.size(), getNumRowsOfOpenDevice())))
        return;

    auto config = setup.manager->getAudioDeviceSetup();

    if (setup.useStereoPairs)
    {
        juce::BigInteger pairs;
        auto& original = boxType == audioInputType ? config.inputChannels : config.outputChannels;

        // Folds channels into pairs, either channel being enough: channel 4 alone sets pair 2.
        // Unfolding below then turns on both, so a half-used pair comes out whole.
        for (int i = 0; i < 256; i += 2)
            pairs.setBit (i / 2, original[i] || original[i + 1]);

        // Half the channel limits; a side that allows any channel allows one pair.
        const auto pairLimit = [] (int channels) { return channels > 0 ? juce::jmax (1, channels / 2) : 0; };

        if (boxType == audioInputType)
        {
            // As long as the default flag is on, the manager disregards the channel bits, so an
            // explicit choice has to clear it. The other branches do likewise.
            config.useDefaultInputChannels = false;
            // The limits are in pairs here: a maximum of 5 gives two, 1 gives one. The modifier
            // key plays no part in this mode.
            flipBit (pairs, row, setup.minNumInputChannels / 2, pairLimit (setup.maxNumInputChannels));
        }
        else
        {
            config.useDefaultOutputChannels = false;
            flipBit (pairs, row, setup.minNumOutputChannels / 2, pairLimit (setup.maxNumOutputChannels));
        }

        // Writes both values, so channels of a pair that was switched off are cleared too. Pair 1
        // covers channels 2 and 3.
        for (int i = 0; i < 256; ++i)
            original.setBit (i, pairs[i / 2]);
    }
    else if (boxType == audioInputType)
    {
        config.useDefaultInputChannels = false;
        // With a limit of 1 the inputs act like radio buttons: flipBit drops the one that is on
        // before setting the new one. The modifier raises the limit to the full maximum.
        flipBit (config.inputChannels, row, setup.minNumInputChannels, allowSeveralInputs ? setup.maxNumInputChannels : 1);
    }
    else
    {
        config.useDefaultOutputChannels = false;
        flipBit (config.outputChannels, row, setup.minNumOutputChannels, setup.maxNumOutputChannels);
    }

    // The list is not repainted here: the manager's change message leads to updateAllControls,
    // which refreshes it.
    setup.manager->setAudioDeviceSetup (config, true);
}

void AudioDeviceSettingsPanel::ChannelSelectorListBox::flipBit (juce::BigInteger& chans, int index, int minNumber, int maxNumber)
{
    if (index < 0)
        return;

    if (chans[index])
    {
        // Switching off is refused at the minimum: with minNumber 1 and one channel on, the click
        // changes nothing.
        if (chans.countNumberOfSetBits() > minNumber)
            chans.clearBit (index);

        return;
    }

    // Must come before the loop, whose condition would hold for ever with a maximum of 0.
    if (maxNumber <= 0)
        return;

    // More channels than the maximum can already be on (a restored set-up, JACK
    // connections made elsewhere): drop until the new one fits.
    while (chans.countNumberOfSetBits() >= maxNumber)
    {
        // Takes the lowest channel if it lies below the new one, otherwise the highest. With a
        // maximum of 2, adding 3 to {0, 1} gives {1, 3}, and adding 0 to {2, 3} gives {0, 2}.
        const auto lowest = chans.findNextSetBit (0);
        chans.clearBit (lowest < index ? lowest : chans.getHighestBit());
    }

    chans.setBit (index);
}

juce::String AudioDeviceSettingsPanel::ChannelSelectorListBox::getNameForChannelPair (const juce::String& name1, const juce::String& name2)
{
    // Length of the shared beginning, ignoring case...
    const auto limit = juce::jmin (name1.length(), name2.length());
    int shared = 0;

    // Bounded by the shorter name. "Input 11" and "Input 12" share 7 characters here; the step
    // back below makes it 6, just after the space.
    while (shared < limit
           && juce::CharacterFunctions::toLowerCase (name1[shared]) == juce::CharacterFunctions::toLowerCase (name2[shared]))
        ++shared;

    // ...cut back to just after its last whitespace, so that only whole words are
    // dropped from the second name ("Input 11", "Input 12" gives "Input 11 + 12").
    while (shared > 0 && ! juce::CharacterFunctions::isWhitespace (name1[shared - 1]))
        --shared;

    // Without a shared whole word the second name stays complete: "Left" and "Right" give "Left +
    // Right". Two equal names keep their last word: "Out 1" twice gives "Out 1 + 1".
    return name1.trim() + " + " + name2.substring (shared).trim();
}
