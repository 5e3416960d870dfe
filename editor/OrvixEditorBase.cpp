#include "editor/OrvixEditorBase.h"

#include "editor/FaceLayout.h"
#include "processor/Identifiers.h"
#include "processor/OrvixProcessor.h"
#include "processor/ParameterIds.h"
#include "processor/SettingsKeys.h"
#include "modules/KD_core/editor/EditorSettings.h"

namespace
{
juce::Colour valueLabelTextColour (const OrvixColors& c) { return c[71]; }

// Copies a meter's shown state through the ballistics and back; true when it changed.
template <typename Meter>
bool updateMeter (Meter& meter, float value)
{
    kd::face::MeterBallistics b { meter.level, meter.clip, meter.clipHold };
    if (! b.update (value))
        return false;
    meter.level = b.level;
    meter.clip = b.clip;
    meter.clipHold = b.clipHold;
    meter.repaint();
    return true;
}
} // namespace

#define KD_EDITOR_TEMPLATE template <typename Names, typename Colors>
#define KD_EDITOR OrvixEditorBase<Names, Colors>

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
    jassert (powerButton != nullptr);
    if (channelLamp == nullptr)
        channelLamp = std::make_unique<BypassLed>();

    faceGuiStateFunctions[kd::ids::showReferenceImage] = [this] (const juce::var& value)
    {
        if (! hiDpi && (bool) value)
            resampleImages();
        repaint();
    };
    faceGuiStateListener = std::make_unique<GuiStateListener> (orvixProcessor.getGuiState(), &faceGuiStateFunctions);

    juce::Logger::writeToLog ("OrvixEditorBase constructor");
    const auto initialWidth = kd::face::openingWidthFor (orvixProcessor.uiWidth);

    aboutWindow.titleLabel.setText (orvixProcessor.getName(), juce::dontSendNotification);
    irFormatManager.registerBasicFormats();

    addAndMakeVisible (background);
    background.toBack();
    gainKnob.drawWithRect = [this] (juce::Graphics& g, juce::Image& frame, juce::Rectangle<float> area)
    { knobFrames.draw (g, frame, area); };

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
    if (config.hasBackgroundLed)
        imageComponents.add (&backgroundLed);
    if (switch2 != nullptr)
        imageComponents.add (switch2.get());
    if (config.hasChannelLamp)
        imageComponents.add (channelLamp.get());
    resamplingThread = std::make_unique<ResamplingThread> (imageComponents, "Main Resampling Thread");
    setHiDpiMode (hiDpi);
    for (auto* image : imageComponents)
        image->setResampleScale ((double) initialWidth / (double) faceDesignWidth
                                 * (image == powerButton.get() ? (double) kd::face::powerSwitchImageScale : 1.0));
    setResampledImagesValid (false);

    juce::LookAndFeel::setDefaultLookAndFeel (&productLookAndFeel);
    veil.alpha = 0.85f;
    veil.repaint();

    initEditor();
    syncPowerState();

    aspectRatio = kd::face::aspectRatio;
    setResizable (true, true);
    setResizeLimits (kd::face::minWidth, kd::face::minHeight, kd::face::maxWidth, kd::face::maxHeight);
    setSize (initialWidth, (int) ((float) initialWidth * aspectRatio));
    checkDisplayScale();

    // A restored state refreshes the cabinet widgets. The processor restores on
    // the message thread in this program; from anywhere else the refresh is
    // posted there, and does nothing once the editor is gone.
    orvixProcessor.onSetStateUpdate = [safe = safeThis]
    {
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
    startTimerHz (30);
    scanCustomIrFolder();

    // The list lies directly in front of the cabinet button and behind the veil
    // and the popups, which come later in the z-order.
    addAndMakeVisible (irList, getIndexOfChildComponent (&cabMenuButton) + 1);
    irList.getWidthOfEditor = [this] { return getWidth(); };
    irList.getNumStockCabs = [this] { return (int) config.numStockCabs; };
    irListLookAndFeel.getEditorHeight = [this] { return getHeight(); };
    irListLookAndFeel.getEditorWidth = [this] { return getWidth(); };
    irListLookAndFeel.brightItemText = [this] { return cabDropDownMenu.loadIrItem.getToggleState(); };
    irList.setLookAndFeel (&irListLookAndFeel);

    auto& state = orvixProcessor.getGuiState();
    inputStereo = ! (bool) state.getProperty (kd::ids::monoInputMode, true) && (int) state.getProperty (kd::ids::numInputChannels, 0) >= 2;
    outputStereo = (int) state.getProperty (kd::ids::numOutputChannels, 0) >= 2;
    inputMeterR.setVisible (inputStereo);
    outputMeterR.setVisible (outputStereo);

    layoutComponents();
    rebuildIrList();

    if (orvixProcessor.cabIrValue.load() == 2)
        loadExternalIr (orvixProcessor.getCustomIRPath(), false);

    scheduleNewsCheck();

    orvixProcessor.getGuiState().addListener (this);
    addComponentListener (this);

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

KD_EDITOR_TEMPLATE
KD_EDITOR::~OrvixEditorBase()
{
    juce::Logger::writeToLog ("OrvixEditorBase destructor");
    orvixProcessor.getGuiState().removeListener (this);
    removeComponentListener (this);
    irList.hidePopup();
    irList.setLookAndFeel (nullptr);
    orvixProcessor.onSetStateUpdate = [] {};
    stopTimer();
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
    if (burgerMenu.isVisible() && c != &menuButton && (c == nullptr || c->getParentComponent() != &burgerMenu))
        hideBurgerMenu();

    if (irList.isPopupActive())
    {
        bool insideMenu = false;
        for (auto* p = c; p != nullptr; p = p->getParentComponent())
            if (p->getName() == "menu")
                insideMenu = true;
        if (! insideMenu)
            irList.hidePopup();
    }
    juce::Component::mouseDown (e);
}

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

KD_EDITOR_TEMPLATE
float KD_EDITOR::getToolbarCentreY()
{
    return getMeterRowY() - 0.005f * (float) getHeight();
}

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
    };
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
    if (pedalLamp != nullptr && config.pedalLampTogglesSwitch && switch1 != nullptr)
        pedalLamp->onClick = [this] { switch1->triggerClick(); };
    if (switch2 != nullptr)
        switch2->onClick = [this] { updatePedalLamps(); };
    if (pedal2Lamp != nullptr && config.pedalLampTogglesSwitch && switch2 != nullptr)
        pedal2Lamp->onClick = [this] { switch2->triggerClick(); };

    gainKnob.onValueChangeExtra = [this] { updateChannelLamp ((float) gainKnob.getValue()); };

    cabDropDownMenu.firstCabItem->onClick = [this] { chooseStockCab (0); };
    if (cabDropDownMenu.secondCabItem != nullptr && config.numStockCabs == 2)
        cabDropDownMenu.secondCabItem->onClick = [this] { chooseStockCab (3); };
    cabDropDownMenu.noCabItem.onClick = [this] { chooseStockCab (1); };
    cabDropDownMenu.loadIrItem.onClick = [this]
    {
        hideIrList();
        openCustomIrFileBrowser();
        cabDropDownMenu.selectedChoice = 2;
        cabDropDownMenu.repaint();
        cabDropDownMenu.resized();
        selectCabItem (&cabDropDownMenu.loadIrItem);
    };

    customIrItem.nextButton.onClick = [this] { stepCustomIr (true); };
    customIrItem.previousButton.onClick = [this] { stepCustomIr (false); };
    customIrItem.refreshHook = [this] { refreshIrList(); };
    irList.onChange = [this] { irListChanged(); };

    setGateWindowLambdas();
    veil.callbackOnMouseDown = [this] { closeAllPopupWindows(); };
}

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
    gainKnob.setMouseDragSensitivity (600);
    for (auto* label : { &gainValueLabel, &inputValueLabel, &outputValueLabel })
    {
        label->decimals = 1;
        label->stripTrailingZero = false;
    }

    // The switches and lamps go directly behind the veil.
    for (juce::Component* c : { static_cast<juce::Component*> (switch1.get()), static_cast<juce::Component*> (pedalLamp.get()),
                                static_cast<juce::Component*> (switch2.get()), static_cast<juce::Component*> (pedal2Lamp.get()) })
        if (c != nullptr)
        {
            addAndMakeVisible (c);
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
    tunerControls.tunerButton.additionalOnMouseDown = [hideMenus] (const juce::MouseEvent&) { hideMenus(); };
    inputFader.additionalOnMouseDown = hideMenus;
    outputFader.additionalOnMouseDown = hideMenus;
    gainKnob.additionalOnMouseDown = hideMenus;
}

