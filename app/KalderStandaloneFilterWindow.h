#pragma once

#include "app/KalderStandalonePluginHolder.h"
#include "app/UserNoticeView.h"

namespace juce
{
/*  The application's only top-level window. It owns the plug-in holder and a
    content component that shows the processor's editor under a thin
    feedback-protection strip, keeps its position in the properties file and
    sizes itself to the editor. Message thread only. */
class KalderStandaloneFilterWindow : public DocumentWindow,
                                     private Button::Listener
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
    void closeButtonPressed() override;
    virtual KalderStandalonePluginHolder* getPluginHolder() { return pluginHolder.get(); }

    AudioProcessor* getAudioProcessor() const noexcept { return pluginHolder->processor.get(); }
    AudioDeviceManager& getDeviceManager() const noexcept { return pluginHolder->deviceManager; }

    // Replaces processor, editor and content; the device stays open.
    void resetToDefaultState();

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

        // Shows or hides the strip and resizes the content around the editor.
        void inputMutedChanged (bool newInputMutedValue);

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
        void updateResizeLimits (int stripHeight);

        KalderStandaloneFilterWindow& owner;
        NotificationArea notification;
        std::unique_ptr<AudioProcessorEditor> editor;
        kd::UserNoticeView noticeView { kd::UserNotices::getInstance() }; // over everything else
        bool shouldShowNotification = false;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainContentComponent)
    };

private:
    void buttonClicked (Button*) override;
    void handleMenuResult (int result);

    std::unique_ptr<KalderStandalonePluginHolder> pluginHolder;
    TextButton optionsButton { "Options" };
    Component::SafePointer<DialogWindow> fallbackSettings; // open until closed or this window ends

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KalderStandaloneFilterWindow)
};
} // namespace juce
