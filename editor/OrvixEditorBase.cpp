/*
 * Builds, wires and takes down the amplifier face that a product's editor derives from. The
 * constructor creates the optional switches and lamps from the Config, hands the picture widgets
 * to the resampling thread, sizes the window and only then starts the frame callbacks and
 * listeners. User actions run through the lambdas set in setLambdas, while parameter attachments
 * tie the controls to the processor. Callbacks that may arrive late go through a safe pointer to
 * the editor, and the destructor detaches what the constructor registered. Widgets left out by the
 * Config stay null, so code that uses them checks first.
 */
#include "editor/OrvixEditorBaseDefinitions.h"

#include "identifiers/Identifiers.h"
#include "processor/OrvixProcessor.h"
#include "identifiers/ParameterIds.h"
#include "identifiers/SettingsKeys.h"
#include "modules/KD_core/editor/EditorSettings.h"

namespace
{
juce::Colour valueLabelTextColour (const OrvixColors& c) { return c[71]; }
} // namespace

//==============================================================================
KD_EDITOR_TEMPLATE
KD_EDITOR::OrvixEditorBase (OrvixProcessorBase& p, Config cfg, std::unique_ptr<BypassButton<Colors>> power,
                            std::unique_ptr<BypassLed> lamp)
    : KalderEditorBase (p, p.apvts, true, true),
      orvixProcessor (p),
      cabDropDownMenu (cfg.numStockCabs == 2),
      gainValueLabel (valueLabelTextColour (*colors), juce::Colours::black.withAlpha (0.0f), juce::Colours::black.withAlpha (0.3f), 0.75f),
      powerButton (std::move (power)),
      channelLamp (std::move (lamp)),
      inputValueLabel (valueLabelTextColour (*colors), juce::Colours::black.withAlpha (0.0f), juce::Colours::black.withAlpha (0.3f), 0.75f),
      outputValueLabel (valueLabelTextColour (*colors), juce::Colours::black.withAlpha (0.0f), juce::Colours::black.withAlpha (0.3f), 0.75f),
      config (cfg)
{
    // The power button is dereferenced without a check from here on, so a derived class must pass
    // one. The lamp may be null: a plain one takes its place, and channelLamp can be used even
    // where the Config does not show it.
    jassert (powerButton != nullptr);
    if (channelLamp == nullptr)
        channelLamp = std::make_unique<BypassLed>();

    // On a display of scale 1 the overlay is drawn from a copy scaled in advance, so turning it on
    // has to make that copy before the repaint. On a high-density display the repaint is enough.
    faceGuiStateFunctions[kd::ids::showReferenceImage] = [this] (const juce::var& value)
    {
        if (! hiDpi && (bool) value)
            resampleImages();
        repaint();
    };
    // The listener is given the address of the function map, so the map has to stay in place for
    // as long as the listener exists.
    faceGuiStateListener = std::make_unique<GuiStateListener> (orvixProcessor.getGuiState(), &faceGuiStateFunctions);

    juce::Logger::writeToLog ("OrvixEditorBase constructor");
    // The clamped width is used twice below, for the picture scale and for setSize; both must use
    // the same value or the first pictures would not fit the window.
    const auto initialWidth = kd::face::openingWidthFor (orvixProcessor.uiWidth);

    aboutWindow.titleLabel.setText (orvixProcessor.getName(), juce::dontSendNotification);

    addAndMakeVisible (background);
    background.toBack();

    if (config.hasSwitch1)
        switch1 = std::make_unique<SilverSwitchButton<Colors>> ("Switch1_Up", "Switch1_Down");
    if (config.hasPedalLamp)
        pedalLamp = std::make_unique<PedalLampIndicator> (config.drawPedalLampOffImage, config.pedalLampTogglesSwitch, "PedalLampOn",
                                                          "PedalLampOff");
    if (config.hasSwitch2)
    {
        switch2 = std::make_unique<SilverSwitchButton<Colors>> ("Switch2_Up", "Switch2_Down");
        pedal2Lamp = std::make_unique<PedalLampIndicator> (config.drawPedalLampOffImage, config.pedalLampTogglesSwitch, "Pedal2LampOn",
                                                           "Pedal2LampOff");
    }

    // The images and their rescaler exist before the first layout: on a display
    // of scale 1 every layout rescales them.
    imageComponents.add (powerButton.get());
    imageComponents.add (&background);
    if (switch1 != nullptr)
        imageComponents.add (switch1.get());
    // backgroundLed is a plain member and exists in any case; it joins the list only when the
    // product shows it, so that no work goes into a picture nobody sees.
    if (config.hasBackgroundLed)
        imageComponents.add (&backgroundLed);
    if (switch2 != nullptr)
        imageComponents.add (switch2.get());
    if (config.hasChannelLamp)
        imageComponents.add (channelLamp.get());
    // The list is complete before the thread object receives it. Its entries are plain pointers to
    // widgets that the editor owns.
    resamplingThread = std::make_unique<ResamplingThread> (imageComponents, "Main Resampling Thread");
    setHiDpiMode (hiDpi);
    // At half the design width the pictures get a scale of 0.5, and the power switch gets 0.5
    // times powerSwitchImageScale.
    for (auto* image : imageComponents)
        image->setResampleScale ((double) initialWidth / (double) faceDesignWidth
                                 * (image == powerButton.get() ? (double) kd::face::powerSwitchImageScale : 1.0));
    setResampledImagesValid (false);

    // This default holds for the whole process, not just this editor, which is why the destructor
    // resets it.
    juce::LookAndFeel::setDefaultLookAndFeel (&productLookAndFeel);
    veil.alpha = 0.85f;
    veil.repaint();

    initEditor();
    syncPowerState();

    aspectRatio = kd::face::aspectRatio;
    setResizable (true, true);
    setResizeLimits (kd::face::minWidth, kd::face::minHeight, kd::face::maxWidth, kd::face::maxHeight);
    // The face's shape, for the resize corner and for the window that fits the
    // editor into whatever size it is given.
    getConstrainer()->setFixedAspectRatio (1.0 / (double) aspectRatio);
    // aspectRatio is height over width, while the constrainer above wants width over height, hence
    // its inverse there. With a ratio of 0.5, a width of 1000 opens 500 high and the constrainer
    // gets 2.0. setSize calls resized() at once, so whatever the layout uses must exist by now.
    setSize (initialWidth, (int) ((float) initialWidth * aspectRatio));
    checkDisplayScale();

    // A restored state refreshes the cabinet widgets. The processor restores on
    // the message thread in this program; from anywhere else the refresh is
    // posted there, and does nothing once the editor is gone.
    orvixProcessor.onSetStateUpdate = [safe = safeThis]
    {
        // The lambda holds its own copy of the safe pointer, so it can be posted and run after
        // this callback has returned. The icon, the folder scan and the list are renewed in that
        // order.
        auto refresh = [safe]
        {
            if (auto* editor = safe.getComponent())
            {
                editor->updateIrButtonIcon();
                editor->scanCustomIrFolder();
                editor->rebuildIrList();
            }
        };
        if (juce::MessageManager::getInstance()->isThisTheMessageThread())
            refresh();
        else
            juce::MessageManager::callAsync (refresh);
    };

    updateIrButtonIcon();
    startTimerHz (standInRateHz);
    // Called once per vertical blank of the display that shows the editor.
    displayFrames = juce::VBlankAttachment (this, [this] { displayFrame (true); });
    scanCustomIrFolder();

    // The list lies directly in front of the cabinet button and behind the veil
    // and the popups, which come later in the z-order.
    addAndMakeVisible (irList, getIndexOfChildComponent (&cabMenuButton) + 1);
    // These lambdas are asked when the list needs a value, so they give the present size and
    // selection, not those at construction.
    irList.getWidthOfEditor = [this] { return getWidth(); };
    irList.getNumStockCabs = [this] { return (int) config.numStockCabs; };
    irListLookAndFeel.getEditorHeight = [this] { return getHeight(); };
    irListLookAndFeel.getEditorWidth = [this] { return getWidth(); };
    irListLookAndFeel.brightItemText = [this] { return cabDropDownMenu.loadIrItem.getToggleState(); };
    irList.setLookAndFeel (&irListLookAndFeel);

    auto& state = orvixProcessor.getGuiState();
    // Missing properties count as mono: the input needs mono mode switched off and at least 2
    // channels, while the output depends on its channel count alone. addAlwaysVisibleComponents
    // shows all four meters, so the right-hand ones can be hidden only after it has run.
    inputStereo = ! (bool) state.getProperty (kd::ids::monoInputMode, true) && (int) state.getProperty (kd::ids::numInputChannels, 0) >= 2;
    outputStereo = (int) state.getProperty (kd::ids::numOutputChannels, 0) >= 2;
    inputMeterR.setVisible (inputStereo);
    outputMeterR.setVisible (outputStereo);

    layoutComponents();
    rebuildIrList();

    // Choice 2 stands for an external impulse response, as in the loadIrItem handler; the file is
    // loaded again for the new editor.
    if (orvixProcessor.cabIrValue.load() == 2)
        loadExternalIr (orvixProcessor.getCustomIRPath(), false);

    scheduleNewsCheck();

    // Registered near the end, so GuiState changes made earlier in this constructor do not reach
    // this listener.
    orvixProcessor.getGuiState().addListener (this);
    addComponentListener (this);

    // JUCE calls parameter listeners on whichever thread changed the value, so no widget is
    // touched here: the work is posted to the message thread and dropped if the editor has gone by
    // then. This path covers changes that do not come from a click, such as host automation.
    bypassListener = std::make_unique<ParameterListener> (orvixProcessor.apvts.getParameter (kd::params::bypass.getParamID()),
                                                          [safe = safeThis] (float)
                                                          {
                                                              juce::MessageManager::callAsync ([safe]
                                                              {
                                                                  if (auto* editor = safe.getComponent())
                                                                  {
                                                                      editor->startPowerFade();
                                                                      editor->updatePedalLamps();
                                                                  }
                                                              });
                                                          });
}

