#pragma once

#include "app/KalderStandalonePluginHolder.h"
#include "app/UserNoticeView.h"
#include "app/X11EventQueueWatch.h"

#include <optional>

namespace juce
{
/*  The application's only top-level window. It owns the plug-in holder and a
    content component that shows the processor's editor under a thin
    feedback-protection strip, keeps its position in the properties file and
    sizes itself to the editor. Message thread only. */
class KalderStandaloneFilterWindow : public DocumentWindow,
                                     private Button::Listener,
                                     private Timer
{
public:
    using PluginInOuts = KalderStandalonePluginHolder::PluginInOuts;

    KalderStandaloneFilterWindow (const String& title,
                                  Colour backgroundColour,
                                  PropertySet* settingsToUse,
                                  bool takeOwnershipOfSettings,
                                  const String& preferredDefaultDeviceName = String(),
                                  const AudioDeviceManager::AudioDeviceSetup* preferredSetupOptions = nullptr,
                                  const Array<PluginInOuts>& constrainToConfiguration = {},
                                  bool autoOpenMidiDevices = false);
    ~KalderStandaloneFilterWindow() override;

    void resized() override;
    void moved() override;
    void focusGained (FocusChangeType cause) override;
    void closeButtonPressed() override;
    virtual KalderStandalonePluginHolder* getPluginHolder() { return pluginHolder.get(); }

    AudioProcessor* getAudioProcessor() const noexcept { return pluginHolder->processor.get(); }
    AudioDeviceManager& getDeviceManager() const noexcept { return pluginHolder->deviceManager; }

    // The window manager's title bar and frame instead of JUCE's own, with the
    // content's size kept, before the window is first shown.
    void switchToNativeTitleBar();

    // Replaces processor, editor and content; the device stays open.
    void resetToDefaultState();

    // The top-left corner of the window's frame on the screen: the content's
    // position less the native frame the window manager drew around it (none
    // without a window manager or with JUCE's own title bar). This is what
    // "windowX"/"windowY" hold, and what a window manager places at the
    // position a new window asks for.
    Point<int> getOuterPosition() const;

    // Stores getOuterPosition as "windowX"/"windowY" in the holder's settings
    // (the destructor does this too).
    void storePosition();

    // Sets the size limits of the window's content area. JUCE hands a native
    // window's limits to the window manager less the frame, so the frame is
    // added here; the limits are sent with the next configuration of the window.
    void setContentSizeLimits (int minWidth, int minHeight, int maxWidth, int maxHeight);

    //==============================================================================
    class MainContentComponent : public Component,
                                 private Value::Listener,
                                 private Button::Listener,
                                 private ComponentListener
    {
    public:
        explicit MainContentComponent (KalderStandaloneFilterWindow& filterWindow);
        ~MainContentComponent() override;

        void resized() override;
        void paint (Graphics& g) override;

        // Shows or hides the strip and resizes the content around the editor.
        void inputMutedChanged (bool newInputMutedValue);

        // Gives the keyboard focus to the message in front when one shows, else
        // to the editor, which hands it to its popup in front or to its first
        // control. Returns whether a component inside took it.
        bool takeKeyboardFocus();

        // Makes the editor as large as its shape and limits allow within this
        // size with its strip, when it is larger now; the window follows.
        void fitWithin (int maxWidth, int maxHeight);

        //==============================================================================
        class NotificationArea : public Component
        {
        public:
            explicit NotificationArea (Button::Listener* settingsButtonListener);

            void paint (Graphics& g) override;
            void resized() override;

            static const String mutedText;

            bool muted = true;
            Label notificationLabel;
            TextButton settingsButton;
        };

        AudioProcessorEditor* getEditor() const noexcept { return editor.get(); }
        NotificationArea& getNotificationArea() noexcept { return notification; }
        kd::UserNoticeView& getNoticeView() noexcept { return noticeView; }

    private:
        void valueChanged (Value& value) override;
        void buttonClicked (Button*) override;
        void componentMovedOrResized (Component&, bool wasMoved, bool wasResized) override;

        int getStripHeight() const;
        int getStripHeightFor (int editorHeight) const;
        void updateResizeLimits();
        // Where the editor goes in this component's area: the largest size of
        // the editor's fixed shape that fits beside the strip, centred.
        Rectangle<int> getFittedEditorBounds() const { return getFittedEditorBounds (getLocalBounds()); }
        Rectangle<int> getFittedEditorBounds (Rectangle<int> area) const;

        KalderStandaloneFilterWindow& owner;
        NotificationArea notification;
        std::unique_ptr<AudioProcessorEditor> editor;
        kd::UserNoticeView noticeView { kd::UserNotices::getInstance() }; // over everything else
        bool shouldShowNotification = false;
        bool fittingEditor = false; // set while resized() places the editor

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainContentComponent)
    };

private:
    void buttonClicked (Button*) override;
    void handleMenuResult (int result);

