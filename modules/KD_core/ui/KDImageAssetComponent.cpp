/*
 * Chooses between full-size source images and pre-scaled copies when a picture widget paints, and
 * draws embedded SVGs stretched to their component. Both image sets use the same index, and an
 * index without a valid image draws nothing.
 */
#include "modules/KD_core/ui/KDImageAssetComponent.h"

juce::Image* KDImageAssetComponent::validImageAt (juce::OwnedArray<juce::Image>& images, int index)
{
    if (! juce::isPositiveAndBelow (index, images.size()))
        return nullptr;
    auto* image = images.getUnchecked (index);
    return image != nullptr && image->isValid() ? image : nullptr;
}

void KDImageAssetComponent::drawAssetImage (juce::Graphics& g, int index, juce::Rectangle<float> target)
{
    if (shouldDrawResampled())
    {
        if (auto* copy = validImageAt (resampledImages, index))
            drawResampledCopy (g, *copy);
        // There is no fallback to the source image when the copy is missing.
        return;
    }

    if (auto* source = validImageAt (sourceImages, index))
        drawWithRect (g, *source, target);
}

void KDImageAssetComponent::drawResampledCopy (juce::Graphics& g, juce::Image& copy)
{
    // Each atomic is read once, so the test and the ratio below use the same values.
    const auto wanted = resampleScale.load(), made = copiesScale.load();
    if (made <= 0.0 || wanted <= 0.0 || wanted == made)
    {
        simpleDrawResampled (g, copy);
        return;
    }

    const juce::Graphics::ScopedSaveState saved (g);
    g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
    // Copies made at 1.0 and wanted at 1.5 are enlarged 1.5 times about the origin.
    g.drawImageTransformed (copy, juce::AffineTransform::scale ((float) (wanted / made)));
}

std::unique_ptr<juce::Drawable> kd::loadEmbeddedDrawable (const juce::String& resourceName)
{
    const auto found = findNamedResource (resourceName.toRawUTF8());
    if (found.data == nullptr || found.size <= 0)
        return {};
    // The size is positive here, so the cast cannot wrap.
    return juce::Drawable::createFromImageData (found.data, (size_t) found.size);
}

SVGImage::SVGImage (const juce::String& nameOfComponent, const juce::String& svgResourceName)
    : FloatPrecisionComponent (nameOfComponent), drawable (kd::loadEmbeddedDrawable (svgResourceName))
{
}

void SVGImage::paint (juce::Graphics& g)
{
    if (drawable != nullptr)
        drawable->drawWithin (g, floatBounds, juce::RectanglePlacement::stretchToFit, 1.0f);
}
