#include "modules/KD_core/editor/KalderEditorBase.h"

#include "modules/KD_core/editor/DesktopOpener.h"
#include "modules/KD_core/editor/UserManual.h"
#include "identifiers/Identifiers.h"

namespace kd
{
std::optional<EditorDisplayInfo> queryDesktopDisplay (juce::Rectangle<int> screenBounds)
{
    const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect (screenBounds);
    if (display == nullptr)
        return std::nullopt;
    return EditorDisplayInfo { display->userArea, display->scale };
}
} // namespace kd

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
    if (parameterID != kd::ids::dspQuality.getParamID())
        return;

    // Any thread: only a copy of the existing weak reference is made here.
    juce::MessageManager::callAsync ([safe = selfPointer]
    {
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
    page.setStereoOptionAvailable (processor.getTotalNumInputChannels() > 1);
    page.showMonoStatus ((bool) processor.getGuiState().getProperty (kd::ids::monoInputMode, true));
    page.showUltraQualityStatus (isDspQualityHigh());
}

juce::RangedAudioParameter* KalderEditorBase::getDspQualityParameter() const
{
    return valueTreeState.getParameter (kd::ids::dspQuality.getParamID());
}

bool KalderEditorBase::isDspQualityHigh() const
{
    if (auto* param = getDspQualityParameter())
        return juce::roundToInt (param->convertFrom0to1 (param->getValue())) == 1;

    juce::Logger::writeToLog ("Warning: dspQualityParam is nullptr");
    return false;
}

void KalderEditorBase::setDspQualityHigh (bool high)
{
    if (auto* param = getDspQualityParameter())
        param->setValueNotifyingHost (high ? 1.0f : 0.0f);
    else
        juce::Logger::writeToLog ("Warning: dspQualityParam is nullptr");
}

void KalderEditorBase::setMonoInputMode (bool mono)
{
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
    setBaseLambdas();
    setLambdas();
    addAlwaysVisibleComponents();
    addExtraComponents();

    if (isStandalone)
    {
        tooltipTexts->startRecording.applyTo (recorderControls.startRecordingButton);
        tooltipTexts->stopRecording.applyTo (recorderControls.stopRecordingButton);
        tooltipTexts->openRecordingsFolder.applyTo (recorderControls.recordingFolderButton);
        recorderControls.setEngine (&processor.recorder);
        metronomeControls.setEngine (&processor.metronome);
    }
    tunerControls.setAnalyser (&processor.tuner);

    veil.callbackOnMouseDown = [this] { closeAllPopupWindows(); };
    addChildComponent (veil);
    addChildComponent (burgerMenu);
    addChildComponent (aboutWindow);
    if (isStandalone)
        addChildComponent (settingsWindow);
    else
        addChildComponent (preferencesWindow);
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

    auto wireTool = [this] (auto& controls)
    {
        wirePopupHooks (controls.onPopupOpened, controls.onPopupClosed, std::remove_reference_t<decltype (controls)>::popupBit);
        // Keyboard focus back to the editor, wherever it was, so that its keys
        // (the "r" of the recorder) work again at once.
        controls.onPopupClosed = [this, closed = controls.onPopupClosed]
        {
            closed();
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

    settingsWindow.onWindowOpen = [this]
    {
        setPopupOpenFlag (settingsBit, true);
        showVeil();
        settleKeyboardFocus();
    };
    settingsWindow.onWindowClose = [this] { settingsWindowClosed(); };

    if (auto* holder = findStandaloneHolder())
    {
        holderWithOurCallback = holder;
        auto fallback = holder->showAudioSettings;
        if (auto* earlier = fallback.target<SettingsRequest>())
            fallback = earlier->fallback;
        holder->showAudioSettings = SettingsRequest { selfPointer, fallback };
    }
}

void KalderEditorBase::SettingsRequest::operator()() const
{
    if (auto* e = editor.getComponent())
        e->requestSettingsWindow();
    else if (fallback)
        fallback();
}

juce::KalderStandalonePluginHolder* KalderEditorBase::findStandaloneHolder()
{
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* window = dynamic_cast<juce::KalderStandaloneFilterWindow*> (desktop.getComponent (i)))
            return window->getPluginHolder();
    return nullptr;
}

juce::Point<int> KalderEditorBase::getDeviceChannelLimits (juce::AudioProcessor& p,
                                                           const juce::Array<juce::KalderStandalonePluginHolder::PluginInOuts>& configs)
{
    juce::Point<int> limits;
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
    settingsWindow.inOutSettingsComponent->setDeviceManager (holder->deviceManager, limits.x, limits.y, holder->shouldMuteInput);
    return true;
}

void KalderEditorBase::openPreferencesWindow()
{
    setPopupOpenFlag (preferencesBit, true);
    showVeil();
    updateSettingsComponent (preferencesWindow.preferencesComponent->settingsPage);
    preferencesWindowOpening();
    preferencesWindow.setVisible (true);
    preferencesWindow.onWindowOpen();
    layoutPopupWindows();
    layoutPreferencesWindow();
}

void KalderEditorBase::openSettingsWindow()
{
    setPopupOpenFlag (settingsBit, true);
    showVeil();
    updateSettingsComponent (settingsWindow.settingsComponent);
    // An interface plugged in since the last look is offered at once.
    if (auto* page = settingsWindow.inOutSettingsComponent)
        page->rescanDevices();
    settingsWindow.setVisible (true);
    settingsWindow.onWindowOpen();
    settingsWindow.toFront (true);
    layoutPopupWindows();
}

//==============================================================================
void KalderEditorBase::wirePopupHooks (std::function<void()>& onOpen, std::function<void()>& onClose, int bit)
{
    onOpen = [this, bit]
    {
        setPopupOpenFlag (bit, true);
        showVeil();
        settleKeyboardFocus();
    };
    onClose = [this, bit]
    {
        setPopupOpenFlag (bit, false);
        hideVeilIfNoPopupOpen();
        settleKeyboardFocus();
    };
}

void KalderEditorBase::setPopupOpenFlag (int bit, bool set) noexcept
{
    if (set)
        popupOpenFlags |= bit;
    else
        popupOpenFlags &= ~bit;
}

void KalderEditorBase::showVeil()
{
    if (veil.isVisible())
        return;

    veil.setVisible (true);
    veil.setFloatBounds (0.0f, 0.0f, (float) getWidth(), (float) getHeight());
    popupVisibilityChanged (true);
}

void KalderEditorBase::hideVeilIfNoPopupOpen()
{
    if (popupOpenFlags == 0 && veil.isVisible())
    {
        veil.setVisible (false);
        popupVisibilityChanged (false);
    }
}

void KalderEditorBase::closeAllPopupWindows()
{
    closeOpenPopups();

    if (isStandalone)
        metronomeControls.closePopups();
    tunerControls.closePopup();

    for (auto* popup : std::initializer_list<KDPopupWindow*> { &aboutWindow, &settingsWindow, &preferencesWindow })
        if (popup->isVisible())
            popup->closeWindow();

    if (hasGateWindow)
        closeGateSettingsWindow();
}

void KalderEditorBase::requestSettingsWindow()
{
    if (isStandalone)
        openSettingsWindow();
}

void KalderEditorBase::settingsWindowClosed()
{
    setPopupOpenFlag (settingsBit, false);
    hideVeilIfNoPopupOpen();
    settleKeyboardFocus();
}

void KalderEditorBase::showBurgerMenu()
{
    if (burgerMenu.isVisible())
        return;
    burgerMenu.setVisible (true);
    layoutBurgerMenu();
    followOpenMenus();
}

void KalderEditorBase::hideBurgerMenu()
{
    if (burgerMenu.isVisible())
        burgerMenu.setVisible (false);
    followOpenMenus();
}

void KalderEditorBase::followOpenMenus (bool menuOpening)
{
    const auto wanted = menuOpening || hasMenuOpen();
    if (wanted == listensEverywhere)
        return;

    listensEverywhere = wanted;
    if (wanted)
        juce::Desktop::getInstance().addGlobalMouseListener (this);
    else
        juce::Desktop::getInstance().removeGlobalMouseListener (this);
}

void KalderEditorBase::openGateSettingsWindow()
{
    if (! hasGateWindow)
        return;

    setPopupOpenFlag (gateBit, true);
    showVeil();
    gateWindow.gateComponent->updateGateEnabledState();
    gateWindow.setVisible (true);
    gateWindow.onWindowOpen();
    layoutPopupWindows();
}

void KalderEditorBase::closeGateSettingsWindow()
{
    if (gateWindow.isVisible())
        gateWindow.closeWindow();
}

void KalderEditorBase::openProductsWebPage()
{
    kd::openLink (kd::getProductsLink());
}

void KalderEditorBase::openUserManual()
{
    const auto manual = kd::findUserManual();
    if (! manual.existsAsFile())
    {
        juce::Logger::writeToLog ("User manual not found: " + kd::getUserManualFileName());
        return;
    }
    kd::openWithDesktop (manual.getFullPathName());
}

bool KalderEditorBase::keyPressed (const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();
    const bool plain = ! (mods.isCtrlDown() || mods.isAltDown() || mods.isCommandDown());

    if (key.isKeyCode (juce::KeyPress::tabKey) && plain)
    {
        // JUCE moves the focus once no one took the key (through the traverser below).
        focusMark.setKeyboardNavigation (true);
        return false;
    }

    if (key.isKeyCode (juce::KeyPress::escapeKey) && ! mods.isAnyModifierKeyDown())
        return closeTopPopupByEscape();

    if (key.isKeyCode (juce::KeyPress::spaceKey) && ! mods.isAnyModifierKeyDown())
        if (auto* button = dynamic_cast<juce::Button*> (juce::Component::getCurrentlyFocusedComponent());
            button != nullptr && isParentOf (button) && button->isShowing() && button->isEnabled())
        {
            button->triggerClick();
            return true;
        }

    return isStandalone && recorderControls.keyPressed (key);
}

//==============================================================================
// Keyboard focus

juce::Component* KalderEditorBase::getTopPopup() const
{
    for (int i = getNumChildComponents(); --i >= 0;)
    {
        auto* child = getChildComponent (i);
        if (! child->isVisible())
            continue;
        if (child == &burgerMenu || dynamic_cast<KDPopupWindow*> (child) != nullptr)
            return child;
    }
    return nullptr;
}

bool KalderEditorBase::closeTopPopupByEscape()
{
    auto* top = getTopPopup();
    if (top == nullptr)
        return false;

    bool used = false;
    if (top == &burgerMenu)
    {
        hideBurgerMenu();
        used = true;
    }
    else if (auto* popup = dynamic_cast<KDPopupWindow*> (top))
    {
        used = popup->escapePressed();
    }

    if (used)
        settleKeyboardFocus();
    return used;
}

void KalderEditorBase::settleKeyboardFocus()
{
    if (! isShowing())
        return;

    auto* focused = juce::Component::getCurrentlyFocusedComponent();
    if (auto* top = getTopPopup())
    {
        if (focused == nullptr || (focused != top && ! top->isParentOf (focused)))
            top->grabKeyboardFocus();
        return;
    }

    if (focused == nullptr || (focused != this && ! isParentOf (focused)) || ! focused->isShowing())
        grabKeyboardFocus();
}

namespace
{
// Inside an open popup the focus goes round the popup's controls (in JUCE's
// order: explicit order, then top to bottom, left to right) and wraps; with no
// popup open JUCE's own order over the window is kept.
class PopupFocusTraverser : public juce::ComponentTraverser
{
public:
    explicit PopupFocusTraverser (const KalderEditorBase& e) : editor (e) {}

    juce::Component* getDefaultComponent (juce::Component* parent) override
    {
        if (auto* top = editor.getTopPopup(); top != nullptr && parent == &editor)
        {
            if (top->getWantsKeyboardFocus())
                return top;
            const auto all = juce::KeyboardFocusTraverser().getAllComponents (top);
            return all.empty() ? nullptr : all.front();
        }
        return juce::KeyboardFocusTraverser().getDefaultComponent (parent);
    }

    juce::Component* getNextComponent (juce::Component* current) override { return step (current, true); }
    juce::Component* getPreviousComponent (juce::Component* current) override { return step (current, false); }

    std::vector<juce::Component*> getAllComponents (juce::Component* parent) override
    {
        if (auto* top = editor.getTopPopup(); top != nullptr && (parent == top || parent->isParentOf (top)))
            return juce::KeyboardFocusTraverser().getAllComponents (top);
        return juce::KeyboardFocusTraverser().getAllComponents (parent);
    }

private:
    juce::Component* step (juce::Component* current, bool forwards)
    {
        auto* top = editor.getTopPopup();
        if (top == nullptr)
            return forwards ? juce::KeyboardFocusTraverser().getNextComponent (current)
                            : juce::KeyboardFocusTraverser().getPreviousComponent (current);

        const auto all = juce::KeyboardFocusTraverser().getAllComponents (top);
        if (all.empty())
            return current; // nowhere to go, and never behind the popup

        // The control itself, or the list's control that holds it (a list box's row).
        auto found = std::find (all.begin(), all.end(), current);
        if (found == all.end())
            found = std::find_if (all.begin(), all.end(), [current] (auto* c) { return c->isParentOf (current); });
        if (found == all.end())
            return forwards ? all.front() : all.back();

        const auto n = (std::ptrdiff_t) all.size();
        const auto index = std::distance (all.begin(), found);
        return all[(size_t) ((index + (forwards ? 1 : n - 1)) % n)];
    }

    const KalderEditorBase& editor;
};
} // namespace

std::unique_ptr<juce::ComponentTraverser> KalderEditorBase::createKeyboardFocusTraverser()
{
    return std::make_unique<PopupFocusTraverser> (*this);
}

//==============================================================================
// Layout

void KalderEditorBase::resized()
{
    if (getWidth() <= 0)
        return;

    constrainSizeToDisplay();
    layoutComponents();
    layoutExtraComponents();
    layoutPopupWindows();
    layoutBurgerMenu();

    if (veil.isVisible())
        veil.setFloatBounds (0.0f, 0.0f, (float) getWidth(), (float) getHeight());

    if (isStandalone)
    {
        layoutRecorderComponents();
        layoutRecorderPopups();
        layoutMetronomeButton();
        layoutMetronomePopups();
    }

    layoutTunerButton();
    layoutTunerPopup();
}

void KalderEditorBase::constrainSizeToDisplay()
{
    auto w = (float) getWidth();

    if (hostIsLive)
        if (auto* parent = getParentComponent(); parent != nullptr && getHeight() > parent->getHeight())
            w = (float) parent->getHeight() / aspectRatio;

    // Both sides stay within 0.9 of the display's user area, or within the
    // parent when that gives more room (a window maximised by the user); with no
    // display at all only the aspect ratio is kept.
    if (const auto display = displayQuery ? displayQuery (getScreenBounds()) : std::nullopt)
    {
        auto heightLimit = 0.9f * (float) display->userArea.getHeight();
        auto widthLimit = 0.9f * (float) display->userArea.getWidth();
        if (auto* parent = getParentComponent())
        {
            heightLimit = juce::jmax (heightLimit, (float) parent->getHeight());
            widthLimit = juce::jmax (widthLimit, (float) parent->getWidth());
        }

        if (w * aspectRatio > heightLimit)
            w = heightLimit / aspectRatio;
        if (w > widthLimit)
            w = widthLimit;
    }

    setSize ((int) w, (int) (aspectRatio * w));
}

float KalderEditorBase::getPopupWidth (float preferredFactor) const
{
    const RelativePopupBounds bounds { popupWidthReserve, (float) getWidth(), (float) getHeight() };
    return bounds.getConstrainedWidth (preferredFactor * (float) getWidth(), popupMinWidth);
}

void KalderEditorBase::layoutPopupWindows()
{
    const auto centreX = 0.5f * (float) getWidth(), centreY = 0.5f * (float) getHeight();

    if (aboutWindow.isVisible())
        aboutWindow.setFloatBoundsFromCentre (centreX, centreY, getPopupWidth (0.69f), 0.67f * (float) getHeight());

    if (isStandalone && settingsWindow.isVisible())
    {
        const auto width = getPopupWidth (0.75f);
        settingsWindow.setFloatBoundsFromCentre (centreX, centreY, width, 0.72f * width);
    }

    if (! isStandalone && preferencesWindow.isVisible())
        layoutPreferencesWindow();

    if (hasGateWindow && gateWindow.isVisible())
    {
        const auto width = getPopupWidth (0.84f);
        gateWindow.setFloatBoundsFromCentre (centreX, centreY, width, 0.28f * width);
        gateWindow.contentHeightRatio = 0.28f;
        gateWindow.quitSizeFactor = 0.0428571f;
        gateWindow.quitOffsetX = -0.25f;
        gateWindow.quitOffsetY = -0.7f;
    }
}

void KalderEditorBase::layoutPreferencesWindow()
{
    if (isStandalone || ! preferencesWindow.isVisible())
        return;

    const auto pw = getPopupWidth (0.6f);
    const auto& page = preferencesWindow.preferencesComponent->settingsPage;
    auto ph = 0.025f * pw + 0.025f * pw;
    for (auto* section : page.sections)
        ph += (float) section->rows.size() * (0.045f * pw + 5.0f) + 0.088f * pw;

    preferencesWindow.setFloatBoundsFromCentre (0.5f * (float) getWidth(), 0.5f * (float) getHeight(), pw, ph);
    preferencesWindow.contentHeightRatio = ph / pw;
    preferencesWindow.quitSizeFactor = 0.0428571f;
    preferencesWindow.quitOffsetX = -0.2f;
    preferencesWindow.quitOffsetY = page.sections.size() == 1 ? -1.1f : -0.85f;
    preferencesWindow.resized();
}

void KalderEditorBase::layoutBurgerMenu()
{
    if (! burgerMenu.isVisible())
        return;

    const auto W = (float) getWidth(), H = (float) getHeight();
    const auto n = (float) burgerMenu.getMenuItems().size();
    const auto proposed = burgerWidthFactor * H;
    const auto menuWidth = 0.9f * W < 180.0f ? 0.9f * W : juce::jmax (180.0f, proposed);
    const auto menuHeight = (n + 1.0f) * 0.17f * menuWidth * burgerItemHeightFactor;
    const auto x = W - 0.01f * H - menuWidth;

    // Unanchored, the bottom edge stays where a menu of the proposed width ends,
    // so a menu widened to the minimum grows upwards.
    const auto y = burgerTopAnchored ? burgerTopFactor * H
                                     : burgerTopFactor * H + (n + 1.0f) * 0.17f * burgerItemHeightFactor * proposed - menuHeight;
    burgerMenu.setFloatBounds (x, y, menuWidth, menuHeight);
}

void KalderEditorBase::layoutRecorderComponents()
{
    recorderControls.layoutButtons ((float) getWidth(), (float) getHeight(), getToolbarCentreY());
}

void KalderEditorBase::layoutRecorderPopups()
{
    recorderControls.layoutPopups ((float) getWidth(), (float) getHeight());
}

void KalderEditorBase::layoutMetronomeButton()
{
    metronomeControls.layoutButton ((float) getWidth(), (float) getHeight(), getToolbarCentreY());
}

void KalderEditorBase::layoutMetronomePopups()
{
    metronomeControls.layoutPopups ((float) getWidth(), (float) getHeight());
}

void KalderEditorBase::layoutTunerButton()
{
    tunerControls.layoutButton ((float) getWidth(), (float) getHeight(), getToolbarCentreY());
}

void KalderEditorBase::layoutTunerPopup()
{
    tunerControls.layoutPopup ((float) getWidth(), (float) getHeight());
}

//==============================================================================
// Display check

void KalderEditorBase::checkDisplayScale()
{
    const auto display = displayQuery ? displayQuery (getScreenBounds()) : std::nullopt;
    if (! display)
        return;

    const auto scale = display->scale;
    const juce::Point<int> physical { (int) (scale * display->userArea.getWidth()), (int) (scale * display->userArea.getHeight()) };

    if (physical == lastDisplaySize)
        return;

    lastDisplaySize = physical;
    hiDpi = scale > 1.0;
    setHiDpiMode (hiDpi);
    if (! hiDpi)
        resampleImages();
    resized();
}

void KalderEditorBase::displayScaleTimerTick()
{
    if (displayCheckCounter++ > displayCheckInterval - 2)
    {
        displayCheckCounter = 0;
        checkDisplayScale();
    }
}
