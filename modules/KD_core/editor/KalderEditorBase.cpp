// The editor base: its construction and end, the parameters and GUI state it
// follows, the wiring of its toolbar, menu and tools, and the audio settings
// and preferences windows it makes and opens.

#include "modules/KD_core/editor/KalderEditorBase.h"

#include "identifiers/Identifiers.h"

//==============================================================================
KalderEditorBase::KalderEditorBase (KalderProcessorBase& processorToUse, juce::AudioProcessorValueTreeState& state,
                                    bool hasGate, bool showQuality)
    : juce::AudioProcessorEditor (processorToUse),
      processor (processorToUse),
      valueTreeState (state),
      isStandalone (processorToUse.wrapperType == juce::AudioProcessor::wrapperType_Standalone),
      hasGateWindow (hasGate),
      showDspQuality (showQuality)
{
    // The property's new value is not used: the handler asks the processor for its channel count.
    guiStateUpdateFunctions[kd::ids::numInputChannels] = [this] (const juce::var&) { numInputChannelsChanged(); };

    const juce::PluginHostType hostType;
    hostIsLive = hostType.isAbletonLive();

    // The weak reference behind every SafePointer to the editor exists from here
    // on, so parameterChanged on another thread only copies it.
    selfPointer = this;

    valueTreeState.addParameterListener (kd::ids::dspQuality.getParamID(), this);

    juce::Logger::writeToLog ("KalderEditorBase::KalderEditorBase");
}

KalderEditorBase::~KalderEditorBase()
{
    juce::Logger::writeToLog ("KalderEditorBase::~KalderEditorBase");

    // The holder outlives editors (a state reset makes a new one): it must not
    // keep a callback into this one.
    if (holderWithOurCallback != nullptr && findStandaloneHolder() == holderWithOurCallback)
        if (auto* ours = holderWithOurCallback->showAudioSettings.target<SettingsRequest>(); ours != nullptr && ours->editor == this)
        {
            // Copied out first: the assignment below destroys the SettingsRequest that ours points
            // into.
            auto fallback = ours->fallback;
            holderWithOurCallback->showAudioSettings = fallback;
        }

    // Removal waits for a notification that is being delivered on another thread.
    valueTreeState.removeParameterListener (kd::ids::dspQuality.getParamID(), this);
    juce::Desktop::getInstance().removeGlobalMouseListener (this);
}

//==============================================================================
float KalderEditorBase::getToolbarCentreY()
{
    return 0.946f * (float) getHeight();
}

void KalderEditorBase::parameterChanged (const juce::String& parameterID, float)
{
    // Other parameters leave the settings page as it is.
    if (parameterID != kd::ids::dspQuality.getParamID())
        return;

    // Any thread: only a copy of the existing weak reference is made here.
    juce::MessageManager::callAsync ([safe = selfPointer]
    {
        // This runs later on the message thread, when the editor may already be closed; the update
        // is then dropped. The value is read afresh there, so several queued changes all show the
        // latest one.
        if (auto* editor = safe.getComponent())
            editor->refreshActiveSettingsPage();
    });
}

void KalderEditorBase::numInputChannelsChanged()
{
    refreshActiveSettingsPage();
    layoutPopupWindows();
}

KDSettingsComponent& KalderEditorBase::getActiveSettingsPage()
{
    // Just one of the two pages is reachable in a given run, matching the window that initEditor()
    // adds as a child.
    return isStandalone ? settingsWindow.settingsComponent : preferencesWindow.preferencesComponent->settingsPage;
}

void KalderEditorBase::refreshActiveSettingsPage()
{
    updateSettingsComponent (getActiveSettingsPage());
}

void KalderEditorBase::updateTuner()
{
    tunerControls.updateTuner();
}

void KalderEditorBase::updateSettingsComponent (KDSettingsComponent& page)
{
    // Stereo needs a second input channel: one channel makes the option unavailable, two or more
    // offer it.
    page.setStereoOptionAvailable (processor.getTotalNumInputChannels() > 1);
    // A GUI state without this property counts as mono.
    page.showMonoStatus ((bool) processor.getGuiState().getProperty (kd::ids::monoInputMode, true));
    page.showUltraQualityStatus (isDspQualityHigh());
}