// Callbacks are cut off before the members they use are destroyed: first the listeners and the
// list's popup, then the processor's hook, the timer and the display frames. The order matters
// most for displayFrames, which is cleared before the processor is told that frames have ended.
KD_EDITOR_TEMPLATE
KD_EDITOR::~OrvixEditorBase()
{
    juce::Logger::writeToLog ("OrvixEditorBase destructor");
    orvixProcessor.getGuiState().removeListener (this);
    removeComponentListener (this);
    irList.hidePopup();
    // A component must not keep a look-and-feel that is destroyed before it, so the list lets go
    // of irListLookAndFeel here.
    irList.setLookAndFeel (nullptr);
    // An empty function rather than a null one, so that calling the hook without an editor does
    // nothing instead of throwing.
    orvixProcessor.onSetStateUpdate = [] {};
    stopTimer();
    displayFrames = {};
    orvixProcessor.editorFramesEnded();
    // Null brings back JUCE's own default, since productLookAndFeel must not be used after this
    // editor.
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    bypassListener.reset();
    faceGuiStateListener.reset();
    // The list's rows are our components; take them out of any menu window
    // that is still closing.
    for (juce::Component* row : { static_cast<juce::Component*> (&cabDropDownMenu), static_cast<juce::Component*> (&customIrItem),
                                  static_cast<juce::Component*> (&cabDropDownMenu.noCabItem) })
        if (auto* parent = row->getParentComponent())
            parent->removeChildComponent (row);
}

