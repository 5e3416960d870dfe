#pragma once

#include <juce_graphics/juce_graphics.h>

#include <map>

// Copies of large source pictures rescaled with the high-quality filter to the
// pixel size they are drawn at, made the first time each is drawn at that size.
// The gain knob's frames are 600 x 600 and are drawn at a fifth of that and
// less: JUCE's software renderer scales with a bilinear filter, which leaves the
// knob's fine pointer and knurling jagged at such a reduction. Message thread.
class ScaledFrameCache
{
public:
    // Draws source stretched into area, through a copy of exactly the area's
    // size in device pixels.
    void draw (juce::Graphics& g, const juce::Image& source, juce::Rectangle<float> area);

    void clear() { copies.clear(); }

    // While set (a resize in progress), a size with no copy yet is drawn with
    // the plain filter instead of making one at every step.
    bool deferNewSizes = false;
    size_t size() const noexcept { return copies.size(); }

    // Copies kept at most; the oldest size's copies go first when it is passed.
    static constexpr size_t maxCopies = 160;

private:
    struct Key
    {
        const void* pixels;
        int width, height;
        bool operator< (const Key& other) const noexcept
        {
            return std::tie (pixels, width, height) < std::tie (other.pixels, other.width, other.height);
        }
    };
    std::map<Key, juce::Image> copies;
};
