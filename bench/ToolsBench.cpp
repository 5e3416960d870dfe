// Prints how long the tuner's pitch detection takes per analysis window (it runs
// on the message thread inside the editor's 33 ms tick; the aim is below 2 ms)
// and how long the metronome's render takes per audio block.

#include "modules/KD_core/tools/MetronomeEngine.h"
#include "modules/KD_core/tools/TunerAnalyser.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

namespace
{
using Clock = std::chrono::steady_clock;

struct Figures
{
    double medianUs, minUs, maxUs;
};

// Times each call on its own and sorts the results, so the median is the element at index size /
// 2: for 200 runs, the 101st smallest. runs must be at least 1, since an empty vector has no front
// or back to read.
template <typename Fn>
Figures measure (int runs, Fn&& fn)
{
    std::vector<double> times;
    times.reserve ((size_t) runs);

    for (int i = 0; i < runs; ++i)
    {
        const auto start = Clock::now();
        fn (i);
        times.push_back (std::chrono::duration<double, std::micro> (Clock::now() - start).count());
    }

    std::sort (times.begin(), times.end());
    return { times[times.size() / 2], times.front(), times.back() };
}

// Writes to a volatile can't be dropped, so the compiler has to keep the work that produces the
// stored value.
volatile float sink = 0.0f; // keeps results alive
} // namespace

int main()
{
    std::printf ("Pitch detection, one %d-sample window (McLeod NSDF)\n", TunerAnalyser::windowSize);
    std::printf ("  %-34s %10s %10s %10s\n", "input", "median ms", "min ms", "max ms");

    const struct
    {
        const char* name;
        // A frequency of 0 selects the noise branch below.
        double hz;
    } tones[] = { { "82.4 Hz tone (guitar low E)", 82.41 }, { "329.6 Hz tone (guitar high E)", 329.63 }, { "noise", 0.0 } };

    for (const auto& tone : tones)
    {
        auto tuner = std::make_unique<TunerAnalyser>();
        std::vector<float> window ((size_t) TunerAnalyser::windowSize);
        // The fixed seed gives the same noise on every launch, so figures can be compared between
        // builds.
        juce::Random random (1);

        // Tones are made at 22050 Hz, where 82.41 Hz has a period of about 268 samples.
        for (size_t i = 0; i < window.size(); ++i)
            window[i] = tone.hz > 0.0 ? (float) std::sin (2.0 * juce::MathConstants<double>::pi * tone.hz * (double) i / 22050.0)
                                      : random.nextFloat() * 2.0f - 1.0f;

        const auto f = measure (200, [&] (int) { sink = tuner->detector.getPitch (window.data()); });
        std::printf ("  %-34s %10.3f %10.3f %10.3f\n", tone.name, f.medianUs / 1000.0, f.minUs / 1000.0, f.maxUs / 1000.0);
    }

    std::printf ("\nMetronome render, one block at 48 kHz, stereo (sixteenths at 300 BPM, trainer on)\n");
    std::printf ("  %-34s %10s %10s %10s %12s\n", "block", "median us", "min us", "max us", "ns/sample");

    for (const int blockSize : { 32, 64, 128, 256, 512, 1024, 2048 })
    {
        MetronomeEngine engine;
        engine.setSampleRate (blockSize, 48000.0);
        // Sixteenths at 300 BPM fall 20 times a second, one per 2400 samples, so only about one
        // 32-sample block in 75 contains a note's start.
        engine.bpm = 300;
        engine.noteValue = 2;
        engine.trainerOn = true;
        engine.trainerInterval = 50;
        engine.startRequested = true;
        engine.playing = true;
        juce::AudioBuffer<float> block (2, blockSize);
        // Twenty seconds of audio, but at least 2000 blocks: 32 samples give 30000 runs, while 512
        // would give 1875 and is raised to 2000.
        const int runs = std::max (2000, 48000 * 20 / blockSize);

        const auto f = measure (runs, [&] (int)
        {
            // The clear is inside the timed call, so its cost counts in the figures.
            block.clear();
            engine.render (block);
        });

        sink = block.getSample (0, 0);
        char label[40];
        std::snprintf (label, sizeof (label), "%d samples", blockSize);
        // Samples are counted per channel: a 3.2 us median for 64 samples prints as 50 ns,
        // covering both channels.
        std::printf ("  %-34s %10.2f %10.2f %10.2f %12.2f\n", label, f.medianUs, f.minUs, f.maxUs, f.medianUs * 1000.0 / blockSize);
    }

    return 0;
}