KD_EDITOR_TEMPLATE
void KD_EDITOR::addPopupWindows()
{
    addChildComponent (gateWindow);
    addChildComponent (irErrorPopup);
    addChildComponent (unsupportedFilePopup);
}

KD_EDITOR_TEMPLATE
void KD_EDITOR::setNotificationDotsVisible (bool visible)
{
    menuButton.showNotificationDot = visible;
    burgerMenu.seeOurProductsItem.showDot = visible;
    menuButton.repaint();
    burgerMenu.repaint();
}

//==============================================================================
// Layout

KD_EDITOR_TEMPLATE
void KD_EDITOR::layoutComponents()
{
    burgerWidthFactor = 0.3f;
    burgerTopFactor = 0.62f;

    const auto w = (float) getWidth(), h = (float) getHeight();
    if (getWidth() > 0)
        orvixProcessor.uiWidth = getWidth();

    background.setFloatBounds (0.0f, 0.0f, w, h);
    const auto knobWidth = gainKnob.getWidth();
    layoutMainControls();
    if (gainKnob.getWidth() != knobWidth)
        knobFrames.clear();
    layoutBottomRow();

    if (! hiDpi && resamplingThread != nullptr && getWidth() > 0)
    {
        const auto scale = (double) w / (double) faceDesignWidth;
        for (auto* image : imageComponents)
            image->setResampleScale (image == powerButton.get() ? scale * (double) kd::face::powerSwitchImageScale : scale);
        setResampledImagesValid (false);
        resamplingThread->run();
        setResampledImagesValid (true);
    }
}

