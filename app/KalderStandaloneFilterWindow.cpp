#include "app/KalderStandaloneFilterWindow.h"

#include "app/FallbackAudioSettings.h"

namespace juce
{
namespace
{
constexpr int unsetPosition = -100; // "windowX"/"windowY" when never stored
constexpr float stripHeightRatio = 0.04f; // of the editor's height
const Colour stripColour { 250, 250, 210 };
} // namespace

//==============================================================================
KalderStandaloneFilterWindow::KalderStandaloneFilterWindow (const String& title,
                                                            Colour backgroundColour,
                                                            PropertySet* settingsToUse,
                                                            bool takeOwnershipOfSettings,
                                                            const String& preferredDefaultDeviceName,
                                                            const AudioDeviceManager::AudioDeviceSetup* preferredSetupOptions,
                                                            const Array<PluginInOuts>& constrainToConfiguration,
                                                            bool autoOpenMidiDevices)
    : DocumentWindow (title, backgroundColour, DocumentWindow::minimiseButton | DocumentWindow::closeButton)
{
    setTitleBarButtonsRequired (DocumentWindow::minimiseButton | DocumentWindow::closeButton, false);

    Component::addAndMakeVisible (optionsButton);
    optionsButton.addListener (this);
    optionsButton.setTriggeredOnMouseDown (true);

    pluginHolder = std::make_unique<KalderStandalonePluginHolder> (settingsToUse,
                                                                   takeOwnershipOfSettings,
                                                                   preferredDefaultDeviceName,
                                                                   preferredSetupOptions,
                                                                   constrainToConfiguration,
                                                                   autoOpenMidiDevices);

    // Until an editor installs its own settings, the strip's "Settings" button opens
    // the device selector with the feedback-protection switch.
    pluginHolder->showAudioSettings = [this]
    {
        if (fallbackSettings != nullptr)
            fallbackSettings->toFront (true);
        else
            fallbackSettings = kd::FallbackAudioSettings::launch (*pluginHolder, this);
    };

    setContentOwned (new MainContentComponent (*this), true);

    // Resizability changes the window's border, so it is set before the window is
    // placed; otherwise a centred window ends up a few pixels off centre.
    if (auto* processor = getAudioProcessor())
        if (auto* editor = processor->getActiveEditor())
            setResizable (editor->isResizable(), false);

    if (auto* props = pluginHolder->settings.get())
    {
        const auto x = props->getIntValue ("windowX", unsetPosition);
        const auto y = props->getIntValue ("windowY", unsetPosition);

        if (x != unsetPosition && y != unsetPosition)
            setBoundsConstrained ({ x, y, getWidth(), getHeight() });
        else
            centreWithSize (getWidth(), getHeight());
    }
    else
    {
        centreWithSize (getWidth(), getHeight());
    }
}

KalderStandaloneFilterWindow::~KalderStandaloneFilterWindow()
{
    // The dialog refers to the holder's device manager: it goes first.
    if (fallbackSettings != nullptr)
        delete fallbackSettings.getComponent();

    if (auto* props = pluginHolder->settings.get())
    {
        props->setValue ("windowX", getX());
        props->setValue ("windowY", getY());
    }

    pluginHolder->stopPlaying();
    clearContentComponent();
    pluginHolder = nullptr;
}

void KalderStandaloneFilterWindow::resized()
{
    DocumentWindow::resized();
    optionsButton.setBounds (8, 6, 60, jmax (0, getTitleBarHeight() - 8));
}

void KalderStandaloneFilterWindow::closeButtonPressed()
{
    pluginHolder->savePluginState();
    JUCEApplicationBase::quit();
}

void KalderStandaloneFilterWindow::resetToDefaultState()
{
    pluginHolder->stopPlaying();
    clearContentComponent();
    pluginHolder->deletePlugin();

    // A stored state that was refused and could not be kept aside stays where it is.
    if (auto* props = pluginHolder->settings.get(); props != nullptr && ! pluginHolder->isStoredStateProtected())
        props->removeValue ("filterState");

    pluginHolder->createPlugin();
    setContentOwned (new MainContentComponent (*this), true);
    pluginHolder->startPlaying();
    pluginHolder->markStateChanged();
}

void KalderStandaloneFilterWindow::buttonClicked (Button*)
{
    PopupMenu menu;
    menu.addItem (1, TRANS ("Audio Settings..."));
    menu.addSeparator();
    menu.addItem (2, TRANS ("Save current state..."));
    menu.addItem (3, TRANS ("Load a saved state..."));
    menu.addSeparator();
    menu.addItem (4, TRANS ("Reset to default state"));

    menu.showMenuAsync (PopupMenu::Options(),
                        [safeThis = Component::SafePointer<KalderStandaloneFilterWindow> (this)] (int result)
                        {
                            if (safeThis != nullptr && result != 0)
                                safeThis->handleMenuResult (result);
                        });
}

void KalderStandaloneFilterWindow::handleMenuResult (int result)
{
    switch (result)
    {
        case 1:
            if (pluginHolder->showAudioSettings)
                pluginHolder->showAudioSettings();
            break;
        case 2: pluginHolder->askUserToSaveState(); break;
        case 3: pluginHolder->askUserToLoadState(); break;
        case 4: resetToDefaultState(); break;
        default: break;
    }
}

//==============================================================================
const String KalderStandaloneFilterWindow::MainContentComponent::NotificationArea::mutedText {
    "Input muted to avoid feedback loop"
};

KalderStandaloneFilterWindow::MainContentComponent::NotificationArea::NotificationArea (Button::Listener* settingsButtonListener)
    : notificationLabel ("notification", mutedText),
      settingsButton ("Settings")
{
    setOpaque (false);

    notificationLabel.setColour (Label::textColourId, Colours::black);
    settingsButton.addListener (settingsButtonListener);

    addAndMakeVisible (notificationLabel);
    addAndMakeVisible (settingsButton);
}

void KalderStandaloneFilterWindow::MainContentComponent::NotificationArea::paint (Graphics& g)
{
    if (muted)
        g.fillAll (stripColour);
}

void KalderStandaloneFilterWindow::MainContentComponent::NotificationArea::resized()
{
    const auto inset = (int) ((float) getHeight() * 0.1f);
    auto inner = getLocalBounds().reduced (inset);

    if (muted)
        settingsButton.setBounds (inner.removeFromRight (jmin (inner.getWidth(), (int) (inner.getHeight() * 3.3))));

    notificationLabel.setBounds (inner);
    notificationLabel.setFont (Font ((float) (int) (inner.getHeight() * 0.7), Font::plain));
}

//==============================================================================
KalderStandaloneFilterWindow::MainContentComponent::MainContentComponent (KalderStandaloneFilterWindow& filterWindow)
    : owner (filterWindow),
      notification (this)
{
    if (auto* processor = owner.getAudioProcessor())
    {
        if (processor->hasEditor())
            editor.reset (processor->createEditorIfNeeded());

        if (editor == nullptr)
            editor = std::make_unique<GenericAudioProcessorEditor> (*processor);
    }

    if (editor != nullptr)
    {
        editor->addComponentListener (this);
        componentMovedOrResized (*editor, false, true);
        addAndMakeVisible (editor.get());
    }

    addChildComponent (notification);
    addChildComponent (noticeView);

    auto& holder = *owner.getPluginHolder();

    if (holder.processorHasPotentialFeedbackLoop)
    {
        holder.shouldMuteInput.addListener (this);
        // The current choice, not a fixed "muted": after "Reset to default state" no
        // change notification follows to correct the strip.
        inputMutedChanged ((bool) holder.shouldMuteInput.getValue());
    }
    else
    {
        inputMutedChanged (false);
    }

    // Messages about the user's files that came before the window (a settings
    // file kept aside, a refused state) are shown as soon as it opens.
    if (! noticeView.isVisible())
        noticeView.showNext();
}

KalderStandaloneFilterWindow::MainContentComponent::~MainContentComponent()
{
    owner.getPluginHolder()->shouldMuteInput.removeListener (this);

    if (editor != nullptr)
    {
        editor->removeComponentListener (this);

        if (auto* processor = owner.getAudioProcessor())
            processor->editorBeingDeleted (editor.get());

        editor = nullptr;
    }
}

int KalderStandaloneFilterWindow::MainContentComponent::getStripHeight() const
{
    if (editor == nullptr || ! shouldShowNotification || ! notification.muted)
        return 0;

    return (int) ((float) editor->getHeight() * stripHeightRatio);
}

void KalderStandaloneFilterWindow::MainContentComponent::updateResizeLimits (int stripHeight)
{
    auto* constrainer = editor->getConstrainer();

    if (constrainer == nullptr)
        return;

    const auto leftRight = owner.getContentComponentBorder().getLeftAndRight();
    const auto extraHeight = stripHeight + 4 + owner.getLookAndFeel().getDefaultMenuBarHeight();

    owner.setResizeLimits (jmax (10, constrainer->getMinimumWidth() + leftRight),
                           jmax (10, constrainer->getMinimumHeight() + extraHeight),
                           constrainer->getMaximumWidth() + leftRight,
                           constrainer->getMaximumHeight() + extraHeight);
}

void KalderStandaloneFilterWindow::MainContentComponent::inputMutedChanged (bool newInputMutedValue)
{
    shouldShowNotification = true;
    notification.setVisible (true);
    notification.muted = newInputMutedValue;
    // One text only: the strip is empty (and 1 x 1) while the input is live.
    notification.notificationLabel.setText (newInputMutedValue ? NotificationArea::mutedText : String(),
                                            dontSendNotification);

    if (editor == nullptr)
        return;

    const auto stripHeight = getStripHeight();
    const auto editorArea = getLocalArea (editor.get(), editor->getLocalBounds());

    updateResizeLimits (stripHeight);
    setSize (editorArea.getWidth(), editorArea.getHeight() + stripHeight);

    resized();
    notification.resized();
}

void KalderStandaloneFilterWindow::MainContentComponent::resized()
{
    if (editor == nullptr)
        return;

    const auto stripHeight = getStripHeight();
    updateResizeLimits (stripHeight);

    auto area = getLocalBounds();

    if (shouldShowNotification)
    {
        if (notification.muted)
            notification.setBounds (area.removeFromTop (jmin (stripHeight, area.getHeight())));
        else
            notification.setBounds (0, 0, 1, 1);
    }

    const auto inverse = editor->getTransform().inverted();
    const auto topLeft = area.getTopLeft().toFloat().transformedBy (inverse);
    const auto bottomRight = area.getBottomRight().toFloat().transformedBy (inverse);

    editor->setBoundsConstrained (Rectangle<float> (topLeft, bottomRight).toNearestInt());
    noticeView.setBounds (getLocalBounds());
}

void KalderStandaloneFilterWindow::MainContentComponent::valueChanged (Value& value)
{
    inputMutedChanged ((bool) value.getValue());
}

void KalderStandaloneFilterWindow::MainContentComponent::buttonClicked (Button*)
{
    if (auto& show = owner.getPluginHolder()->showAudioSettings)
        show();
}

void KalderStandaloneFilterWindow::MainContentComponent::componentMovedOrResized (Component&, bool, bool)
{
    if (editor == nullptr)
        return;

    const auto editorArea = getLocalArea (editor.get(), editor->getLocalBounds());
    setSize (editorArea.getWidth(), editorArea.getHeight() + getStripHeight());

    // The editor's width is part of the processor state.
    owner.getPluginHolder()->markStateChanged();
}
} // namespace juce
