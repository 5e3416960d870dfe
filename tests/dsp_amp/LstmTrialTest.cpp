#include <gtest/gtest.h>

#include "AmpTestModels.h"

#include "dsp/LstmModel.h"
#include "dsp/LstmTrial.h"

#include <cstring>
#include <memory>
#include <vector>

namespace
{
// Round times of a machine where each way costs `apart` and `paired` (any
// unit), scaled round by round by `load` (1 = an idle core), plus `burst` on
// the rounds listed for each way (another program took the core meanwhile).
struct Machine
{
    const char* name;
    double apart, paired;
    std::vector<double> load;
    std::vector<int> apartBursts, pairedBursts;
    double burst;
    bool shouldPair;
};

std::vector<double> roundTimes (const Machine& m, double cost, const std::vector<int>& bursts)
{
    std::vector<double> times;
    for (size_t i = 0; i < m.load.size(); ++i)
        times.push_back (cost * m.load[i]);
    for (auto round : bursts)
        times[(size_t) round] += m.burst;
    return times;
}

const std::vector<double> idle (11, 1.0);
const std::vector<double> drifting { 1.0, 1.3, 1.7, 2.2, 2.0, 1.4, 1.1, 1.0, 1.6, 2.5, 1.2 };

const Machine machines[] = {
    // the figures an EPYC of the Zen 3 class (AVX2, 32 KB L1 data cache) gave
    // for the standard case, per sample: its 48-unit weights overflow the L1
    // cache, and yet the pair is the slower way there
    { "32 KB L1, AVX2: the pair 40 % slower", 1750.0, 2450.0, idle, {}, {}, 0.0, false },
    { "a pair that halves the fetches from L2", 1000.0, 700.0, idle, {}, {}, 0.0, true },
    { "this machine's 48 KB: the same within 1 %", 1000.0, 995.0, idle, {}, {}, 0.0, false },
    { "the pair 2 % quicker: within the margin, apart", 1000.0, 980.0, idle, {}, {}, 0.0, false },
    { "the pair 5 % quicker", 1000.0, 950.0, idle, {}, {}, 0.0, true },
    { "load changing from round to round, the pair 10 % quicker", 1000.0, 900.0, drifting, {}, {}, 0.0, true },
    { "load changing from round to round, the pair 10 % slower", 1000.0, 1100.0, drifting, {}, {}, 0.0, false },
    { "bursts of load on three rounds apart: the pair still slower", 1000.0, 1200.0, idle, { 1, 4, 8 }, {}, 5000.0,
      false },
    { "bursts of load on three paired rounds: the pair still quicker", 1000.0, 800.0, idle, {}, { 2, 5, 9 }, 5000.0,
      true },
    { "the pair 5 % slower", 1000.0, 1050.0, idle, {}, {}, 0.0, false },
};

TEST (LstmTrial, PairsOnlyWhereClearlyQuickerAndStaysApartWithinTheNoise)
{
    for (const auto& m : machines)
    {
        SCOPED_TRACE (m.name);
        EXPECT_EQ (kd::lstmSecondWayWins ({ roundTimes (m, m.apart, m.apartBursts), roundTimes (m, m.paired, m.pairedBursts) }),
                   m.shouldPair);
    }

    // a clock that gave one round far less for the pair than all the others
    auto apart = roundTimes (machines[0], 1000.0, {});
    auto paired = roundTimes (machines[0], 1050.0, {});
    paired[3] = 100.0;
    EXPECT_FALSE (kd::lstmSecondWayWins ({ apart, paired }));

    // rounds whose clock did not move, or nothing timed at all: apart
    EXPECT_FALSE (kd::lstmSecondWayWins ({}));
    EXPECT_FALSE (kd::lstmSecondWayWins ({ { 0.0, 0.0, 0.0 }, { 0.0, 0.0, 0.0 } }));
    EXPECT_FALSE (kd::lstmSecondWayWins ({ { 1.0, -1.0, 1.0 }, { 0.0, 0.5, 0.0 } }));
}

// The trial itself, on a clock of its own that the two ways move forward by
// what they would cost on a machine whose load comes and goes: the figures
// per channel step and the choice are the ones that machine calls for.
TEST (LstmTrial, TimesBothWaysInTurnOnTheClockItIsGiven)
{
    struct Case
    {
        const char* name;
        double apartPerStep, pairedPerStep; // seconds per channel step
        bool shouldPair;
    };

    const Case cases[] = {
        { "32 KB L1, AVX2: the pair 40 % slower", 1750.0e-9, 2450.0e-9, false },
        { "a machine where the pair wins by 30 %", 1000.0e-9, 700.0e-9, true },
    };

    constexpr int channelSteps = 256;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        double clock = 0.0;
        int calls = 0;

        // every fifth run of either way meets a burst of 3 ms of other work
        auto advance = [&] (double seconds)
        {
            clock += seconds + (++calls % 5 == 0 ? 3.0e-3 : 0.0);
        };

        auto runApart = [&] { advance (c.apartPerStep * channelSteps); };
        auto runPaired = [&] { advance (c.pairedPerStep * channelSteps); };
        auto now = [&] { return clock; };

        const auto figures = kd::timeLstmPairing (runApart, runPaired, now, 11, channelSteps);
        EXPECT_EQ (figures.rounds, 11);
        EXPECT_EQ (figures.paired, c.shouldPair);
        EXPECT_NEAR (figures.apartNs, c.apartPerStep * 1.0e9, 1.0e-6);
        EXPECT_NEAR (figures.pairedNs, c.pairedPerStep * 1.0e9, 1.0e-6);
    }
}