KD_EDITOR_TEMPLATE
void KD_EDITOR::layoutMainControls()
{
    const auto sx = (float) getWidth() / (float) faceDesignWidth;
    const auto sy = (float) getHeight() / (float) faceDesignHeight;
    auto place = [sx, sy] (FloatPrecisionPositioner& c, float x, float y, float w, float h)
    { c.setFloatBounds (x * sx, y * sy, w * sx, h * sy); };

    place (*powerButton, 625, 782, 312, 360);
    if (config.hasChannelLamp)
        place (*channelLamp, 774, 654, 749, 674);
    if (pedalLamp != nullptr)
        place (*pedalLamp, 796, 507, 737, 656);
    if (switch1 != nullptr)
        place (*switch1, 1374, 741, 166, 234);
    if (switch2 != nullptr)
        place (*switch2, 1374, 741, 166, 234);
    if (pedal2Lamp != nullptr)
        place (*pedal2Lamp, 796, 507, 737, 656);
    if (config.hasBackgroundLed)
        place (backgroundLed, 0, 0, 2430, 447);
    place (gainKnob, 1653, 635, 600, 600);
}

KD_EDITOR_TEMPLATE
void KD_EDITOR::layoutBottomRow()
{
    const auto W = (float) getWidth(), H = (float) getHeight();
    const auto R = getToolbarCentreY();
    const auto M = getMeterRowY();
    const auto Xi = getInputFaderX();
    const auto Xo = getOutputFaderX();

    const auto cabH = 0.0473f * H, cabW = 1.076f * cabH;
    cabMenuButton.setFloatBoundsFromCentre (kd::face::cabButtonCentreX * W, R, cabW, cabH);
    irList.setFloatBoundsFromCentre (kd::face::cabButtonCentreX * W, R, cabW, cabH);

    const auto menuH = 0.053f * H;
    menuButton.setFloatBoundsFromCentre (kd::face::menuButtonCentreX * W, R, 1.0732f * menuH, menuH);

    const auto meterW = kd::face::meterWidth * W, A = kd::face::meterHeight * H;
    inputMeterL.setFloatBounds (Xi, inputStereo ? M - 1.195f * A : M - 0.365f * A, meterW, A);
    inputMeterR.setFloatBounds (Xi, M + 0.53f * A, meterW, A);
    outputMeterL.setFloatBounds (Xo, outputStereo ? M - 1.195f * A : M - 0.5f * A, meterW, A);
    outputMeterR.setFloatBounds (Xo, M + 0.53f * A, meterW, A);

    const auto P = 0.0285f * H;
    inputLabel.setFloatBounds ((*orvixFonts)[1], Xi - 3.25f * P, M - 0.5f * P, 3.0f * P, P);
    outputLabel.setFloatBounds ((*orvixFonts)[1], Xo - 3.25f * P, M - 0.5f * P, 3.0f * P, P);

    const auto G = 0.92f * kd::face::meterWidth * W, S = kd::face::faderHeight * H;
    inputFader.setFloatBounds (Xi - 0.04f * G, M - 0.36f * S, 1.08f * G, S);
    outputFader.setFloatBounds (Xo - 0.04f * G, M - 0.36f * S, 1.08f * G, S);

    const auto s = 1.3f * 0.035f * H;
    for (auto* label : { &inputValueLabel, &outputValueLabel, &gainValueLabel })
    {
        label->popupWidth = 1.76f * s;
        label->popupHeight = s;
        label->gap = 0.2f * s;
    }

    for (auto* popup : { &irErrorPopup, &unsupportedFilePopup })
        if (popup->isVisible())
        {
            const auto pw = 0.4f * W, ph = 0.48f * pw;
            popup->setFloatBounds (0.5f * W - 0.5f * pw, 0.5f * H - 0.5f * ph, pw, ph);
        }
}