    std::unique_ptr<KalderStandalonePluginHolder> pluginHolder;
    bool handingOnFocus = false; // while focusGained passes the focus inside
    // The limits JUCE passes to the window manager (see setContentSizeLimits).
    ComponentBoundsConstrainer windowLimits;
    int contentMinWidth = 10, contentMinHeight = 10, contentMaxWidth = 0x3fffffff, contentMaxHeight = 0x3fffffff;
    void applyWindowLimits();

    // The stored frame position, until a window manager has framed the window
    // and the window was placed so that its frame lies there.
    std::optional<Point<int>> pendingOuterPosition;
    int placementChecks = 0;
    void placeAtStoredPosition();
    // Places the window so that its outer rectangle (the window and the frame
    // given around it), asked for at outerPosition, lies wholly on a screen's
    // usable area, and shrinks it within its limits when it is larger.
    void bringOnScreen (Point<int> outerPosition, BorderSize<int> frame);
    // Where the window's outer rectangle (at its present size, in that frame)
    // goes on the screen as above: where the window goes inside the frame,
    // and the room it has there, smaller than the window when it does not fit.
    struct Placement
    {
        Point<int> windowPosition;
        int roomWidth = 0, roomHeight = 0;
        bool fits = true;
    };
    Placement placeFor (Point<int> outerPosition, BorderSize<int> frame) const;
    void timerCallback() override;
    // Once placed inside its frame, the window watches the display until it
    // shows the window there. JUCE takes the window's position from the
    // display whenever the window manager says it configured the window, and
    // sends it back with its next change of bounds: a busy window manager that
    // reports its first step (the window resized where it was) after the
    // window asked for the second (moved to its place) has the window sent
    // back where it was, its title bar above the screen. The placement is
    // asked for again, with the frame the display shows by then, a few times
    // at most and for a few seconds at most.
    struct PlacementWatch
    {
        Point<int> outerPosition;
        uint32 startedAt = 0;
        int asks = 0;
    };
    std::optional<PlacementWatch> placementWatch;
    // Whether the watch goes on (and the held position waits).
    bool watchPlacement();
    // Where the window last was while its window manager's frame held it. A
    // position JUCE read while the frame was elsewhere (on its way back from
    // the bottom of the screen as a minimised window is restored) is replaced
    // on the next refresh tick, before JUCE paints (and may send the window's
    // bounds to the display): by where the window is then, when the frame
    // holds it by that time, else by this.
    std::optional<Point<int>> heldPosition;
    bool positionReadToCheck = false;
    void keepHeldPosition();
    void restoreHeldPosition();
    VBlankAttachment heldPositionTick { this, [this] { restoreHeldPosition(); } };
    TextButton optionsButton { "Options" };
    Component::SafePointer<DialogWindow> fallbackSettings; // open until closed or this window ends
    // A close request or click JUCE read off the display but left undispatched
    // reaches the window on the next refresh tick.
    kd::X11EventQueueWatch eventQueueWatch { *this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KalderStandaloneFilterWindow)
};
} // namespace juce
