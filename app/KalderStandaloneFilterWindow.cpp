#include "app/KalderStandaloneFilterWindow.h"

#include "app/FallbackAudioSettings.h"
#include "app/SystemFontScan.h"
#include "app/WindowManagerFrame.h"
#include "app/WindowPlacement.h"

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

    // The content is the first to make and measure fonts.
    kd::waitForSystemFontScan();

    // Before the content: the content sets the limits as it lays itself out.
    setConstrainer (&windowLimits);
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
        {
            // On the screen as it is now, which may be smaller than the one the
            // position was saved on: the window asks for a place where all of it
            // shows. The frame's share is added once a window manager has framed it.
            bringOnScreen ({ x, y }, {});
            pendingOuterPosition = Point<int> { x, y };
            startTimer (100);
        }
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

    storePosition();

    pluginHolder->stopPlaying();
    clearContentComponent();
    pluginHolder = nullptr;
}

void KalderStandaloneFilterWindow::switchToNativeTitleBar()
{
    // The native title bar drops JUCE's own border and title bar, and the window
    // keeps its outer size: the content would grow by the border, and the
    // editor with it, a little more at every start. Keep the content's size.
    auto* content = getContentComponent();
    const auto contentWidth = content != nullptr ? content->getWidth() : 0;
    const auto contentHeight = content != nullptr ? content->getHeight() : 0;

    // JUCE makes a window on the desktop that changes its title bar anew and
    // brings it to the front, which shows it at once, empty and at the size
    // it had with JUCE's frame, until the content's size and first paint
    // follow. Off the desktop while it changes, it comes back unshown, at the
    // content's size.
    const auto onDesktop = isOnDesktop();
    if (onDesktop)
        removeFromDesktop();

    setUsingNativeTitleBar (true);
    if (contentWidth > 0 && contentHeight > 0)
        setContentComponentSize (contentWidth, contentHeight);

    // The stored position was brought onto the screen for the window with
    // JUCE's frame, which is larger: again for the window as it is now.
    if (pendingOuterPosition)
        bringOnScreen (*pendingOuterPosition, {});

    if (onDesktop)
        addToDesktop();
}

void KalderStandaloneFilterWindow::resized()
{
    DocumentWindow::resized();
    applyWindowLimits();
    placeAtStoredPosition();
    optionsButton.setBounds (8, 6, 60, jmax (0, getTitleBarHeight() - 8));
}

void KalderStandaloneFilterWindow::moved()
{
    DocumentWindow::moved();
    // The window manager reports its frame once the window is mapped.
    applyWindowLimits();
    placeAtStoredPosition();
    keepHeldPosition();
}

void KalderStandaloneFilterWindow::focusGained (FocusChangeType cause)
{
    DocumentWindow::focusGained (cause);

    // A window that the window manager activates (a click on its title bar,
    // Alt-Tab, a task bar) gets the keyboard focus from JUCE for itself when no
    // control inside had it before: no key reaches the face, and Tab has no
    // control to move on from. The focus goes inside, where a click on the
    // face would put it. A control that had the focus when the window was left
    // gets it back from JUCE directly and never comes here, and neither does
    // a window behind an open menu.
    if (handingOnFocus || ! hasKeyboardFocus (false))
        return;

    const ScopedValueSetter<bool> handing (handingOnFocus, true);
    if (auto* content = dynamic_cast<MainContentComponent*> (getContentComponent()))
        content->takeKeyboardFocus();
}

void KalderStandaloneFilterWindow::keepHeldPosition()
{
    // Checked on the next refresh tick, before JUCE paints.
    if (getPeer() != nullptr && isUsingNativeTitleBar())
        positionReadToCheck = true;
}

void KalderStandaloneFilterWindow::restoreHeldPosition()
{
    if (placementWatch && watchPlacement())
        return;

    if (! positionReadToCheck)
        return;
    positionReadToCheck = false;

    auto* peer = getPeer();
    if (peer == nullptr)
        return;

    // JUCE takes the window's position from the screen whenever the window
    // manager says it configured the window, and sends it back with the next
    // change of the window's bounds: its first paint after a few seconds
    // without one (which comes right after this tick), a resize. A position
    // read while the frame slides in from the bottom of the screen would move
    // the restored window there. So the position JUCE read is checked against
    // the screen as it is now, not as it was when JUCE read it (a busy
    // program reads its events late, and the frame may have arrived since):
    // while the frame holds the window, where the window is now is its place;
    // while the frame is away, the window stays where it last was held.
    if (const auto now = kd::getPositionHeldByWindowManagerFrame (*peer))
    {
        heldPosition = *now;
        if (getPosition() != *now)
            setTopLeftPosition (*now);
        return;
    }

    if (heldPosition && getPosition() != *heldPosition)
        setTopLeftPosition (*heldPosition);
}