KD_EDITOR_TEMPLATE
float KD_EDITOR::getMeterRowY() { return 0.948f * (float) getHeight(); }
KD_EDITOR_TEMPLATE
float KD_EDITOR::getInputFaderX() { return 0.1097f * (float) getWidth(); }
KD_EDITOR_TEMPLATE
float KD_EDITOR::getOutputFaderX() { return 0.362f * (float) getWidth(); }

KD_EDITOR_TEMPLATE
void KD_EDITOR::setHiDpiMode (bool isHiDpi)
{
    for (auto* image : imageComponents)
        image->setUseSourceImages (isHiDpi);
}

KD_EDITOR_TEMPLATE
void KD_EDITOR::resampleImages()
{
    const auto scale = (double) getWidth() / (double) faceDesignWidth;
    for (auto* image : imageComponents)
        image->setResampleScale (image == powerButton.get() ? scale * (double) kd::face::powerSwitchImageScale : scale);
    setResampledImagesValid (false);
}

KD_EDITOR_TEMPLATE
void KD_EDITOR::setResampledImagesValid (bool valid)
{
    for (auto* image : imageComponents)
        image->setResampledImagesReady (valid);
}

KD_EDITOR_TEMPLATE
void KD_EDITOR::setDesignWidth()
{
    designWidth = kd::face::designWidth;
}

//==============================================================================
// Timer, power and lamps

KD_EDITOR_TEMPLATE
void KD_EDITOR::timerCallback()
{
    updateTuner();

    if (lampFade.tick())
        setChannelLampAlpha (lampFade.alpha());

    if (config.hasBackgroundLed && ledFade.fading)
    {
        ledFade.tick();
        backgroundLed.setAlpha (ledFade.alpha());
    }

    checkIrLoadErrors();
    displayScaleTimerTick();

    if (isStandalone && ! audioSettingsCreated)
    {
        createAudioDeviceSettings();
        audioSettingsCreated = true;
        if (isShowing())
            grabKeyboardFocus();
    }
}

KD_EDITOR_TEMPLATE
bool KD_EDITOR::isPowerOn() const
{
    // The parameter's own value: the tree's copy of it is updated by one of the
    // parameter's listeners, possibly after the switch's own click handler ran.
    auto* power = orvixProcessor.apvts.getParameter (kd::params::bypass.getParamID());
    return power != nullptr && power->getValue() > 0.5f;
}

