#pragma once

#include <array>
#include <optional>

namespace kd::eq
{
enum class BandType
{
    lowCut = 0,
    lowShelf = 1,
    peak = 2,
    highShelf = 3,
    highCut = 4
};

/** A second-order section normalised by a0: b0, b1, b2, a1, a2. */
using BiquadCoefficients = std::array<float, 5>;

// Limits that keep every band a stable, well-conditioned filter.
inline constexpr float minFrequency = 10.0f;           // Hz
inline constexpr double maxFrequencyOverRate = 0.49;   // just below Nyquist
inline constexpr float minQ = 0.01f;
inline constexpr float maxQ = 50.0f;
inline constexpr float minGain = 1.0e-5f; // -100 dB: JUCE's peak maker divides by sqrt (gain)
inline constexpr float maxGain = 100.0f;  // +40 dB

/*  Designs one band with JUCE's second-order coefficient makers, after
    clamping frequency, q and gain into the limits above. A cut band at 0 Hz
    or below is a plain pass (its maker would put a double pole on the unit
    circle). Returns nothing when an input is not finite or the rate is not
    positive, or when the result would not be stable.

    Message thread: the makers allocate. */
std::optional<BiquadCoefficients> designBand (BandType type, double sampleRate, float frequency, float q, float gain);

bool isStable (const BiquadCoefficients& c) noexcept;
} // namespace kd::eq
