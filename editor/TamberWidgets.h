#pragma once

#include "editor/CabIRDropDownMenu.h"
#include "modules/KD_core/ui/LookAndFeels.h"
#include "modules/KD_core/ui/PictureButtons.h"

#include <cmath>
#include <functional>

// Small widgets of the cabinet list. Message thread only.

// A text button holding the product's fonts and palette; plain JUCE hover.
template <typename Colors>
class TamberTextButton : public KDTooltipConnectedTextButton
{
public:
    TamberTextButton() = default;

protected:
    juce::SharedResourcePointer<OrvixFonts> fonts;
    juce::SharedResourcePointer<Colors> colors;
};

// The previous / next arrow of the "Custom IR" row: an open chevron, brighter
// while the custom impulse response is the chosen cabinet.
template <typename Colors>
class TamberPrevNextButton : public TamberTextButton<Colors>
{
public:
    explicit TamberPrevNextButton (bool pointsForward) : forward (pointsForward)
    {
        this->setName (forward ? "next ir" : "previous ir");
    }

    void paintButton (juce::Graphics& g, bool highlighted, bool down) override
    {
        const juce::Colour grey (180, 180, 180);
        juce::Colour colour;
        if (! this->isEnabled())
            colour = juce::Colour (105, 105, 105);
        else if (down)
            colour = juce::Colours::white.withAlpha (0.85f);
        else if (customIrSelected && customIrSelected())
            colour = highlighted ? grey : juce::Colours::white;
        else
            colour = highlighted ? juce::Colours::white : grey;

        const auto h = (float) this->getHeight(), w = (float) this->getWidth();
        const auto chevronWidth = 0.28f * h, top = 0.3f * h, bottom = top + 0.4f * h;
        juce::Path chevron;
        if (forward)
        {
            const auto tip = w - 0.1f * h;
            chevron.startNewSubPath (tip - chevronWidth, top);
            chevron.lineTo (tip, 0.5f * (top + bottom));
            chevron.lineTo (tip - chevronWidth, bottom);
        }
        else
        {
            const auto tip = 0.1f * h;
            chevron.startNewSubPath (tip + chevronWidth, top);
            chevron.lineTo (tip, 0.5f * (top + bottom));
            chevron.lineTo (tip + chevronWidth, bottom);
        }
        g.setColour (colour);
        g.strokePath (chevron, juce::PathStrokeType (0.08f * h, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }

    std::function<bool()> customIrSelected = [] { return false; };
    const bool forward;
};

// A toggle holding the product's fonts and palette, with two hooks.
template <typename Colors>
class TamberToggleButton : public KDTooltipConnectedToggleButton
{
public:
    using KDTooltipConnectedToggleButton::KDTooltipConnectedToggleButton;

    std::function<void()> firstHook = [] {};
    std::function<void()> secondHook = [] {}; // called after every press

protected:
    juce::SharedResourcePointer<OrvixFonts> fonts;
    juce::SharedResourcePointer<Colors> colors;
};

// The "Custom IR" row's main area: the current file's name. Once on it cannot
// be switched off by a click.
template <typename Colors>
class TamberCustomIRToggleButton : public TamberToggleButton<Colors>
{
public:
    TamberCustomIRToggleButton() : TamberToggleButton<Colors> ("Custom IR") { this->setName ("custom ir button"); }

    void mouseDown (const juce::MouseEvent& e) override
    {
        if (! this->getToggleState() && ! kd::isCtrlAndCommandHeld (e.mods))
            juce::Button::mouseDown (e);
        if (this->secondHook)
            this->secondHook();
    }

    void mouseUp (const juce::MouseEvent& e) override
    {
        if (! this->getToggleState() && ! kd::isCtrlAndCommandHeld (e.mods))
            juce::Button::mouseUp (e);
    }

    // Names longer than 60 characters show their first and last 9.
    static juce::String shortenedText (const juce::String& text)
    {
        return text.length() > 60 ? text.substring (0, 9) + "..." + text.substring (text.length() - 9) : text;
    }

    void paintButton (juce::Graphics& g, bool highlighted, bool) override
    {
        const auto w = (float) this->getWidth(), h = (float) this->getHeight();
        if (highlighted)
        {
            g.setColour ((*this->colors)[10].withAlpha (0.8f));
            g.fillRoundedRectangle (0.0f, 0.0f, w, h, 0.05f * h);
        }
        const bool selected = customIrSelected && customIrSelected();
        g.setColour (selected ? juce::Colours::white : (*this->colors)[65].withAlpha (0.5f));
        g.setFont ((*this->fonts)[2].withHeight (0.58f * h));
        g.drawText (shortenedText (this->getButtonText()), juce::Rectangle<float> (0.068f * w, 0.0f, w - 0.136f * w, h),
                    juce::Justification::centred, true);
    }

    std::function<bool()> customIrSelected = [] { return false; };
};

// The "Custom IR" row of the list: the current file's name between a previous
// and a next arrow. A press on the name selects the row; the arrows step
// through the folder, and the list is rebuilt once the pointer leaves the row.
template <typename Colors>
class CustomIrDropdownItem : public FloatPrecisionComponent
{
public:
    explicit CustomIrDropdownItem (const juce::String& nameOfComponent) : FloatPrecisionComponent (nameOfComponent)
    {
        addAndMakeVisible (toggle);
        addAndMakeVisible (previousButton);
        addAndMakeVisible (nextButton);
        addMouseListener (this, true);
    }

    ~CustomIrDropdownItem() override { removeMouseListener (this); }

    void resized() override
    {
        const auto w = (float) getWidth(), h = (float) getHeight();
        toggle.setFloatBounds (0.0f, 0.0f, w, h);
        previousButton.setFloatBounds (0.47f * h, 0.075f * h, 0.5f * h, h);
        nextButton.setFloatBounds (w - 0.97f * h, 0.075f * h, 0.5f * h, h);
    }

    void mouseDown (const juce::MouseEvent& e) override
    {
        if (e.eventComponent == &toggle)
        {
            if (triggerHook)
                triggerHook();
        }
        else if (e.eventComponent == &previousButton || e.eventComponent == &nextButton)
        {
            needsRefresh = true;
        }
    }

    void mouseExit (const juce::MouseEvent& e) override
    {
        // Moving between the arrows and the name is not leaving the row.
        if (! needsRefresh || getScreenBounds().contains (e.getScreenPosition()))
            return;
        needsRefresh = false;
        if (refreshHook)
            refreshHook();
    }

    std::function<void()> refreshHook = [] {};
    std::function<void()> triggerHook = [] {};
    TamberPrevNextButton<Colors> previousButton { false };
    TamberPrevNextButton<Colors> nextButton { true };
    TamberCustomIRToggleButton<Colors> toggle;
    bool needsRefresh = false;
};

template <typename Colors>
class TamberComboBox;

// A component shown as one row of a combo box's menu. Sizes follow the editor
// width and the number of built-in cabinets, through the combo box's providers.
// The menu window may outlive the combo box and the wrapped component by a
// moment after the editor closes, so both are held by safe pointers.
template <typename Colors>
class PresetButtonComponentWrapper : public juce::PopupMenu::CustomComponent
{
public:
    PresetButtonComponentWrapper (juce::Component& componentToWrap, TamberComboBox<Colors>& ownerBox, bool shouldLimitSize, float fraction)
        : juce::PopupMenu::CustomComponent (false),
          wrapped (&componentToWrap),
          owner (&ownerBox),
          sizeLimit (shouldLimitSize),
          heightFraction (fraction)
    {
        if (auto* parent = componentToWrap.getParentComponent())
            parent->removeChildComponent (&componentToWrap);
        addAndMakeVisible (componentToWrap);
        setWantsKeyboardFocus (true);

        if (auto* irRow = dynamic_cast<CustomIrDropdownItem<Colors>*> (&componentToWrap))
            irRow->triggerHook = [safe = juce::Component::SafePointer<PresetButtonComponentWrapper> (this)]
            {
                // Only a row inside an open menu can be triggered.
                if (safe != nullptr && safe->getParentComponent() != nullptr)
                    safe->triggerMenuItem();
            };
    }

    // The row's size for an editor width and a number of built-in cabinets.
    static juce::Point<int> idealSizeFor (const juce::Component* wrappedComponent, int editorWidth, int numStockCabs)
    {
        const auto width = kd::menuGeometryFor ((float) editorWidth).menuWidth;
        const auto n = (float) numStockCabs;
        const auto h = width * 0.10666666f * (n + 1.0f);
        float height = h;
        if (dynamic_cast<const CabIrMenuTextButton<Colors>*> (wrappedComponent) != nullptr)
            height = std::floor (h / (n + 1.0f));
        else if (dynamic_cast<const CustomIrDropdownItem<Colors>*> (wrappedComponent) != nullptr)
            height = numStockCabs == 2 ? h * 0.25f : h * 0.375f;
        return { (int) width, (int) height };
    }

    void getIdealSize (int& idealWidth, int& idealHeight) override
    {
        const auto editorWidth = owner != nullptr && owner->getWidthOfEditor ? owner->getWidthOfEditor() : 0;
        const auto numCabs = owner != nullptr && owner->getNumStockCabs ? owner->getNumStockCabs() : 2;
        const auto size = idealSizeFor (wrapped.getComponent(), editorWidth, numCabs);
        idealWidth = size.x;
        idealHeight = size.y;
    }

    void resized() override
    {
        if (wrapped == nullptr)
            return;
        auto width = (float) getWidth();
        if (sizeLimit)
            width = juce::jmin (width, std::floor (width * heightFraction));
        if (auto* placed = dynamic_cast<FloatPrecisionPositioner*> (wrapped.getComponent()))
            placed->setFloatBounds (0.0f, 0.0f, width, (float) getHeight());
        else
            wrapped->setBounds (0, 0, (int) width, getHeight());
    }

    void paint (juce::Graphics& g) override
    {
        if (dynamic_cast<CabIrMenuTextButton<Colors>*> (wrapped.getComponent()) != nullptr)
            g.fillAll ((*colors)[4]);
    }

    juce::Component::SafePointer<juce::Component> wrapped;

private:
    juce::Component::SafePointer<TamberComboBox<Colors>> owner;
    bool sizeLimit;
    float heightFraction;
    juce::SharedResourcePointer<Colors> colors;
};

// The product's combo box with hooks for the editor's size and the pointer.
template <typename Colors>
class TamberComboBox : public FloatPrecisionComboBox
{
public:
    using FloatPrecisionComboBox::FloatPrecisionComboBox;

    void mouseEnter (const juce::MouseEvent& e) override
    {
        if (onMouseEnter)
            onMouseEnter();
        juce::ComboBox::mouseEnter (e);
    }

    void mouseExit (const juce::MouseEvent& e) override
    {
        if (! isMouseOver (true) && onMouseExit)
            onMouseExit();
        juce::ComboBox::mouseExit (e);
    }

    void mouseDown (const juce::MouseEvent& e) override
    {
        if (onMouseExit)
            onMouseExit();
        juce::ComboBox::mouseDown (e);
    }

    std::function<int()> getWidthOfEditor = [] { return 0; };
    std::function<int()> getNumStockCabs = [] { return 2; };
    std::function<void()> onMouseEnter = [] {};
    std::function<void()> onMouseExit = [] {};
};

// The impulse-response list: a combo box whose rows are the editor's own
// components. Arrow keys call the previous / next hooks (empty in this product).
template <typename Colors>
class TamberMicSelectorCombobox : public TamberComboBox<Colors>
{
public:
    using TamberComboBox<Colors>::TamberComboBox;

    bool keyPressed (const juce::KeyPress& key) override
    {
        const auto code = key.getKeyCode();
        if (code == juce::KeyPress::upKey || code == juce::KeyPress::leftKey)
        {
            if (onPrevious)
                onPrevious();
            return true;
        }
        if (code == juce::KeyPress::downKey || code == juce::KeyPress::rightKey)
        {
            if (onNext)
                onNext();
            return true;
        }
        if (code == juce::KeyPress::returnKey)
            return juce::ComboBox::keyPressed (key);
        return false;
    }

    void showPopup() override
    {
        if (beforePopup)
            beforePopup();
        juce::ComboBox::showPopup();
    }

    // Adds component as the row with that id; the list's menu owns the wrapper,
    // the caller keeps the component.
    void addWrappedItem (int id, juce::Component& component, const juce::String& name, bool sizeLimit = false, float fraction = 0.1f)
    {
        this->getRootMenu()->addCustomItem (id,
                                            std::make_unique<PresetButtonComponentWrapper<Colors>> (component, *this, sizeLimit, fraction),
                                            nullptr, name);
    }

    std::function<void()> onPrevious = [] {};
    std::function<void()> onNext = [] {};
    std::function<void()> beforePopup = [] {};
};
