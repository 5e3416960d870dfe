/*
 * Keeps a set of device rows in step with a shared juce::AudioDeviceManager. A choice in a combo
 * goes to the manager; the manager's change message, or a timer that compares a text description
 * of the devices, leads back to updateAllControls. That method refills the rows, records the
 * description it now shows and lays everything out again. It fills the combos without
 * notification, so a refill is not mistaken for a choice by the user. The settings panel belongs
 * to one device type and is replaced when the type's name changes.
 */
#include "app/KDDeviceSelector.h"

#include "app/RescanningDeviceType.h"

#include <juce_audio_utils/juce_audio_utils.h>

// Each maximum is held at or above its own minimum, after that minimum is raised to 0 or more: a
// request for 2 to 1 inputs becomes 2 to 2. This relies on the header declaring each minimum
// before its maximum, since members are initialised in that order.
KDDeviceSelector::KDDeviceSelector (juce::AudioDeviceManager& deviceManagerToUse,
                                    int minInputChannels_,
                                    int maxInputChannels_,
                                    int minOutputChannels_,
                                    int maxOutputChannels_,
                                    bool showMidiInputOptions,
                                    bool showMidiOutputSelector,
                                    bool showChannelsAsStereoPairs_,
                                    bool hideAdvancedOptionsWithButton_)
    : deviceManager (deviceManagerToUse),
      minOutputChannels (juce::jmax (0, minOutputChannels_)),
      maxOutputChannels (juce::jmax (minOutputChannels, maxOutputChannels_)),
      minInputChannels (juce::jmax (0, minInputChannels_)),
      maxInputChannels (juce::jmax (minInputChannels, maxInputChannels_)),
      showChannelsAsStereoPairs (showChannelsAsStereoPairs_),
      hideAdvancedOptionsWithButton (hideAdvancedOptionsWithButton_)
{
    const auto& types = deviceManager.getAvailableDeviceTypes();

    if (types.size() > 1)
    {
        deviceTypeDropDown = std::make_unique<juce::ComboBox>();

        // Ids are the index plus one, because ComboBox keeps 0 for "nothing selected".
        // updateDeviceType takes the one off again.
        for (int i = 0; i < types.size(); ++i)
            deviceTypeDropDown->addItem (types.getUnchecked (i)->getTypeName(), i + 1);

        addAndMakeVisible (*deviceTypeDropDown);
        deviceTypeDropDown->onChange = [this] { updateDeviceType(); };

        deviceTypeDropDownLabel = std::make_unique<juce::Label> (juce::String(), TRANS ("Audio device type:"));
        deviceTypeDropDownLabel->setJustificationType (juce::Justification::centredRight);
        addAndMakeVisible (*deviceTypeDropDownLabel);
    }

    if (showMidiInputOptions)
    {
        midiInputsList = std::make_unique<MidiInputSelectorComponentListBox> (deviceManager,
                                                                              "(" + TRANS ("No MIDI inputs available") + ")");
        addAndMakeVisible (*midiInputsList);

        midiInputsLabel = std::make_unique<juce::Label> (juce::String(), TRANS ("Active MIDI inputs:"));
        midiInputsLabel->setJustificationType (juce::Justification::topRight);
        midiInputsLabel->attachToComponent (midiInputsList.get(), true);

        if (juce::BluetoothMidiDevicePairingDialogue::isAvailable())
        {
            bluetoothButton = std::make_unique<juce::TextButton> (TRANS ("Bluetooth MIDI"), TRANS ("Scan for bluetooth MIDI devices"));
            addAndMakeVisible (*bluetoothButton);
            bluetoothButton->onClick = [this] { handleBluetoothButton(); };
        }
    }

    if (showMidiOutputSelector)
    {
        midiOutputSelector = std::make_unique<juce::ComboBox>();
        addAndMakeVisible (*midiOutputSelector);
        midiOutputSelector->onChange = [this] { updateMidiOutput(); };

        midiOutputLabel = std::make_unique<juce::Label> ("lm", TRANS ("MIDI Output:"));
        midiOutputLabel->attachToComponent (midiOutputSelector.get(), true);
    }

    deviceManager.addChangeListener (this);
    // The manager reports only later changes, so the first fill is made by hand.
    updateAllControls();
    // A selector that is not on screen yet leaves the timer to showingChanged.
    if (isShowing())
        startTimer (refreshIntervalMs);
}

KDDeviceSelector::~KDDeviceSelector()
{
    // The manager is only referenced here and must not be left with a pointer to a listener that
    // is gone.
    stopTimer();
    deviceManager.removeChangeListener (this);
}

