// The sound bench: renders the whole product processor offline (48 kHz and
// blocks of 256 unless chosen, the chain as shipped unless a table says otherwise) and
// prints the figures the amplifier's sound is judged by, each beside its goal:
//
//   sweep   level across the channel boundaries as the knob turns (held
//           110 Hz note at -30, -18 and -6 dBFS, pedal off and on, both qualities)
//   switch  pedal and quality switch transients (second-difference peak in the
//           50 ms after the switch against the 50 ms before)
//   thd     the clean channel's distortion, and distortion against the knob
//   memory  a -50 dBFS tone after a loud passage against a fresh start, every model
//   alias   amp alone at knob 10: strongest non-harmonic component of high sines
//   riff    a plucked-string riff at five knob positions: WAVs, spectrogram
//           PNGs (sox) and octave-band spectra, and the riff through each cabinet
//   music   riffs (plucked strings, and fluidsynth's clean and jazz guitars,
//           steel-string acoustic and picked bass where installed) at DI peaks
//           of -6, -12, -18 dBFS: level and tone across the channel boundaries,
//           the knob sweep (level, crest factor, sustain, share above 5 kHz,
//           output peak), hiss, aliasing in the audible band, and spectrograms
//           across the knob; KD_SOUND_MUSIC_PARTS picks some of these parts
//
//   knobturn the knob turned while a chord rings or a riff plays (bursts)
//   levels  the level against the knob, riffs at DI peaks of -30 to -6 dBFS,
//           and the output's peak at -6 dBFS
//   moves   the knob moved fast while a riff plays (overshoot, output peak)
//   dc      the output's mean over a riff at every setting
//   controls the other controls moved while a chord rings (pedal, quality,
//           cabinet, faders, power, gate): bursts, clicks and DC steps; and
//           a long silence after a hot chord (NaN, denormal slowdown)
//
//   bench_sound [--out DIR] [--rate HZ] [--block N ...] [section ...]   (all sections by default)
//
// --rate renders at that device rate (48000 by default); --block renders in
// blocks of N (256 by default); given more than once, the knob-turn section
// renders in each of them and the other sections in the first.
//
// A row whose figure misses its goal ends in "OVER"; the summary at the end
// gives the worst figure of each goal.

#include "SoundBench.h"
#include "SoundMeasures.h"
#include "SoundRiffs.h"
#include "SoundRig.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <map>
#include <set>
#include <string>

using namespace kd::sound;