KD_EDITOR_TEMPLATE
void KD_EDITOR::syncPowerState()
{
    updateChannelLamp ((float) gainKnob.getValue());
    const bool on = isPowerOn();
    setChannelLampAlpha (on ? 1.0f : 0.0f);
    if (config.hasBackgroundLed)
        backgroundLed.setAlpha (on ? 1.0f : 0.0f);
    updatePedalLamps();
    ledFade.fading = false;
    lampFade.fading = false;
    lampFade.step = on ? kd::face::ChannelLampFade::fullStep : 0;
    ledFade.step = on ? kd::face::LedBandFade::fullStep : 0;
}

KD_EDITOR_TEMPLATE
void KD_EDITOR::startPowerFade()
{
    const bool on = isPowerOn();
    if (on || config.fadeOnPowerOff)
    {
        lampFade.fadeUp = ledFade.fadeUp = on;
        lampFade.fading = ledFade.fading = true;
        return;
    }

    lampFade.fading = ledFade.fading = false;
    lampFade.step = ledFade.step = 0;
    setChannelLampAlpha (0.0f);
    if (config.hasBackgroundLed)
        backgroundLed.setAlpha (0.0f);
}

KD_EDITOR_TEMPLATE
void KD_EDITOR::updatePedalLamps()
{
    const bool on = isPowerOn();
    if (switch1 != nullptr && pedalLamp != nullptr)
    {
        pedalLamp->isOn = on && switch1->getToggleState();
        pedalLamp->repaint();
    }
    if (switch2 != nullptr && pedal2Lamp != nullptr)
    {
        pedal2Lamp->isOn = on && switch2->getToggleState();
        pedal2Lamp->repaint();
    }
}

KD_EDITOR_TEMPLATE
void KD_EDITOR::setChannelLampAlpha (float alpha)
{
    if (config.hasChannelLamp)
        channelLamp->setAlpha (juce::jlimit (0.0f, 1.0f, alpha));
}

KD_EDITOR_TEMPLATE
void KD_EDITOR::updateChannelLamp (float gain)
{
    if (! config.hasChannelLamp)
        return;
    channelLamp->frameIndex = kd::face::channelForGain (gain);
    channelLamp->repaint();
}

KD_EDITOR_TEMPLATE
void KD_EDITOR::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property)
{
    using namespace kd::ids;
    if (property == inputPeakL || property == inputPeakR || property == outputPeakL || property == outputPeakR || property == postGatePeakL)
    {
        updateLevelMeters ((float) tree.getProperty (inputPeakL), (float) tree.getProperty (inputPeakR), (float) tree.getProperty (outputPeakL),
                           (float) tree.getProperty (outputPeakR), (float) tree.getProperty (postGatePeakL));
        return;
    }

    if (property == monoInputMode || property == numInputChannels || property == numOutputChannels)
    {
        inputStereo = ! (bool) tree.getProperty (monoInputMode, true) && (int) tree.getProperty (numInputChannels, 0) >= 2;
        outputStereo = (int) tree.getProperty (numOutputChannels, 0) >= 2;
        inputMeterR.setVisible (inputStereo);
        outputMeterR.setVisible (outputStereo);
        layoutComponents();
    }
}

KD_EDITOR_TEMPLATE
void KD_EDITOR::updateLevelMeters (float inL, float inR, float outL, float outR, float postGate)
{
    const std::pair<LevelMeter<Colors>*, float> meters[] = { { &inputMeterL, inL }, { &inputMeterR, inR }, { &outputMeterL, outL },
                                                             { &outputMeterR, outR } };
    for (auto [meter, value] : meters)
        if (meter->active)
            updateMeter (*meter, value);

    updateGateMeter (postGate);
}

KD_EDITOR_TEMPLATE
void KD_EDITOR::componentMovedOrResized (juce::Component& component, bool, bool wasResized)
{
    if (&component == this && wasResized && irList.isPopupActive())
        irList.hidePopup();
}