KDAudioDeviceSelectorComponent::~KDAudioDeviceSelectorComponent() = default;

//==============================================================================
void KDDeviceSelector::changeListenerCallback (juce::ChangeBroadcaster*)
{
    updateAllControls();
}

void KDDeviceSelector::showingChanged (bool showing)
{
    if (! showing)
    {
        stopTimer();
        return;
    }

    startTimer (refreshIntervalMs);
    // The first tick is a whole interval away, so whatever changed while the panel was hidden is
    // picked up by hand.
    timerCallback();
}

void KDDeviceSelector::timerCallback()
{
    // The panel refreshes itself on the manager's change messages; the timer
    // catches what changed without one (device lists, active channels), and
    // otherwise refills and repaints nothing.
    if (describeDevices() == shownDevices)
        return;

    // A panel that updateAllControls creates where there was none is already filled by it. One
    // that was there and stays is not touched by that call, hence the second one below.
    const auto panelExisted = audioDeviceSettingsComp != nullptr;
    updateAllControls();

    if (panelExisted && audioDeviceSettingsComp != nullptr)
        audioDeviceSettingsComp->updateAllControls();
}

void KDDeviceSelector::rescanDevices()
{
    kd::rescanAudioDevices (deviceManager);
    // Goes through the comparison, so a rescan that finds nothing new refills nothing.
    timerCallback();
}

// The text is compared as a whole and not taken apart again, so a name that contains a separator
// does no harm. With no open device it ends after the two lists, which also makes opening or
// closing a device count as a change.
juce::String KDDeviceSelector::describeDevices() const
{
    juce::StringArray parts;
    auto* type = deviceManager.getCurrentDeviceTypeObject();
    parts.add (type != nullptr ? type->getTypeName() : juce::String());

    if (type != nullptr)
    {
        parts.add (type->getDeviceNames (true).joinIntoString ("\n"));
        parts.add (type->getDeviceNames (false).joinIntoString ("\n"));
    }

    if (auto* device = deviceManager.getCurrentAudioDevice())
    {
        parts.add (device->getName());
        parts.add (device->isOpen() ? "open" : "closed");
        // Written in binary, one digit per channel with channel 0 on the right: channels 0 and 1
        // give 11, channel 1 alone gives 10.
        parts.add (device->getActiveInputChannels().toString (2));
        parts.add (device->getActiveOutputChannels().toString (2));
        parts.add (juce::String (device->getCurrentSampleRate()));
        parts.add (juce::String (device->getCurrentBufferSizeSamples()));
    }

    return parts.joinIntoString ("|");
}

void KDDeviceSelector::updateAllControls()
{
    // The type the manager works with: when no type has any device the manager's
    // type name is empty but it still uses its first type, so show that one.
    auto* currentType = deviceManager.getCurrentDeviceTypeObject();
    const auto currentTypeName = currentType != nullptr ? currentType->getTypeName() : juce::String();

    if (deviceTypeDropDown != nullptr)
        deviceTypeDropDown->setText (currentTypeName, juce::dontSendNotification);

    // The type is compared by name. With no current type the pointer stays null, so each later
    // call looks again for one to build a panel for.
    if (audioDeviceSettingsComp == nullptr || audioDeviceSettingsCompType != currentTypeName)
    {
        audioDeviceSettingsCompType = currentTypeName;
        // Destroys the old panel before the new one is constructed; the assignment below would
        // otherwise let both exist for a moment.
        audioDeviceSettingsComp.reset();

        if (currentType != nullptr)
        {
            AudioDeviceSetupDetails details;
            details.manager = &deviceManager;
            details.minNumInputChannels = minInputChannels;
            details.maxNumInputChannels = maxInputChannels;
            details.minNumOutputChannels = minOutputChannels;
            details.maxNumOutputChannels = maxOutputChannels;
            details.useStereoPairs = showChannelsAsStereoPairs;

            audioDeviceSettingsComp = std::make_unique<AudioDeviceSettingsPanel> (*currentType, details, hideAdvancedOptionsWithButton);
            addAndMakeVisible (*audioDeviceSettingsComp);
            audioDeviceSettingsComp->updateAllControls();
        }
    }

    if (midiInputsList != nullptr)
    {
        // The devices are read first, because updateContent asks getNumRows for the new count. The
        // repaint is for ticks that changed while the number of rows did not.
        midiInputsList->updateDevices();
        midiInputsList->updateContent();
        midiInputsList->repaint();
    }

    if (midiOutputSelector != nullptr)
    {
        midiOutputSelector->clear (juce::dontSendNotification);
        // Kept next to the combo, so that updateMidiOutput finds the device an id was given to
        // even if the devices have changed since.
        currentMidiOutputs = juce::MidiOutput::getAvailableDevices();

        // The id -1 stands for no output: 0 is not allowed in a ComboBox, and the devices use 1
        // and up.
        midiOutputSelector->addItem (AudioDeviceSettingsPanel::getNoDeviceString(), -1);
        midiOutputSelector->addSeparator();

        const auto defaultOutputIdentifier = deviceManager.getDefaultMidiOutputIdentifier();

        for (int i = 0; i < currentMidiOutputs.size(); ++i)
        {
            midiOutputSelector->addItem (currentMidiOutputs.getReference (i).name, i + 1);

            // With no default, or one that is no longer on offer, the combo is left without a
            // selection.
            if (defaultOutputIdentifier.isNotEmpty() && currentMidiOutputs.getReference (i).identifier == defaultOutputIdentifier)
                midiOutputSelector->setSelectedId (i + 1, juce::dontSendNotification);
        }
    }

    // Taken after the rows are filled, so that the next tick compares against what they now show.
    shownDevices = describeDevices();
    // Called by hand because a new panel has no bounds yet, and JUCE calls resized only when this
    // component's own size changes.
    resized();
}