//==============================================================================
KD_EDITOR_TEMPLATE
void KD_EDITOR::mouseDown (const juce::MouseEvent& e)
{
    auto* c = e.originalComponent;
    // The menu button is left out because its onClick toggles the menu: if the press hid it, the
    // release would find it hidden and open it again. Only direct children of burgerMenu count as
    // inside.
    if (burgerMenu.isVisible() && c != &menuButton && (c == nullptr || c->getParentComponent() != &burgerMenu))
        hideBurgerMenu();

    if (irList.isPopupActive())
    {
        bool insideMenu = false;
        // A press counts as inside when the pressed component or one of its parents is named
        // "menu"; the test hangs on that name alone. With no original component the loop does not
        // run and the popup closes.
        for (auto* p = c; p != nullptr; p = p->getParentComponent())
            if (p->getName() == "menu")
                insideMenu = true;
        if (! insideMenu)
            irList.hidePopup();
    }
    juce::Component::mouseDown (e);
}

// Tells the host which parameter belongs to a control, by comparing addresses. Components without
// a parameter give -1, and so does an identifier the processor does not know. A null gate slider
// or button simply matches nothing.
KD_EDITOR_TEMPLATE
int KD_EDITOR::getControlParameterIndex (juce::Component& component)
{
    auto indexOf = [this] (const juce::ParameterID& id)
    {
        auto* parameter = orvixProcessor.apvts.getParameter (id.getParamID());
        return parameter != nullptr ? parameter->getParameterIndex() : -1;
    };

    if (&component == &gainKnob)
        return indexOf (kd::params::ampGain);
    if (&component == &inputFader)
        return indexOf (kd::params::inputVolume);
    if (&component == &outputFader)
        return indexOf (kd::params::outputVolume);
    if (&component == gateThresholdSlider())
        return indexOf (kd::params::gateThreshold);
    if (&component == powerButton.get())
        return indexOf (kd::params::bypass);
    return -1;
}