void KalderStandaloneFilterWindow::placeAtStoredPosition()
{
    if (! pendingOuterPosition || ! isUsingNativeTitleBar())
        return;
    auto* peer = getPeer();
    if (peer == nullptr)
        return;
    const auto frame = peer->getFrameSizeIfPresent();
    if (! frame || frame->getTopAndBottom() + frame->getLeftAndRight() == 0)
        return; // not framed (yet): the position asked for is the frame's

    // Whether the window manager put the frame or the content at the position
    // the new window asked for depends on when it read it; place the content
    // inside the frame explicitly, with all of the frame on the screen.
    const auto outer = *pendingOuterPosition;
    pendingOuterPosition.reset();
    stopTimer();
    bringOnScreen (outer, *frame);
    placementWatch = PlacementWatch { outer, Time::getMillisecondCounter() };
}

KalderStandaloneFilterWindow::Placement KalderStandaloneFilterWindow::placeFor (Point<int> outerPosition, BorderSize<int> frame) const
{
    const Rectangle<int> outer { outerPosition.x, outerPosition.y, getWidth() + frame.getLeftAndRight(), getHeight() + frame.getTopAndBottom() };
    const auto placed = kd::placeWithinScreenAreas (outer, kd::getUsableScreenAreas());
    return { placed.getTopLeft() + Point<int> (frame.getLeft(), frame.getTop()),
             placed.getWidth() - frame.getLeftAndRight(), placed.getHeight() - frame.getTopAndBottom(),
             placed.getWidth() >= outer.getWidth() && placed.getHeight() >= outer.getHeight() };
}

void KalderStandaloneFilterWindow::bringOnScreen (Point<int> outerPosition, BorderSize<int> frame)
{
    const auto placement = placeFor (outerPosition, frame);

    // Larger than the screen: as small as the face allows, title bar on the screen.
    if (! placement.fits)
        if (auto* content = dynamic_cast<MainContentComponent*> (getContentComponent()))
            content->fitWithin (placement.roomWidth, placement.roomHeight);

    if (getPosition() != placement.windowPosition)
        setTopLeftPosition (placement.windowPosition);
}

bool KalderStandaloneFilterWindow::watchPlacement()
{
    constexpr uint32 watchMs = 10000;
    constexpr int mostAsks = 5;

    auto* peer = getPeer();
    if (peer == nullptr || Time::getMillisecondCounter() - placementWatch->startedAt > watchMs)
    {
        placementWatch.reset();
        return false;
    }

    // The frame away or on its way, or the window not (yet) in one: look again.
    const auto onScreen = kd::getWindowInFrameOnScreen (*peer);
    if (! onScreen)
        return true;
    const auto frame = onScreen->getFrameSize();
    if (frame.getTop() < 0 || frame.getLeft() < 0 || frame.getBottom() < 0 || frame.getRight() < 0
        || frame.getTopAndBottom() + frame.getLeftAndRight() == 0)
        return true;

    const auto placement = placeFor (placementWatch->outerPosition, frame);
    const auto fits = placement.fits;
    const auto shown = onScreen->window.getPosition();
    // A pixel's leeway for the rounding of a scaled display.
    const auto near = [t = placement.windowPosition] (Point<int> p) { return std::abs (p.x - t.x) <= 1 && std::abs (p.y - t.y) <= 1; };

    // Shown there, and JUCE has no other position to send after it (one it
    // read a moment ago would reach the display after this look).
    if (fits && near (shown) && near (getPosition()))
    {
        placementWatch.reset();
        heldPosition = shown;
        return false;
    }

    // Asked for and on its way: wait for the display.
    if (fits && near (getPosition()))
        return true;

    if (placementWatch->asks++ >= mostAsks)
    {
        placementWatch.reset();
        return false;
    }
    bringOnScreen (placementWatch->outerPosition, frame);
    return true;
}

void KalderStandaloneFilterWindow::timerCallback()
{
    placeAtStoredPosition();
    // Without a window manager the frame never comes: stop asking after 5 s.
    if (++placementChecks >= 50)
        stopTimer();
}

void KalderStandaloneFilterWindow::storePosition()
{
    if (auto* props = pluginHolder->settings.get())
    {
        // The frame's corner: a new window asks for that position, and a window
        // manager puts its frame there (the content's corner would move the
        // window down by the title bar at every start).
        const auto outer = getOuterPosition();
        props->setValue ("windowX", outer.x);
        props->setValue ("windowY", outer.y);
    }
}

