/*
 * Reduces the round times of two ways of doing the same work to a verdict and a figure per step,
 * and reads the environment setting that can replace a pairing trial. The first way is the default
 * and keeps its place unless the second clearly wins.
 */
#include "dsp/LstmTrial.h"

#include <cmath>
#include <iterator>
#include <stdlib.h>
#include <string.h>

namespace kd
{
LstmPairingOverride lstmPairingOverride() noexcept
{
    // The lambda runs on the first call only, so later changes to the variable have no effect. The
    // match is exact: "Always" counts as none.
    static const LstmPairingOverride forced = []
    {
        const char* value = getenv ("KD_LSTM_PAIR");
        if (value != nullptr && strcmp (value, "always") == 0)
            return LstmPairingOverride::always;
        if (value != nullptr && strcmp (value, "never") == 0)
            return LstmPairingOverride::never;
        return LstmPairingOverride::none;
    }();

    return forced;
}

bool lstmSecondWayWins (const LstmTrialTimes& times) noexcept
{
    const auto rounds = std::min (times.first.size(), times.second.size());
    // At most 64 usable rounds are weighed; further ones are ignored.
    double ratios[64];
    size_t count = 0;
    double quickestFirst = 0.0, quickestSecond = 0.0;

    for (size_t i = 0; i < rounds && count < std::size (ratios); ++i)
    {
        const auto first = times.first[i], second = times.second[i];

        // a clock that did not move, or went back, says nothing about either way
        if (! (first > 0.0 && second > 0.0 && std::isfinite (first) && std::isfinite (second)))
            continue;

        ratios[count++] = second / first;
        // The first usable round seeds both minima, since the initial 0.0 would win every
        // std::min.
        quickestFirst = count == 1 ? first : std::min (quickestFirst, first);
        quickestSecond = count == 1 ? second : std::min (quickestSecond, second);
    }

    if (count == 0)
        return false;

    std::sort (ratios, ratios + count);
    const auto medianRatio = count % 2 == 1 ? ratios[count / 2] : 0.5 * (ratios[count / 2 - 1] + ratios[count / 2]);
    const auto threshold = 1.0 - lstmTrialMargin;
    // With first times of 100 and second times of 95, 96 and 99, the median ratio 0.96 is below
    // 0.97 and 95 is below 97, so the second way wins.
    return medianRatio < threshold && quickestSecond < threshold * quickestFirst;
}

double lstmMedianNsPerStep (std::vector<double> seconds, int steps)
{
    if (seconds.empty() || steps <= 0)
        return 0.0;

    const auto middle = seconds.size() / 2;
    // Reorders the by-value copy, not the caller's rounds. An even count takes the upper middle:
    // index 2 of 4.
    std::nth_element (seconds.begin(), seconds.begin() + (long) middle, seconds.end());
    return seconds[middle] * 1.0e9 / steps;
}
} // namespace kd
