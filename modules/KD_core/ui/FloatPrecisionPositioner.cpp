#include "modules/KD_core/ui/FloatPrecisionPositioner.h"

#include <cmath>

void FloatPrecisionPositioner::setFloatBounds (float x, float y, float width, float height)
{
    const auto usable = [] (float v) { return std::isfinite (v) && std::abs (v) <= maxCoordinate; };

    if (! (usable (x) && usable (y) && usable (width) && usable (height)) || width < 0.0f || height < 0.0f
        || ! usable (x + width) || ! usable (y + height))
        return;

    const auto fx = std::floor (x);
    const auto fy = std::floor (y);
    floatBounds = { juce::jlimit (-1.0f, 1.0f, x - fx), juce::jlimit (-1.0f, 1.0f, y - fy), width, height };

    const auto ix = (int) fx;
    const auto iy = (int) fy;
    owner->setBounds (ix, iy, (int) std::ceil (x + width) - ix, (int) std::ceil (y + height) - iy);

    // Always re-lay out: a move that only shifts the sub-pixel offset keeps the
    // integer bounds, but the children must follow the new offset.
    owner->resized();
}

void FloatPrecisionPositioner::setFloatBoundsFromCentre (float centreX, float centreY, float width, float height)
{
    setFloatBounds (centreX - width / 2.0f, centreY - height / 2.0f, width, height);
}
