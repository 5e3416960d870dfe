/*
 * Draws a peak level as a horizontal bar with a clip light at its right end. The owner sets the
 * state fields and repaints; paint converts the linear level to a lit length, while resized
 * prepares the glow gradient. Both repeat the same track proportions, which must stay equal or the
 * glow drifts off the bar.
 */
#pragma once

#include "modules/KD_core/ui/FloatPrecisionComponents.h"
#include "modules/KD_core/ui/Palettes.h"

#include <cmath>

namespace kd
{
// Fraction of the meter's track lit for a linear peak level (1.0 = 0 dBFS):
// -60 dB and lower nothing, 0 dBFS 0.96, full from +2.5 dB.
inline float meterFillFraction (float level) noexcept
{
    // A level of 0.5 is -6.02 dB, and 53.98 x 0.96 / 60 lights 0.86 of the track. Zero, negative
    // and NaN levels take the -38.4 branch, which is limited to 0.
    const auto v = level > 0.0f && std::isfinite (level) ? (juce::jmax (20.0f * std::log10 (level), -100.0f) + 60.0f) * 0.96f
                                                         : (level > 0.0f ? 60.0f : -38.4f); // +inf: full
    return juce::jlimit (0.0f, 1.0f, v / 60.0f);
}
} // namespace kd

// The product's horizontal bar meter on a decibel scale. The owner writes
// `level`, `clip` and `clipHold` and repaints. Message thread only.
template <typename Colors>
class LevelMeter : public FloatPrecisionComponent
{
public:
    LevelMeter() = default;

    void paint (juce::Graphics& g) override
    {
        const auto& c = *palette;
        const auto x = floatBounds.getX(), y = floatBounds.getY(), w = floatBounds.getWidth(), h = floatBounds.getHeight();
        const auto e = 0.04f * w;
        // At w = 100, e is 4 and the track 90.8, so the clip light from 96 to 100 stands 5.2 clear
        // of it.
        const auto track = w - 2.3f * e;
        const auto corner = 0.25f * h;

        if (drawTrack)
        {
            g.setColour (active ? c[14] : c[15]);
            g.fillRoundedRectangle (x, y, track, h, corner);
        }
        if (! active)
            return;

        const auto length = kd::meterFillFraction (level) * track;
        if (length > 0.0f)
        {
            g.setColour (c[16]);
            g.fillRoundedRectangle (x, y, length, h, corner);
        }

        if (clip)
        {
            g.setColour (c[17]);
            g.fillRoundedRectangle (x + w - e, y, e, h, corner);
        }

        if (drawGlow)
        {
            g.setGradientFill (glow);
            g.fillRect (x + 0.17f * track, y, track - 0.34f * track, h);
        }
    }

    void resized() override
    {
        const auto& c = *palette;
        const auto x = floatBounds.getX(), y = floatBounds.getY(), w = floatBounds.getWidth(), h = floatBounds.getHeight();
        const auto track = w - 2.3f * 0.04f * w;
        // Radial, centred at 0.17 of the track with a radius of 0.66 of it: clear at both ends and
        // strongest at the track's middle.
        glow = juce::ColourGradient (c[24].withAlpha (0.0f), x + 0.17f * track, y + 0.55f * h, c[24].withAlpha (0.0f),
                                     x + track - 0.17f * track, y + 0.55f * h, true);
        glow.addColour (0.5, c[24].withAlpha (0.65f));
    }

    juce::SharedResourcePointer<Colors> palette;
    bool active = true;
    float level = 0.0f;
    bool clip = false;
    // Not read by the drawing code here; it is the owner's to keep.
    int clipHold = 0;
    bool drawTrack = true;
    bool drawGlow = false;
    juce::ColourGradient glow;
};
