// The editor's popups: the veil under them, the menu, the settings and gate
// windows it opens, the web page and manual its items open, the keys it
// answers and the keyboard focus while a popup is open.

#include "modules/KD_core/editor/KalderEditorBase.h"

#include "modules/KD_core/editor/DesktopOpener.h"
#include "modules/KD_core/editor/UserManual.h"

//==============================================================================
void KalderEditorBase::wirePopupHooks (std::function<void()>& onOpen, std::function<void()>& onClose, int bit)
{
    // The hooks capture this, so they must not be called once the editor is gone.
    onOpen = [this, bit]
    {
        setPopupOpenFlag (bit, true);
        showVeil();
        settleKeyboardFocus();
    };
    onClose = [this, bit]
    {
        // The bit must be cleared before the veil is tested. With tuner and metronome open the
        // flags are 0x81; closing the tuner leaves 0x80, so the veil stays and the focus moves to
        // the popup still in front.
        setPopupOpenFlag (bit, false);
        hideVeilIfNoPopupOpen();
        settleKeyboardFocus();
    };
}

// Bits, not a count: setting one twice still needs only one clear.
void KalderEditorBase::setPopupOpenFlag (int bit, bool set) noexcept
{
    if (set)
        popupOpenFlags |= bit;
    else
        popupOpenFlags &= ~bit;
}

// popupVisibilityChanged is called only when the veil really changes state, not for a second popup
// over the first. The bounds are set here because resized skips a hidden veil.
void KalderEditorBase::showVeil()
{
    if (veil.isVisible())
        return;

    veil.setVisible (true);
    veil.setFloatBounds (0.0f, 0.0f, (float) getWidth(), (float) getHeight());
    popupVisibilityChanged (true);
}

// Only popupOpenFlags decides. The burger menu has no bit there, so it never keeps the veil up.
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

// The same steps in the same order as the close hook from wirePopupHooks, kept virtual so that a
// product can extend them.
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
    // Visible first: layoutBurgerMenu returns at once for a hidden menu, and followOpenMenus reads
    // the visibility through hasMenuOpen.
    burgerMenu.setVisible (true);
    layoutBurgerMenu();
    followOpenMenus();
}

void KalderEditorBase::hideBurgerMenu()
{
    if (burgerMenu.isVisible())
        burgerMenu.setVisible (false);
    // Runs even if the burger menu was already hidden, since an override of hasMenuOpen may count
    // other menus.
    followOpenMenus();
}

void KalderEditorBase::followOpenMenus (bool menuOpening)
{
    const auto wanted = menuOpening || hasMenuOpen();
    // listensEverywhere mirrors the registration, so adding and removing stay paired however often
    // this is called.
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
    // Refreshed while still hidden, so the window does not appear with an old state.
    gateWindow.gateComponent->updateGateEnabledState();
    gateWindow.setVisible (true);
    gateWindow.onWindowOpen();
    // Comes after setVisible, because the layout passes over hidden windows.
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
    // Shift is left out on purpose of this test's result: Shift-Tab counts as plain too.
    const bool plain = ! (mods.isCtrlDown() || mods.isAltDown() || mods.isCommandDown());

    if (key.isKeyCode (juce::KeyPress::tabKey) && plain)
    {
        // JUCE moves the focus once no one took the key (through the traverser below).
        focusMark.setKeyboardNavigation (true);
        return false;
    }

    // With nothing to close this returns false, and the key travels on as unused.
    if (key.isKeyCode (juce::KeyPress::escapeKey) && ! mods.isAnyModifierKeyDown())
        return closeTopPopupByEscape();

    if (key.isKeyCode (juce::KeyPress::spaceKey) && ! mods.isAnyModifierKeyDown())
        if (auto* button = dynamic_cast<juce::Button*> (juce::Component::getCurrentlyFocusedComponent());
            button != nullptr && isParentOf (button) && button->isShowing() && button->isEnabled())
        {
            // triggerClick posts the click, so the button's action runs after this method has
            // returned.
            button->triggerClick();
            return true;
        }

    // In a plugin this is false for every remaining key, which leaves it to the host.
    return isStandalone && recorderControls.keyPressed (key);
}

//==============================================================================
// Keyboard focus

juce::Component* KalderEditorBase::getTopPopup() const
{
    // JUCE keeps children from back to front, so counting down meets the front one first.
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
        // The popup may decline Escape; the key is then reported as unused and the focus stays
        // put.
        used = popup->escapePressed();
    }

    if (used)
        settleKeyboardFocus();
    return used;
}

void KalderEditorBase::settleKeyboardFocus()
{
    // JUCE can give the focus only to a component that is on screen.
    if (! isShowing())
        return;

    auto* focused = juce::Component::getCurrentlyFocusedComponent();
    if (auto* top = getTopPopup())
    {
        // Focus already inside the popup is left alone, so a control in use there does not lose
        // it.
        if (focused == nullptr || (focused != top && ! top->isParentOf (focused)))
            top->grabKeyboardFocus();
        return;
    }

    // The last test catches a control of a popup just closed: still a child of the editor, but no
    // longer showing.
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
        // Only a request for the editor itself is redirected. The popup takes the focus if it
        // wants it, else its first control does; with no controls the result is null.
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
        // Asked about the popup or anything that contains it, the answer is the popup's controls
        // alone.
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
        // The focus is outside the popup: forwards enters at the first control, backwards at the
        // last.
        if (found == all.end())
            return forwards ? all.front() : all.back();

        const auto n = (std::ptrdiff_t) all.size();
        const auto index = std::distance (all.begin(), found);
        // Going back adds n - 1 so the index never turns negative. With 4 controls, back from 0
        // gives 3 % 4 = 3, and forwards from 3 gives 4 % 4 = 0.
        return all[(size_t) ((index + (forwards ? 1 : n - 1)) % n)];
    }

    const KalderEditorBase& editor;
};
} // namespace

// The traverser keeps only a reference to the editor and looks up the top popup on each request,
// so it follows popups opening and closing but must not outlive the editor.
std::unique_ptr<juce::ComponentTraverser> KalderEditorBase::createKeyboardFocusTraverser()
{
    return std::make_unique<PopupFocusTraverser> (*this);
}
