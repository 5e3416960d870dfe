#pragma once

#include "editor/CabMenuButton.h"
#include "editor/FaceLayout.h"
#include "editor/FaceLogic.h"
#include "editor/OrvixComponentNames.h"
#include "editor/TamberWidgets.h"
#include "modules/KD_core/editor/KalderEditorBase.h"
#include "modules/KD_core/ui/Knobs.h"
#include "modules/KD_core/ui/LevelMeter.h"
#include "modules/KD_core/ui/ResamplingThread.h"
#include "modules/KD_core/ui/Sliders.h"
#include "processor/OrvixProcessorBase.h"
#include "processor/ParameterListener.h"

#include <memory>

/*  The amplifier's window: the face (background, channel lamp, LED band, gain
    knob, pedal switch and lamp, power switch), the bottom row (cabinet button
    and impulse-response list, menu button, level meters and faders with their
    IN / OUT labels) and two message popups, on the editor framework.

    Message thread only. The "Bypass" listener may be called on any thread; it
    only posts work to the message thread through a safe pointer. */
template <typename Names, typename Colors>
class OrvixEditorBase : public KalderEditorBase,
                        public juce::Timer,
                        public juce::ComponentListener,
                        public juce::ValueTree::Listener
{
public:
    // Optional elements of the face.
    struct Config
    {
        bool hasBackgroundLed = true;
        bool hasChannelLamp = true;
        bool drawPedalLampOffImage = false;
        bool hasSwitch1 = true;
        bool hasSwitch2 = false;
        bool hasPedalLamp = true;
        bool fadeOnPowerOff = true;
        bool pedalLampTogglesSwitch = false;
        juce::int32 numStockCabs = 2;
    };

    OrvixEditorBase (OrvixProcessorBase& processor, Config config, std::unique_ptr<BypassButton<Colors>> powerButton,
                     std::unique_ptr<BypassLed> channelLamp);
    ~OrvixEditorBase() override;

    //==============================================================================
    // juce::Component, juce::AudioProcessorEditor and framework hooks
    void mouseDown (const juce::MouseEvent& e) override;
    bool hasMenuOpen() const override { return KalderEditorBase::hasMenuOpen() || irList.isPopupActive(); }
    int getControlParameterIndex (juce::Component& component) override;
    float getToolbarCentreY() override;
    void createParameterAttachments() override;
    void setLambdas() override;
    void popupVisibilityChanged (bool) override {}
    void closeOpenPopups() override;
    void addAlwaysVisibleComponents() override;
    void addExtraComponents() override {}
    void addPopupWindows() override;
    void layoutComponents() override;
    void layoutExtraComponents() override {}
    void addExtraPopupWindows() override {}
    void preferencesWindowOpening() override {}
    void setNotificationDotsVisible (bool visible) override;
    void setHiDpiMode (bool isHiDpi) override;
    void resampleImages() override;
    void setDesignWidth() override;

    // Operations the product adds
    virtual void setAccessibilityTexts();
    virtual void setFocusOrder();
    virtual void layoutMainControls();
    virtual void layoutBottomRow();
    virtual float getMeterRowY();
    virtual float getInputFaderX();
    virtual float getOutputFaderX();
    virtual void setChannelLampAlpha (float alpha);
    virtual void updateChannelLamp (float gain);
    // The face's frames. The display's refreshes drive them; the timer is the
    // stand-in while none arrive (no window yet, or a display that gives no
    // refreshes) and otherwise only watches, four times a second.
    void timerCallback() override;
    void displayFrame (bool fromDisplay);
    // One step of the face's 30 Hz work: tuner, lamp fades, impulse-response
    // errors, display checks, the deferred rebuild of the pictures' copies.
    void tick();
    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;
    virtual void updateLevelMeters (float inL, float inR, float outL, float outR, float postGate);
    virtual void setResampledImagesValid (bool valid);
    // Rebuilds the pictures' copies at the current size and repaints.
    void rescaleImagesNow();
    void componentMovedOrResized (juce::Component& component, bool wasMoved, bool wasResized) override;

    //==============================================================================
    // Power and lamps
    bool isPowerOn() const;
    void syncPowerState();
    void startPowerFade();
    void updatePedalLamps();

    // Cabinet and impulse-response list
    void updateIrButtonIcon();
    void selectCabItem (juce::Button* item);
    void rebuildIrList();
    void addCustomIrItems();
    int getCurrentIrListIndex();
    void chooseStockCab (int choice);
    void irListChanged();
    void refreshIrList();
    void hideIrList();

    // Custom impulse responses
    void scanCustomIrFolder();
    void loadExternalIr (const juce::String& path, bool keepList);
    void stepCustomIr (bool forward);
    void openCustomIrFileBrowser();
    // What the file chooser hands back; an empty URL means it was cancelled.
    void customIrFileChosen (const juce::URL& chosen);
    void checkIrLoadErrors();
    void showIrErrorPopup (const juce::String& message);
    void showMessagePopup (UnidialInfoPopupWindow& popup);

    //==============================================================================
    OrvixProcessorBase& orvixProcessor;
    juce::Array<KDImageAssetComponent*> imageComponents;

    UnidialInfoPopupWindow unsupportedFilePopup { "Unsupported file type" };
    UnidialInfoPopupWindow irErrorPopup { "Couldn't read file" };

    std::unique_ptr<juce::FileChooser> fileChooser;

    bool audioSettingsCreated = false;
    const int faceDesignWidth = kd::face::designWidth;
    const int faceDesignHeight = kd::face::designHeight;

    BaseLookAndFeel<Colors> productLookAndFeel;
    juce::SharedResourcePointer<Colors> colors;
    juce::SharedResourcePointer<OrvixFonts> orvixFonts;
    juce::SharedResourcePointer<OrvixModelTooltipTexts> orvixTooltipTexts;

    FloatPrecisionImage background { getOrvixImage ("Background") };
    std::unique_ptr<ResamplingThread> resamplingThread;
    MicSelectorLookAndFeel<Colors> irListLookAndFeel;

    CabIRDropDownMenu<Names, Colors> cabDropDownMenu;
    TamberMicSelectorCombobox<Colors> irList { "IRs" };
    juce::PopupMenu customIrSubMenu;
    juce::String customIrFolder;
    juce::StringArray customIrFileNames;
    CustomIrDropdownItem<Colors> customIrItem { "CUSTOM IR" };
    bool customIrFileExists = false;

    MenuButton<Colors> menuButton;
    MainKnob gainKnob { "DialWithRef0", 126 };
    KDSliderValueLabel gainValueLabel;

    // Resizing: the copies are rebuilt once the size has rested this long
    // (milliseconds); until then the last copies are drawn stretched.
    static constexpr double rescaleSettleMs = 250.0;
    double rescaleDueMs = 0.0; // Time::getMillisecondCounterHiRes at which to rebuild; 0: nothing pending
    int copiesWidth = 0;       // the editor width the copies were made for
    bool resampledImagesValid = false;

    std::unique_ptr<BypassButton<Colors>> powerButton;
    std::unique_ptr<SilverSwitchButton<Colors>> switch1, switch2;
    CabMenuButton cabMenuButton;
    std::unique_ptr<PedalLampIndicator> pedalLamp, pedal2Lamp;
    std::unique_ptr<BypassLed> channelLamp;

    BackgroundLedOn backgroundLed { "background_LED_On" };
    UnidialLabel inputLabel { "Input Gain", "IN", juce::Justification (2) };
    UnidialLabel outputLabel { "Output Gain", "OUT", juce::Justification (2) };

    LevelMeter<Colors> inputMeterL, outputMeterL, inputMeterR, outputMeterR;

    HorizontalFader inputFader, outputFader;
    KDSliderValueLabel inputValueLabel, outputValueLabel;

    // Display refreshes, on the message thread (JUCE's peer times them). Tests
    // that drive tick() by hand have no window, hence no refreshes.
    juce::VBlankAttachment displayFrames;
    static constexpr int tickRateHz = 30, standInRateHz = 60, watchRateHz = 4;
    static constexpr double displayQuietMs = 250.0; // no refresh for this long: the timer stands in
    double lastDisplayFrameMs = 0.0, nextTickMs = 0.0;
    // The window is minimised or hidden (looked at by the timer: the question
    // goes to the display server). Its refreshes then do nothing, and the
    // timer does the frames' work at its own rate.
    bool faceHidden = false;

    bool inputStereo = false, outputStereo = false;
    kd::face::ChannelLampFade lampFade;
    kd::face::LedBandFade ledFade;

    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> powerAttachment, pedalAttachment;
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> gainAttachment, outputAttachment, inputAttachment;

    const Config config;

    GuiStateUpdateFunctions faceGuiStateFunctions;
    std::unique_ptr<GuiStateListener> faceGuiStateListener;
    std::unique_ptr<ParameterListener> bypassListener;

    // The folder file a step tried and could not load; the next step goes on
    // from it rather than trying it again.
    juce::String failedStepName;

private:
    void scheduleNewsCheck();
    juce::Component* gateThresholdSlider();
    void updateGateMeter (float value);
    void setValuePopupsHook();
    void setGateWindowLambdas();

    juce::Component::SafePointer<OrvixEditorBase> safeThis { this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OrvixEditorBase)
};

extern template class OrvixEditorBase<OrvixComponentNames, OrvixColors>;
