#include <gtest/gtest.h>
#include <juce_dsp/juce_dsp.h>

#include <atomic>

// Counts FFTW's real-input forward transforms; the link wraps the real symbol.
static std::atomic<int> fftwRealForwardCalls { 0 };

extern "C" void __real_fftwf_execute_dft_r2c (void*, void*, void*);
extern "C" void __wrap_fftwf_execute_dft_r2c (void* plan, void* in, void* out)
{
    ++fftwRealForwardCalls;
    __real_fftwf_execute_dft_r2c (plan, in, out);
}

TEST (FftEngine, JuceFftRunsOnFftwNotTheScalarFallback)
{
    juce::dsp::FFT fft (10);
    std::vector<float> data (2 * (size_t) fft.getSize(), 0.0f);
    data[1] = 1.0f;

    const auto before = fftwRealForwardCalls.load();
    fft.performRealOnlyForwardTransform (data.data());
    EXPECT_EQ (fftwRealForwardCalls.load(), before + 1);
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
