/*
 * Draws on/off switches, a lamp and background overlays from lists of pictures picked by index. A
 * switch reads its toggle state at each paint and hands over to one of four virtual methods,
 * chosen by that state and by whether the pre-scaled copies are to be drawn; the fading switch
 * overrides all four to blend in a second picture. Because drawing goes by index, the order of the
 * appendSourceImage calls matters, and a base class's pictures come before those its subclass
 * appends.
 */
#pragma once

#include "modules/KD_core/ui/FontSets.h"
#include "modules/KD_core/ui/KDImageAssetComponent.h"
#include "modules/KD_core/ui/Palettes.h"
#include "modules/KD_core/ui/SwitchDrag.h"

// Base of the product's switches: an unnamed toggle holding the product's fonts
// and palette for its subclasses. Keeps the Ctrl+Command filter of its base.
template <typename Colors>
class UnidialToggleButton : public FloatPrecisionToggleButton
{
public:
    UnidialToggleButton() = default;

protected:
    juce::SharedResourcePointer<OrvixFonts> fonts;
    juce::SharedResourcePointer<Colors> colors;
};

// Two-picture on/off switch (image 0 on, 1 off) that flips on click or follows
// a vertical drag. Looks the same under the mouse and while pressed.
template <typename Colors>
class BypassButton : public UnidialToggleButton<Colors>, public KDImageAssetComponent
{
public:
    BypassButton()
    {
        appendSourceImage (getOrvixImage ("BypassButtonOn"));
        appendSourceImage (getOrvixImage ("BypassButtonOff"));
    }

    virtual void drawOnSource (juce::Graphics& g, juce::Rectangle<float> area) { drawSource (g, 0, area, drawSourceImage); }
    virtual void drawOffSource (juce::Graphics& g, juce::Rectangle<float> area) { drawSource (g, 1, area, drawSourceImage); }
    virtual void drawOnResampled (juce::Graphics& g) { drawResampled (g, 0); }
    virtual void drawOffResampled (juce::Graphics& g) { drawResampled (g, 1); }

    // With floatBounds at y 0 and 40 high, a drag to y 10 switches on (20 > 10), while y 20 or
    // lower down switches off. The rules need the additionalOnMouseDown member below and call it
    // before they look at Ctrl.
    KD_SWITCH_MOUSE_RULES

    void paintButton (juce::Graphics& g, bool, bool) override
    {
        g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
        const bool on = this->getToggleState();
        if (shouldDrawResampled())
            on ? drawOnResampled (g) : drawOffResampled (g);
        else
            on ? drawOnSource (g, this->floatBounds) : drawOffSource (g, this->floatBounds);
    }

    std::function<void()> additionalOnMouseDown = [] {};
    // Fits the picture into the area with its proportions kept, against the top edge and centred
    // across. It is a replaceable hook for source pictures only; the resampled path does not go
    // through it.
    std::function<void (juce::Graphics&, juce::Image&, juce::Rectangle<float>)> drawSourceImage =
        [] (juce::Graphics& g, juce::Image& image, juce::Rectangle<float> area)
    { g.drawImage (image, area, juce::RectanglePlacement::yTop, false); };

protected:
    // Draw is taken by non-const reference, so the hook is not copied for each paint, but a
    // temporary lambda cannot be passed directly. A null from validImageAt draws nothing.
    template <typename Draw>
    void drawSource (juce::Graphics& g, int index, juce::Rectangle<float> area, Draw& draw)
    {
        if (auto* image = validImageAt (sourceImages, index))
            draw (g, *image, area);
    }

    void drawResampled (juce::Graphics& g, int index)
    {
        if (resampledImagesReady)
            if (auto* image = validImageAt (resampledImages, index))
                drawResampledCopy (g, *image);
    }
};

