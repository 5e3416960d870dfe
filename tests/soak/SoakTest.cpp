// Long offline play with every control moving at random: the sound and the
// meters never hold NaN, infinities or subnormal numbers.
//
// It plays KD_SOAK_SECONDS of audio, ten minutes unless set (bench/soak.sh
// sets longer runs and other seeds). The random sequence is fixed
// (KD_SOAK_SEED, default 1), so a failure repeats.

#include <gtest/gtest.h>

#include "common/StandaloneProcessor.h"
#include "dsp/AmpProcessor.h"
#include "identifiers/Identifiers.h"
#include "processor/OrvixProcessor.h"
#include "identifiers/ParameterIds.h"

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <random>
#include <string>

namespace juce
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace
{
// Only an unset variable gives the fallback; text that is not a number becomes 0 through atof.
double envOr (const char* name, double fallback)
{
    const char* v = std::getenv (name);
    return v != nullptr ? std::atof (v) : fallback;
}

bool isBad (float x) noexcept
{
    // Zero has a class of its own and passes; isfinite rejects both NaN and the infinities.
    return ! std::isfinite (x) || (x != 0.0f && std::fpclassify (x) == FP_SUBNORMAL);
}

// A guitar-like input: plucked notes of decaying harmonics, silences, and now
// and then a clipped burst far above full scale.
struct Guitar
{
    // The generator is shared with the test, so notes and control changes draw from one sequence.
    // One draw added or removed anywhere changes everything after it, and an old seed no longer
    // repeats the same run.
    explicit Guitar (std::mt19937& r) : rng (r) {}

    float next (int channel)
    {
        // Only channel 0 moves the note on; the other channel returns the same sample at 0.8.
        // Channel 0 must therefore be asked first for each sample, which is why the test fills the
        // buffer sample by sample.
        if (channel == 0)
        {
            if (--samplesLeft <= 0)
                pluck();

            // Phase counts whole cycles, so the second sine, at 6 pi, is the third harmonic.
            phase += frequency / 48000.0;
            envelope *= decay;
            value = silent ? 0.0f
                           : (float) (envelope * (std::sin (2.0 * juce::MathConstants<double>::pi * phase)
                                                  + 0.4 * std::sin (6.0 * juce::MathConstants<double>::pi * phase)));
            // A value of 0.5 becomes 10 and is cut to 4. A silent note stays at 0 even when it is
            // a burst.
            if (burst)
                value = juce::jlimit (-4.0f, 4.0f, value * 20.0f);
        }

        return channel == 0 ? value : 0.8f * value;
    }

    void pluck()
    {
        std::uniform_real_distribution<double> u (0.0, 1.0);
        // A note lasts from 2000 to about 62000 samples, 0.04 to 1.3 s at 48 kHz. Its pitch lies
        // within four octaves from 70 to 1120 Hz, and its envelope loses between 0.001 and 0.021
        // percent per sample.
        samplesLeft = 2000 + (int) (u (rng) * 60000);
        frequency = 70.0 * std::pow (2.0, u (rng) * 4.0);
        envelope = 0.05 + 0.9 * u (rng);
        decay = 1.0 - 1.0e-5 * (1.0 + 20.0 * u (rng));
        silent = u (rng) < 0.15;
        burst = u (rng) < 0.03;
    }

    std::mt19937& rng;
    int samplesLeft = 0;
    double frequency = 110.0, phase = 0.0, envelope = 0.0, decay = 1.0;
    bool silent = false, burst = false;
    float value = 0.0f;
};
} // namespace

