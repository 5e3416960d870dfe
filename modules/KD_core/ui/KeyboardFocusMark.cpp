/*
 * Keeps an outline around the focused control of an area while keyboard navigation is on. Focus
 * changes, mode changes and moves of the marked control lead to update(), which works out afresh
 * whether and where to show the mark; paint then draws from the outline and thickness left there.
 * The area must outlive the mark, whose destructor still uses it.
 */
#include "modules/KD_core/ui/KeyboardFocusMark.h"

#include "modules/KD_core/ui/FloatPrecisionPositioner.h"

KeyboardFocusMark::KeyboardFocusMark (juce::Component& areaToMark) : area (areaToMark)
{
    setName ("KeyboardFocusMark");
    setInterceptsMouseClicks (false, false);
    setWantsKeyboardFocus (false);
    setAlwaysOnTop (true);
    area.addChildComponent (this);
    // The true also delivers presses on the area's nested children, not just on its own surface.
    area.addMouseListener (&mouseWatch, true);
    juce::Desktop::getInstance().addFocusChangeListener (this);
}

KeyboardFocusMark::~KeyboardFocusMark()
{
    juce::Desktop::getInstance().removeFocusChangeListener (this);
    area.removeMouseListener (&mouseWatch);
    follow (nullptr);
    area.removeChildComponent (this);
}

void KeyboardFocusMark::setKeyboardNavigation (bool on)
{
    if (on == keyboardNavigation)
        return;
    keyboardNavigation = on;
    update();
}

void KeyboardFocusMark::globalFocusChanged (juce::Component*)
{
    update();
}

void KeyboardFocusMark::componentBeingDeleted (juce::Component& component)
{
    // Hides directly instead of through update(), which could find the dying component still
    // focused and follow it again.
    component.removeComponentListener (this);
    marked = nullptr;
    setVisible (false);
}

void KeyboardFocusMark::follow (juce::Component* target)
{
    if (marked.getComponent() == target)
        return;
    if (auto* old = marked.getComponent())
        old->removeComponentListener (this);
    marked = target;
    if (target != nullptr)
        target->addComponentListener (this);
}

void KeyboardFocusMark::update()
{
    auto* focused = juce::Component::getCurrentlyFocusedComponent();
    const bool wanted = keyboardNavigation && focused != nullptr && focused != &area && area.isParentOf (focused)
                        && focused->isShowing() && ! focused->getLocalBounds().isEmpty();
    follow (wanted ? focused : nullptr);
    if (! wanted)
    {
        setVisible (false);
        return;
    }

    // The control's drawn rectangle: the float one of the toolkit's widgets.
    juce::Rectangle<float> local = focused->getLocalBounds().toFloat();
    if (auto* placed = dynamic_cast<FloatPrecisionPositioner*> (focused); placed != nullptr && ! placed->floatBounds.isEmpty())
        local = placed->floatBounds;
    const auto target = area.getLocalArea (focused, local);

    thickness = thicknessFor ((float) area.getHeight());
    const auto around = target.expanded (2.0f * thickness);
    const auto bounds = around.getSmallestIntegerContainer().getIntersection (area.getLocalBounds());
    // For a control wholly outside the area the mark hides but keeps following, so the control's
    // next move can bring it back.
    if (bounds.isEmpty())
    {
        setVisible (false);
        return;
    }

    // Relative to the mark's own corner: an outline at x 95.6 with bounds at 95 starts at 0.6,
    // which keeps the fractional position.
    outline = around.translated ((float) -bounds.getX(), (float) -bounds.getY());
    setBounds (bounds);
    setVisible (true);
    repaint();
}

void KeyboardFocusMark::paint (juce::Graphics& g)
{
    // The stroke is centred on its path, so half a thickness inwards keeps it inside the outline
    // and one thickness clear of the control.
    const auto line = outline.reduced (0.5f * thickness);
    const auto side = juce::jmin (line.getWidth(), line.getHeight());
    // Round controls (close buttons, knobs) get a round mark, others a rounded box.
    const bool roundish = std::abs (line.getWidth() - line.getHeight()) < 0.15f * juce::jmax (line.getWidth(), line.getHeight());
    const auto corner = roundish ? 0.5f * side : juce::jmin (0.2f * side, 6.0f * thickness);
    g.setColour ((*popupColors)[25]);
    g.drawRoundedRectangle (line, corner, thickness);
}
