/*
 * Copies one row's three texts onto a component's accessibility properties.
 */
#include "modules/KD_core/ui/TooltipTexts.h"

void TooltipRow::applyTo (juce::Component& component) const
{
    component.setName (name);
    component.setDescription (description);
    component.setHelpText (helpText);
}
