#pragma once

#include "modules/KD_core/tools/MetronomeWidgets.h"
#include "modules/KD_core/ui/KDPopupWindow.h"

#include <memory>

// The image close button of popup wrappers: "Delete_button_51x51_png", inset by a
// tenth of its height on every side.
class QuitButton : public FloatPrecisionTextButton
{
public:
    QuitButton();

    void paintButton (juce::Graphics& g, bool highlighted, bool down) override;

    juce::Image image;
};

// A label with centred text.
class IlvaraCentredLabel : public IlvaraLabel
{
public:
    IlvaraCentredLabel (const juce::String& nameOfComponent, const juce::String& labelText)
        : IlvaraLabel (nameOfComponent, labelText, juce::Justification::centred)
    {
    }

    explicit IlvaraCentredLabel (const juce::String& labelText) : IlvaraLabel (labelText, juce::Justification::centred) {}
};

// An in-window popup that hosts one owned component, bottom-aligned and as wide
// as the card, with a QuitButton hanging over its right edge. A press on the card
// itself (not on a child) closes it like the quit button: hide, then
// onWindowClose. Subclasses change the four layout factors. Message thread.
class PopupWrapper : public KDPopupWindow
{
public:
    explicit PopupWrapper (std::unique_ptr<juce::Component> contentToHost);
    ~PopupWrapper() override;

    void mouseDown (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;
    void layoutComponents() override;
    void layoutQuitButton() override;

    juce::Component* getContent() const noexcept { return content.get(); }

    // The card inside the margin; what the layout factors refer to.
    juce::Rectangle<float> getContentArea() const;

    float contentHeightRatio = 0.1f; // hosted component's height / content width
    float quitSizeFactor = 0.06f;    // quit button's side / content width
    float quitOffsetX = 0.5f;        // in units of the quit button's side
    float quitOffsetY = 0.18f;
    bool drawBackground = true;
    juce::SharedResourcePointer<MetronomeColours> metronomeColours;

private:
    std::unique_ptr<juce::Component> content;
};