// The default height of the toolbar, a little above the meter row: 3 pixels for a face 600 high.
// getMeterRowY is virtual, so a product that moves its meters moves the toolbar with them unless
// it overrides this as well.
KD_EDITOR_TEMPLATE
float KD_EDITOR::getToolbarCentreY()
{
    return getMeterRowY() - 0.005f * (float) getHeight();
}

// JUCE attachments set their control to the parameter's present value when created and keep a
// reference to both sides, so the controls must exist before them and outlive them.
KD_EDITOR_TEMPLATE
void KD_EDITOR::createParameterAttachments()
{
    using Apvts = juce::AudioProcessorValueTreeState;
    auto& apvts = orvixProcessor.apvts;
    powerAttachment = std::make_unique<Apvts::ButtonAttachment> (apvts, kd::params::bypass.getParamID(), *powerButton);
    gainAttachment = std::make_unique<Apvts::SliderAttachment> (apvts, kd::params::ampGain.getParamID(), gainKnob);
    outputAttachment = std::make_unique<Apvts::SliderAttachment> (apvts, kd::params::outputVolume.getParamID(), outputFader);
    inputAttachment = std::make_unique<Apvts::SliderAttachment> (apvts, kd::params::inputVolume.getParamID(), inputFader);
}

KD_EDITOR_TEMPLATE
void KD_EDITOR::hideIrList()
{
    if (irList.isPopupActive())
        irList.hidePopup();
}

