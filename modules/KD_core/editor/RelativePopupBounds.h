#pragma once

// Sizes and places popups inside an area (usually the editor): a popup keeps a
// share of the area free, never gets narrower than a minimum while the area is
// wide enough, and can be moved so that it keeps the edge of another box.
struct RelativePopupBounds
{
    float widthReserve = 0.1f; // share of the area width kept free; below 0: none
    float areaWidth = 0.0f;
    float areaHeight = 0.0f;

    // The area width minus the reserve when that is below minimum; otherwise the
    // larger of preferred and minimum.
    float getConstrainedWidth (float preferred, float minimum) const noexcept
    {
        const auto available = (widthReserve < 0.0f ? 1.0f : 1.0f - (widthReserve < 1.0f ? widthReserve : 1.0f)) * areaWidth;
        if (available < minimum)
            return available;
        return preferred > minimum ? preferred : minimum;
    }

    // Left edge of a box of width c that ends where a box at a with width b ends.
    float getConstrainedX (float a, float b, float c) const noexcept { return areaWidth - (areaWidth - (a + b) + c); }

    // The same along the height.
    float getConstrainedY (float a, float b, float c) const noexcept { return areaHeight - (areaHeight - (a + b) + c); }
};
