#pragma once

#include "modules/KD_core/ui/Palettes.h"

#include <juce_gui_basics/juce_gui_basics.h>

/*  A thin outline, in the popups' accent colour, around the control of an area
    (the editor) that holds the keyboard focus. It shows only while the user
    steps through the controls with the keyboard: Tab turns it on, a mouse
    press anywhere in the area turns it off, so a window used with the mouse
    looks as it always did. It follows the focus from control to control, and
    the control when it moves; it never takes a press or the focus itself.

    It adds itself to the area as a hidden child that stays in front of the
    area's other children. Message thread only. */
class KeyboardFocusMark : public juce::Component,
                          private juce::FocusChangeListener,
                          private juce::ComponentListener
{
public:
    explicit KeyboardFocusMark (juce::Component& area);
    ~KeyboardFocusMark() override;

    // On after a Tab, off after a mouse press.
    void setKeyboardNavigation (bool on);
    bool isKeyboardNavigation() const noexcept { return keyboardNavigation; }

    // The control the mark is around; null while it is hidden.
    juce::Component* getMarkedComponent() const noexcept { return isVisible() ? marked.getComponent() : nullptr; }

    // Places the mark around the focused control, or hides it.
    void update();

    void paint (juce::Graphics& g) override;

    // Thickness of the line, in pixels, for an area of this height.
    static float thicknessFor (float areaHeight) noexcept { return juce::jmax (1.5f, 0.0022f * areaHeight); }

private:
    struct MouseWatch : juce::MouseListener
    {
        KeyboardFocusMark& owner;
        explicit MouseWatch (KeyboardFocusMark& o) : owner (o) {}
        void mouseDown (const juce::MouseEvent&) override { owner.setKeyboardNavigation (false); }
    };

    void globalFocusChanged (juce::Component* focused) override;
    void componentMovedOrResized (juce::Component&, bool, bool) override { update(); }
    void componentVisibilityChanged (juce::Component&) override { update(); }
    void componentBeingDeleted (juce::Component&) override;
    void follow (juce::Component* target);

    juce::Component& area;
    MouseWatch mouseWatch { *this };
    juce::Component::SafePointer<juce::Component> marked;
    juce::Rectangle<float> outline; // in the mark's own coordinates
    float thickness = 1.5f;
    bool keyboardNavigation = false;
    juce::SharedResourcePointer<KDPopupColors> popupColors;
};