// Connects the widgets to the editor's actions. The lambdas hold a plain this pointer, which is
// sound only while the widgets belong to the editor and do not outlive it. The optional switches
// and lamps are checked for null here, so they must have been created first.
KD_EDITOR_TEMPLATE
void KD_EDITOR::setLambdas()
{
    menuButton.onClick = [this]
    {
        if (burgerMenu.isVisible())
            hideBurgerMenu();
        else
            showBurgerMenu();
    };

    irList.beforePopup = [this]
    {
        if (burgerMenu.isVisible())
            burgerMenu.setVisible (false);
        followOpenMenus (true);
    };
    // The list lies in front of cabMenuButton and takes the mouse in its place, so hovering is
    // passed on to the button by hand. The extra hook runs only while choice 2 is shown.
    irList.onMouseEnter = [this]
    {
        if (cabMenuButton.shownChoice == 2 && cabMenuButton.additionalOnMouseEnter)
            cabMenuButton.additionalOnMouseEnter();
        cabMenuButton.hover = true;
        cabMenuButton.repaint();
    };
    irList.onMouseExit = [this]
    {
        if (cabMenuButton.shownChoice == 2 && cabMenuButton.additionalOnMouseExit)
            cabMenuButton.additionalOnMouseExit();
        cabMenuButton.hover = false;
        cabMenuButton.repaint();
    };

    // One test copied into three widgets, so the arrows and the toggle of the custom item agree on
    // whether an external response is selected.
    auto loadIrSelected = [this] { return cabDropDownMenu.loadIrItem.getToggleState(); };
    customIrItem.previousButton.customIrSelected = loadIrSelected;
    customIrItem.nextButton.customIrSelected = loadIrSelected;
    customIrItem.toggle.customIrSelected = loadIrSelected;

    setValuePopupsHook();

    for (auto* popup : { &unsupportedFilePopup, &irErrorPopup })
    {
        popup->onWindowOpen = [this] { showVeil(); };
        popup->onWindowClose = [this] { hideVeilIfNoPopupOpen(); };
    }

    powerButton->onClick = [this]
    {
        startPowerFade();
        updatePedalLamps();
    };
    if (switch1 != nullptr)
        switch1->onClick = [this] { updatePedalLamps(); };
    // A click on the lamp is turned into a click on the switch, so the parameter still changes
    // through the switch alone and the two cannot drift apart.
    if (pedalLamp != nullptr && config.pedalLampTogglesSwitch && switch1 != nullptr)
        pedalLamp->onClick = [this] { switch1->triggerClick(); };
    if (switch2 != nullptr)
        switch2->onClick = [this] { updatePedalLamps(); };
    if (pedal2Lamp != nullptr && config.pedalLampTogglesSwitch && switch2 != nullptr)
        pedal2Lamp->onClick = [this] { switch2->triggerClick(); };

    gainKnob.onValueChangeExtra = [this] { updateChannelLamp ((float) gainKnob.getValue()); };

    // The choice numbers do not follow the menu's order: 0 is the first cabinet, 3 the second, 1
    // no cabinet and 2 a loaded file.
    cabDropDownMenu.firstCabItem->onClick = [this] { chooseStockCab (0); };
    if (cabDropDownMenu.secondCabItem != nullptr && config.numStockCabs == 2)
        cabDropDownMenu.secondCabItem->onClick = [this] { chooseStockCab (3); };
    cabDropDownMenu.noCabItem.onClick = [this] { chooseStockCab (1); };
    cabDropDownMenu.loadIrItem.onClick = [this]
    {
        // The list is closed before the file browser opens, so that its popup does not stay on
        // screen along with the browser.
        hideIrList();
        openCustomIrFileBrowser();
        cabDropDownMenu.selectedChoice = 2;
        cabDropDownMenu.repaint();
        cabDropDownMenu.resized();
        selectCabItem (&cabDropDownMenu.loadIrItem);
    };

    // The argument is the direction: true steps to the next file, false to the previous one.
    customIrItem.nextButton.onClick = [this] { stepCustomIr (true); };
    customIrItem.previousButton.onClick = [this] { stepCustomIr (false); };
    customIrItem.refreshHook = [this] { refreshIrList(); };
    irList.onChange = [this] { irListChanged(); };

    setGateWindowLambdas();
    veil.callbackOnMouseDown = [this] { closeAllPopupWindows(); };
}

// Hiding a popup directly does not run its close hook, so the hook is called by hand. It comes
// after setVisible (false) because it removes the veil only when no popup is open. setLambdas must
// have filled the hooks first, as calling an empty std::function throws.
KD_EDITOR_TEMPLATE
void KD_EDITOR::closeOpenPopups()
{
    closeGateSettingsWindow();
    for (auto* popup : { &unsupportedFilePopup, &irErrorPopup })
        if (popup->isVisible())
        {
            popup->setVisible (false);
            popup->onWindowClose();
        }
}

