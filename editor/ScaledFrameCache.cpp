/*
 * Draws a picture reduced to the device pixels it will cover, keeping one copy per pixel buffer
 * and target size for later draws. Enlargements, tiny targets, new sizes while deferred and failed
 * resizes are drawn straight from the source.
 */
#include "editor/ScaledFrameCache.h"

#include "modules/KD_core/ui/ResizeImage.h"

#include <cmath>

void ScaledFrameCache::draw (juce::Graphics& g, const juce::Image& source, juce::Rectangle<float> area)
{
    if (! source.isValid() || area.isEmpty())
        return;

    const auto scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    const auto width = juce::roundToInt (area.getWidth() * scale);
    const auto height = juce::roundToInt (area.getHeight() * scale);
    if (width < 1 || height < 1 || width >= source.getWidth() || height >= source.getHeight())
    {
        // Enlarging or a tiny target: the plain filter is as good.
        g.drawImage (source, area);
        return;
    }

    const juce::Image::BitmapData data (source, juce::Image::BitmapData::readOnly);
    const Key key { data.data, width, height };
    auto it = copies.find (key);
    if (it == copies.end())
    {
        if (deferNewSizes)
        {
            g.drawImage (source, area);
            return;
        }
        // At maxCopies the whole map is emptied, sizes still in use included; those are made again
        // when next drawn with deferNewSizes off.
        if (copies.size() >= maxCopies)
            copies.clear(); // a new size: the old copies are of no more use
        auto copy = resizeImage (source, width, height, 1);
        if (! copy.isValid())
        {
            g.drawImage (source, area);
            return;
        }
        it = copies.emplace (key, copy).first;
    }
    g.drawImage (it->second, area);
}