// The chain's models time the ways on their first weights and kernel build,
// and every later model of that size and kernel takes the answer found then,
// so that the left and right channels' models of one amp always agree (and
// can pair) and a prepare does not time them again.
TEST (LstmTrial, ModelsOfOneSizeAndKernelShareOneTrial)
{
    if (kd::lstmPairingOverride() != kd::LstmPairingOverride::none)
        GTEST_SKIP() << "KD_LSTM_PAIR decides in this run";

    using Model = LstmModel<48, 2, kd::LstmActivationSet::full>;

    for (auto choice : { Model::KernelChoice::portable, Model::KernelChoice::avx2, Model::KernelChoice::best })
    {
        auto first = std::make_unique<Model>();
        first->setWeights (amptest::randomWeights (48, 2, 11));
        if (! first->useKernel (choice))
            continue;

        SCOPED_TRACE (kd::lstmKernelName (first->getKernelWidth()));
        const auto figures = first->getPairing();
        EXPECT_GT (figures.rounds, 0);
        EXPECT_GT (figures.apartNs, 0.0);
        EXPECT_GT (figures.pairedNs, 0.0);

        // the AVX-512 build is timed against the AVX2 one only where the
        // best is asked for and the CPU has both
        const bool widthTried = choice == Model::KernelChoice::best && kd::lstmWidestKernel() == kd::LstmKernelWidth::avx512;
        EXPECT_EQ (first->getKernelTrial().rounds > 0, widthTried);
        if (widthTried)
        {
            EXPECT_EQ (first->getKernelWidth(), first->getKernelTrial().avx2Chosen ? kd::LstmKernelWidth::avx2
                                                                                   : kd::LstmKernelWidth::avx512);
        }

        auto second = std::make_unique<Model>();
        second->setWeights (amptest::randomWeights (48, 2, 12));
        second->useKernel (choice);
        EXPECT_EQ (second->getKernelWidth(), first->getKernelWidth());
        EXPECT_EQ (second->pairsPay(), first->pairsPay());
        EXPECT_EQ (second->getPairing().apartNs, figures.apartNs);
        EXPECT_EQ (second->getPairing().pairedNs, figures.pairedNs);

        // the trial ran on copies of the state: the model's own is untouched
        const kd::LstmState<48> zero {};
        EXPECT_EQ (std::memcmp (&second->getState(), &zero, sizeof (zero)), 0);
    }
}
} // namespace
