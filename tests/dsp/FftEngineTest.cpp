#include <gtest/gtest.h>
#include <juce_dsp/juce_dsp.h>

#include "common/RealtimeGuard.h"

#include <cmath>
#include <vector>

// JUCE's real-only transforms, at the sizes a convolution on the audio thread
// would run (twice a partition of 32 to 4096 samples), must not allocate: FFTW
// is kept out of JUCE's FFT class, whose FFTW path allocates on every call.
TEST (FftEngine, RealTransformsNeverAllocateAtTheConvolutionsSizes)
{
    for (int order = 6; order <= 13; ++order)
    {
        SCOPED_TRACE (order);
        juce::dsp::FFT fft (order);
        std::vector<float> data (2 * (size_t) fft.getSize(), 0.0f);
        data[3] = 1.0f;

        kd::test::RealtimeGuard guard;
        fft.performRealOnlyForwardTransform (data.data(), true);
        fft.performRealOnlyInverseTransform (data.data());
        guard.disarm();

        EXPECT_EQ (guard.violations(), 0) << guard.firstViolation();
        EXPECT_NEAR (data[3], 1.0f, 1.0e-5f); // and the round trip gives the input back
    }
}

TEST (FftEngine, RealForwardTransformOfAnImpulseIsFlat)
{
    juce::dsp::FFT fft (8);
    const auto n = fft.getSize();
    std::vector<float> data (2 * (size_t) n, 0.0f);
    data[0] = 1.0f;
    fft.performFrequencyOnlyForwardTransform (data.data());

    for (int bin = 0; bin <= n / 2; ++bin)
        EXPECT_NEAR (data[(size_t) bin], 1.0f, 1.0e-6f) << "bin " << bin;
}
