#pragma once

#include <algorithm>
#include <vector>

namespace kd
{
/** The times of two ways to do the same work, taken in rounds in turn: round
    i timed first[i] for the first way and second[i] for the second, one right
    after the other, so that both met the same load. Seconds. */
struct LstmTrialTimes
{
    std::vector<double> first, second;
};

/** Times two ways to do the same work in rounds: runFirst() and runSecond()
    do it, now() reads a clock in seconds. The order alternates from round to
    round, so that neither way always runs just after the other has warmed a
    cache. Off the audio thread. */
template <typename RunFirst, typename RunSecond, typename Now>
LstmTrialTimes timeInTurns (RunFirst&& runFirst, RunSecond&& runSecond, Now&& now, int rounds)
{
    LstmTrialTimes times;
    times.first.reserve ((size_t) rounds);
    times.second.reserve ((size_t) rounds);

    auto timed = [&now] (auto& run)
    {
        const double start = now();
        run();
        return now() - start;
    };

    // one untimed run of each brings the weights and the code into the caches
    runFirst();
    runSecond();

    for (int round = 0; round < rounds; ++round)
    {
        if (round % 2 == 0)
        {
            times.first.push_back (timed (runFirst));
            times.second.push_back (timed (runSecond));
        }
        else
        {
            times.second.push_back (timed (runSecond));
            times.first.push_back (timed (runFirst));
        }
    }

    return times;
}

/** A way must be this much quicker than the one taken by default to be chosen
    instead (a fraction of the default's time): more than rounds in turn
    scatter by on a busy machine, and small enough that the way chosen is
    never more than this slower than the other. */
constexpr double lstmTrialMargin = 0.03;

/** True when the second way is quicker than the first (the default) by more
    than the margin both in the median of the rounds' ratios (a burst of load
    from another program hits a few rounds only) and between the two ways'
    quickest rounds (the time nothing else took a share of). Rounds whose
    clock did not move say nothing and are left out; with none left, false. */
bool lstmSecondWayWins (const LstmTrialTimes& times) noexcept;

/** The median of the rounds' times in nanoseconds per step, for `steps`
    steps a round; 0 when nothing was timed. */
double lstmMedianNsPerStep (std::vector<double> seconds, int steps);

/** What a trial of the two ways to step a stereo pair of one network found:
    each channel on its own (apart), or both channels through one copy of the
    weights (paired). Whether pairing pays depends on the L1 cache, on how the
    kernel in use shares its loads and on the rest of the core, none of which
    a cache size tells reliably, so the two ways are timed against each other;
    within the margin the channels run apart, the simpler way (the pair adds
    work to share its loads). */
struct LstmPairingFigures
{
    double apartNs = 0.0;  // median time per channel step, each channel on its own
    double pairedNs = 0.0; // median time per channel step, both through one copy
    int rounds = 0;        // rounds timed (0: not timed, the environment decided)
    bool paired = false;   // the way chosen
};

/** What a trial of the AVX-512 kernel against the AVX2 one found, where the
    CPU runs both: the wider one is not quicker on every such CPU (some run
    its vectors in two halves, some slow the clock for them). */
struct LstmKernelFigures
{
    double widestNs = 0.0; // median time per step, AVX-512
    double avx2Ns = 0.0;   // median time per step, AVX2
    int rounds = 0;        // rounds timed (0: there was no choice)
    bool avx2Chosen = false;
};

/** How KD_LSTM_PAIR decides instead of a trial: "always", "never", or not set
    (then a trial decides). Read once per process; off the audio thread. */
enum class LstmPairingOverride
{
    none,
    always,
    never
};

LstmPairingOverride lstmPairingOverride() noexcept;

/** Times two channels apart (runApart) against the same steps as a pair
    (runPaired), channelSteps single-channel steps a run, and chooses. */
template <typename RunApart, typename RunPaired, typename Now>
LstmPairingFigures timeLstmPairing (RunApart&& runApart, RunPaired&& runPaired, Now&& now, int rounds, int channelSteps)
{
    const auto times = timeInTurns (runApart, runPaired, now, rounds);

    LstmPairingFigures figures;
    figures.apartNs = lstmMedianNsPerStep (times.first, channelSteps);
    figures.pairedNs = lstmMedianNsPerStep (times.second, channelSteps);
    figures.rounds = rounds;
    figures.paired = lstmSecondWayWins (times);
    return figures;
}
} // namespace kd
