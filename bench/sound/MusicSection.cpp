// The sound bench's "music" section: riffs the bench makes itself (plucked
// strings, and where fluidsynth is installed its clean and jazz electric,
// steel-string acoustic and picked five-string bass), each at DI peaks of -6,
// -12 and -18 dBFS, through the whole processor: level and tone just below
// and above each channel boundary, the knob sweep with the output's peak,
// hiss, aliasing in the audible band and spectrograms across the knob.

#include "SoundBench.h"
#include "SoundMeasures.h"
#include "SoundRiffs.h"

#include "processor/OrvixProcessor.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <tuple>

namespace kd::sound::bench
{
namespace
{
// Turns each riff into several loud or soft copies, renders them through rigs at chosen knob
// positions and reduces each render to a few dB figures. The boundary and sweep tests first fill a
// table keyed by input, quality and pedal, then walk it to print rows and offer the worst figures
// to the goals of the bench's shared summary. Hiss and aliasing need no riffs and make their own
// signals, while the spectrogram part writes WAVs instead of figures. The entry point at the end
// creates the output directory, builds the inputs once, then runs the chosen parts in turn.
constexpr double hfEdge = 5000.0; // Hz: the share of the energy above it tells bright from dark
constexpr double levelStepGoal = 1.0;
constexpr double hfStepGoal = 1.5;
// Channel 3 passes on this or on sustainRiseGoal; either one alone is enough.
constexpr double crestFallGoal = 1.5;
constexpr double sustainRiseGoal = 2.0;
// Limits one knob step between 6 and 10, while fallGoal limits the whole drop from the loudest
// earlier knob. Four steps down of 0.4 dB each pass here but add up to a 1.6 dB fall, which fails
// there.
constexpr double reversalGoal = 0.5;
constexpr double peakGoal = -0.5; // dBFS: room below full scale for the interface
constexpr double fallGoal = 1.0;

// One riff at one DI peak. The strike times are the riff's own, so they are the same for its three
// levels.
struct Input
{
    std::string riff;
    double di = 0.0; // peak, dBFS
    std::vector<float> samples;
    std::vector<double> strikes;