//==============================================================================
// Cabinet and impulse-response list

KD_EDITOR_TEMPLATE
void KD_EDITOR::updateIrButtonIcon()
{
    const auto value = orvixProcessor.cabIrValue.load();
    juce::Logger::writeToLog ("Updating IR button icon");
    juce::Logger::writeToLog ("Cab IR value: " + juce::String (value));
    cabMenuButton.shownChoice = value;
    cabMenuButton.repaint();
    cabDropDownMenu.selectedChoice = value;
    cabDropDownMenu.repaint();

    switch (value)
    {
        case 0: selectCabItem (cabDropDownMenu.firstCabItem.get()); break;
        case 1: selectCabItem (&cabDropDownMenu.noCabItem); break;
        case 3: selectCabItem (config.numStockCabs > 1 ? cabDropDownMenu.secondCabItem.get() : nullptr); break;
        default: selectCabItem (&cabDropDownMenu.loadIrItem); break;
    }
}

KD_EDITOR_TEMPLATE
void KD_EDITOR::selectCabItem (juce::Button* item)
{
    for (auto* candidate : cabDropDownMenu.items())
        candidate->setToggleState (candidate == item, juce::dontSendNotification);
    customIrItem.repaint();
    customIrItem.previousButton.repaint();
    customIrItem.nextButton.repaint();
}

KD_EDITOR_TEMPLATE
void KD_EDITOR::rebuildIrList()
{
    irList.clear (juce::dontSendNotification);
    irList.addWrappedItem (1, cabDropDownMenu, "Dropdown");
    addCustomIrItems();
    irList.getRootMenu()->addSectionHeader ("SEPARATOR");
    irList.addWrappedItem (3, cabDropDownMenu.noCabItem, "No Cab");
}

KD_EDITOR_TEMPLATE
void KD_EDITOR::addCustomIrItems()
{
    if (orvixProcessor.getCustomIRPath().isEmpty())
        return;

    customIrItem.setEnabled (customIrFileExists);
    irList.addWrappedItem (2, customIrItem, "Custom IR");

    if (! customIrFileExists)
        return;

    customIrSubMenu.clear();
    const auto current = customIrItem.toggle.getButtonText();
    for (int i = 0; i < customIrFileNames.size(); ++i)
    {
        const auto& name = customIrFileNames[i];
        customIrSubMenu.addItem (4 + i, name == current ? name + "*" : name, true, false);
    }
    irList.getRootMenu()->addSubMenu (juce::File (customIrFolder).getFileName(), customIrSubMenu, true);
}

KD_EDITOR_TEMPLATE
int KD_EDITOR::getCurrentIrListIndex()
{
    if (customIrFileNames.isEmpty())
        return -1;
    const auto index = customIrFileNames.indexOf (juce::File (orvixProcessor.getCustomIRPath()).getFileName());
    // A file that is not in the folder list selects nothing (id 3 is "No Cab").
    return index >= 0 ? 4 + index : -1;
}

KD_EDITOR_TEMPLATE
void KD_EDITOR::chooseStockCab (int choice)
{
    hideIrList();
    orvixProcessor.setCabIrValue (choice);
    cabMenuButton.shownChoice = choice;
    cabMenuButton.repaint();
    cabDropDownMenu.selectedChoice = choice;
    cabDropDownMenu.repaint();
    cabDropDownMenu.resized();
    irList.setSelectedId (choice == 1 ? 3 : 1, juce::dontSendNotification);
    customIrItem.toggle.setToggleState (false, juce::dontSendNotification);

    juce::Button* item = cabDropDownMenu.firstCabItem.get();
    if (choice == 3)
        item = cabDropDownMenu.secondCabItem.get();
    else if (choice == 1)
        item = &cabDropDownMenu.noCabItem;
    selectCabItem (item);
}

