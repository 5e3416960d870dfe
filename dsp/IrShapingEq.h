#pragma once

#include <juce_dsp/juce_dsp.h>

/*  Weighting filter for measuring an impulse response's level when the
    cabinet module normalises it itself: +3 dB below and -3 dB above 800 Hz
    (two shelves); a high-pass, a low-pass and a peak are present but bypassed.
    The filtered copy only weights the measurement: the response's own
    spectrum is never changed.

    Message thread only: used while preparing an impulse response. */
class IrShapingEq
{
public:
    using Stage = juce::dsp::ProcessorDuplicator<juce::dsp::IIR::Filter<float>, juce::dsp::IIR::Coefficients<float>>;
    using Chain = juce::dsp::ProcessorChain<Stage, Stage, Stage, Stage, Stage>;

    IrShapingEq();

    /** Prepares the chain for a whole response of `numSamples` at `sampleRate`. */
    void prepare (double sampleRate, int numSamples, int numChannels);
    void updateCoefficients();
    void reset() noexcept { chain.reset(); }

    /** Scales `ir` so that its weighted energy gives the engine's level:
        g = r x e with r = 1 / sqrt (rate / 96000) and e = 0.125 / sqrt (E)
        (1 when E < 1e-8). A response beyond full scale is measured and
        scaled as if brought to a peak of 1 first. Returns the whole gain
        applied. */
    float normaliseIR (juce::AudioBuffer<float>& ir, bool weighted, double irSampleRate);

    /** Brings a response with samples beyond full scale down to a peak of 1
        and returns what it was divided by (1 when left alone). Float files may
        hold samples near the largest float, which filters and energy sums turn
        into Inf and NaN; only for responses normalised afterwards. Divides
        rather than multiplies: 1 / peak may be denormal. */
    static float limitPeak (juce::AudioBuffer<float>& ir);

    // Settings
    double sampleRate = 48000.0;
    float highPassFrequency = 100.0f;
    float lowPassFrequency = 10000.0f;
    float shelfFrequency = 800.0f;
    float highShelfGain = juce::Decibels::decibelsToGain (-3.0f);
    float lowShelfGain = juce::Decibels::decibelsToGain (3.0f);
    float shelfQ = 0.4f;
    float peakFrequency = 2000.0f;
    float peakGain = 1.0f;
    float peakQ = 0.4f;

private:
    Chain chain;
    juce::AudioBuffer<float> scratch;
};
