#pragma once

#include "dsp/EqBandDesign.h"
#include "dsp/KalderProcessorModuleBase.h"
#include "dsp/LatestValueMailbox.h"

#include <array>
#include <atomic>

namespace kd
{
/*  Seven-band EQ module ("SimpleEQ", factory id 4): low cut, low shelf, three
    peaks, high shelf, high cut, set by 26 properties of its tree. Registered
    with the processor but never placed in the product's chain; a saved graph
    may name it. Bypass skips the block (no crossfade).

    Coefficients are designed on the message thread, clamped to stable
    filters, and handed to the audio thread whole through a lock-free mailbox
    per band; the audio thread copies them into the band's filters at the start
    of a block. Only the first two channels are filtered.

    Threads: the tree handler, updateBand and prepareToPlay on the message
    thread; processBlock and reset on the audio thread. */
class SimpleEQProcessor : public KalderProcessorModuleBase
{
public:
    enum class BandType
    {
        lowCut = 0,
        lowShelf = 1,
        peak = 2,
        highShelf = 3,
        highCut = 4
    };

    struct Band
    {
        juce::dsp::ProcessorDuplicator<juce::dsp::IIR::Filter<float>, juce::dsp::IIR::Coefficients<float>> filter;
        BandType type = BandType::peak;
        float frequency = 100.0f; // Hz
        float q = 0.70710677f;    // the property value divided by sqrt 2
        float gain = 1.0f;        // linear
        std::atomic<bool> enabled { false };
        LatestValueMailbox<eq::BiquadCoefficients> pending; // message thread -> audio thread
    };

    static constexpr int numBands = 7;

    SimpleEQProcessor();
    ~SimpleEQProcessor() override = default;

    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) override;
    using juce::AudioProcessor::processBlock;
    void reset() override;
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }
    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier& property) override;

    /** Message thread: designs band `index` and hands its coefficients to the audio thread. */
    void updateBand (int index);

    const Band& getBand (int index) const { return bands[(size_t) index]; }
    double getSampleRate() const noexcept { return sampleRate; }

private:
    void applyPendingCoefficients() noexcept;

    double sampleRate = 44100.0;
    std::array<Band, numBands> bands;
    bool prepared = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SimpleEQProcessor)
};
} // namespace kd
