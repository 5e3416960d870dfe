#pragma once

#include "modules/KD_core/editor/EditorDisplay.h"
#include "modules/KD_core/editor/KDAboutWindow.h"
#include "modules/KD_core/editor/KDBurgerDropDownMenu.h"
#include "modules/KD_core/editor/KDGateSettingsWindow.h"
#include "modules/KD_core/editor/KDPreferencesWindow.h"
#include "modules/KD_core/editor/KDTabbedSettingsWindow.h"
#include "modules/KD_core/editor/WebsiteNewsManager.h"
#include "modules/KD_core/editor/RelativePopupBounds.h"
#include "modules/KD_core/ui/FontSets.h"
#include "modules/KD_core/ui/KDPopupWindow.h"
#include "modules/KD_core/ui/KeyboardFocusMark.h"
#include "modules/KD_core/tools/ToolControls.h"
#include "modules/KD_core/ui/TooltipTexts.h"
#include "app/KalderStandaloneFilterWindow.h"
#include "processor/GuiStateListener.h"
#include "processor/KalderProcessorBase.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

/*  The framework base of the product editor. It owns what every product shares:
    the dimming veil behind popups, the practice tools' buttons and popups, the
    burger menu, the about, settings, preferences and gate windows and the news
    dots. It fixes the order in which a product editor is built, wired and laid
    out through the virtual hooks below; a product overrides the hooks it needs
    and calls initEditor once from its constructor.

    Every size is a fraction of the editor's size. The editor keeps itself
    inside the display (width and height) and rescales its artwork after each
    layout on displays of scale 1.

    Message thread only, except parameterChanged, which posts its work there. */