namespace kd::sound::bench
{
namespace
{
struct NullLogger : juce::Logger
{
    void logMessage (const juce::String&) override {}
};

std::map<std::string, Worst> summary;
} // namespace

double cpuNow()
{
    timespec t {};
    clock_gettime (CLOCK_PROCESS_CPUTIME_ID, &t);
    return (double) t.tv_sec + 1.0e-9 * (double) t.tv_nsec;
}

std::vector<float> slice (const std::vector<float>& x, int from, int length)
{
    return { x.begin() + from, x.begin() + from + length };
}

const char* quality (bool high) { return high ? "High" : "Normal"; }
const char* onOff (bool on) { return on ? "on" : "off"; }
const char* verdict (bool ok) { return ok ? "" : "  OVER"; }

void Worst::offer (double v, const std::string& w)
{
    if (v > value)
        value = v, where = w;
}

Worst& goal (const std::string& name, double limit, const std::string& unit)
{
    auto& w = summary[name];
    w.goal = limit;
    w.unit = unit;
    return w;
}

namespace
{
//==============================================================================
void sweepSection()
{
    std::printf ("\nKnob sweep: held 110 Hz note, output level (dB RMS) 0.25-0.5 s after each knob move.\n"
                 "step = level at 3.01 (6.01) minus level at 2.99 (5.99), goal |step| <= 1 dB;\n"
                 "fall = largest drop in level as the knob rises, goal <= 1 dB.\n\n");
    std::printf ("quality pedal input | step 3 step 6 |  fall (knob -> knob) | level at knob 0    1    2    3    4    5    6    7    8    9   10\n");

    std::vector<float> knobs;
    for (int i = 0; i <= 20; ++i)
        knobs.push_back (0.5f * (float) i);
    for (float k : { 2.99f, 3.01f, 5.99f, 6.01f })
        knobs.push_back (k);
    std::sort (knobs.begin(), knobs.end());

    auto& stepGoal = goal ("knob sweep: |step| at a channel boundary", 1.0, "dB");
    auto& fallGoal = goal ("knob sweep: largest fall as the knob rises", 1.0, "dB");

    for (bool high : { true, false })
        for (bool pedal : { false, true })
            for (double input : { -30.0, -18.0, -6.0 })
            {
                auto s = benchSettings();
                s.pedal = pedal;
                s.high = high;
                const auto levels = heldNoteLevels (s, input, knobs);

                std::map<float, double> level;
                for (size_t i = 0; i < knobs.size(); ++i)
                    level[knobs[i]] = levels[i];

                const auto step3 = level[3.01f] - level[2.99f];
                const auto step6 = level[6.01f] - level[5.99f];
                double fall = 0.0, peak = -1.0e9;
                float peakKnob = 0.0f, fallFrom = 0.0f, fallTo = 0.0f;
                for (auto k : knobs)
                {
                    if (level[k] > peak)
                        peak = level[k], peakKnob = k;
                    if (peak - level[k] > fall)
                        fall = peak - level[k], fallFrom = peakKnob, fallTo = k;
                }

                const auto ok = std::abs (step3) <= 1.0 && std::abs (step6) <= 1.0 && fall <= 1.0;
                std::printf ("%-7s %-5s %5.0f | %+6.2f %+6.2f | %5.2f (%4.2f -> %5.2f) |              ",
                             quality (high), onOff (pedal), input, step3, step6, fall, (double) fallFrom, (double) fallTo);
                for (int k = 0; k <= 10; ++k)
                    std::printf ("%5.1f", level[(float) k]);
                std::printf ("%s\n", verdict (ok));

                const auto where = std::string (quality (high)) + ", pedal " + onOff (pedal) + ", " + std::to_string ((int) input) + " dBFS";
                stepGoal.offer (std::max (std::abs (step3), std::abs (step6)), where);
                fallGoal.offer (fall, where);
            }

    // Across each whole blend stretch, where 2.99 against 3.01 cannot see a
    // step at either end of it.
    std::printf ("\nAcross each whole blend stretch: a held note (110 Hz with its octave and fifth) from 0.24 below\n"
                 "3 and 6 to 0.24 above, knob steps of 0.02; the largest step of the level or of one octave band\n"
                 "between neighbours, dB (goal <= 1 dB), and where.\n\n");
    std::printf ("quality pedal input |   stretch 3        stretch 6\n");
    auto& stretchGoal = goal ("knob sweep: largest step across a whole blend stretch", 1.0, "dB");
    for (bool pedal : { false, true })
        for (double input : { -30.0, -6.0 })
        {
            std::printf ("%-7s %-5s %5.0f |", quality (true), onOff (pedal), input);
            bool ok = true;
            for (float boundary : { 3.0f, 6.0f })
            {
                auto s = benchSettings();
                s.pedal = pedal;
                const auto points = acrossStretch (s, input, boundary - 0.24f, boundary + 0.24f, 0.02f);
                double largest = 0.0;
                float at = 0.0f;
                for (size_t i = 1; i < points.size(); ++i)
                    if (const auto step = soundStepDb (points[i - 1], points[i]); step > largest)
                        largest = step, at = points[i].knob;
                std::printf ("  %5.2f at %4.2f    ", largest, (double) at);
                ok = ok && largest <= 1.0;
                stretchGoal.offer (largest, std::string ("pedal ") + onOff (pedal) + ", " + std::to_string ((int) input) + " dBFS, at "
                                                + juce::String (at, 2).toStdString());
            }
            std::printf ("%s\n", verdict (ok));
        }
}

//==============================================================================
void switchSection()
{
    std::printf ("\nSwitch transients: held 110 Hz note at -18 dBFS; peak second difference in the 50 ms after\n"
                 "the switch against the 50 ms before (goal <= 6 dB), and against 50 ms of the new setting's\n"
                 "steady sound 0.45 s later (a click shows in both; a louder setting only in the first);\n"
                 "click: against the louder of the two (goal <= 6 dB).\n\n");
    std::printf ("knob switch                     | after/before  after/steady   click\n");

    struct Change
    {
        const char* name;
        bool pedal, high; // the state after the switch
    };
    // From pedal off, "High": every switch of either control, both ways, at both settings of the other.
    static const Change changes[] = {
        { "pedal off->on (High)", true, true },    { "quality High->Normal (pedal on)", true, false },
        { "pedal on->off (Normal)", false, false }, { "quality Normal->High (pedal off)", false, true },
        { "quality High->Normal (pedal off)", false, false }, { "pedal off->on (Normal)", true, false },
        { "quality Normal->High (pedal on)", true, true },    { "pedal on->off (High)", false, true },
    };

    auto& switchGoal = goal ("switches: after/before second difference", 6.0, "dB");
    auto& clickGoal = goal ("switches: click (after against the louder of before and steady)", 6.0, "dB");
    const auto window = blocksOf (0.05);
    const auto segment = blocksOf (0.6);
    const auto steadyAt = blocksOf (0.45);

    for (float knob : { 1.5f, 4.5f, 8.5f })
    {
        auto s = benchSettings();
        s.knob = knob;
        s.pedal = false;
        s.high = true;
        Rig rig (s);

        const auto note = sine (110.0, -18.0, 1.0 + 9.0 * 0.6, rate);
        auto before = rig.play (slice (note, 0, blocksOf (1.0)));
        auto at = blocksOf (1.0);
        bool pedal = false, high = true;

        for (const auto& c : changes)
        {
            if (c.pedal != pedal)
                rig.setPedal (pedal = c.pedal);
            if (c.high != high)
                rig.setHigh (high = c.high);

            const auto after = rig.play (slice (note, at, segment));
            at += segment;

            const auto pre = secondDifferencePeak (before, (int) before.size() - window, window);
            const auto post = secondDifferencePeak (after, 0, window);
            const auto steady = secondDifferencePeak (after, steadyAt, window);
            const auto db = 20.0 * std::log10 (post / pre);
            const auto dbSteady = 20.0 * std::log10 (post / steady);

            const auto dbClick = std::min (db, dbSteady);
            std::printf ("%4.1f %-32s|   %+6.1f dB     %+6.1f dB  %+6.1f dB%s\n", (double) knob, c.name, db, dbSteady, dbClick,
                         verdict (db <= 6.0));
            switchGoal.offer (db, "knob " + juce::String (knob, 1).toStdString() + ", " + c.name);
            clickGoal.offer (dbClick, "knob " + juce::String (knob, 1).toStdString() + ", " + c.name);
            before = after;
        }
    }
}

//==============================================================================
void thdSection()
{
    std::printf ("\nClean channel: knob 0, pedal off, 110 Hz; THD of harmonics 2 to 20 kHz (goal at -30 dBFS:\n"
                 "<= 0.5 %%, and rising with the input level). Whole processor and amp alone (no cabinet).\n\n");
    std::printf ("quality input |  whole: THD      H2      H3 |  amp alone: THD      H2      H3\n");

    auto& thdGoal = goal ("clean channel: THD at -30 dBFS", 0.5, "%");
    auto& risingGoal = goal ("clean channel: THD falls as the input rises", 0.0, "points");
    const auto settle = blocksOf (0.4);
    const auto order = 15;
    const auto length = 1 << order;

    for (bool high : { true, false })
    {
        std::map<int, Harmonics> results[2];
        for (int cabinet : { 0, 1 })
        {
            auto s = benchSettings();
            s.knob = 0.0f;
            s.pedal = false;
            s.high = high;
            s.cabinet = cabinet;
            Rig rig (s);

            for (int input : { -30, -18, -6 })
            {
                const auto out = rig.play (sine (110.0, input, (settle + length) / rate + 0.01, rate));
                results[cabinet == 0 ? 0 : 1][input] = harmonics (out, settle, order, 110.0, rate);
            }
        }

        double previous = -1.0;
        for (int input : { -30, -18, -6 })
        {
            const auto& w = results[0][input];
            const auto& a = results[1][input];
            const auto ok = input != -30 || w.thdPercent <= 0.5;
            std::printf ("%-7s %5d |  %8.3f %% %6.1f  %6.1f |  %12.3f %% %6.1f  %6.1f%s\n", quality (high), input,
                         w.thdPercent, w.h2dBc, w.h3dBc, a.thdPercent, a.h2dBc, a.h3dBc, verdict (ok));
            if (input == -30)
                thdGoal.offer (w.thdPercent, quality (high));
            else
                risingGoal.offer (previous - w.thdPercent, std::string (quality (high)) + ", at " + std::to_string (input) + " dBFS");
            previous = w.thdPercent;
        }
    }

    std::printf ("\nDistortion against the knob: 110 Hz at -18 dBFS, \"High\", whole processor: THD %%\n\n");
    std::printf ("pedal | knob    0      1      2      3      4      5      6      7      8      9     10\n");
    for (bool pedal : { false, true })
    {
        auto s = benchSettings();
        s.knob = 0.0f;
        s.pedal = pedal;
        Rig rig (s);
        std::printf ("%-5s |     ", onOff (pedal));
        for (int k = 0; k <= 10; ++k)
        {
            rig.setKnob ((float) k);
            const auto out = rig.play (sine (110.0, -18.0, (settle + length) / rate + 0.01, rate));
            std::printf (" %6.2f", harmonics (out, settle, order, 110.0, rate).thdPercent);
        }
        std::printf ("\n");
    }
}

//==============================================================================
void memorySection()
{
    std::printf ("\nMemory: a 220 Hz tone at -50 dBFS, level 0.5-1.5 s into it, after 1 s of 110 Hz at -3 dBFS\n"
                 "against a fresh start (goal: within 1 dB). Two knob positions in each channel.\n\n");
    std::printf ("quality pedal knob | fresh   after   difference\n");

    auto& memoryGoal = goal ("memory: |after loud - fresh|", 1.0, "dB");
    const auto toneLength = blocksOf (1.5);
    const auto from = blocksOf (0.5);
    const auto measured = toneLength - from;

    for (bool high : { true, false })
        for (bool pedal : { false, true })
            for (float knob : { 1.5f, 2.9f, 4.5f, 5.9f, 7.5f, 10.0f })
            {
                auto s = benchSettings();
                s.knob = knob;
                s.pedal = pedal;
                s.high = high;
                Rig rig (s);

                const auto tone = sine (220.0, -50.0, toneLength / rate, rate);
                const auto fresh = rmsDb (rig.play (tone), from, measured);
                rig.play (sine (110.0, -3.0, blocksOf (1.0) / rate, rate));
                const auto after = rmsDb (rig.play (tone), from, measured);
                const auto diff = after - fresh;

                std::printf ("%-7s %-5s %4.1f | %6.1f  %6.1f   %+6.2f dB%s\n", quality (high), onOff (pedal), (double) knob, fresh, after, diff,
                             verdict (std::abs (diff) <= 1.0));
                memoryGoal.offer (std::abs (diff), std::string (quality (high)) + ", pedal " + onOff (pedal) + ", knob "
                                                       + juce::String (knob, 1).toStdString());
            }
}
} // namespace

//==============================================================================
// Aliasing is judged in the audible band: what the resampler folds below 40 Hz
// or above 20 kHz is not heard.
constexpr double audibleLowest = 40.0;
constexpr double audibleHighest = 20000.0;

// Knob 10, -12 dBFS sines: the strongest non-harmonic component in the
// audible band (and in the whole band) against the fundamental. Amp alone
// (cabinet 1), the figures count towards the aliasing goals.
void aliasRow (int cabinet, bool high, bool pedal)
{
    static const std::map<int, double> goals = { { 3011, -60.0 }, { 5003, -50.0 }, { 7001, -45.0 }, { 9001, -35.0 } };
    const auto settle = blocksOf (0.3);
    const auto order = 15;

    auto s = benchSettings();
    s.knob = 10.0f;
    s.pedal = pedal;
    s.high = high;
    s.cabinet = cabinet;
    Rig rig (s);

    bool ok = true;
    std::printf ("%-6s %-7s %-5s |", cabinet == 1 ? "amp" : "whole", quality (high), onOff (pedal));
    for (const auto& [f, limit] : goals)
    {
        const auto out = rig.play (sine ((double) f, -12.0, (settle + (1 << order)) / rate + 0.01, rate));
        const auto heard = strongestNonHarmonic (out, settle, order, (double) f, rate, audibleLowest, audibleHighest);
        const auto all = strongestNonHarmonic (out, settle, order, (double) f, rate);
        std::printf ("  %6.1f @%5.0f (%6.1f @%5.0f)", heard.levelDb, heard.frequency, all.levelDb, all.frequency);
        if (cabinet == 1)
        {
            ok = ok && heard.levelDb <= limit;
            goal ("aliasing at " + std::to_string (f) + " Hz (amp alone, 40 Hz-20 kHz)", limit, "dB")
                .offer (heard.levelDb, std::string (quality (high)) + ", pedal " + onOff (pedal));
        }
    }
    std::printf ("%s\n", cabinet == 1 ? verdict (ok) : "");
}

void printAliasHeader()
{
    std::printf ("chain  quality pedal |  3011 Hz: 40 Hz-20 kHz (all)    5003 Hz                       7001 Hz                       9001 Hz\n");
}

namespace
{
void aliasSection()
{
    std::printf ("\nAliasing: knob 10, -12 dBFS sines; strongest non-harmonic component against the fundamental,\n"
                 "between 40 Hz and 20 kHz (and, in brackets, up to 24 kHz); goals in band -60, -50, -45, -35 dB.\n"
                 "Amp alone (no cabinet, so no saturation stage), then the whole chain.\n\n");
    printAliasHeader();
    for (bool high : { true, false })
        for (bool pedal : { false, true })
            aliasRow (1, high, pedal);
    for (bool pedal : { false, true })
        aliasRow (0, true, pedal);
}
} // namespace

//==============================================================================
namespace
{
const std::vector<double> octaveEdges = { 44, 88, 177, 355, 710, 1420, 2840, 5680, 11360, 22720 };

void printBands (const char* label, const std::vector<float>& out)
{
    const auto bands = bandLevelsDb (out, 0, (int) out.size(), 13, rate, octaveEdges);
    double total = 0.0;
    for (auto b : bands)
        total += std::pow (10.0, b / 10.0);
    std::printf ("%-22s|", label);
    for (auto b : bands)
        std::printf (" %6.1f", b - 10.0 * std::log10 (total));
    std::printf (" | %6.1f dB RMS\n", rmsDb (out, 0, (int) out.size()));
}
} // namespace

bool haveSoxInstalled()
{
    return std::system ("command -v sox >/dev/null 2>&1") == 0;
}

// NAME.wav in outDir and, with sox, its spectrogram NAME.png.
void writeWavAndSpectrogram (const juce::File& outDir, const juce::String& name, const std::vector<float>& out, bool haveSox)
{
    const auto wav = outDir.getChildFile (name + ".wav");
    writeWav (wav, out, rate);
    if (haveSox)
    {
        const auto png = outDir.getChildFile (name + ".png");
        const auto command = "sox '" + wav.getFullPathName() + "' -n spectrogram -x 1000 -y 513 -z 100 -t '" + name
                             + "' -o '" + png.getFullPathName() + "'";
        if (std::system (command.toRawUTF8()) != 0)
            std::printf ("  (sox could not draw %s)\n", png.getFileName().toRawUTF8());
    }
}

namespace
{
void riffSection (const juce::File& outDir)
{
    outDir.createDirectory();
    const auto riff = pluckedRiff (rate);
    writeWav (outDir.getChildFile ("riff_input.wav"), riff, rate);

    const bool haveSox = haveSoxInstalled();
    std::printf ("\nRiff: plucked strings, pedal on, \"High\"; octave bands (dB against the whole) and level.\n"
                 "WAVs%s in %s\n\n", haveSox ? " and spectrogram PNGs" : " (no sox: no spectrograms)",
                 outDir.getFullPathName().toRawUTF8());
    std::printf ("%-22s|", "band centre (Hz)");
    for (int c : { 63, 125, 250, 500, 1000, 2000, 4000, 8000, 16000 })
        std::printf (" %6d", c);
    std::printf ("\n");

    auto render = [&] (float knob, int cabinet, const juce::String& name, const char* label)
    {
        auto s = benchSettings();
        s.knob = knob;
        s.cabinet = cabinet;
        Rig rig (s);
        rig.play (silence (0.2, rate));
        const auto out = rig.play (riff);
        printBands (label, out);

        writeWavAndSpectrogram (outDir, name, out, haveSox);
    };

    printBands ("input", riff);
    for (float knob : { 0.0f, 2.5f, 5.0f, 7.5f, 10.0f })
        render (knob, 0, "riff_knob_" + juce::String (knob, 1), ("knob " + juce::String (knob, 1) + ", Modern").toRawUTF8());

    std::printf ("\n");
    render (5.0f, 1, "riff_knob_5.0_no_cabinet", "knob 5, no cabinet");
    render (5.0f, 3, "riff_knob_5.0_vintage", "knob 5, Vintage");
}
} // namespace

namespace
{
void printSummary()
{
    if (summary.empty())
        return;
    std::printf ("\nSummary: the worst figure of each goal at %.0f Hz, blocks of %d\n\n", rate, block);
    for (const auto& [name, w] : summary)
        std::printf ("%-60s %8.2f %-6s (goal %6.2f) %-4s at %s\n", name.c_str(), w.value, w.unit.c_str(), w.goal,
                     w.value <= w.goal ? "met" : "OVER", w.where.c_str());
}
} // namespace
} // namespace kd::sound::bench

