#include "app/WindowPlacement.h"

#include "app/WindowManagerFrame.h"

#include <cstdint>

namespace kd
{
namespace
{
std::int64_t overlap (juce::Rectangle<int> a, juce::Rectangle<int> b)
{
    const auto common = a.getIntersection (b);
    return (std::int64_t) common.getWidth() * (std::int64_t) common.getHeight();
}

// Squared gap between two rectangles (0 when they touch or overlap).
std::int64_t gap (juce::Rectangle<int> a, juce::Rectangle<int> b)
{
    const auto dx = (std::int64_t) juce::jmax (0, b.getX() - a.getRight(), a.getX() - b.getRight());
    const auto dy = (std::int64_t) juce::jmax (0, b.getY() - a.getBottom(), a.getY() - b.getBottom());
    return dx * dx + dy * dy;
}

// One axis: as little movement as brings [start, start + size) into
// [low, low + room); a size larger than the room starts at low.
int placeSpan (int start, int size, int low, int room)
{
    if (size >= room)
        return low;
    return juce::jlimit (low, low + room - size, start);
}
} // namespace

juce::Rectangle<int> placeWithinScreenAreas (juce::Rectangle<int> outer, const std::vector<juce::Rectangle<int>>& areas)
{
    const juce::Rectangle<int>* best = nullptr;
    for (const auto& area : areas)
    {
        if (area.isEmpty())
            continue;
        if (best == nullptr)
        {
            best = &area;
            continue;
        }
        const auto bestOverlap = overlap (outer, *best), areaOverlap = overlap (outer, area);
        if (areaOverlap > bestOverlap || (areaOverlap == 0 && bestOverlap == 0 && gap (outer, area) < gap (outer, *best)))
            best = &area;
    }

    if (best == nullptr)
        return outer;

    return { placeSpan (outer.getX(), outer.getWidth(), best->getX(), best->getWidth()),
             placeSpan (outer.getY(), outer.getHeight(), best->getY(), best->getHeight()),
             juce::jmin (outer.getWidth(), best->getWidth()),
             juce::jmin (outer.getHeight(), best->getHeight()) };
}

std::vector<juce::Rectangle<int>> getUsableScreenAreas()
{
    const auto workArea = getWindowManagerWorkArea();

    std::vector<juce::Rectangle<int>> areas;
    for (const auto& display : juce::Desktop::getInstance().getDisplays().displays)
    {
        auto area = display.userArea;
        // One work area spans every monitor; each keeps its own part of it.
        if (workArea)
            if (const auto inside = area.getIntersection (*workArea); ! inside.isEmpty())
                area = inside;
        if (! area.isEmpty())
            areas.push_back (area);
    }
    return areas;
}
} // namespace kd