KD_EDITOR_TEMPLATE
void KD_EDITOR::irListChanged()
{
    const auto id = irList.getSelectedId();
    if (id == 2 && customIrFileExists)
    {
        selectCabItem (&cabDropDownMenu.loadIrItem);
        loadExternalIr (orvixProcessor.getCustomIRPath(), false);
        customIrItem.toggle.setToggleState (true, juce::dontSendNotification);
        irList.setSelectedId (getCurrentIrListIndex(), juce::dontSendNotification);
        return;
    }

    const auto index = id - 4;
    if (id >= 4 && index < customIrFileNames.size())
    {
        const auto name = customIrFileNames[index];
        loadExternalIr (juce::File (customIrFolder).getChildFile (name).getFullPathName(), false);
        customIrItem.toggle.setButtonText (name);
        customIrItem.toggle.setToggleState (true, juce::dontSendNotification);
        selectCabItem (&cabDropDownMenu.loadIrItem);
    }
}

KD_EDITOR_TEMPLATE
void KD_EDITOR::refreshIrList()
{
    hideIrList();
    rebuildIrList();
    irList.setSelectedId (getCurrentIrListIndex(), juce::dontSendNotification);
    juce::MessageManager::callAsync ([safe = safeThis]
    {
        if (auto* editor = safe.getComponent())
            if (editor->isShowing())
                editor->irList.showPopup();
    });
}

//==============================================================================
// Custom impulse responses

KD_EDITOR_TEMPLATE
void KD_EDITOR::scanCustomIrFolder()
{
    const auto path = orvixProcessor.getCustomIRPath();
    if (path.isEmpty())
        return;

    const juce::File file (path);
    customIrItem.toggle.setButtonText (file.getFileName());
    customIrFileExists = file.existsAsFile();
    if (! customIrFileExists)
        return;

    customIrFolder = file.getParentDirectory().getFullPathName();
    customIrFileNames.clear();
    // Any case of ".wav" counts, as in the file chooser.
    for (const auto& entry : juce::RangedDirectoryIterator (file.getParentDirectory(), false, "*", juce::File::findFiles))
        if (entry.getFile().getFileExtension().equalsIgnoreCase (".wav"))
            customIrFileNames.add (entry.getFile().getFileName());
    customIrFileNames.sort (true);
}

KD_EDITOR_TEMPLATE
void KD_EDITOR::loadExternalIr (const juce::String& path, bool keepList)
{
    juce::Logger::writeToLog ("Loading external IR (base editor): " + path);
    const auto current = orvixProcessor.getCustomIRPath();
    const bool pathChanged = current != path;
    const juce::File currentFile (current);
    const bool folderChanged = ! currentFile.existsAsFile() || currentFile.getParentDirectory() != juce::File (path).getParentDirectory();

    bool loaded = false;
    if (pathChanged)
    {
        lastTriedIrPath = path;
        loaded = orvixProcessor.setCustomIRPath (path);
    }

    if (folderChanged)
        scanCustomIrFolder();
    if (! keepList)
        rebuildIrList();

    if (pathChanged && ! loaded)
    {
        // The timer reports the failure; button and menu show what plays.
        updateIrButtonIcon();
        return;
    }

    failedStepName.clear();
    selectCabItem (&cabDropDownMenu.loadIrItem);
    cabMenuButton.shownChoice = 2;
    cabMenuButton.repaint();
    cabDropDownMenu.selectedChoice = 2;
    cabDropDownMenu.repaint();
    cabDropDownMenu.resized();
    orvixProcessor.setCabIrValue (2);
    irList.setSelectedId (getCurrentIrListIndex(), juce::dontSendNotification);
    customIrItem.toggle.setButtonText (juce::File (path).getFileName());
    customIrItem.toggle.setToggleState (true, juce::dontSendNotification);
}

KD_EDITOR_TEMPLATE
void KD_EDITOR::stepCustomIr (bool forward)
{
    if (customIrFileNames.isEmpty())
        return;

    selectCabItem (&cabDropDownMenu.loadIrItem);
    // After a file that failed, go on from it instead of trying it again.
    const auto& from = failedStepName.isNotEmpty() && customIrFileNames.contains (failedStepName) ? failedStepName
                                                                                                   : customIrItem.toggle.getButtonText();
    const auto index = kd::face::steppedIndex (customIrFileNames.indexOf (from), customIrFileNames.size(), forward);
    const auto name = customIrFileNames[index];
    const auto path = juce::File (customIrFolder).getChildFile (name).getFullPathName();
    failedStepName.clear();
    loadExternalIr (path, true);
    if (orvixProcessor.getCustomIRPath() != path)
        failedStepName = name;
}

