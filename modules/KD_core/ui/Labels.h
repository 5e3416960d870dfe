#pragma once

#include "modules/KD_core/ui/FloatPrecisionComponents.h"

// The toolkit's text label. Built from a text alone, its component name is the
// text in lower case + "_label" ("Format:" gives "format:_label").
class IlvaraLabel : public FloatPrecisionLabel
{
public:
    IlvaraLabel (const juce::String& labelText, juce::Justification textJustification)
        : IlvaraLabel (labelText.toLowerCase() + "_label", labelText, textJustification)
    {
    }

    IlvaraLabel (const juce::String& nameOfComponent, const juce::String& labelText, juce::Justification textJustification)
        : FloatPrecisionLabel (nameOfComponent, labelText)
    {
        setJustificationType (textJustification);
    }
};

// The product window's labels ("IN", "OUT").
class UnidialLabel : public IlvaraLabel
{
public:
    UnidialLabel (const juce::String& nameOfComponent, const juce::String& labelText, juce::Justification textJustification)
        : IlvaraLabel (nameOfComponent, labelText, textJustification)
    {
    }
};