// Children added later lie in front of earlier ones, so the lamp and the LED band come before the
// controls that are drawn over them. Value labels are added hidden, and each knob or fader gets a
// pointer to its own.
KD_EDITOR_TEMPLATE
void KD_EDITOR::addAlwaysVisibleComponents()
{
    setAccessibilityTexts();
    setFocusOrder();

    if (config.hasChannelLamp)
        addAndMakeVisible (*channelLamp);
    if (config.hasBackgroundLed)
        addAndMakeVisible (backgroundLed);
    for (auto* label : { &inputLabel, &outputLabel })
    {
        label->setColour (juce::Label::textColourId, (*colors)[74]);
        addAndMakeVisible (*label);
    }
    addAndMakeVisible (menuButton);
    addAndMakeVisible (*powerButton);
    addAndMakeVisible (cabMenuButton);
    addAndMakeVisible (gainKnob);

    addChildComponent (gainValueLabel);
    gainKnob.valueLabel = &gainValueLabel;
    // The drag distance in pixels that covers the knob's full range.
    gainKnob.setMouseDragSensitivity (600);
    for (auto* label : { &gainValueLabel, &inputValueLabel, &outputValueLabel })
    {
        label->decimals = 1;
        label->stripTrailingZero = false;
    }
    // The faders' read-outs are levels, and they sit across the face's
    // separator line: a dark ground keeps the line from striking them through.
    for (auto* label : { &inputValueLabel, &outputValueLabel })
    {
        label->suffix = " dB";
        label->backgroundColour = juce::Colours::black.withAlpha (0.85f);
    }

    // The switches and lamps go directly behind the veil.
    for (juce::Component* c : { static_cast<juce::Component*> (switch1.get()), static_cast<juce::Component*> (pedalLamp.get()),
                                static_cast<juce::Component*> (switch2.get()), static_cast<juce::Component*> (pedal2Lamp.get()) })
        if (c != nullptr)
        {
            addAndMakeVisible (c);
            // toBehind needs both components to have the same parent, hence the check. Each one is
            // put directly behind the veil, so a later entry ends up in front of an earlier one:
            // the pedal lamp over its switch.
            if (veil.getParentComponent() == this)
                c->toBehind (&veil);
        }

    for (auto* meter : { &inputMeterL, &inputMeterR, &outputMeterL, &outputMeterR })
        addAndMakeVisible (*meter);
    addAndMakeVisible (inputFader);
    addAndMakeVisible (outputFader);
    addChildComponent (inputValueLabel);
    addChildComponent (outputValueLabel);
    inputFader.valueLabel = &inputValueLabel;
    outputFader.valueLabel = &outputValueLabel;

    // The menu button closes only the list. With hideMenus, its press would close the burger menu
    // and its click would open it again.
    menuButton.additionalOnMouseDown = [this] { hideIrList(); };
    auto hideMenus = [this]
    {
        hideBurgerMenu();
        hideIrList();
    };
    powerButton->additionalOnMouseDown = hideMenus;
    if (switch1 != nullptr)
        switch1->additionalOnMouseDown = hideMenus;
    if (switch2 != nullptr)
        switch2->additionalOnMouseDown = hideMenus;
    // This hook receives the mouse event, so the shared lambda is wrapped to fit.
    tunerControls.tunerButton.additionalOnMouseDown = [hideMenus] (const juce::MouseEvent&) { hideMenus(); };
    inputFader.additionalOnMouseDown = hideMenus;
    outputFader.additionalOnMouseDown = hideMenus;
    gainKnob.additionalOnMouseDown = hideMenus;
}

// The windows are added hidden and in stacking order: the unsupported-file popup lies in front of
// the error popup, and both in front of the gate window.
KD_EDITOR_TEMPLATE
void KD_EDITOR::addPopupWindows()
{
    addChildComponent (gateWindow);
    addChildComponent (irErrorPopup);
    addChildComponent (unsupportedFilePopup);
}

// The dot on the menu button leads the user to the menu, and the one on the item shows which entry
// is meant; both change together.
KD_EDITOR_TEMPLATE
void KD_EDITOR::setNotificationDotsVisible (bool visible)
{
    menuButton.showNotificationDot = visible;
    burgerMenu.seeOurProductsItem.showDot = visible;
    menuButton.repaint();
    burgerMenu.repaint();
}

//==============================================================================
// Accessibility and focus

KD_EDITOR_TEMPLATE
void KD_EDITOR::setAccessibilityTexts()
{
    const auto& t = *orvixTooltipTexts;
    if (switch1 != nullptr)
        t.pedal.applyTo (*switch1);
    if (switch2 != nullptr)
        t.pedalSecond.applyTo (*switch2);
    t.menu.applyTo (menuButton);
    t.gain.applyTo (gainKnob);
    t.power.applyTo (*powerButton);
    t.cabMenu.applyTo (cabMenuButton);
    // The list covers the cabinet button, so both carry the same text and a screen reader finds it
    // on either.
    t.cabMenu.applyTo (irList);
    t.inputLevel.applyTo (inputFader);
    t.outputLevel.applyTo (outputFader);
}