void KDDeviceSelector::resized()
{
    // Until the float bounds have a width or height, the whole-pixel size stands in for it.
    const auto width = floatBounds.getWidth() > 0.0f ? floatBounds.getWidth() : (float) getWidth();
    const auto height = floatBounds.getHeight() > 0.0f ? floatBounds.getHeight() : (float) getHeight();
    const auto startX = floatBounds.getX();
    auto y = floatBounds.getY();
    auto panelHeight = height;

    if (deviceTypeDropDown != nullptr)
    {
        // The two factors make 0.309 of the width, about 309 pixels of 1000.
        deviceTypeDropDown->setBounds ((int) comboX, (int) y, (int) (width * 0.515f * 0.6f), (int) rowHeight);

        deviceTypeDropDownLabel->setFont (((*fonts)[1]).withHeight (labelHeight));
        // Centres the label on the combo's row: a row of 30 and a label of 20 put it 5 pixels
        // down.
        deviceTypeDropDownLabel->setBounds ((int) labelX, (int) (y + (rowHeight - labelHeight) / 2.0f), (int) labelWidth, (int) labelHeight);

        // The row and its gap come off the panel's height as well as moving its top: a row of 30,
        // a gap of 10 and a height of 400 leave 360, starting 40 lower. Where less than nothing is
        // left, the panel gets a height of 0.
        y += typeRowGap + rowHeight;
        panelHeight -= typeRowGap + rowHeight;
    }

    if (audioDeviceSettingsComp != nullptr)
        audioDeviceSettingsComp->setFloatBounds (startX, y, width, juce::jmax (0.0f, panelHeight)); // lays the panel out
}

//==============================================================================
void KDDeviceSelector::updateDeviceType()
{
    // With nothing selected the id is 0 and the index -1, for which the array returns null, so
    // nothing happens.
    if (auto* type = deviceManager.getAvailableDeviceTypes()[deviceTypeDropDown->getSelectedId() - 1])
    {
        // The panel was built for the type being left, so it goes before the switch. The null
        // pointer also makes updateAllControls build a new one whatever the type's name.
        audioDeviceSettingsComp.reset();
        // Passing true records the type as the user's own choice in the manager's saved state.
        deviceManager.setCurrentAudioDeviceType (type->getTypeName(), true);

        // The type reopens the channels it used last; they may be gone.
        if (const auto error = AudioDeviceSettingsPanel::openFirstInputIfNoneIsActive (deviceManager, maxInputChannels); error.isNotEmpty())
            AudioDeviceSettingsPanel::showErrorBox (error);

        updateAllControls(); // also when the type did not actually change
    }
}

// Ids from 1 to the number of outputs map to the list kept at the last refill: with three outputs,
// id 3 is index 2. An empty identifier means no default output, and any id outside the list ends
// there too.
void KDDeviceSelector::updateMidiOutput()
{
    const auto selectedId = midiOutputSelector->getSelectedId();

    if (selectedId == -1)
        deviceManager.setDefaultMidiOutputDevice ({});
    else if (juce::isPositiveAndBelow (selectedId - 1, currentMidiOutputs.size()))
        deviceManager.setDefaultMidiOutputDevice (currentMidiOutputs.getReference (selectedId - 1).identifier);
    else
        deviceManager.setDefaultMidiOutputDevice ({});
}