juce::RangedAudioParameter* KalderEditorBase::getDspQualityParameter() const
{
    // The lookup gives null for an unknown ID, so both users of this method test the result and
    // log a warning.
    return valueTreeState.getParameter (kd::ids::dspQuality.getParamID());
}

bool KalderEditorBase::isDspQualityHigh() const
{
    // getValue() is normalised to 0..1, so it is converted to the parameter's own range first.
    // Rounding absorbs float error: 0.9999 counts as 1 and therefore as high.
    if (auto* param = getDspQualityParameter())
        return juce::roundToInt (param->convertFrom0to1 (param->getValue())) == 1;

    juce::Logger::writeToLog ("Warning: dspQualityParam is nullptr");
    return false;
}

void KalderEditorBase::setDspQualityHigh (bool high)
{
    // This call takes a normalised value, so 1.0f means the top of the parameter's range. The
    // listener then hears of the change, and parameterChanged() refreshes the page.
    if (auto* param = getDspQualityParameter())
        param->setValueNotifyingHost (high ? 1.0f : 0.0f);
    else
        juce::Logger::writeToLog ("Warning: dspQualityParam is nullptr");
}

void KalderEditorBase::setMonoInputMode (bool mono)
{
    // The property is written first, so updateChannelConfig() runs with the new mode in place. The
    // null undo manager keeps the change out of any undo history.
    processor.getGuiState().setProperty (kd::ids::monoInputMode, mono, nullptr);
    processor.updateChannelConfig();
}

//==============================================================================
void KalderEditorBase::initEditor()
{
    setDesignWidth();
    createParameterAttachments();
    if (isStandalone)
        settingsWindow.settingsComponent.addShowValuePopupsSettingsOption();
    preferencesWindow.preferencesComponent->settingsPage.addShowValuePopupsSettingsOption();
    // The base hooks are in place before setLambdas() runs, so code there can build on them.
    setBaseLambdas();
    setLambdas();
    addAlwaysVisibleComponents();
    addExtraComponents();

    if (isStandalone)
    {
        tooltipTexts->startRecording.applyTo (recorderControls.startRecordingButton);
        tooltipTexts->stopRecording.applyTo (recorderControls.stopRecordingButton);
        tooltipTexts->openRecordingsFolder.applyTo (recorderControls.recordingFolderButton);
        // The recorder and metronome get their engines only in the standalone application; the
        // tuner below gets its analyser in both cases.
        recorderControls.setEngine (&processor.recorder);
        metronomeControls.setEngine (&processor.metronome);
    }
    tunerControls.setAnalyser (&processor.tuner);

    veil.callbackOnMouseDown = [this] { closeAllPopupWindows(); };
    // Later children lie in front of earlier ones. Adding the veil after the permanent components
    // and before the windows lets it cover the former and stay behind the latter.
    // addChildComponent leaves all of these hidden until they are opened.
    addChildComponent (veil);
    addChildComponent (burgerMenu);
    addChildComponent (aboutWindow);
    if (isStandalone)
        addChildComponent (settingsWindow);
    else
        addChildComponent (preferencesWindow);
    // The same condition guards the gate menu entry and the window's hooks in setBaseLambdas(), so
    // the three have to change together.
    if (hasGateWindow)
        addChildComponent (gateWindow);

    addPopupWindows();
    addExtraPopupWindows();

    // The tool groups add their buttons with their popups; the buttons belong
    // on the control row behind the veil, the popups in front of it.
    if (isStandalone)
    {
        recorderControls.addTo (*this);
        metronomeControls.addTo (*this);
        for (auto* button : std::initializer_list<juce::Component*> { &recorderControls.startRecordingButton, &recorderControls.stopRecordingButton,
                                                                      &recorderControls.recordingFolderButton, &recorderControls.recRedCircle,
                                                                      &metronomeControls.metronomeButton })
            button->toBehind (&veil);
    }
    tunerControls.addTo (*this);
    tunerControls.tunerButton.toBehind (&veil);
}

