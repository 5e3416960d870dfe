#pragma once

#include "modules/KD_core/ui/FloatPrecisionComponents.h"
#include "modules/KD_core/ui/ImageAssets.h"

#include <atomic>
#include <functional>

// Mix-in of every picture widget: the full-size source images and the copies
// pre-scaled to the on-screen size by ResamplingThread. Paint uses the copies
// only when useSourceImages is false and resampledImagesReady is true; the
// editor clears the flag while the copies are rebuilt. Message thread.
class KDImageAssetComponent
{
public:
    KDImageAssetComponent() = default;
    virtual ~KDImageAssetComponent() = default;

    virtual void setUseSourceImages (bool shouldUseSourceImages) { useSourceImages = shouldUseSourceImages; }
    virtual void setResampleScale (double newScale) { resampleScale = newScale; }
    virtual void setResampledImagesReady (bool ready) { resampledImagesReady = ready; }
    virtual juce::OwnedArray<juce::Image>& getResampledImages() { return resampledImages; }
    virtual juce::OwnedArray<juce::Image>& getSourceImages() { return sourceImages; }

    // Draws image number index: the pre-scaled copy at the origin when copies
    // are in use, else the source image into target. Missing or invalid images
    // draw nothing.
    void drawAssetImage (juce::Graphics& g, int index, juce::Rectangle<float> target);
    bool shouldDrawResampled() const noexcept { return ! useSourceImages && resampledImagesReady.load(); }

    // Draws a pre-scaled copy at the origin. While a resize settles the copies
    // are of an earlier size (copiesScale differs from resampleScale): they are
    // then stretched to the new size with the fast filter, so the picture keeps
    // its place and shape until the copies are rebuilt once the size rests.
    void drawResampledCopy (juce::Graphics& g, juce::Image& copy);

    void appendSourceImage (const juce::Image& image) { sourceImages.add (new juce::Image (image)); }

    std::function<void (juce::Graphics&, juce::Image&)> simpleDrawResampled = [] (juce::Graphics& g, juce::Image& image)
    { g.drawImageAt (image, 0, 0, false); };

    std::function<void (juce::Graphics&, juce::Image&, juce::Rectangle<float>)> drawWithRect =
        [] (juce::Graphics& g, juce::Image& image, juce::Rectangle<float> area)
    { g.drawImage (image, area, juce::RectanglePlacement::yTop, false); };

    juce::CriticalSection imageLock; // held while the copies are rebuilt
    bool useSourceImages = true;
    std::atomic<double> resampleScale { 1.0 };
    std::atomic<double> copiesScale { 0.0 }; // the scale resampledImages were made at; 0 before the first
    std::atomic<bool> resampledImagesReady { false };
    juce::OwnedArray<juce::Image> sourceImages;
    juce::OwnedArray<juce::Image> resampledImages;

    // A valid image at index of the array, or null.
    static juce::Image* validImageAt (juce::OwnedArray<juce::Image>& images, int index);

    JUCE_DECLARE_NON_COPYABLE (KDImageAssetComponent)
};

// A static picture, such as the editor background.
class FloatPrecisionImage : public FloatPrecisionComponent, public KDImageAssetComponent
{
public:
    explicit FloatPrecisionImage (const juce::Image& image) { appendSourceImage (image); }

    void paint (juce::Graphics& g) override { drawAssetImage (g, 0, floatBounds); }
};

// A vector picture from an embedded SVG; draws nothing when the resource is missing.
class SVGImage : public FloatPrecisionComponent
{
public:
    SVGImage (const juce::String& nameOfComponent, const juce::String& svgResourceName);

    void paint (juce::Graphics& g) override;

    std::unique_ptr<juce::Drawable> drawable;
};

namespace kd
{
// A drawable from the embedded resource of that exact name, or null when it is
// not listed or empty.
std::unique_ptr<juce::Drawable> loadEmbeddedDrawable (const juce::String& resourceName);
} // namespace kd