void KDDeviceSelector::handleBluetoothButton()
{
    if (juce::RuntimePermissions::isGranted (juce::RuntimePermissions::bluetoothMidi))
    {
        juce::BluetoothMidiDevicePairingDialogue::open();
        return;
    }

    // The answer may come after this component is gone, so the callback captures nothing and asks
    // for the permission's state afresh.
    juce::RuntimePermissions::request (juce::RuntimePermissions::bluetoothMidi, [] (bool)
    {
        if (juce::RuntimePermissions::isGranted (juce::RuntimePermissions::bluetoothMidi))
            juce::BluetoothMidiDevicePairingDialogue::open();
    });
}

//==============================================================================
KDDeviceSelector::MidiInputSelectorComponentListBox::MidiInputSelectorComponentListBox (juce::AudioDeviceManager& managerToUse,
                                                                                      const juce::String& noItemsText)
    : juce::ListBox ({}, nullptr), deviceManager (managerToUse), noItemsMessage (noItemsText)
{
    // The base is given no model at first, because the ListBoxModel half of this object is not
    // constructed at that point. The devices are read before setModel, which leads to a call of
    // getNumRows.
    updateDevices();
    setModel (this);
    setOutlineThickness (1);
}

KDDeviceSelector::MidiInputSelectorComponentListBox::~MidiInputSelectorComponentListBox()
{
    // The ListBoxModel half is destroyed before the ListBox half, which must not call into it by
    // then.
    setModel (nullptr);
}

void KDDeviceSelector::MidiInputSelectorComponentListBox::updateDevices()
{
    // Replaces only the array; the list shows the new rows after a call of updateContent.
    items = juce::MidiInput::getAvailableDevices();
}

int KDDeviceSelector::MidiInputSelectorComponentListBox::getNumRows()
{
    return items.size();
}

void KDDeviceSelector::MidiInputSelectorComponentListBox::paintListBoxItem (int row, juce::Graphics& g, int width, int height,
                                                                            bool rowIsSelected)
{
    // ListBox may ask for rows beyond the last item.
    if (! juce::isPositiveAndBelow (row, items.size()))
        return;

    if (rowIsSelected)
        g.fillAll (findColour (juce::TextEditor::highlightColourId).withMultipliedAlpha (0.3f));

    const auto& item = items.getReference (row);
    // Asked of the manager at each paint, so there is no second copy of the state to keep in step.
    const auto enabled = deviceManager.isMidiInputDeviceEnabled (item.identifier);

    // The tick box sits at the right of a column as wide as a row is high. With rows of 24 the box
    // is 18 wide, from 6 to 24, and the name starts at 29.
    const auto x = getRowHeight();
    const auto tickW = (float) height * 0.75f;
    getLookAndFeel().drawTickBox (g, *this, (float) x - tickW, ((float) height - tickW) * 0.5f, tickW, tickW, enabled, true, true, false);

    g.setColour (findColour (juce::ListBox::textColourId).withMultipliedAlpha (enabled ? 1.0f : 0.6f));
    g.setFont (juce::Font ((float) height * 0.5f));
    g.drawText (item.name, x + 5, 0, width - x - 5, height, juce::Justification::centredLeft, true);
}

void KDDeviceSelector::MidiInputSelectorComponentListBox::listBoxItemClicked (int row, const juce::MouseEvent& e)
{
    selectRow (row);

    // The same column as in paintListBoxItem: a single click there flips the input, while one on
    // the name only selects the row.
    if (e.x < getRowHeight())
        flipEnablement (row);
}

void KDDeviceSelector::MidiInputSelectorComponentListBox::listBoxItemDoubleClicked (int row, const juce::MouseEvent&)
{
    flipEnablement (row);
}

void KDDeviceSelector::MidiInputSelectorComponentListBox::returnKeyPressed (int row)
{
    flipEnablement (row);
}

void KDDeviceSelector::MidiInputSelectorComponentListBox::paint (juce::Graphics& g)
{
    // The base fills the background, so it has to come before the message.
    juce::ListBox::paint (g);

    if (items.isEmpty())
    {
        g.setColour (juce::Colours::grey);
        g.setFont (0.5f * (float) getRowHeight());
        g.drawText (noItemsMessage, 0, 0, getWidth(), getHeight() / 2, juce::Justification::centred, true);
    }
}

// Changes only the manager; its change message then brings updateAllControls, which repaints the
// ticks. The range check drops a row that the list no longer has.
void KDDeviceSelector::MidiInputSelectorComponentListBox::flipEnablement (int row)
{
    if (! juce::isPositiveAndBelow (row, items.size()))
        return;

    const auto identifier = items.getReference (row).identifier;
    deviceManager.setMidiInputDeviceEnabled (identifier, ! deviceManager.isMidiInputDeviceEnabled (identifier));
}