KD_EDITOR_TEMPLATE
void KD_EDITOR::openCustomIrFileBrowser()
{
    auto start = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);
    if (orvixProcessor.getCustomIRPath().isNotEmpty())
        start = juce::File (orvixProcessor.getCustomIRPath());

    // JUCE's own dialog (without zenity or kdialog) would be cut to the editor's
    // size inside it; without a parent it opens as a window of its own.
    fileChooser = std::make_unique<juce::FileChooser> ("Choose a file to open...", start, kd::face::wavFilePatterns(), true, false, nullptr);
    fileChooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                              [safe = safeThis] (const juce::FileChooser& chooser)
                              {
                                  if (auto* editor = safe.getComponent())
                                      editor->customIrFileChosen (chooser.getURLResult());
                              });
}

KD_EDITOR_TEMPLATE
void KD_EDITOR::customIrFileChosen (const juce::URL& chosen)
{
    // "Load IR..." was marked when the chooser opened; until a file loads,
    // button and menu go back to what plays.
    if (chosen.isEmpty())
    {
        updateIrButtonIcon();
        return;
    }

    const auto file = chosen.getLocalFile();
    std::unique_ptr<juce::AudioFormatReader> reader (irFormatManager.createReaderFor (file));
    if (reader != nullptr)
    {
        reader.reset();
        loadExternalIr (file.getFullPathName(), false);
        return;
    }
    updateIrButtonIcon();
    showMessagePopup (unsupportedFilePopup);
}

KD_EDITOR_TEMPLATE
void KD_EDITOR::checkIrLoadErrors()
{
    const auto message = kd::face::irErrorMessage (orvixProcessor.irFileError.load(), orvixProcessor.irReadError.load(),
                                                   orvixProcessor.irTooLongError.load(), juce::File (lastTriedIrPath).getFileName());
    if (message.isEmpty())
        return;
    showIrErrorPopup (message);
    orvixProcessor.clearIrErrorFlags();
}

KD_EDITOR_TEMPLATE
void KD_EDITOR::showIrErrorPopup (const juce::String& message)
{
    irErrorPopup.messageLabel.setText (message, juce::dontSendNotification);
    showMessagePopup (irErrorPopup);
}

KD_EDITOR_TEMPLATE
void KD_EDITOR::showMessagePopup (UnidialInfoPopupWindow& popup)
{
    hideIrList();
    popup.setVisible (true);
    popup.onWindowOpen();
    layoutComponents();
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
    t.cabMenu.applyTo (irList);
    t.inputLevel.applyTo (inputFader);
    t.outputLevel.applyTo (outputFader);
}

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

KD_EDITOR_TEMPLATE
juce::Component* KD_EDITOR::gateThresholdSlider()
{
    return gateWindow.gateComponent != nullptr ? &gateWindow.gateComponent->thresholdSlider : nullptr;
}

KD_EDITOR_TEMPLATE
void KD_EDITOR::updateGateMeter (float value)
{
    if (gateWindow.gateComponent == nullptr)
        return;
    auto& meter = gateWindow.gateComponent->levelMeter;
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
    auto apply = [] (bool show)
    {
        KDPopupLabelKnob::showValuePopups = show;
        PopupLabelSlider::showValuePopups = show;
    };
    auto* store = kd::getEditorSettings();
    const bool show = ! (kd::isReadable (store) && store->getBool (kd::settings::dontShowValuePopups));
    if (isStandalone)
    {
        settingsWindow.settingsComponent.setValuePopupsStatus = apply;
        apply (show);
    }
}

KD_EDITOR_TEMPLATE
void KD_EDITOR::setGateWindowLambdas()
{
    wirePopupHooks (gateWindow.onWindowOpen, gateWindow.onWindowClose, gateBit);
}

template class OrvixEditorBase<OrvixComponentNames, OrvixColors>;
