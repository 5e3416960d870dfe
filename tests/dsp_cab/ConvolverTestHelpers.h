#pragma once

#include "CabTestHelpers.h"
#include "dsp/IRConvolver.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace cabtest
{
// Plays x through the convolver in blocks of `block` samples.
inline std::vector<float> run (kd::IRConvolver& conv, std::vector<float> x, int block = 256)
{
    for (size_t start = 0; start < x.size(); start += (size_t) block)
    {
        float* ch = x.data() + start;
        conv.process (juce::dsp::AudioBlock<float> (&ch, 1, std::min ((size_t) block, x.size() - start)));
    }
    return x;
}

// Feeds silence until the running engine's response has `irSize` samples,
// nothing waits in the mailbox and the cross-fade is over (0.1 s more at
// 48 kHz). The convolver builds engines on its own thread.
inline bool settle (kd::IRConvolver& conv, int irSize)
{
    for (int attempt = 0; attempt < 2000; ++attempt)
    {
        run (conv, std::vector<float> (256, 0.0f));

        if (conv.getCurrentEngineIRSize() == irSize && ! conv.hasPendingHandOver())
        {
            run (conv, std::vector<float> (4800, 0.0f));
            return true;
        }

        juce::Thread::sleep (1);
    }

    return false;
}

inline void expectClose (const std::vector<float>& actual, const std::vector<float>& expected, float tolerance)
{
    ASSERT_EQ (actual.size(), expected.size());
    for (size_t i = 0; i < actual.size(); ++i)
        ASSERT_NEAR (actual[i], expected[i], tolerance) << "sample " << i;
}
} // namespace cabtest