Point<int> KalderStandaloneFilterWindow::getOuterPosition() const
{
    auto position = getPosition();
    if (auto* peer = getPeer(); peer != nullptr && isUsingNativeTitleBar())
        if (const auto frame = peer->getFrameSizeIfPresent())
            position -= Point<int> (frame->getLeft(), frame->getTop());
    return position;
}

void KalderStandaloneFilterWindow::setContentSizeLimits (int minWidth, int minHeight, int maxWidth, int maxHeight)
{
    contentMinWidth = minWidth;
    contentMinHeight = minHeight;
    contentMaxWidth = maxWidth;
    contentMaxHeight = maxHeight;
    applyWindowLimits();
}

void KalderStandaloneFilterWindow::applyWindowLimits()
{
    // The limits are of the window's own bounds: the content's plus JUCE's
    // border, or, with the native title bar, plus the native frame, which JUCE
    // takes off again before it tells the window manager.
    auto border = getContentComponentBorder();
    if (auto* peer = getPeer(); peer != nullptr && isUsingNativeTitleBar())
        if (const auto frame = peer->getFrameSizeIfPresent())
            border = *frame;

    windowLimits.setSizeLimits (jmax (10, contentMinWidth + border.getLeftAndRight()),
                                jmax (10, contentMinHeight + border.getTopAndBottom()),
                                contentMaxWidth + border.getLeftAndRight(),
                                contentMaxHeight + border.getTopAndBottom());
}

void KalderStandaloneFilterWindow::closeButtonPressed()
{
    // The application's quit request saves first, and says while the window is
    // still here when that failed.
    if (auto* app = JUCEApplicationBase::getInstance())
    {
        app->systemRequestedQuit();
        return;
    }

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

    // The area beside the editor when the window's shape differs from the
    // face's (maximised, or a frame dragged freely): a plain background.
    setOpaque (true);

    if (editor != nullptr)
    {
        editor->addComponentListener (this);
        componentMovedOrResized (*editor, false, true);
        addAndMakeVisible (editor.get());
    }

    addChildComponent (notification);
    addChildComponent (noticeView);
    noticeView.onLastAnswered = [this] { takeKeyboardFocus(); };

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
    return editor != nullptr ? getStripHeightFor (editor->getHeight()) : 0;
}

int KalderStandaloneFilterWindow::MainContentComponent::getStripHeightFor (int editorHeight) const
{
    if (editor == nullptr || ! shouldShowNotification || ! notification.muted)
        return 0;

    return (int) ((float) editorHeight * stripHeightRatio);
}

namespace
{
// Editor height for a width at a fixed aspect (width / height), as the editor
// sizes itself: its height / width ratio is a float, the product truncated.
int heightForWidth (int width, double aspect)
{
    return (int) ((float) (1.0 / aspect) * (float) width);
}
} // namespace

void KalderStandaloneFilterWindow::MainContentComponent::updateResizeLimits()
{
    auto* constrainer = editor->getConstrainer();

    if (constrainer == nullptr)
        return;

    // The content's limits are those of the editor with its strip; with a fixed
    // aspect the heights follow from the widths, so that the window manager's
    // limits and the face's shape agree at both ends.
    const auto aspect = constrainer->getFixedAspectRatio();
    const auto minEditorHeight = aspect > 0.0 ? jmax (constrainer->getMinimumHeight(), heightForWidth (constrainer->getMinimumWidth(), aspect))
                                              : constrainer->getMinimumHeight();
    const auto maxEditorHeight = aspect > 0.0 ? heightForWidth (constrainer->getMaximumWidth(), aspect)
                                              : constrainer->getMaximumHeight();

    owner.setContentSizeLimits (constrainer->getMinimumWidth(),
                                minEditorHeight + getStripHeightFor (minEditorHeight),
                                constrainer->getMaximumWidth(),
                                maxEditorHeight + getStripHeightFor (maxEditorHeight));
}

Rectangle<int> KalderStandaloneFilterWindow::MainContentComponent::getFittedEditorBounds (Rectangle<int> area) const
{
    auto* constrainer = editor->getConstrainer();
    const auto aspect = constrainer != nullptr ? constrainer->getFixedAspectRatio() : 0.0;

    if (aspect <= 0.0)
    {
        // The tallest editor whose strip fits above it.
        auto height = area.getHeight();
        while (height > 1 && height + getStripHeightFor (height) > area.getHeight())
            --height;
        return area.withTop (area.getHeight() - height);
    }

    // From a width that fits the height down to the first whose editor and
    // strip fit; a few steps at most.
    auto fits = [&] (int w)
    {
        const auto h = heightForWidth (w, aspect);
        return h + getStripHeightFor (h) <= area.getHeight();
    };
    auto width = jmin (area.getWidth(), (int) ((double) area.getHeight() * aspect) + 1);
    while (width > 1 && ! fits (width))
        --width;
    width = jlimit (constrainer->getMinimumWidth(), constrainer->getMaximumWidth(), width);

    const auto height = heightForWidth (width, aspect);
    const auto strip = getStripHeightFor (height);
    return { (area.getWidth() - width) / 2, strip + jmax (0, area.getHeight() - strip - height) / 2, width, height };
}

