/*
 * Loads the drawings once and paints the one picked by the shown choice and the hover flag; the
 * mouse handlers set the flag and repaint, but code that changes either field from outside has to
 * repaint itself.
 */
#include "editor/CabMenuButton.h"

#include "modules/KD_core/ui/KDImageAssetComponent.h"

CabMenuButton::CabMenuButton() : FloatPrecisionComponent ("Cab Menu")
{
    for (size_t i = 0; i < drawingNames.size(); ++i)
        drawings[i] = kd::loadEmbeddedDrawable (drawingNames[i]);
}

int CabMenuButton::drawingIndexFor (int choice, bool hovered) noexcept
{
    // The hover drawing is in the odd slot for choices 0 and 3 but in the even one for 1 and 2, so
    // the slot cannot be computed as 2 * choice + hovered.
    switch (choice)
    {
        case 1: return hovered ? 4 : 5;
        case 2: return hovered ? 6 : 7;
        case 3: return hovered ? 3 : 2;
        default: return hovered ? 1 : 0;
    }
}

void CabMenuButton::paint (juce::Graphics& g)
{
    const auto index = (size_t) drawingIndexFor (shownChoice, hover);
    if (index >= drawings.size() || drawings[index] == nullptr)
        return; // a missing drawing leaves the button empty

    drawings[index]->drawWithin (g, floatBounds, juce::RectanglePlacement::stretchToFit, 1.0f);
}

void CabMenuButton::mouseEnter (const juce::MouseEvent&)
{
    if (shownChoice == 2 && additionalOnMouseEnter)
        additionalOnMouseEnter();
    hover = true;
    repaint();
}

void CabMenuButton::mouseExit (const juce::MouseEvent&)
{
    if (shownChoice == 2 && additionalOnMouseExit)
        additionalOnMouseExit();
    hover = false;
    repaint();
}