TEST (Soak, RandomAutomationNeverMakesNaNInfOrSubnormalsInTheSoundOrTheMeters)
{
    const auto seconds = envOr ("KD_SOAK_SECONDS", 600.0);
    std::mt19937 rng ((unsigned) envOr ("KD_SOAK_SEED", 1.0));
    std::uniform_real_distribution<float> unit (0.0f, 1.0f);

    struct SilentLogger : juce::Logger
    {
        void logMessage (const juce::String&) override {}
    } silent;
    juce::Logger::setCurrentLogger (&silent);

    constexpr double rate = 48000.0;
    constexpr int maxBlock = 512;
    auto p = kd::test::makePreparedStandaloneProcessor (rate, maxBlock);

    auto pump = [] { for (int i = 0; i < 50 && juce::dispatchNextMessageOnSystemQueue (true); ++i) {} };
    pump();

    auto& gui = p->getGuiState();
    using namespace kd::ids;

    // Every parameter, by its normalised value, and every setting the editors write into "GuiState".
    auto& parameters = p->getParameters();
    // The range is used only for numbers; a bool setting is drawn with even chances.
    struct Setting { juce::Identifier id; float low, high; bool isBool; };
    const Setting settings[] = {
        { monoInputMode, 0, 1, true },     { ampDspBypass, 0, 1, true },       { vexaBypass, 0, 1, true },
        { ampClipperIn, -24, 24, false },  { ampClipperOut, -24, 24, false },  { convolutionOut, -60, 24, false },
        { vexaDrive, -20, 60, false },     { vexaOutBoost, -20, 60, false },   { vexaAmount, 0, 1, false },
        { crossOver1, 0, 1, false },       { crossOver2, 0, 1, false },        { meterDecayTime, 0, 5000, false },
    };

    Guitar guitar (rng);
    // Room for the longest block drawn below, so resizing in the loop keeps the same memory.
    juce::AudioBuffer<float> buffer (2, maxBlock * 3);
    juce::MidiBuffer midi;
    const auto total = (juce::int64) (seconds * rate);
    juce::int64 done = 0, nextChange = 0;
    int changes = 0;
    const auto start = std::chrono::steady_clock::now();

    while (done < total)
    {
        if (done >= nextChange)
        {
            // The next change comes 0.02 to 0.52 s later, 960 to 24960 samples. It is tested once
            // per block, so a block starts with at most one change.
            nextChange = done + (juce::int64) (rate * (0.02 + 0.5 * (double) unit (rng)));
            ++changes;
            // Out of 100 draws about 40 go to parameters, 40 to settings, 8 to the cabinet, 5 to
            // the tuner and 7 to the metronome.
            const auto pick = (int) (unit (rng) * 100.0f);

            if (pick < 40)
            {
                // A float draw may round up to 1, which would give an index one past the end; the
                // remainder wraps it to 0.
                auto* param = parameters[(int) (unit (rng) * (float) parameters.size()) % parameters.size()];
                const auto isPower = dynamic_cast<juce::RangedAudioParameter*> (param) != nullptr
                                     && dynamic_cast<juce::RangedAudioParameter*> (param)->paramID == kd::params::bypass.getParamID();
                // The power stays on most of the time: a soak of a switched-off amplifier proves little.
                param->setValueNotifyingHost (isPower ? (unit (rng) < 0.85f ? 1.0f : 0.0f) : unit (rng));
            }
            else if (pick < 80)
            {
                const auto& s = settings[(size_t) (unit (rng) * (float) std::size (settings)) % std::size (settings)];
                if (s.isBool)
                    gui.setProperty (s.id, unit (rng) < 0.5f, nullptr);
                else
                    gui.setProperty (s.id, (double) (s.low + (s.high - s.low) * unit (rng)), nullptr);
            }
            else if (pick < 88)
            {
                p->setCabIrValue ((int) (unit (rng) * 4.0f) % 4);
            }
            else if (pick < 93)
            {
                p->tuner.tunerActive = unit (rng) < 0.5f;
                p->tuner.muteWhileTuning = unit (rng) < 0.5f;
                // No editor is open to take the finished window, so the flag is cleared here.
                p->tuner.bufferReady = false;
            }
            else
            {
                p->metronome.bpm = 40 + (int) (unit (rng) * 260.0f);
                p->metronome.soundIndex = (int) (unit (rng) * 3.0f);
                p->metronome.gainDb = -40.0f + 46.0f * unit (rng);
                const auto on = unit (rng) < 0.5f;
                // A start is requested only when the metronome goes from stopped to playing.
                if (on && ! p->metronome.playing.load())
                    p->metronome.startRequested = true;
                p->metronome.playing = on;
            }
        }

        // Mostly the prepared size, sometimes any length up to three times it.
        const auto r = unit (rng);
        auto length = r < 0.8f ? maxBlock : 1 + (int) (unit (rng) * (float) (maxBlock * 3 - 1));
        // Cuts the last block so that done ends exactly on total.
        length = (int) juce::jmin ((juce::int64) length, total - done);
        buffer.setSize (2, length, false, false, true);

        for (int i = 0; i < length; ++i)
            for (int ch = 0; ch < 2; ++ch)
                buffer.setSample (ch, i, guitar.next (ch));

        p->processBlock (buffer, midi);

        for (int ch = 0; ch < 2; ++ch)
        {
            // Stops at the first bad sample; its position and the number of changes so far locate
            // the cause when the run is repeated with the same seed.
            const auto* x = buffer.getReadPointer (ch);
            for (int i = 0; i < length; ++i)
                ASSERT_FALSE (isBad (x[i])) << "sample " << (done + i) << " of channel " << ch << " is " << x[i]
                                            << " after " << changes << " changes";
        }

        for (auto* meter : { &p->inputMeter, &p->postGateMeter, &p->outputMeter })
            for (int ch = 0; ch < 2; ++ch)
                ASSERT_FALSE (isBad (meter->getLatestPeak (ch))) << "a meter holds " << meter->getLatestPeak (ch) << " at sample " << done;

        done += length;

        // True while done lies in the first 512 samples of each stretch of 32768, about every 0.7
        // s. Uneven block lengths may step over that window, as from 32256 to 33792, or land in it
        // twice, so the spacing is only approximate.
        if ((done / maxBlock) % 64 == 0)
        {
            pump(); // the meters' timers publish their peaks into "GuiState"

            for (const auto& id : { inputPeakL, inputPeakR, postGatePeakL, postGatePeakR, outputPeakL, outputPeakR })
                ASSERT_FALSE (isBad ((float) (double) gui.getProperty (id, 0.0))) << id.toString() << " at sample " << done;
        }
    }

    const auto wall = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
    std::printf ("soak: %.0f s of audio with %d random changes in %.1f s (%.1f x real time)\n", seconds, changes, wall, seconds / wall);
    juce::Logger::setCurrentLogger (nullptr);
}
