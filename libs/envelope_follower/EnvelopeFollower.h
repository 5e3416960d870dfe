#pragma once

#include <cmath>

namespace kd
{
/** One-pole attack/release envelope follower.

    Each sample moves the level towards the input by a fraction
    1 - exp (-1 / (time * sampleRate)), using the attack time while the input
    is above the level and the release time otherwise. Feed it rectified
    samples (absolute values) to follow a signal's amplitude.

    prepare() and setTimes() run while processing is stopped; processSample()
    is real-time safe.
*/
class EnvelopeFollower
{
public:
    void prepare (double newSampleRate) noexcept
    {
        sampleRate = newSampleRate > 0.0 ? newSampleRate : 1.0;
        updateCoefficients();
        reset();
    }

    /** Attack and release times in milliseconds; 0 follows at once. */
    void setTimes (float newAttackMs, float newReleaseMs) noexcept
    {
        attackMs = newAttackMs;
        releaseMs = newReleaseMs;
        updateCoefficients();
    }

    void reset() noexcept { level = 0.0f; }

    float processSample (float x) noexcept
    {
        const auto coefficient = x > level ? attackCoefficient : releaseCoefficient;
        level += coefficient * (x - level);

        // a decaying level would otherwise sink into denormals during silence
        if (level < tinyLevel)
            level = 0.0f;

        return level;
    }

    float getLevel() const noexcept { return level; }

private:
    static constexpr float tinyLevel = 1.0e-20f;

    static float coefficientFor (float timeMs, double rate) noexcept
    {
        const auto samples = (double) timeMs * 0.001 * rate;
        return samples > 0.0 ? (float) (1.0 - std::exp (-1.0 / samples)) : 1.0f;
    }

    void updateCoefficients() noexcept
    {
        attackCoefficient = coefficientFor (attackMs, sampleRate);
        releaseCoefficient = coefficientFor (releaseMs, sampleRate);
    }

    double sampleRate = 44100.0;
    float attackMs = 1.0f, releaseMs = 5.0f;
    float attackCoefficient = 1.0f, releaseCoefficient = 1.0f;
    float level = 0.0f;
};
} // namespace kd