class KalderEditorBase : public juce::AudioProcessorEditor,
                         public juce::AudioProcessorValueTreeState::Listener
{
public:
    KalderEditorBase (KalderProcessorBase& processor, juce::AudioProcessorValueTreeState& state,
                      bool hasGateWindow, bool showDspQuality);
    ~KalderEditorBase() override;

    //==============================================================================
    // Hooks, in the order a product may override them.
    virtual float getToolbarCentreY();
    void parameterChanged (const juce::String& parameterID, float newValue) override;
    virtual void layoutBurgerMenu();
    virtual void createParameterAttachments() {}
    virtual void setLambdas() {}
    virtual void popupVisibilityChanged (bool /*veilShown*/) {}
    virtual void closeOpenPopups() {}
    virtual void addAlwaysVisibleComponents() {}
    virtual void addExtraComponents() {}
    virtual void addPopupWindows() {}
    virtual void layoutComponents() {}
    virtual void layoutExtraComponents() {}
    virtual void addExtraPopupWindows() {}
    virtual void hideVeilIfNoPopupOpen();
    virtual void requestSettingsWindow();
    virtual void settingsWindowClosed();
    virtual void layoutRecorderComponents();
    virtual void layoutRecorderPopups();
    virtual void layoutMetronomeButton();
    virtual void layoutMetronomePopups();
    virtual void layoutTunerButton();
    virtual void layoutTunerPopup();
    virtual void showBurgerMenu();
    virtual void hideBurgerMenu();
    // True while a menu is open that a press elsewhere in the program closes.
    virtual bool hasMenuOpen() const { return burgerMenu.isVisible(); }
    virtual void openGateSettingsWindow();
    virtual void closeGateSettingsWindow();
    virtual void preferencesWindowOpening() {}
    virtual void openProductsWebPage();
    virtual void setNotificationDotsVisible (bool /*visible*/) {}
    virtual void setHiDpiMode (bool /*isHiDpi*/) {}
    virtual void resampleImages() {}
    virtual void setDesignWidth() {}

    void resized() override;
    // "r" for the recorder; Escape closes the top popup as its close button
    // does; space presses the focused button (Return does so by itself); Tab
    // turns the focus mark on (the focus then moves inside the top popup).
    bool keyPressed (const juce::KeyPress& key) override;
    // While a popup is open, Tab and Shift-Tab go round its controls and never
    // reach the dimmed face behind it; giving the editor the focus gives it to
    // the top popup.
    std::unique_ptr<juce::ComponentTraverser> createKeyboardFocusTraverser() override;

    // The popup in front: the burger menu or a visible popup window, the one
    // nearest the front; null when none shows.
    juce::Component* getTopPopup() const;

    // Escape on the top popup: what its close button (or its own equivalent)
    // does. False when no popup shows or the top one takes no Escape.
    bool closeTopPopupByEscape();

    // Keyboard focus into the top popup when one shows and the focus is not
    // in it, else back to the editor when it is not there.
    void settleKeyboardFocus();

    //==============================================================================
    // Called once by the product's constructor after its own widgets exist.
    void initEditor();

    void closeAllPopupWindows();
    void setPopupOpenFlag (int bit, bool set) noexcept;
    void showVeil();

    // Display fitting and the periodic check (every 15th call of the tick).
    void constrainSizeToDisplay();
    void checkDisplayScale();
    void displayScaleTimerTick();

    void layoutPopupWindows();
    void layoutPreferencesWindow();

    // Popup width for a preferred share f of the editor width.
    float getPopupWidth (float preferredFactor) const;

    void openUserManual();
    void openSettingsWindow();
    void openPreferencesWindow();

    // One tick of the product's 30 Hz timer for the tuner window.
    void updateTuner();

    // The settings page in use: the tabbed window's in the standalone
    // application, the preferences window's otherwise.
    KDSettingsComponent& getActiveSettingsPage();

    // Refreshes a settings page from the processor: stereo option, input mode and
    // DSP quality, without calling any of the page's callbacks.
    void updateSettingsComponent (KDSettingsComponent& page);

    // Presses anywhere in the program reach mouseDown (to close an open menu)
    // only while a menu is open: JUCE asks the X server for the pointer ten times
    // a second for as long as any component listens to the whole desktop. Call
    // with true just before a menu opens; with false the editor listens exactly
    // while hasMenuOpen() says so (call it when a menu may have closed).
    void followOpenMenus (bool menuOpening = false);

    // Builds the device panel of the settings window on the standalone holder's
    // device manager. Returns false, with a log line, when there is no holder.
    bool createAudioDeviceSettings();

    // The main buses' largest channel counts (the device panel's limits).
    static juce::Point<int> getDeviceChannelLimits (juce::AudioProcessor& processor,
                                                    const juce::Array<juce::KalderStandalonePluginHolder::PluginInOuts>& configs);

    // The display the editor is on; replaceable so that tests can describe any
    // display (the test server has one display of scale 1).
    kd::EditorDisplayQuery displayQuery = kd::queryDesktopDisplay;

    //==============================================================================
    enum PopupBits
    {
        tunerBit = 0x1,
        settingsBit = 0x2,
        preferencesBit = 0x4,
        gateBit = 0x8,
        aboutBit = 0x20,
        recorderBit = 0x40,
        metronomeBit = 0x80
    };

    KalderProcessorBase& processor;
    juce::AudioProcessorValueTreeState& valueTreeState;
    const bool isStandalone;
    bool hostIsLive = false;
    float aspectRatio = 0.5f; // height / width

    GuiStateUpdateFunctions guiStateUpdateFunctions;
    GuiStateListener guiStateListener { processor.getGuiState(), &guiStateUpdateFunctions };

    IlvaraBackgroundVeil veil;
    juce::SharedResourcePointer<KDTooltipTexts> tooltipTexts;

    // The practice tools: buttons on the control row and their popups. The
    // recorder and metronome are wired only in the standalone application.
    RecorderControls recorderControls;
    MetronomeControls metronomeControls;
    TunerControls tunerControls { valueTreeState };

    const bool hasGateWindow;
    const bool showDspQuality;

    KDBurgerDropDownMenu burgerMenu { isStandalone, hasGateWindow };
    KDAboutWindow aboutWindow;
    KDTabbedSettingsWindow settingsWindow { isStandalone, showDspQuality };
    KDPreferencesWindow preferencesWindow { isStandalone, showDspQuality };
    KDGateSettingsWindow gateWindow { valueTreeState };
    std::shared_ptr<WebsiteNewsManager> newsManager = std::make_shared<WebsiteNewsManager> (processor.newsRequest);

    juce::Point<int> lastDisplaySize; // physical pixels of the user area at the last check
    int displayCheckCounter = 0;
    bool hiDpi = true;
    int designWidth = 1;
    juce::SharedResourcePointer<KDFonts> fonts;

    float burgerWidthFactor = 0.34336f;
    float burgerItemHeightFactor = 1.0f;
    float burgerTopFactor = 0.05f;
    bool burgerTopAnchored = false;

    int popupOpenFlags = 0;
    KeyboardFocusMark focusMark { *this };
    float popupMinWidth = 800.0f;
    float popupWidthReserve = 0.1f;

    static constexpr int displayCheckInterval = 15; // timer ticks between display checks

protected:
    // The "DSP-Quality" parameter, or null when the processor has none.
    juce::RangedAudioParameter* getDspQualityParameter() const;
    bool isDspQualityHigh() const;
    void setDspQualityHigh (bool high);
    void setMonoInputMode (bool mono);

    // Refreshes the settings page in use (settings window standalone,
    // preferences window otherwise) from the processor.
    void refreshActiveSettingsPage();

    // Points a popup's open and close hooks at its bit of popupOpenFlags: opening
    // sets the bit and shows the veil; closing clears it and hides the veil once
    // no popup is left open.
    void wirePopupHooks (std::function<void()>& onOpen, std::function<void()>& onClose, int bit);

private:
    void setBaseLambdas();
    void setupSettingsWindowLambdas();
    void numInputChannelsChanged();
    static juce::KalderStandalonePluginHolder* findStandaloneHolder();

    // The holder's settings callback while this editor lives: it opens the
    // editor's settings window, or, once the editor is gone, whatever the holder
    // had before any editor (the window's own device dialog).
    struct SettingsRequest
    {
        juce::Component::SafePointer<KalderEditorBase> editor;
        std::function<void()> fallback;
        void operator()() const;
    };
    juce::KalderStandalonePluginHolder* holderWithOurCallback = nullptr;

    juce::Component::SafePointer<KalderEditorBase> selfPointer;

    bool listensEverywhere = false; // a global mouse listener of the desktop

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KalderEditorBase)
};
