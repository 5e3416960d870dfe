/*
 * Runs a stereo signal through seven second-order filters in series, each set by tree properties.
 * A property change is converted into the band's fields, updateBand designs coefficients from them
 * and publishes them to the band's mailbox, and the next processed block copies them into the
 * running filter. The on switches take a shorter path, an atomic flag read per block. Band index i
 * means the same band in the property table, the type list and the bands array.
 */
#include "dsp/SimpleEQProcessor.h"

#include "dsp/SimpleEQComponent.h"
#include "identifiers/Identifiers.h"

#include <cmath>

namespace kd
{
namespace
{
    struct BandProperties
    {
        const juce::Identifier* frequency;
        const juce::Identifier* gain; // null for the cuts
        const juce::Identifier* q;
        const juce::Identifier* on;
    };

    const std::array<BandProperties, SimpleEQProcessor::numBands>& bandProperties()
    {
        using namespace kd::ids;
        static const std::array<BandProperties, SimpleEQProcessor::numBands> table { {
            { &lowCutFreq, nullptr, &lowCutQ, &lowCutOn },
            { &lowShelfFreq, &lowShelfGain, &lowShelfQ, &lowShelfOn },
            { &lowMidPeakFreq, &lowMidPeakGain, &lowMidPeakQ, &lowMidPeakOn },
            { &midMidPeakFreq, &midMidPeakGain, &midMidPeakQ, &midMidPeakOn },
            { &highMidPeakFreq, &highMidPeakGain, &highMidPeakQ, &highMidPeakOn },
            { &highShelfFreq, &highShelfGain, &highShelfQ, &highShelfOn },
            { &highCutFreq, nullptr, &highCutQ, &highCutOn },
        } };
        return table;
    }

    // Turns the Q property into the filter's Q: a knob at 1.0 gives 1 / 1.4142135 = 0.7071, the
    // Butterworth value.
    constexpr float sqrtTwo = 1.4142135f;
} // namespace

SimpleEQProcessor::SimpleEQProcessor()
    : KalderProcessorModuleBase ("SimpleEQ", 0,
                                 BusesProperties()
                                     .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                     .withOutput ("Output", juce::AudioChannelSet::stereo(), true))
{
    const BandType types[numBands] = { BandType::lowCut, BandType::lowShelf, BandType::peak, BandType::peak,
                                       BandType::peak, BandType::highShelf, BandType::highCut };

    // every band starts as a disabled 100 Hz peak; its coefficient object keeps
    // the second-order size that the audio thread later overwrites in place
    for (size_t i = 0; i < bands.size(); ++i)
    {
        // A peak at gain 1.0 leaves the signal unchanged, so a band is neutral until its first
        // design arrives.
        bands[i].filter.state = juce::dsp::IIR::Coefficients<float>::makePeakFilter (sampleRate, 100.0f, 0.70710677f, 1.0f);
        bands[i].type = types[i]; // before the defaults, so that they design the right filters
    }

    using namespace kd::ids;
    // These values also stand as the double-click values in the editor's slider table; change both
    // together.
    const std::pair<const juce::Identifier*, double> numeric[] = {
        { &lowCutFreq, 0.0 },        { &lowCutQ, 1.0 },
        { &lowShelfFreq, 200.0 },    { &lowShelfGain, 0.0 },    { &lowShelfQ, 1.0 },
        { &lowMidPeakFreq, 500.0 },  { &lowMidPeakGain, 0.0 },  { &lowMidPeakQ, 1.0 },
        { &midMidPeakFreq, 1000.0 }, { &midMidPeakGain, 0.0 },  { &midMidPeakQ, 1.0 },
        { &highMidPeakFreq, 4000.0 }, { &highMidPeakGain, 0.0 }, { &highMidPeakQ, 1.0 },
        { &highShelfFreq, 8000.0 },  { &highShelfGain, 0.0 },   { &highShelfQ, 1.0 },
        { &highCutFreq, 22000.0 },   { &highCutQ, 1.0 },
    };

    for (const auto& [id, value] : numeric)
        moduleTree.setProperty (*id, value, nullptr);

    for (const auto* id : { &lowCutOn, &lowShelfOn, &lowMidPeakOn, &midMidPeakOn, &highMidPeakOn, &highShelfOn, &highCutOn })
        moduleTree.setProperty (*id, true, nullptr);
}

// Finds the band that owns the property by trying each table row in turn. A property that belongs
// to no row runs out of the loop and changes nothing.
void SimpleEQProcessor::valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier& property)
{
    const auto& table = bandProperties();

    for (size_t i = 0; i < table.size(); ++i)
    {
        auto& band = bands[i];
        const auto& props = table[i];
        const auto value = moduleTree.getProperty (property);

        if (property == *props.on)
        {
            // No redesign is needed: updateBand ignores this flag, so a band that is off still has
            // current coefficients when it comes back on.
            band.enabled.store ((bool) value);
            return;
        }

        float* field = nullptr;
        float converted = 0.0f;

        if (property == *props.frequency)
        {
            field = &band.frequency;
            converted = (float) (double) value;
        }
        else if (property == *props.q)
        {
            field = &band.q;
            converted = (float) (double) value / sqrtTwo;
        }
        else if (props.gain != nullptr && property == *props.gain)
        {
            field = &band.gain;
            const auto dB = (float) (double) value;
            // 0.05 * dB is dB / 20: +12 dB gives 10^0.6 = 3.98 and -12 dB gives 0.25. From -100 dB
            // down the gain is exactly 0.
            converted = dB > -100.0f ? std::pow (10.0f, 0.05f * dB) : 0.0f;
        }

        if (field == nullptr)
            continue;

        // Only a real change costs a design. A default gain of 0 dB, for example, converts to the
        // 1.0 a new band already holds and stops here.
        if (converted == *field)
            return;

        *field = converted;
        updateBand ((int) i);
        return;
    }
}