// The power switch: a BypassButton that blends a transition picture under the
// state's picture (images 2 off-to-on and 3 on-to-off) at `opacity`.
template <typename Colors>
class FadeableBypassButton : public BypassButton<Colors>
{
public:
    FadeableBypassButton()
    {
        // The base constructor has already appended pictures 0 and 1, so these two become 2 and 3,
        // the indices used by the overrides below.
        this->appendSourceImage (fromMemory ("PowerSwitchOffOn_png"));
        this->appendSourceImage (fromMemory ("PowerSwitchOnOff_png"));
    }

    void drawOnSource (juce::Graphics& g, juce::Rectangle<float> area) override
    {
        // The on picture goes on top here. At opacity 0.25, where both pictures are opaque, the
        // result is a quarter picture 0 and three quarters picture 3; at 1 only picture 0 remains
        // there.
        this->drawSource (g, 3, area, this->drawWithRect);
        g.setOpacity (opacity);
        this->drawSource (g, 0, area, this->drawSourceImage);
    }
    void drawOffSource (juce::Graphics& g, juce::Rectangle<float> area) override
    {
        // The order is reversed for off: the off picture lies below and the transition picture is
        // laid over it, so here an opacity of 0 leaves the plain off picture.
        this->drawSource (g, 1, area, this->drawSourceImage);
        g.setOpacity (opacity);
        this->drawSource (g, 2, area, this->drawWithRect);
    }
    void drawOnResampled (juce::Graphics& g) override
    {
        this->drawResampled (g, 3);
        g.setOpacity (opacity);
        this->drawResampled (g, 0);
    }
    void drawOffResampled (juce::Graphics& g) override
    {
        this->drawResampled (g, 1);
        g.setOpacity (opacity);
        this->drawResampled (g, 2);
    }

    // A plain field, read while painting: changing it shows only after a repaint.
    float opacity = 1.0f;

private:
    static juce::Image fromMemory (const char* resourceName)
    {
        // The image cache shares one decoded picture between switches using the same resource
        // data; an unknown name gives an invalid image.
        const auto found = findNamedResource (resourceName);
        return found.data != nullptr ? juce::ImageCache::getFromMemory (found.data, found.size) : juce::Image();
    }
};

// The three-frame channel lamp. Clicks pass through to what lies behind it.
class BypassLed : public FloatPrecisionComponent, public KDImageAssetComponent
{
public:
    BypassLed()
    {
        for (auto* name : { "Lamp_0000_png", "Lamp_0001_png", "Lamp_0002_png" })
            appendSourceImage (loadResourceImage (name));
    }

    bool hitTest (int, int) override { return false; }
    void paint (juce::Graphics& g) override { drawAssetImage (g, frameIndex, floatBounds); }

    // Index into the three pictures in load order, 0 to 2. Setting it does not repaint the lamp.
    int frameIndex = 0;
};

// A picture over the background, such as the LED strip; its fade is the
// component's alpha.
class BackgroundLEDIndicator : public FloatPrecisionComponent, public KDImageAssetComponent
{
public:
    explicit BackgroundLEDIndicator (const char* assetName) { appendSourceImage (getOrvixImage (assetName)); }

    void paint (juce::Graphics& g) override
    {
        if (! shouldDrawResampled())
        {
            // The picture is centred and only ever shrunk: in a 200 x 200 area, a 400 x 200
            // picture becomes 200 x 100, but a 100 x 50 one keeps its size.
            if (auto* image = validImageAt (sourceImages, 0))
                g.drawImage (*image, floatBounds,
                             juce::RectanglePlacement::xMid | juce::RectanglePlacement::yMid | juce::RectanglePlacement::onlyReduceInSize,
                             false);
        }
        else if (auto* copy = validImageAt (resampledImages, 0))
        {
            drawResampledCopy (g, *copy);
        }
    }
};

class BackgroundLedOn : public BackgroundLEDIndicator
{
public:
    using BackgroundLEDIndicator::BackgroundLEDIndicator;
};
