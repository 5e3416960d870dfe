/*
 * Measures the level of an impulse response and scales it in place to a set energy. prepare sizes
 * the filter chain and scratch buffer for a whole response; normaliseIR then limits the peak,
 * optionally filters a copy, and derives one gain from the loudest channel. The chain keeps its
 * filter memory between calls, so prepare or reset belongs before each weighted measurement.
 */
#include "dsp/IrShapingEq.h"

#include <cmath>

IrShapingEq::IrShapingEq()
{
    chain.setBypassed<0> (true);
    chain.setBypassed<1> (true);
    chain.setBypassed<2> (false);
    chain.setBypassed<3> (false);
    chain.setBypassed<4> (true);
    updateCoefficients();
}

void IrShapingEq::prepare (double rate, int numSamples, int numChannels)
{
    sampleRate = rate;
    chain.prepare ({ rate, (juce::uint32) juce::jmax (1, numSamples), (juce::uint32) juce::jmax (1, numChannels) });
    updateCoefficients();
    chain.reset();
    scratch.setSize (juce::jmax (1, numChannels), juce::jmax (1, numSamples), false, false, true);
}

void IrShapingEq::updateCoefficients()
{
    using Coefficients = juce::dsp::IIR::Coefficients<float>;

    // Impulse responses may come at low rates: keep every corner below Nyquist.
    const auto rate = sampleRate > 0.0 ? sampleRate : 48000.0;
    // At 8000 Hz the ceiling is 3920 Hz: a 10000 Hz corner becomes 3920, while an 800 Hz one stays
    // put.
    const auto limit = [rate] (float hz) { return juce::jlimit (1.0f, (float) (rate * 0.49), hz); };

    *chain.get<0>().state = *Coefficients::makeHighPass (rate, limit (highPassFrequency));
    *chain.get<1>().state = *Coefficients::makeLowPass (rate, limit (lowPassFrequency));
    *chain.get<2>().state = *Coefficients::makeLowShelf (rate, limit (shelfFrequency), shelfQ, lowShelfGain);
    *chain.get<3>().state = *Coefficients::makeHighShelf (rate, limit (shelfFrequency), shelfQ, highShelfGain);
    *chain.get<4>().state = *Coefficients::makePeakFilter (rate, limit (peakFrequency), peakQ, peakGain);
}

float IrShapingEq::normaliseIR (juce::AudioBuffer<float>& ir, bool weighted, double irSampleRate)
{
    const auto numChannels = ir.getNumChannels();
    const auto numSamples = ir.getNumSamples();
    const juce::AudioBuffer<float>* measured = &ir;

    // The filter and the squares below would overflow on samples near the
    // largest float; the normalisation sets the level anyway.
    const auto prescale = limitPeak (ir);

    if (weighted && numChannels > 0 && numSamples > 0)
    {
        scratch.setSize (numChannels, numSamples, false, false, true);
        for (int ch = 0; ch < numChannels; ++ch)
            scratch.copyFrom (ch, 0, ir, ch, 0, numSamples);

        juce::dsp::AudioBlock<float> block (scratch);
        chain.process (juce::dsp::ProcessContextReplacing<float> (block));
        measured = &scratch;
    }

    float energy = 0.0f;

    for (int ch = 0; ch < numChannels; ++ch)
    {
        float sum = 0.0f;
        const auto* data = measured->getReadPointer (ch);

        for (int i = 0; i < numSamples; ++i)
            sum += data[i] * data[i];

        // The loudest channel sets one gain for all channels, which keeps the balance between
        // them.
        energy = juce::jmax (energy, sum);
    }

    const auto r = irSampleRate > 0.0 ? (float) (1.0 / std::sqrt (irSampleRate / 96000.0)) : 1.0f;
    // The threshold keeps a silent response from dividing by zero. Example: at 48000 Hz r is about
    // 1.414; an energy of 0.25 gives e = 0.125 / 0.5 = 0.25, so g is about 0.354.
    const auto e = energy >= 1.0e-8f ? 0.125f / std::sqrt (energy) : 1.0f;
    const auto g = r * e;

    if (numChannels > 0)
        ir.applyGain (g);

    // The samples were already divided by prescale, so the gain seen by the caller includes it: a
    // peak of 4 and a g of 0.5 return 0.125.
    return g / prescale;
}

float IrShapingEq::limitPeak (juce::AudioBuffer<float>& ir)
{
    const auto peak = ir.getMagnitude (0, ir.getNumSamples());

    if (! (peak > 1.0f))
        return 1.0f;

    for (int ch = 0; ch < ir.getNumChannels(); ++ch)
        for (auto* x = ir.getWritePointer (ch), *end = x + ir.getNumSamples(); x != end; ++x)
            *x /= peak;

    return peak;
}