void SimpleEQProcessor::updateBand (int index)
{
    if (! juce::isPositiveAndBelow (index, numBands))
        return;

    auto& band = bands[(size_t) index];
    // The cast goes by number, so BandType and eq::BandType must keep matching values.
    const auto designed = eq::designBand ((eq::BandType) band.type, sampleRate, band.frequency, band.q, band.gain);

    // Nothing is published on failure, so the audio thread goes on with the last usable
    // coefficients while the fields keep the new settings.
    if (! designed)
    {
        juce::Logger::writeToLog ("SimpleEQ: band " + juce::String (index) + " keeps its filter: frequency "
                                  + juce::String (band.frequency) + ", q " + juce::String (band.q) + ", gain "
                                  + juce::String (band.gain) + " give no usable filter");
        return;
    }

    band.pending.publish (*designed);
}

void SimpleEQProcessor::prepareToPlay (double newSampleRate, int samplesPerBlock)
{
    // Must come before the updateBand calls, which design for this rate.
    sampleRate = newSampleRate;

    // Two channels, matching the limit of two in processBlock; a block size of 0 is raised to 1.
    for (auto& band : bands)
        band.filter.prepare ({ sampleRate, (juce::uint32) juce::jmax (1, samplesPerBlock), 2 });

    // Coefficients depend on the sample rate, so every band is designed again even if no property
    // changed.
    for (int i = 0; i < numBands; ++i)
        updateBand (i);

    applyPendingCoefficients(); // the audio thread is stopped: take them now
    prepared = true;
}

void SimpleEQProcessor::applyPendingCoefficients() noexcept
{
    for (auto& band : bands)
    {
        eq::BiquadCoefficients c;

        if (band.pending.fetch (c))
        {
            // the coefficient object is shared by both channel filters and only
            // ever touched here, on the audio thread, once prepared
            auto* raw = band.filter.state->getRawCoefficients();
            // Copied index by index without allocating, so the design must use the order in which
            // JUCE's second-order filter reads its values: b0, b1, b2, a1, a2, with a0 divided
            // out.
            for (size_t k = 0; k < c.size(); ++k)
                raw[k] = c[k];
        }
    }
}

void SimpleEQProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    // Returning here leaves the input in the buffer as the output. Coefficients published
    // meanwhile wait in the mailboxes until a block is processed.
    if (bypassParameter->get() || ! prepared)
        return;

    // the filters exist for the stereo buses: further channels pass unfiltered
    const auto numChannels = (size_t) juce::jmin (2, buffer.getNumChannels());

    if (numChannels == 0 || buffer.getNumSamples() == 0)
        return;

    applyPendingCoefficients();

    auto block = juce::dsp::AudioBlock<float> (buffer).getSubsetChannelBlock (0, numChannels);
    juce::dsp::ProcessContextReplacing<float> context (block);

    // Each band works in place on the output of the one before; a band that is off is skipped.
    for (auto& band : bands)
        if (band.enabled.load())
            band.filter.process (context);
}

void SimpleEQProcessor::reset()
{
    // Clears the filters' signal memory only; coefficients and settings stay.
    for (auto& band : bands)
        band.filter.reset();
}

juce::AudioProcessorEditor* SimpleEQProcessor::createEditor()
{
    return new SimpleEQComponent (*this);
}
} // namespace kd