int main (int argc, char** argv)
{
    using namespace kd::sound::bench;
    juce::ScopedJuceInitialiser_GUI juce;
    NullLogger quiet;
    juce::Logger::setCurrentLogger (&quiet);

    juce::File outDir = juce::File::getCurrentWorkingDirectory().getChildFile ("soundbench");
    std::set<std::string> sections;
    std::vector<int> blocks;
    for (int i = 1; i < argc; ++i)
    {
        const std::string arg = argv[i];
        if (arg == "--out" && i + 1 < argc)
            outDir = juce::File::getCurrentWorkingDirectory().getChildFile (argv[++i]);
        else if (arg == "--rate" && i + 1 < argc && std::atof (argv[i + 1]) >= 8000.0 && std::atof (argv[i + 1]) <= 384000.0)
            rate = std::atof (argv[++i]);
        else if (arg == "--block" && i + 1 < argc && std::atoi (argv[i + 1]) >= 1 && std::atoi (argv[i + 1]) <= 8192)
            blocks.push_back (std::atoi (argv[++i]));
        else if (arg == "sweep" || arg == "switch" || arg == "thd" || arg == "memory" || arg == "alias" || arg == "riff" || arg == "music"
                 || arg == "knobturn" || arg == "moves" || arg == "levels" || arg == "dc" || arg == "controls")
            sections.insert (arg);
        else
        {
            std::fprintf (stderr, "usage: %s [--out DIR] [--rate 8000..384000] [--block 1..8192 ...] [sweep] [switch] [thd] [memory] [alias]"
                                  " [riff] [music] [knobturn] [moves] [levels] [dc] [controls]\n", argv[0]);
            return 2;
        }
    }
    if (! blocks.empty())
        block = blocks.front(), knobTurnBlocks = blocks;
    const auto wanted = [&sections] (const char* s) { return sections.empty() || sections.count (s) > 0; };

    std::printf ("Sound bench: the whole processor offline, %.0f Hz, blocks of %d, mono guitar input, Modern cabinet\n", rate, block);

    const std::pair<const char*, std::function<void()>> all[] = {
        { "sweep", sweepSection }, { "switch", switchSection }, { "thd", thdSection },
        { "memory", memorySection }, { "alias", aliasSection }, { "riff", [&outDir] { riffSection (outDir); } },
        { "music", [&outDir] { musicSection (outDir); } },
        { "knobturn", knobTurnSection }, { "moves", knobMovesSection }, { "levels", levelsSection }, { "dc", dcSection }, { "controls", controlsSection },
    };
    for (const auto& [name, run] : all)
        if (wanted (name))
        {
            const auto start = cpuNow();
            run();
            std::printf ("(%s: %.0f s of CPU)\n", name, cpuNow() - start);
            std::fflush (stdout);
        }

    printSummary();

    juce::Logger::setCurrentLogger (nullptr);
    juce::DeletedAtShutdown::deleteAll();
    return 0;
}