void KalderEditorBase::setBaseLambdas()
{
    wirePopupHooks (aboutWindow.onWindowOpen, aboutWindow.onWindowClose, aboutBit);

    burgerMenu.settingsItem.onClick = [this]
    {
        // Each menu action hides the menu before it opens anything else.
        hideBurgerMenu();
        if (isStandalone)
            openSettingsWindow();
        else
            openPreferencesWindow();
    };
    burgerMenu.seeOurProductsItem.onClick = [this]
    {
        hideBurgerMenu();
        openProductsWebPage();
        newsManager->markNewsRead();
    };
    burgerMenu.userManualItem.onClick = [this]
    {
        hideBurgerMenu();
        openUserManual();
    };
    burgerMenu.aboutItem.onClick = [this]
    {
        hideBurgerMenu();
        aboutWindow.setVisible (true);
        // The hook is called by hand after the window is made visible, and the layout comes last
        // so that it works with the window already open.
        aboutWindow.onWindowOpen();
        layoutPopupWindows();
    };

    if (hasGateWindow)
        burgerMenu.gateItem.onClick = [this]
        {
            hideBurgerMenu();
            openGateSettingsWindow();
        };

    setupSettingsWindowLambdas();

    if (isStandalone)
    {
        // The page only reports a choice; the editor applies it. The preferences page further down
        // gets the same two callbacks, so both pages act on the same state.
        auto& page = settingsWindow.settingsComponent;
        page.setMonoStatus = [this] (bool mono) { setMonoInputMode (mono); };
        page.setUltraQualityStatus = [this] (bool high) { setDspQualityHigh (high); };
    }

    wirePopupHooks (preferencesWindow.onWindowOpen, preferencesWindow.onWindowClose, preferencesBit);
    {
        auto& page = preferencesWindow.preferencesComponent->settingsPage;
        page.setMonoStatus = [this] (bool mono) { setMonoInputMode (mono); };
        page.setUltraQualityStatus = [this] (bool high) { setDspQualityHigh (high); };
    }

    // One generic lambda wires three unrelated tool types. Each has to offer onPopupOpened,
    // onPopupClosed and a static popupBit; the reference is stripped from the type because a
    // reference type cannot be used in front of ::.
    auto wireTool = [this] (auto& controls)
    {
        wirePopupHooks (controls.onPopupOpened, controls.onPopupClosed, std::remove_reference_t<decltype (controls)>::popupBit);
        // Keyboard focus back to the editor, wherever it was, so that its keys
        // (the "r" of the recorder) work again at once.
        controls.onPopupClosed = [this, closed = controls.onPopupClosed]
        {
            // This is the hook wirePopupHooks() has just set, copied into the capture before the
            // new one replaces it. Wiring in the other order would lose this wrapper.
            closed();
            // JUCE expects a component to be on screen when it asks for the focus, and a popup may
            // close while the editor is hidden.
            if (isShowing())
                grabKeyboardFocus();
        };
    };
    wireTool (recorderControls);
    wireTool (metronomeControls);
    wireTool (tunerControls);

    newsManager->setNotificationDotsVisible = [this] (bool visible) { setNotificationDotsVisible (visible); };

    if (hasGateWindow)
        wirePopupHooks (gateWindow.onWindowOpen, gateWindow.onWindowClose, gateBit);
}

void KalderEditorBase::setupSettingsWindowLambdas()
{
    if (! isStandalone)
        return;

    // This window's hooks are written out here, not made by wirePopupHooks(), because closing has
    // its own handler in settingsWindowClosed().
    settingsWindow.onWindowOpen = [this]
    {
        setPopupOpenFlag (settingsBit, true);
        showVeil();
        settleKeyboardFocus();
    };
    settingsWindow.onWindowClose = [this] { settingsWindowClosed(); };

    if (auto* holder = findStandaloneHolder())
    {
        // Remembered so that the destructor can tell whether this holder still carries the
        // request.
        holderWithOurCallback = holder;
        auto fallback = holder->showAudioSettings;
        // If an earlier editor's request is still installed, only its fallback is taken over.
        // Nesting the requests would add a layer with each new editor; this way the fallback stays
        // the function that was there before the first one.
        if (auto* earlier = fallback.target<SettingsRequest>())
            fallback = earlier->fallback;
        holder->showAudioSettings = SettingsRequest { selfPointer, fallback };
    }
}