// JUCE visits lower numbers first and only compares them, so a missing switch leaves a harmless
// gap. A new control needs a number of its own, with the later ones moved up.
KD_EDITOR_TEMPLATE
void KD_EDITOR::setFocusOrder()
{
    gainKnob.setExplicitFocusOrder (1);
    powerButton->setExplicitFocusOrder (2);
    if (switch1 != nullptr)
        switch1->setExplicitFocusOrder (3);
    if (switch2 != nullptr)
        switch2->setExplicitFocusOrder (4);
    inputFader.setExplicitFocusOrder (5);
    outputFader.setExplicitFocusOrder (6);
    recorderControls.startRecordingButton.setExplicitFocusOrder (7);
    recorderControls.recordingFolderButton.setExplicitFocusOrder (8);
    metronomeControls.metronomeButton.setExplicitFocusOrder (9);
    tunerControls.tunerButton.setExplicitFocusOrder (10);
    irList.setExplicitFocusOrder (11);
    menuButton.setExplicitFocusOrder (12);
}

//==============================================================================
// Framework pieces

KD_EDITOR_TEMPLATE
void KD_EDITOR::scheduleNewsCheck()
{
    // The check holds the news manager weakly and never the editor.
    WebsiteNewsManager::checkWebsiteNewsAsync (newsManager);
}

// Gives null while the gate window has no component, so callers must check or, like
// getControlParameterIndex, only compare the address.
KD_EDITOR_TEMPLATE
juce::Component* KD_EDITOR::gateThresholdSlider()
{
    return gateWindow.gateComponent != nullptr ? &gateWindow.gateComponent->thresholdSlider : nullptr;
}

// Runs the gate meter by the same rules as the face's meters: its state is copied into a
// MeterBallistics, updated and copied back. Without a gate component, or when nothing changed, it
// returns before the repaint.
KD_EDITOR_TEMPLATE
void KD_EDITOR::updateGateMeter (float value)
{
    if (gateWindow.gateComponent == nullptr)
        return;
    auto& meter = gateWindow.gateComponent->levelMeter;
    // The values fill level, clip and clipHold in the order the struct declares them, so
    // reordering its fields would mix them up here.
    kd::face::MeterBallistics b { meter.level, meter.over, meter.overHold };
    if (! b.update (value))
        return;
    meter.level = b.level;
    meter.over = b.clip;
    meter.overHold = b.clipHold;
    meter.repaint();
}

KD_EDITOR_TEMPLATE
void KD_EDITOR::setValuePopupsHook()
{
    // The two flags are static, so a change reaches the knobs and sliders of every open editor in
    // the process.
    auto apply = [] (bool show)
    {
        KDPopupLabelKnob::showValuePopups = show;
        PopupLabelSlider::showValuePopups = show;
    };
    auto* store = kd::getEditorSettings();
    // The stored setting is a negative one: a missing or unreadable store, or a value of false,
    // leaves the pop-ups on.
    const bool show = ! (kd::isReadable (store) && store->getBool (kd::settings::dontShowValuePopups));
    if (isStandalone)
    {
        settingsWindow.settingsComponent.setValuePopupsStatus = apply;
        apply (show);
    }
    // The preferences page (the plug-in form's settings) has the same row.
    preferencesWindow.preferencesComponent->settingsPage.setValuePopupsStatus = apply;
    apply (show);
}

KD_EDITOR_TEMPLATE
void KD_EDITOR::setGateWindowLambdas()
{
    wirePopupHooks (gateWindow.onWindowOpen, gateWindow.onWindowClose, gateBit);
}

// The member functions are defined in source that users of the header do not see, so they are
// generated here for the pair OrvixEditor derives from. Another pair of template arguments needs a
// line like this to link.
template class OrvixEditorBase<OrvixComponentNames, OrvixColors>;
