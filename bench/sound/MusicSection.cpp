// The sound bench's "music" section: guitar riffs the bench makes itself
// (plucked strings, and fluidsynth's clean and jazz electric guitars where
// fluidsynth is installed), each at DI peaks of -6, -12 and -18 dBFS, through
// the whole processor: level and tone just below and above each channel
// boundary, the knob sweep, hiss, aliasing in the audible band and
// spectrograms across the knob.

#include "SoundBench.h"
#include "SoundMeasures.h"
#include "SoundRiffs.h"

#include "processor/OrvixProcessor.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <tuple>

namespace kd::sound::bench
{
namespace
{
constexpr double hfEdge = 5000.0; // Hz: the share of the energy above it tells bright from dark
constexpr double levelStepGoal = 1.0;
constexpr double hfStepGoal = 1.5;
constexpr double crestFallGoal = 1.5;
constexpr double sustainRiseGoal = 2.0;
constexpr double reversalGoal = 0.5;

struct Input
{
    std::string riff;
    double di = 0.0; // peak, dBFS
    std::vector<float> samples;
    std::vector<double> strikes;

    std::string name() const { return riff + " " + std::to_string ((int) di) + " dBFS"; }
};

struct Figures
{
    double level = 0.0;   // dB RMS over the riff
    double crest = 0.0;   // peak minus RMS, dB
    double sustain = 0.0; // dB, see sustainDb
    double hf = 0.0;      // share above 5 kHz, dB
};

Figures measure (const std::vector<float>& y, const std::vector<double>& strikes, int latency)
{
    const auto n = (int) y.size();
    Figures f;
    f.level = rmsDb (y, 0, n);
    f.crest = peakDb (y, 0, n) - f.level;
    f.sustain = sustainDb (y, strikes, rate, latency);
    f.hf = shareAboveDb (y, 0, n, hfEdge, rate);
    return f;
}

std::vector<float> playAt (Rig& rig, float knob, const std::vector<float>& input)
{
    rig.settleKnob (knob);
    return rig.play (input);
}

std::vector<Input> makeInputs (const juce::File& outDir)
{
    std::vector<Riff> riffs { pluckedGuitarRiff (rate) };
    for (const auto& [program, name] : { std::pair (27, "clean"), std::pair (26, "jazz") })
    {
        std::string whyNot;
        auto riff = fluidsynthRiff (program, name, rate, whyNot);
        if (riff.samples.empty())
            std::printf ("(no fluidsynth riff \"%s\": %s)\n", name, whyNot.c_str());
        else
            riffs.push_back (std::move (riff));
    }

    std::vector<Input> inputs;
    for (const auto& riff : riffs)
    {
        writeWav (outDir.getChildFile ("music_input_" + riff.name + ".wav"), withPeak (riff.samples, -12.0), rate);
        for (double di : { -6.0, -12.0, -18.0 })
            inputs.push_back ({ riff.name, di, withPeak (riff.samples, di), riff.strikes });
    }
    return inputs;
}

//==============================================================================
// The knob moves in steps of 0.01 ("Amp-Gain"'s interval): 2.99 and 3.01,
// 5.99 and 6.01 are the nearest positions either side of the boundaries at 3 and 6.
void boundaries (const std::vector<Input>& inputs)
{
    std::printf ("\nBoundaries on riffs: level (dB RMS over the riff) and share above 5 kHz (dB of the whole) just\n"
                 "below and above each channel boundary (knob 2.99 | 3.01 and 5.99 | 6.01), step = above - below;\n"
                 "goals |level step| <= %.1f dB, |share step| <= %.1f dB.\n\n", levelStepGoal, hfStepGoal);
    std::printf ("riff           DI quality pedal | at 3: level          step   >5 kHz         step | at 6: level          step   >5 kHz         step\n");

    static const float knobs[] = { 2.99f, 3.01f, 5.99f, 6.01f };
    std::map<std::tuple<size_t, bool, bool>, std::vector<Figures>> results;
    for (bool high : { true, false })
        for (bool pedal : { false, true })
        {
            RigSettings s;
            s.knob = knobs[0];
            s.pedal = pedal;
            s.high = high;
            Rig rig (s);
            const auto latency = rig.getProcessor().getLatencySamples();
            for (size_t i = 0; i < inputs.size(); ++i)
                for (auto knob : knobs)
                    results[{ i, high, pedal }].push_back (measure (playAt (rig, knob, inputs[i].samples), inputs[i].strikes, latency));
        }

    auto& levelGoal = goal ("music: |level step| at a channel boundary", levelStepGoal, "dB");
    auto& hfGoal = goal ("music: |share above 5 kHz step| at a boundary", hfStepGoal, "dB");
    for (size_t i = 0; i < inputs.size(); ++i)
        for (bool high : { true, false })
            for (bool pedal : { false, true })
            {
                const auto& f = results[{ i, high, pedal }];
                std::printf ("%-9s %6.0f %-7s %-5s |", inputs[i].riff.c_str(), inputs[i].di, quality (high), onOff (pedal));
                bool ok = true;
                for (int b = 0; b < 2; ++b)
                {
                    const auto& below = f[(size_t) (2 * b)];
                    const auto& above = f[(size_t) (2 * b + 1)];
                    const auto levelStep = above.level - below.level;
                    const auto hfStep = above.hf - below.hf;
                    std::printf ("      %6.1f %6.1f %+6.2f   %6.1f %6.1f %+6.2f %s", below.level, above.level, levelStep, below.hf,
                                 above.hf, hfStep, b == 0 ? "|" : "");
                    ok = ok && std::abs (levelStep) <= levelStepGoal && std::abs (hfStep) <= hfStepGoal;
                    const auto where = inputs[i].name() + ", " + quality (high) + ", pedal " + onOff (pedal) + ", at " + (b == 0 ? "3" : "6");
                    levelGoal.offer (std::abs (levelStep), where);
                    hfGoal.offer (std::abs (hfStep), where);
                }
                std::printf ("%s\n", verdict (ok));
            }
}

//==============================================================================
void sweep (const std::vector<Input>& inputs)
{
    std::printf ("\nKnob sweep on riffs, \"High\": level (dB RMS), crest factor (peak - RMS, dB), sustain (a strummed\n"
                 "chord's level 1.0-1.4 s after the strike against 0-0.1 s, dB), share above 5 kHz (dB); \"DI\" is\n"
                 "the input's own. Channel 3 alive (-18 dBFS riffs): from 6 to 10 the crest factor falls by >= %.1f dB\n"
                 "or the sustain rises by >= %.1f dB (the summary's shortfall: the smaller of %.1f - crest fall and\n"
                 "%.1f - sustain rise, goal <= 0), and the level never falls by more than %.1f dB from one step to the next.\n\n",
                 crestFallGoal, sustainRiseGoal, crestFallGoal, sustainRiseGoal, reversalGoal);
    std::printf ("riff           DI pedal measure |     DI |      0      1      2      3      4      5      6      7      8      9     10\n");

    std::map<std::pair<size_t, bool>, std::vector<Figures>> results;
    for (bool pedal : { false, true })
    {
        RigSettings s;
        s.knob = 0.0f;
        s.pedal = pedal;
        Rig rig (s);
        const auto latency = rig.getProcessor().getLatencySamples();
        for (size_t i = 0; i < inputs.size(); ++i)
            for (int k = 0; k <= 10; ++k)
                results[{ i, pedal }].push_back (measure (playAt (rig, (float) k, inputs[i].samples), inputs[i].strikes, latency));
    }

    auto& aliveGoal = goal ("music: channel 3 alive: shortfall (crest/sustain)", 0.0, "dB");
    auto& reversalGoalRow = goal ("music: channel 3: level reversal 6..10", reversalGoal, "dB");
    for (size_t i = 0; i < inputs.size(); ++i)
        for (bool pedal : { false, true })
        {
            const auto& f = results[{ i, pedal }];
            const auto di = measure (inputs[i].samples, inputs[i].strikes, 0);
            const std::pair<const char*, double Figures::*> rows[] = {
                { "level", &Figures::level }, { "crest", &Figures::crest }, { "sustain", &Figures::sustain }, { ">5 kHz", &Figures::hf }
            };
            for (const auto& [label, field] : rows)
            {
                std::printf ("%-9s %6.0f %-5s %-7s | %6.1f |", inputs[i].riff.c_str(), inputs[i].di, onOff (pedal), label, di.*field);
                for (const auto& at : f)
                    std::printf (" %6.1f", at.*field);
                std::printf ("\n");
            }

            const auto crestFall = f[6].crest - f[10].crest;
            const auto sustainRise = f[10].sustain - f[6].sustain;
            double reversal = 0.0, fall = 0.0, top = -1.0e9;
            for (size_t k = 0; k < f.size(); ++k)
            {
                if (k > 6)
                    reversal = std::max (reversal, f[k - 1].level - f[k].level);
                top = std::max (top, f[k].level);
                fall = std::max (fall, top - f[k].level);
            }
            const auto judged = inputs[i].di == -18.0;
            const auto alive = crestFall >= crestFallGoal || sustainRise >= sustainRiseGoal;
            std::printf ("%-9s %6.0f %-5s 6->10: crest falls %+5.2f dB, sustain rises %+5.2f dB, largest reversal %4.2f dB"
                         " (largest fall 0..10: %4.2f dB)%s\n\n",
                         inputs[i].riff.c_str(), inputs[i].di, onOff (pedal), crestFall, sustainRise, reversal, fall,
                         judged ? verdict (alive && reversal <= reversalGoal) : "");
            if (judged)
            {
                const auto where = inputs[i].name() + ", pedal " + onOff (pedal);
                aliveGoal.offer (std::min (crestFallGoal - crestFall, sustainRiseGoal - sustainRise), where);
                reversalGoalRow.offer (reversal, where);
            }
        }
}

//==============================================================================
void hiss()
{
    std::printf ("\nHiss: white noise at -90 dBFS RMS at the input, gate off, \"High\": output level (dB RMS, 1-3 s).\n\n");
    std::printf ("pedal knob | output   gain\n");

    std::vector<float> noise ((size_t) blocksOf (3.0));
    juce::uint32 seed = 4242u;
    const auto scale = std::pow (10.0, -90.0 / 20.0) * std::sqrt (3.0); // a uniform -1..1 has an RMS of 1/sqrt(3)
    for (auto& v : noise)
    {
        seed = seed * 1664525u + 1013904223u;
        v = (float) (scale * ((double) (seed >> 8) / (double) (1u << 23) - 1.0));
    }
    const auto inputDb = rmsDb (noise, 0, (int) noise.size());

    for (bool pedal : { false, true })
        for (float knob : { 4.5f, 10.0f })
        {
            RigSettings s;
            s.knob = knob;
            s.pedal = pedal;
            s.gate = false;
            Rig rig (s);
            const auto out = rig.play (noise);
            const auto level = rmsDb (out, blocksOf (1.0), blocksOf (2.0));
            std::printf ("%-5s %4.1f | %6.1f %+6.1f dB\n", onOff (pedal), (double) knob, level, level - inputDb);
        }
}

//==============================================================================
void aliasing()
{
    std::printf ("\nAliasing, amp alone (no cabinet), knob 10, \"High\", -12 dBFS sines: strongest non-harmonic component\n"
                 "between 40 Hz and 20 kHz (and up to 24 kHz) against the fundamental; goals -60, -50, -45, -35 dB.\n\n");
    printAliasHeader();
    for (bool pedal : { false, true })
        aliasRow (1, true, pedal);
}

//==============================================================================
void spectrograms (const std::vector<Input>& inputs, const juce::File& outDir)
{
    const auto it = std::find_if (inputs.begin(), inputs.end(), [] (const Input& i) { return i.riff == "plucked" && i.di == -12.0; });
    if (it == inputs.end())
        return;

    const auto haveSox = haveSoxInstalled();
    std::printf ("\nSpectrograms: the plucked riff at -12 dBFS, \"High\", pedal off and on, knobs 1, 2.9, 3.1, 4.5, 5.9,\n"
                 "6.1, 8, 10: WAVs%s in %s\n", haveSox ? " and PNGs" : " (no sox: no PNGs)", outDir.getFullPathName().toRawUTF8());

    for (bool pedal : { false, true })
    {
        RigSettings s;
        s.knob = 1.0f;
        s.pedal = pedal;
        Rig rig (s);
        for (float knob : { 1.0f, 2.9f, 3.1f, 4.5f, 5.9f, 6.1f, 8.0f, 10.0f })
            writeWavAndSpectrogram (outDir,
                                    "music_plucked_-12dBFS_pedal_" + juce::String (onOff (pedal)) + "_knob_" + juce::String (knob, 1),
                                    playAt (rig, knob, it->samples), haveSox);
    }
}
} // namespace

void musicSection (const juce::File& outDir)
{
    outDir.createDirectory();
    std::printf ("\nMusic: guitar riffs (plucked strings; fluidsynth's clean and jazz electric guitars, GM programs 27\n"
                 "and 26) at DI peaks of -6, -12, -18 dBFS, whole processor. Input WAVs in %s\n",
                 outDir.getFullPathName().toRawUTF8());
    const auto inputs = makeInputs (outDir);

    const std::pair<const char*, std::function<void()>> parts[] = {
        { "boundaries", [&] { boundaries (inputs); } },
        { "sweep", [&] { sweep (inputs); } },
        { "hiss", hiss },
        { "aliasing", aliasing },
        { "spectrograms", [&] { spectrograms (inputs, outDir); } },
    };
    for (const auto& [name, run] : parts)
    {
        const auto start = cpuNow();
        run();
        std::printf ("(music, %s: %.0f s of CPU)\n", name, cpuNow() - start);
        std::fflush (stdout);
    }
}
} // namespace kd::sound::bench