void KalderEditorBase::SettingsRequest::operator()() const
{
    // The request may be called after its editor has gone. The safe pointer is then null and the
    // original function, if there was one, takes over.
    if (auto* e = editor.getComponent())
        e->requestSettingsWindow();
    else if (fallback)
        fallback();
}

juce::KalderStandalonePluginHolder* KalderEditorBase::findStandaloneHolder()
{
    auto& desktop = juce::Desktop::getInstance();
    // The holder is reached through the first matching top-level window on the desktop. With no
    // such window the result is null, which callers have to expect.
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* window = dynamic_cast<juce::KalderStandaloneFilterWindow*> (desktop.getComponent (i)))
            return window->getPluginHolder();
    return nullptr;
}

juce::Point<int> KalderEditorBase::getDeviceChannelLimits (juce::AudioProcessor& p,
                                                           const juce::Array<juce::KalderStandalonePluginHolder::PluginInOuts>& configs)
{
    juce::Point<int> limits;
    // The first configuration is only a starting value, with negative counts raised to 0; each
    // main bus that exists replaces its side below. A configuration of 1 in and 2 out with an
    // input bus that accepts 2 gives 2 and 2. With neither, the limits stay 0.
    if (! configs.isEmpty())
        limits = { juce::jmax (0, (int) configs[0].numIns), juce::jmax (0, (int) configs[0].numOuts) };

    // The most channels each main bus accepts, not its current width: the player
    // narrows the input bus to the device's open inputs, which would make a
    // second input unreachable.
    if (auto* in = p.getBus (true, 0))
        limits.x = in->getMaxSupportedChannels();
    if (auto* out = p.getBus (false, 0))
        limits.y = out->getMaxSupportedChannels();
    return limits;
}

bool KalderEditorBase::createAudioDeviceSettings()
{
    auto* holder = findStandaloneHolder();
    if (holder == nullptr)
    {
        juce::Logger::writeToLog ("No standalone window: the settings window has no device panel");
        return false;
    }

    const auto limits = getDeviceChannelLimits (processor, holder->channelConfiguration);
    // The holder's own mute value is passed on, so the page's switch and the holder share one
    // state.
    settingsWindow.inOutSettingsComponent->setDeviceManager (holder->deviceManager, limits.x, limits.y, holder->shouldMuteInput);
    return true;
}

void KalderEditorBase::openPreferencesWindow()
{
    setPopupOpenFlag (preferencesBit, true);
    showVeil();
    // The page is refreshed while still hidden, so it never appears with outdated choices.
    updateSettingsComponent (preferencesWindow.preferencesComponent->settingsPage);
    preferencesWindowOpening();
    preferencesWindow.setVisible (true);
    preferencesWindow.onWindowOpen();
    layoutPopupWindows();
    // Runs after the general popup layout, so the preferences window's own placement has the last
    // word.
    layoutPreferencesWindow();
}

void KalderEditorBase::openSettingsWindow()
{
    // The flag and the veil are set here and again by onWindowOpen() below, so both steps have to
    // bear being repeated.
    setPopupOpenFlag (settingsBit, true);
    showVeil();
    updateSettingsComponent (settingsWindow.settingsComponent);
    // An interface plugged in since the last look is offered at once.
    if (auto* page = settingsWindow.inOutSettingsComponent)
        page->rescanDevices();
    settingsWindow.setVisible (true);
    settingsWindow.onWindowOpen();
    // Passing true also asks for the keyboard focus, after onWindowOpen() has settled it.
    settingsWindow.toFront (true);
    layoutPopupWindows();
}
