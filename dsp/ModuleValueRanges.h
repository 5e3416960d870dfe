#pragma once

#include <juce_core/juce_core.h>

#include <cmath>

namespace kd
{
// The range of a module value: the control the module's own editor gives it
// (start..end), and the lowest value the module takes (gains in dB go down to
// -200, where -100 and below is silence: quieter than the control is harmless
// and callers use it). A value from a damaged state, the GUI state or a caller
// is held to lowest..end, so nothing plays louder or drives harder than any
// control can set.
struct ModuleValueRange
{
    double start;
    double end;
    double lowest = start;

    // A value as the module takes it; a value that is not a number keeps the
    // current one.
    float bound (float value, float current) const noexcept
    {
        if (std::isnan (value))
            return current;

        return juce::jlimit ((float) lowest, (float) end, value);
    }
};

inline constexpr double lowestGainDb = -200.0;

namespace moduleRanges
{
// Amp: clipper input and output gains and the amp's output, in dB.
inline constexpr ModuleValueRange ampClipperIn { -6.0, 6.0, lowestGainDb };
inline constexpr ModuleValueRange ampClipperOut { -6.0, 6.0, lowestGainDb };
inline constexpr ModuleValueRange ampDspOut { -6.0, 6.0, lowestGainDb };
// Saturation stage: drive and output boost in dB, amount as a share.
inline constexpr ModuleValueRange vexaDrive { 0.0, 30.0, lowestGainDb };
inline constexpr ModuleValueRange vexaAmount { 0.0, 1.0 };
inline constexpr ModuleValueRange vexaOutBoost { -6.0, 6.0, lowestGainDb };
// Cabinet: output trim in dB.
inline constexpr ModuleValueRange convolutionOut { -12.0, 12.0, lowestGainDb };
} // namespace moduleRanges
} // namespace kd