bool KalderStandaloneFilterWindow::MainContentComponent::takeKeyboardFocus()
{
    if (! isShowing())
        return false;

    if (noticeView.isVisible())
        noticeView.grabKeyboardFocus();
    else if (editor != nullptr && editor->isVisible())
        editor->grabKeyboardFocus();

    auto* focused = Component::getCurrentlyFocusedComponent();
    return focused != nullptr && isParentOf (focused);
}

void KalderStandaloneFilterWindow::MainContentComponent::fitWithin (int maxWidth, int maxHeight)
{
    if (editor == nullptr || (getWidth() <= maxWidth && getHeight() <= maxHeight))
        return;

    const auto fitted = getFittedEditorBounds ({ jmin (getWidth(), maxWidth), jmin (getHeight(), maxHeight) });
    const auto current = getLocalArea (editor.get(), editor->getLocalBounds());
    if (fitted.getWidth() >= current.getWidth() && fitted.getHeight() >= current.getHeight())
        return;

    // The editor's own change of size resizes this component and the window
    // (componentMovedOrResized).
    const auto size = fitted.withZeroOrigin().toFloat().transformedBy (editor->getTransform().inverted());
    editor->setSize (roundToInt (size.getWidth()), roundToInt (size.getHeight()));
}

void KalderStandaloneFilterWindow::MainContentComponent::paint (Graphics& g)
{
    g.fillAll (Colours::black);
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

    updateResizeLimits();
    setSize (editorArea.getWidth(), editorArea.getHeight() + stripHeight);

    resized();
    notification.resized();
}

void KalderStandaloneFilterWindow::MainContentComponent::resized()
{
    if (editor == nullptr)
        return;

    updateResizeLimits();

    // The window's size is the window manager's or the user's: the editor fits
    // into it and the window is never asked back to another size from here, so
    // a resize settles at once.
    const ScopedValueSetter<bool> fitting (fittingEditor, true);
    const auto target = getFittedEditorBounds();

    const auto inverse = editor->getTransform().inverted();
    const auto topLeft = target.getTopLeft().toFloat().transformedBy (inverse);
    const auto bottomRight = target.getBottomRight().toFloat().transformedBy (inverse);
    editor->setBounds (Rectangle<float> (topLeft, bottomRight).toNearestInt());

    // The editor may keep itself smaller (it stays within the display); centre
    // what it took.
    const auto placed = getLocalArea (editor.get(), editor->getLocalBounds());
    const auto stripHeight = getStripHeightFor (placed.getHeight());
    if (placed.getWidth() != target.getWidth() || placed.getHeight() != target.getHeight())
        editor->setTopLeftPosition ((getWidth() - placed.getWidth()) / 2,
                                    stripHeight + jmax (0, getHeight() - stripHeight - placed.getHeight()) / 2);

    if (shouldShowNotification)
    {
        if (notification.muted)
            notification.setBounds (0, 0, getWidth(), jmin (stripHeight, getHeight()));
        else
            notification.setBounds (0, 0, 1, 1);
    }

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

void KalderStandaloneFilterWindow::MainContentComponent::componentMovedOrResized (Component&, bool wasMoved, bool wasResized)
{
    if (editor == nullptr || fittingEditor)
        return;

    // Only a size the editor chose itself (its own resize corner, its opening
    // size, a change of display) resizes the window.
    if (wasResized)
    {
        // The editor's width is part of the processor state.
        owner.getPluginHolder()->markStateChanged();

        const auto editorArea = getLocalArea (editor.get(), editor->getLocalBounds());
        const auto height = editorArea.getHeight() + getStripHeight();
        if (getWidth() != editorArea.getWidth() || getHeight() != height)
        {
            setSize (editorArea.getWidth(), height); // resized() places the editor
            return;
        }
    }

    // Where the editor sits is this component's business. Its resize corner
    // sets the editor's bounds from the position the editor had when the drag
    // began: above the strip of a taller face, and below where it belongs once
    // the strip is lower. While a drag stays at the smallest size nothing else
    // puts it back, and the face would stay low with its bottom row and the
    // corner cut off.
    if (wasMoved || wasResized)
        resized();
}
} // namespace juce
