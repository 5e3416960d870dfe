#include <gtest/gtest.h>

#include "dsp/WholeSampleDelay.h"

#include <vector>

namespace
{
// A ramp of distinct values per channel, so a sample in the wrong place or
// from the other channel shows.
float inputAt (int channel, int index)
{
    return 1.0f + (float) index + 1000.0f * (float) channel;
}
} // namespace

// Blocks longer and shorter than the delay, of changing lengths, and a delay
// of zero: every output is the input exactly `delay` samples before, silence
// before the start, each channel its own.
TEST (WholeSampleDelay, OutputsTheInputADelayEarlierAcrossBlocksOfAnyLength)
{
    struct Case
    {
        const char* name;
        int delay;
        std::vector<int> blocks;
    };

    const Case cases[] = {
        { "no delay", 0, { 5, 1, 64 } },
        { "blocks longer than the delay", 7, { 256, 256, 100 } },
        { "blocks shorter than the delay", 7, { 3, 1, 2, 5, 6, 4 } },
        { "block as long as the delay", 7, { 7, 7, 7 } },
        { "mixed lengths at the maximum delay", 100, { 1, 99, 100, 101, 37, 256, 2 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        kd::WholeSampleDelay delay;
        delay.prepare (2, 100);
        delay.setDelay (c.delay);

        int position = 0;

        for (auto length : c.blocks)
        {
            for (int ch = 0; ch < 2; ++ch)
            {
                std::vector<float> in ((size_t) length), out ((size_t) length, -1.0f);
                for (int i = 0; i < length; ++i)
                    in[(size_t) i] = inputAt (ch, position + i);

                delay.process (ch, in.data(), out.data(), length);

                for (int i = 0; i < length; ++i)
                {
                    const auto source = position + i - c.delay;
                    ASSERT_EQ (out[(size_t) i], source < 0 ? 0.0f : inputAt (ch, source))
                        << "channel " << ch << ", sample " << position + i;
                }
            }

            position += length;
        }
    }
}

TEST (WholeSampleDelay, ANewDelayOrAResetStartsFromSilenceAndTheDelayStaysWithinTheMaximum)
{
    kd::WholeSampleDelay delay;
    delay.prepare (1, 10);
    delay.setDelay (25);
    EXPECT_EQ (delay.getDelay(), 10);

    const std::vector<float> ones (10, 1.0f);
    std::vector<float> out (10);
    delay.process (0, ones.data(), out.data(), 10);

    for (auto restart : { +[] (kd::WholeSampleDelay& d) { d.reset(); }, +[] (kd::WholeSampleDelay& d) { d.setDelay (4); } })
    {
        delay.setDelay (10);
        delay.process (0, ones.data(), out.data(), 10); // the history is now all ones
        restart (delay);
        delay.process (0, ones.data(), out.data(), (int) out.size());

        for (int i = 0; i < delay.getDelay(); ++i)
            EXPECT_EQ (out[(size_t) i], 0.0f) << i;
    }
}
