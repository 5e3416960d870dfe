/*
 * Turns one equaliser band's settings into five filter coefficients, or nothing. designBand
 * refuses unusable numbers, clamps the rest, lets a JUCE maker compute the section and passes the
 * result through isStable, so a caller gets either a stable filter or an empty optional.
 */
#include "dsp/EqBandDesign.h"

#include <juce_dsp/juce_dsp.h>

#include <cmath>

namespace kd::eq
{
std::optional<BiquadCoefficients> designBand (BandType type, double sampleRate, float frequency, float q, float gain)
{
    if (! (sampleRate > 0.0) || ! std::isfinite (sampleRate)
        || ! std::isfinite (frequency) || ! std::isfinite (q) || ! std::isfinite (gain))
        return std::nullopt;

    const bool isCut = type == BandType::lowCut || type == BandType::highCut;

    if (isCut && frequency <= 0.0f)
        return BiquadCoefficients { 1.0f, 0.0f, 0.0f, 0.0f, 0.0f };

    const auto maxFrequency = (float) (sampleRate * maxFrequencyOverRate);
    // At 48000 the top is 23520 Hz. At very low rates it falls below minFrequency (4.9 Hz at a
    // rate of 10), and jmin then lowers the bottom too, so the range never inverts.
    const auto f = juce::jlimit (juce::jmin (minFrequency, maxFrequency), maxFrequency, frequency);
    const auto qq = juce::jlimit (minQ, maxQ, q);
    const auto g = juce::jlimit (minGain, maxGain, gain);

    using Coefficients = juce::dsp::IIR::Coefficients<float>;
    Coefficients::Ptr made;

    switch (type)
    {
        case BandType::lowCut:    made = Coefficients::makeHighPass (sampleRate, f, qq); break;
        case BandType::lowShelf:  made = Coefficients::makeLowShelf (sampleRate, f, qq, g); break;
        case BandType::peak:      made = Coefficients::makePeakFilter (sampleRate, f, qq, g); break;
        case BandType::highShelf: made = Coefficients::makeHighShelf (sampleRate, f, qq, g); break;
        case BandType::highCut:   made = Coefficients::makeLowPass (sampleRate, f, qq); break;
        default:                  return std::nullopt;
    }

    if (made == nullptr || made->coefficients.size() != 5)
        return std::nullopt;

    BiquadCoefficients result {};
    for (size_t i = 0; i < result.size(); ++i)
        result[i] = made->coefficients[(int) i];

    for (auto v : result)
        if (! std::isfinite (v))
            return std::nullopt;

    if (! isStable (result))
        return std::nullopt;

    return result;
}

bool isStable (const BiquadCoefficients& c) noexcept
{
    // poles of z^2 + a1 z + a2 inside the unit circle (the stability triangle)
    const auto a1 = c[3], a2 = c[4];
    // With a2 = 0.81, a1 = -1.8 passes (1.8 < 1.81) and a1 = -1.9 fails. NaN fails as well, since
    // its comparisons are false.
    return std::abs (a2) < 1.0f && std::abs (a1) < 1.0f + a2;
}
} // namespace kd::eq
