// Prints which FFT engine JUCE's own FFT class uses (the cabinet convolution
// calls FFTW's real-input transforms itself; the last column counts them) and
// what the cabinet module costs per sample with each built-in cabinet at 44.1,
// 48 and 96 kHz.

#include "dsp/CabProcessor.h"

#include <BinaryData.h>
#include <juce_events/juce_events.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <random>

// Counts FFTW's real-input forward transforms; the link wraps the real symbol.
static std::atomic<long> fftwRealForwardCalls { 0 };

// With the linker's symbol wrapping, calls to the FFTW function land in __wrap_ and __real_
// reaches the library. Both names must keep this exact spelling and C linkage. Plain void pointers
// suffice, since the arguments are only passed on.
extern "C" void __real_fftwf_execute_dft_r2c (void*, void*, void*);
extern "C" void __wrap_fftwf_execute_dft_r2c (void* plan, void* in, void* out)
{
    ++fftwRealForwardCalls;
    __real_fftwf_execute_dft_r2c (plan, in, out);
}

namespace
{
struct Cabinet
{
    const char* name;
    juce::MemoryBlock wav;
    bool embedded;
};

// Stand-in of the embedded layout (mono, 32-bit float, 96 kHz, 22140 samples) when an asset is absent.
juce::MemoryBlock syntheticCabinet (unsigned seed)
{
    constexpr int length = 22140;
    juce::AudioBuffer<float> ir (1, length);
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> dist (-1.0f, 1.0f);
    // Noise under an exponential decay: the envelope falls from 1 to about 0.0003 (some -70 dB) at
    // the last sample, so the tail fades out much like a real response.
    for (int i = 0; i < length; ++i)
        ir.setSample (0, i, dist (rng) * std::exp (-8.0f * (float) i / (float) length));

    juce::MemoryBlock block;
    juce::WavAudioFormat wav;
    // The writer takes ownership of the stream, which writes into block from its start (false
    // means no appending).
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (new juce::MemoryOutputStream (block, false), 96000.0, 1, 32, {}, 0));
    writer->writeFromAudioSampleBuffer (ir, 0, length);
    // Destroying the writer completes the WAV header, and deleting its stream trims block to the
    // bytes written. Both must happen before block is returned.
    writer.reset();
    return block;
}

Cabinet loadCabinet (const char* name, unsigned seed)
{
    int size = 0;
    // The embedded bytes are copied into the MemoryBlock. An unknown name or an empty resource
    // falls through to the synthetic response, marked as not embedded so that the printout says
    // so.
    if (const auto* data = BinaryData::getNamedResource (name, size); data != nullptr && size > 0)
        return { name, juce::MemoryBlock (data, (size_t) size), true };

    return { name, syntheticCabinet (seed), false };
}
} // namespace

int main()
{
    juce::ScopedJuceInitialiser_GUI juce; // the module's timer needs a message manager

    struct SilentLogger : juce::Logger
    {
        void logMessage (const juce::String&) override {}
    } silent;
    juce::Logger::setCurrentLogger (&silent);

    // 1. FFT engine
    {
        // Order 10 means 1024 points. JUCE's real-only transform works in place and needs twice
        // that many floats, hence 2048.
        juce::dsp::FFT fft (10);
        std::vector<float> data (2 * (size_t) fft.getSize(), 0.0f);
        data[1] = 1.0f;
        const auto before = fftwRealForwardCalls.load();
        fft.performRealOnlyForwardTransform (data.data());
        // Exactly one transform ran, so the difference is 1 if JUCE went through the wrapped FFTW
        // call and 0 if it used another engine.
        const auto viaFftw = fftwRealForwardCalls.load() - before;
        std::printf ("JUCE's FFT engine: %s (%ld of 1 real forward transforms reached fftwf_execute_dft_r2c)\n",
                     viaFftw == 1 ? "FFTW, libfftw3f (static)" : "JUCE's scalar fallback", viaFftw);
    }

    // 2. Convolution cost
    const Cabinet cabinets[] = { loadCabinet ("ZEV_T100Orx_IR_Modern_v7_wav", 1),
                                 loadCabinet ("ZEV_T100Orx_IR_Vintage_v7_wav", 2) };
    for (const auto& c : cabinets)
        std::printf ("cabinet %s: %s (%zu bytes)\n", c.name, c.embedded ? "embedded" : "missing, synthetic stand-in of the same shape", c.wav.getSize());

    constexpr int blockSize = 256;
    constexpr double seconds = 10.0;
    std::printf ("\nstereo, blocks of %d, %.0f s of noise per case; cost per sample is per stereo frame\n", blockSize, seconds);
    std::printf ("%-10s %-8s %14s %16s %18s\n", "cabinet", "rate", "ns per sample", "% of real time", "FFTW r2c per block");

    // Choice 0 is printed as "first" and choice 3 as "second".
    for (int choice : { 0, 3 })
    {
        for (double rate : { 44100.0, 48000.0, 96000.0 })
        {
            // A new processor for each case keeps one rate's filter state out of the next
            // measurement. The cabinet data outlives them all.
            CabProcessor cab (cabinets[0].wav.getData(), (int) cabinets[0].wav.getSize(),
                              cabinets[1].wav.getData(), (int) cabinets[1].wav.getSize(),
                              false, 96000.0, 96000.0, false);
            // The choice is made before prepareToPlay, so that the response installed there is the
            // one being timed.
            cab.setSelectedIR (choice, true);
            cab.prepareToPlay (rate, blockSize); // installs the response synchronously

            juce::AudioBuffer<float> buffer (2, blockSize);
            std::mt19937 rng (3);
            std::uniform_real_distribution<float> dist (-0.5f, 0.5f);
            juce::MidiBuffer midi;
            // Rounds down: at 44.1 kHz 1722.65 becomes 1722 blocks, just under 10 s, while 48 kHz
            // gives exactly 1875.
            const auto blocks = (int) (seconds * rate / blockSize);

            for (int i = 0; i < 200; ++i) // warm up
                cab.processBlock (buffer, midi);

            // Taken after the warm-up, so the last column covers the timed blocks alone.
            const auto callsBefore = fftwRealForwardCalls.load();
            double busy = 0.0;

            for (int b = 0; b < blocks; ++b)
            {
                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < blockSize; ++i)
                        buffer.setSample (ch, i, dist (rng));

                // The clock starts once the noise is written, which keeps the random generator out
                // of the result. This is wall time, so preemption by other programs shows up in
                // it.
                const auto start = std::chrono::steady_clock::now();
                cab.processBlock (buffer, midi);
                busy += std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
            }

            // Counts stereo frames, not single channel samples. For example, 0.048 s busy at 48
            // kHz over 480000 frames prints as 100 ns and 0.48 %.
            const auto samples = (double) blocks * blockSize;
            std::printf ("%-10s %-8.0f %14.1f %16.2f %18.1f\n", choice == 0 ? "first" : "second", rate,
                         busy / samples * 1.0e9, busy / seconds * 100.0,
                         (double) (fftwRealForwardCalls.load() - callsBefore) / blocks);
        }
    }

    // Clears JUCE's pointer while silent still exists.
    juce::Logger::setCurrentLogger (nullptr);
    return 0;
}
