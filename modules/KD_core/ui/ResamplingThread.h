#pragma once

#include "modules/KD_core/ui/KDImageAssetComponent.h"

#include <functional>
#include <limits>
#include <optional>

// Rebuilds the pre-scaled copies of the registered picture widgets. The editor
// calls run() directly on the message thread as one step of its layout; the
// thread itself is never started. Copy i always belongs to source image i: a
// source that cannot be scaled leaves an invalid placeholder in its slot.
class ResamplingThread : public juce::Thread
{
public:
    ResamplingThread (const juce::Array<KDImageAssetComponent*>& componentsToResample, const juce::String& nameOfThread);
    ~ResamplingThread() override;

    void run() override;

    std::function<void()> onFinished = [] {};
    juce::Array<KDImageAssetComponent*> components; // not owned

    // Size of the copy of a width x height source at scale, or nothing when the
    // scale is not usable or the copy would be smaller than 1 x 1.
    static std::optional<juce::Point<int>> scaledSize (int width, int height, double scale);
};