    // The cast drops any fraction, so DI peaks need to be whole dB for the names in the summary to
    // stay distinct.
    std::string name() const { return riff + " " + std::to_string ((int) di) + " dBFS"; }
};

struct Figures
{
    double level = 0.0;   // dB RMS over the riff
    double crest = 0.0;   // peak minus RMS, dB
    double sustain = 0.0; // dB, see sustainDb
    double hf = 0.0;      // share above 5 kHz, dB
    double peak = 0.0;    // sample peak, dBFS
};

// Reduces one render to its figures. The latency goes to sustainDb with the strike times, because
// those are counted in the input and the processor's output lags behind it.
Figures measure (const std::vector<float>& y, const std::vector<double>& strikes, int latency)
{
    const auto n = (int) y.size();
    Figures f;
    f.level = rmsDb (y, 0, n);
    f.peak = peakDb (y, 0, n);
    // Both terms are in dB, so the ratio of peak to RMS is a difference: a peak of -3 dBFS over an
    // RMS of -15 dB gives a crest of 12 dB.
    f.crest = f.peak - f.level;
    f.sustain = sustainDb (y, strikes, rate, latency);
    f.hf = shareAboveDb (y, 0, n, hfEdge, rate);
    return f;
}

// The knob is settled before the riff starts, so that the figures describe a resting knob and not
// its movement. The rig is not rebuilt, so calls on one rig run in sequence.
std::vector<float> playAt (Rig& rig, float knob, const std::vector<float>& input)
{
    rig.settleKnob (knob);
    return rig.play (input);
}

std::vector<Input> makeInputs (const juce::File& outDir)
{
    // Filled by benchRiffs with the reasons for riffs it could not supply; the section carries on
    // with the others.
    std::vector<std::string> skipped;
    const auto riffs = benchRiffs (rate, skipped);
    for (const auto& why : skipped)
        std::printf ("(no fluidsynth riff %s)\n", why.c_str());

    std::vector<Input> inputs;
    for (const auto& riff : riffs)
    {
        // Only the -12 dBFS copy is written out; the three levels differ in scale alone. The
        // directory must already exist, which musicSection sees to.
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
    // Renders are grouped by setting so that one rig serves all inputs, but the table is printed
    // grouped by riff. The results are therefore held here until the last render is done.
    std::map<std::tuple<size_t, bool, bool>, std::vector<Figures>> results;
    for (bool high : { true, false })
        for (bool pedal : { false, true })
        {
            auto s = benchSettings();
            s.knob = knobs[0];
            s.pedal = pedal;
            s.high = high;
            Rig rig (s);
            const auto latency = rig.getProcessor().getLatencySamples();
            // The knob loop is innermost and appends, so each vector holds its figures in the
            // order of knobs: 2.99, 3.01, 5.99, 6.01. The printing code relies on those positions.
            for (size_t i = 0; i < inputs.size(); ++i)
                for (auto knob : knobs)
                    results[{ i, high, pedal }].push_back (measure (playAt (rig, knob, inputs[i].samples), inputs[i].strikes, latency));
        }

    // The references point into the summary's std::map and stay valid when later goals are added.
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
                    // Boundary b uses entries 2b and 2b + 1: b = 0 reads 2.99 and 3.01, b = 1
                    // reads 5.99 and 6.01.
                    const auto& below = f[(size_t) (2 * b)];
                    const auto& above = f[(size_t) (2 * b + 1)];
                    const auto levelStep = above.level - below.level;
                    const auto hfStep = above.hf - below.hf;
                    std::printf ("      %6.1f %6.1f %+6.2f   %6.1f %6.1f %+6.2f %s", below.level, above.level, levelStep, below.hf,
                                 above.hf, hfStep, b == 0 ? "|" : "");
                    // Accumulates over both boundaries, so one OVER at the end of the row can come
                    // from either of them.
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
    std::printf ("\nKnob sweep on riffs: level (dB RMS), crest factor (peak - RMS, dB), sustain (a strummed chord's\n"
                 "level 1.0-1.4 s after the strike against 0-0.1 s, dB), share above 5 kHz (dB) and sample peak (dBFS)\n"
                 "at the default faders; \"DI\" is the input's own. Goals: the peak <= %.1f dBFS at every knob; the\n"
                 "level never falls by more than %.1f dB below the loudest it reached as the knob rises (largest fall).\n"
                 "Channel 3 alive (-18 dBFS riffs, \"High\"): from 6 to 10 the crest factor falls by >= %.1f dB or the\n"
                 "sustain rises by >= %.1f dB (the summary's shortfall: the smaller of %.1f - crest fall and %.1f - sustain\n"
                 "rise, goal <= 0), and the level never falls by more than %.1f dB from one step to the next.\n\n",
                 peakGoal, fallGoal, crestFallGoal, sustainRiseGoal, crestFallGoal, sustainRiseGoal, reversalGoal);
    std::printf ("riff           DI quality pedal measure |     DI |      0      1      2      3      4      5      6      7      8      9     10\n");

    // Eleven figures per key, appended from knob 0 to 10, so an index into the vector is also the
    // knob position. One riff at its three levels already costs 3 x 4 x 11 = 132 renders.
    std::map<std::tuple<size_t, bool, bool>, std::vector<Figures>> results;
    for (bool high : { true, false })
        for (bool pedal : { false, true })
        {
            auto s = benchSettings();
            s.knob = 0.0f;
            s.pedal = pedal;
            s.high = high;
            Rig rig (s);
            const auto latency = rig.getProcessor().getLatencySamples();
            for (size_t i = 0; i < inputs.size(); ++i)
                for (int k = 0; k <= 10; ++k)
                    results[{ i, high, pedal }].push_back (measure (playAt (rig, (float) k, inputs[i].samples), inputs[i].strikes, latency));
        }

    auto& peakGoalRow = goal ("music: output peak at the default faders", peakGoal, "dBFS");
    auto& fallGoalRow = goal ("music: largest level fall as the knob rises", fallGoal, "dB");
    auto& aliveGoal = goal ("music: channel 3 alive: shortfall (crest/sustain)", 0.0, "dB");
    auto& reversalGoalRow = goal ("music: channel 3: level reversal 6..10", reversalGoal, "dB");
    for (size_t i = 0; i < inputs.size(); ++i)
        for (bool high : { true, false })
            for (bool pedal : { false, true })
            {
                const auto& f = results[{ i, high, pedal }];
                // The dry riff has not been through the processor, so its strikes need no latency
                // shift.
                const auto di = measure (inputs[i].samples, inputs[i].strikes, 0);
                // Pointers to members let one loop print a line per figure, reading the same field
                // from the DI and from each knob's result.
                const std::pair<const char*, double Figures::*> rows[] = { { "level", &Figures::level }, { "crest", &Figures::crest },
                                                                           { "sustain", &Figures::sustain }, { ">5 kHz", &Figures::hf },
                                                                           { "peak", &Figures::peak } };
                for (const auto& [label, field] : rows)
                {
                    std::printf ("%-9s %6.0f %-7s %-5s %-7s | %6.1f |", inputs[i].riff.c_str(), inputs[i].di, quality (high), onOff (pedal), label,
                                 di.*field);
                    for (const auto& at : f)
                        std::printf (" %6.1f", at.*field);
                    std::printf ("\n");
                }

                // Both differences are signed so that a positive number means more compression
                // towards knob 10: peaks closer to the RMS, or a chord that holds its level
                // longer.
                const auto crestFall = f[6].crest - f[10].crest;
                const auto sustainRise = f[10].sustain - f[6].sustain;
                // The very low starting values make knob 0 the first top and the first peak.
                double reversal = 0.0, fall = 0.0, top = -1.0e9, peak = -1.0e9;
                int fallFrom = 0, fallTo = 0, topAt = 0, peakAt = 0;
                for (size_t k = 0; k < f.size(); ++k)
                {
                    // Starts at 7 so that the first pair compared is 6 and 7 and the boundary step
                    // from 5 to 6 stays out.
                    if (k > 6)
                        reversal = std::max (reversal, f[k - 1].level - f[k].level);
                    // The top is raised before the fall is taken, so a new loudest knob counts as
                    // a fall of 0. Levels of -20, -18, -19.5, -17 and -18.2 dB give falls of 1.5
                    // and 1.2; the larger is kept, as 1 -> 2.
                    if (f[k].level > top)
                        top = f[k].level, topAt = (int) k;
                    if (top - f[k].level > fall)
                        fall = top - f[k].level, fallFrom = topAt, fallTo = (int) k;
                    if (f[k].peak > peak)
                        peak = f[k].peak, peakAt = (int) k;
                }
                // Comparing doubles exactly works here because di is copied unchanged from the
                // literal list in makeInputs.
                const auto judged = inputs[i].di == -18.0 && high;
                const auto alive = crestFall >= crestFallGoal || sustainRise >= sustainRiseGoal;
                // Peak and fall count for each row, the channel 3 conditions only for judged ones.
                const auto ok = peak <= peakGoal && fall <= fallGoal && (! judged || (alive && reversal <= reversalGoal));
                std::printf ("%-9s %6.0f %-7s %-5s peak %+5.2f dBFS (knob %d); largest fall %4.2f dB (%d -> %d); 6->10: crest falls"
                             " %+5.2f dB, sustain rises %+5.2f dB, largest reversal %4.2f dB%s\n\n",
                             inputs[i].riff.c_str(), inputs[i].di, quality (high), onOff (pedal), peak, peakAt, fall, fallFrom, fallTo,
                             crestFall, sustainRise, reversal, verdict (ok));

                const auto where = inputs[i].name() + ", " + quality (high) + ", pedal " + onOff (pedal);
                peakGoalRow.offer (peak, where + ", knob " + std::to_string (peakAt));
                fallGoalRow.offer (fall, where + ", " + std::to_string (fallFrom) + " -> " + std::to_string (fallTo));
                if (judged)
                {
                    // The smaller shortfall decides, matching the "or" in alive. A crest fall of
                    // 0.9 and a sustain rise of 2.3 give min (0.6, -0.3) = -0.3, which meets the
                    // goal of 0.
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
    // A fixed seed gives the same noise on each run, so figures from two runs can be compared.
    juce::uint32 seed = 4242u;
    const auto scale = std::pow (10.0, -90.0 / 20.0) * std::sqrt (3.0); // a uniform -1..1 has an RMS of 1/sqrt(3)
    for (auto& v : noise)
    {
        // The unsigned product wraps modulo 2^32 by design. The top 24 bits are kept, and dividing
        // them by 2^23 and subtracting 1 maps them to -1 up to just below 1.
        seed = seed * 1664525u + 1013904223u;
        v = (float) (scale * ((double) (seed >> 8) / (double) (1u << 23) - 1.0));
    }
    // The gain is taken against the measured RMS, since a finite stretch of noise lands only near
    // -90 dB.
    const auto inputDb = rmsDb (noise, 0, (int) noise.size());

    for (bool pedal : { false, true })
        for (float knob : { 4.5f, 10.0f })
        {
            // A new rig for each row starts with its knob in place, so no earlier sound is left in
            // the reading.
            auto s = benchSettings();
            s.knob = knob;
            s.pedal = pedal;
            s.gate = false;
            Rig rig (s);
            const auto out = rig.play (noise);
            // Skips the first second, leaving the start-up out of the level.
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
    // Cabinet 1 makes aliasRow offer its figures to the aliasing goals. The bench's alias section
    // uses the same goal names, so running both keeps the worse figure of the two.
    for (bool pedal : { false, true })
        aliasRow (1, true, pedal);
}

//==============================================================================
void spectrograms (const std::vector<Input>& inputs, const juce::File& outDir)
{
    // Matches the riff by name and the level exactly; without such an input the part ends without
    // output.
    const auto it = std::find_if (inputs.begin(), inputs.end(), [] (const Input& i) { return i.riff == "plucked" && i.di == -12.0; });
    if (it == inputs.end())
        return;

    const auto haveSox = haveSoxInstalled();
    std::printf ("\nSpectrograms: the plucked riff at -12 dBFS, \"High\", pedal off and on, knobs 1, 2.9, 3.1, 4.5, 5.9,\n"
                 "6.1, 8, 10: WAVs%s in %s\n", haveSox ? " and PNGs" : " (no sox: no PNGs)", outDir.getFullPathName().toRawUTF8());

    for (bool pedal : { false, true })
    {
        auto s = benchSettings();
        s.knob = 1.0f;
        s.pedal = pedal;
        Rig rig (s);
        // One rig goes through the knobs in rising order, with playAt settling each before the
        // riff is rendered.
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
    std::printf ("\nMusic: riffs (plucked strings; fluidsynth's clean and jazz electric guitars, steel-string acoustic and\n"
                 "picked bass down to B0, GM programs 27, 26, 25 and 34) at DI peaks of -6, -12, -18 dBFS, whole\n"
                 "processor at the default faders. Input WAVs in %s\n",
                 outDir.getFullPathName().toRawUTF8());
    // Made before the parts are chosen, so the input WAVs are written even when only hiss or
    // aliasing runs.
    const auto inputs = makeInputs (outDir);

    const std::pair<const char*, std::function<void()>> parts[] = {
        { "boundaries", [&] { boundaries (inputs); } },
        { "sweep", [&] { sweep (inputs); } },
        { "hiss", hiss },
        { "aliasing", aliasing },
        { "spectrograms", [&] { spectrograms (inputs, outDir); } },
    };
    // KD_SOUND_MUSIC_PARTS="boundaries sweep" runs only those parts (several
    // processes can then share the section's work); all of them by default.
    const auto* only = std::getenv ("KD_SOUND_MUSIC_PARTS");
    for (const auto& [name, run] : parts)
    {
        // Unset and empty both mean all parts. Names are split at spaces or commas and must match
        // exactly, including case; an unknown name selects nothing.
        if (only != nullptr && *only != 0 && ! juce::StringArray::fromTokens (only, " ,", "").contains (name))
            continue;

        // This is CPU time of the bench's own process, so the time sox spends drawing is not in
        // the figure.
        const auto start = cpuNow();
        run();
        std::printf ("(music, %s: %.0f s of CPU)\n", name, cpuNow() - start);
        // Pushes the finished part out at once, which matters when stdout goes to a file or pipe
        // and is buffered in large chunks.
        std::fflush (stdout);
    }
}
} // namespace kd::sound::bench
