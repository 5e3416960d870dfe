// Renders audio offline through the whole product processor and prints the
// real-time factor (seconds of audio per second of processing) and the cost
// per sample, at 44.1, 48 and 96 kHz, mono and stereo, for two block sizes.

#include "processor/OrvixProcessor.h"

#include <juce_events/juce_events.h>

#include <chrono>
#include <cstdio>

namespace
{
// Times the whole processor on quiet noise for every combination of three rates, two layouts and
// two block sizes. Each combination gets a new processor, configured for its channels before it is
// prepared, and an untimed warm-up. The render returns the wall time spent inside processBlock
// alone, from which the entry point derives the speed factor and the cost per frame.
struct NullLogger : juce::Logger
{
    void logMessage (const juce::String&) override {}
};

double render (double sampleRate, int channels, int blockSize, double seconds)
{
    OrvixProcessor processor;
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (juce::AudioChannelSet::canonicalChannelSet (channels));
    layout.outputBuses.add (juce::AudioChannelSet::canonicalChannelSet (channels));
    processor.setBusesLayout (layout);
    processor.getGuiState().setProperty ("monoInputMode", channels == 1, nullptr);
    processor.updateChannelConfig();
    processor.prepareToPlay (sampleRate, blockSize);

    juce::AudioBuffer<float> buffer (channels, blockSize);
    juce::MidiBuffer midi;
    // The fixed seed gives every case the same random sequence, so runs can be compared.
    juce::Random random (1);
    // Rounds down to whole blocks: 20 s at 44.1 kHz in blocks of 64 is 13781.25, so 13781 are
    // timed.
    const auto numBlocks = (int) (seconds * sampleRate / blockSize);

    auto fill = [&]
    {
        for (int ch = 0; ch < channels; ++ch)
            for (int i = 0; i < blockSize; ++i)
                buffer.setSample (ch, i, 0.2f * (random.nextFloat() * 2.0f - 1.0f));
    };

    for (int b = 0; b < 50; ++b) // warm-up
    {
        fill();
        processor.processBlock (buffer, midi);
    }

    std::chrono::duration<double> elapsed { 0.0 };

    for (int b = 0; b < numBlocks; ++b)
    {
        // Refilled each time because processBlock overwrites the buffer with its output; done
        // before the clock starts.
        fill();
        const auto start = std::chrono::steady_clock::now();
        processor.processBlock (buffer, midi);
        elapsed += std::chrono::steady_clock::now() - start;
    }

    return elapsed.count();
}
} // namespace

int main()
{
    juce::ScopedJuceInitialiser_GUI juce;
    NullLogger quiet;
    juce::Logger::setCurrentLogger (&quiet);

    constexpr double seconds = 20.0;
    std::printf ("%-8s %-7s %-6s %14s %16s\n", "rate", "layout", "block", "real-time x", "ns per sample");

    for (double rate : { 44100.0, 48000.0, 96000.0 })
        for (int channels : { 1, 2 })
            for (int block : { 64, 256 })
            {
                const auto taken = render (rate, channels, block, seconds);
                // Frames, whatever the channel count. If 20 s of audio at 48 kHz takes 0.5 s, the
                // row shows 40.0 x and 520.83 ns.
                const auto samples = seconds * rate;
                std::printf ("%-8.0f %-7s %-6d %14.1f %16.2f\n", rate, channels == 1 ? "mono" : "stereo", block,
                             seconds / taken, 1.0e9 * taken / samples);
            }

    juce::Logger::setCurrentLogger (nullptr);
    juce::DeletedAtShutdown::deleteAll();
    return 0;
}
