// The tuner bench: plucked-string notes of its own (guitar and bass ranges,
// soft and hard plucks, drop tunings, bent notes, overdriven and distorted)
// through the tuner's feed, detector and display rule in blocks of 256 at every
// common device rate. Prints, per rate and instrument class, each figure beside
// its goal:
//   wrong     % of notes that show a wrong note after the first reading
//   10/5/2c   % of readings after the first within 10, 5 and 2 cents of the
//             note's repetition rate (measured on the rendered note)
//   median    median deviation of those readings, cents
//   loud      % of notes that show a wrong note so, on a tick where the input
//             is above -60 dBFS rms (over a window's length)
//   name      median time from the pluck to the reading from which the display
//             shows the note's own name on every later one, ms (the settle goal
//             is measured on it)
//   5c        median time from the pluck to the reading from which every later
//             one stays within 5 cents, ms (a stiff low string's pitch drifts
//             down by 10 to 25 cents over its first few hundred ms, and the
//             tuner follows it)
//   hang      after a chord: the longest time from the pluck to the last tick,
//             before the note is first shown, at which the display still shows
//             another note, ms
// Fixed seeds: the figures repeat from run to run.
//
// With fluidsynth and Debian's General MIDI sound font installed, sampled
// notes of its guitars and basses (nylon, steel, jazz, clean, overdrive,
// distortion; acoustic, finger and pick bass) join them.
//
// Low basses (B0 to A1) and high notes (E5 to E6) whose fundamental lies 10 to
// 20 dB under the 3rd partial have classes of their own, synthetic and sampled.
// Single notes picked right after a loud strummed chord (stopped, or ringing on
// 10 to 25 dB under the note; seven-string power chords and low notes among
// them) are judged from the first reading of a window
// that begins at the pluck; before it, the windows hold the chord.
// Seven-string low B1 and A1, notes fading fast into a -85 dBFS noise floor
// (judged on every tick into the floor alone after them) and notes over an
// offset on the input (0.01 to 0.2) have classes of their own too.
// A row of the notes under E2 gives the low notes' figures on their own, and
// a last table how many windows a NaN or an infinity in the input costs.
//
// Usage: bench_tuner [--verbose] [--no-soundfont] [--font SF2] [--only CLASS] [rate ...]
// (--verbose lists every note that shows a wrong note or settles late, with its
// readings; --only runs one instrument class; --font takes the sampled notes
// from another General MIDI sound font, such as TimGM6mb.sf2 or
// MuseScore_General.sf3, to check the figures on samples the tuner was not
// measured on)

#include "TunerNotes.h"
#include "TunerRig.h"
#include "TunerSoundfont.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

using namespace tunerbench;

namespace
{
constexpr int blockSize = 256;

std::vector<NoteSpec> makeNotes()
{
    std::vector<NoteSpec> notes;
    std::uint32_t seed = 1;

    auto add = [&] (const char* instrument, double midi, double cents, double inharmonicity, double drive, double brightAttack,
                    double brightHz = 1200.0, double brightWidth = 500.0, double hum = 0.0, double noise = 1.0e-5,
                    double fundamentalUnderThirdDb = 0.0) {
        for (const bool hard : { false, true })
        {
            NoteSpec spec;
            spec.instrument = instrument;
            spec.hz = midiToHz (midi) * std::pow (2.0, cents / 1200.0);
            spec.inharmonicity = inharmonicity;
            spec.pluckPosition = 0.11 + 0.03 * (double) (seed % 5); // 0.11 to 0.23 of the string
            spec.hard = hard;
            spec.level = hard ? 0.3 : 0.04;
            spec.drive = drive > 0.0 ? drive / spec.level * 0.3 : 0.0; // same saturation for soft and hard
            spec.brightAttack = hard ? brightAttack : 0.3 * brightAttack;
            spec.brightHz = brightHz;
            spec.brightWidth = brightWidth;
            spec.hum = hum;
            spec.noise = noise;
            spec.fundamentalUnderThirdDb = fundamentalUnderThirdDb;
            spec.seed = seed++;
            notes.push_back (spec);
        }
    };

    // guitar in standard, drop D and drop C tuning: open strings, 5th, 12th and
    // 17th frets, up to the 24th fret of the high E
    for (const double midi : { 40.0, 45.0, 50.0, 55.0, 59.0, 64.0, 38.0, 36.0, 47.0, 52.0, 57.0, 62.0, 67.0, 71.0, 76.0, 81.0, 88.0 })
        add ("guitar", midi, 0.0, midi < 53.0 ? 3.0e-5 : 6.0e-5, 0.0, 0.0);

    // bass: five-string low B, drop D and drop C, open strings and frets
    for (const double midi : { 23.0, 24.0, 26.0, 28.0, 31.0, 33.0, 36.0, 38.0, 43.0, 48.0, 55.0 })
        add ("bass", midi, 0.0, midi < 30.0 ? 2.0e-4 : 1.5e-4, 0.0, 0.0);

    // bent notes: off the tempered pitch by up to 45 cents
    const double bends[] = { -45.0, -20.0, -7.0, -3.0, 3.0, 7.0, 20.0, 45.0 };
    const double bentNotes[] = { 45.0, 52.0, 57.0, 62.0, 67.0, 71.0, 76.0, 50.0 };
    for (size_t i = 0; i < std::size (bends); ++i)
        add ("bent", bentNotes[i], bends[i], bentNotes[i] < 53.0 ? 3.0e-5 : 6.0e-5, 0.0, 0.0);

    // overdrive and distortion: the attack's upper partials dominate the first windows
    for (const double midi : { 40.0, 45.0, 50.0, 55.0, 59.0, 64.0, 38.0, 36.0, 52.0, 57.0, 69.0 })
        add ("overdrive", midi, 0.0, midi < 53.0 ? 3.0e-5 : 6.0e-5, 4.0, 0.6);

    for (const double midi : { 40.0, 45.0, 50.0, 55.0, 59.0, 64.0, 38.0, 36.0, 52.0, 57.0, 69.0 })
        add ("distortion", midi, 0.0, midi < 53.0 ? 3.0e-5 : 6.0e-5, 20.0, 1.0);

    // distorted notes whose attack rings a resonance near 1.1 kHz (a speaker's
    // or a pickup's): for the first windows one upper partial holds most of the
    // energy
    for (const double midi : { 45.0, 40.0, 38.0, 43.0, 48.0, 50.0, 57.0, 33.0 })
        add ("bright", midi, 0.0, midi < 53.0 ? 3.0e-5 : 6.0e-5, 8.0, 4.0, 1100.0, 120.0);

    // guitar and bass through a humming pickup and a noisy input: hum at -50 dBFS
    // (a quarter of a soft pluck's level) and noise at -66 dBFS
    for (const double midi : { 40.0, 45.0, 50.0, 55.0, 59.0, 64.0, 28.0, 23.0, 33.0, 38.0 })
        add ("noisy", midi, 0.0, midi < 30.0 ? 2.0e-4 : midi < 53.0 ? 3.0e-5 : 6.0e-5, 0.0, 0.0, 1200.0, 500.0, 0.003, 0.0005);

    // low basses whose fundamental a small cabinet or a microphone on an
    // upright's body hardly passes: 10 to 20 dB under the 3rd partial
    int weak = 0;
    for (const double midi : { 23.0, 24.0, 25.0, 26.0, 27.0, 28.0, 29.0, 30.0, 31.0, 32.0, 33.0 })
        add ("weak bass", midi, 0.0, 2.0e-4, 0.0, 0.0, 1200.0, 500.0, 0.0, 1.0e-5, 10.0 + 5.0 * (weak++ % 3));

    // bright high notes, 12th to 24th fret of the high E, clean and overdriven,
    // the fundamental 10 to 20 dB under the 3rd partial
    for (const double midi : { 76.0, 78.0, 79.0, 81.0, 83.0, 84.0, 86.0, 88.0 })
        for (const double drive : { 0.0, 4.0, 20.0 })
            add ("weak high", midi, 0.0, 6.0e-5, drive, drive > 0.0 ? 0.6 : 0.0, 1200.0, 500.0, 0.0, 1.0e-5,
                 10.0 + 5.0 * (weak++ % 3));

    // seven-string guitar: the low B1 and the drop A1, and the frets above them,
    // clean and overdriven
    for (const double midi : { 35.0, 33.0, 36.0, 37.0, 34.0 })
        for (const double drive : { 0.0, 4.0 })
            add ("7-string", midi, 0.0, 1.0e-4, drive, drive > 0.0 ? 0.6 : 0.0);

    // notes fading fast into a -85 dBFS noise floor, and the floor alone after
    // them: every tick must show the note's own name or none
    for (const double midi : { 40.0, 45.0, 50.0, 55.0, 59.0, 64.0, 69.0, 76.0, 81.0, 33.0, 28.0 })
    {
        add ("fading", midi, 0.0, midi < 30.0 ? 2.0e-4 : midi < 53.0 ? 3.0e-5 : 6.0e-5, 0.0, 0.0, 1200.0, 500.0, 0.0,
             std::pow (10.0, -85.0 / 20.0));
        for (auto it = notes.end() - 2; it != notes.end(); ++it)
        {
            it->seconds = 3.5;
            it->fadeDbPerSecond = 20.0 + 5.0 * (double) (it->seed % 3);
            it->floorSeconds = 1.0;
        }
    }

    // notes over an offset on the input, with a noise floor
    int offsets = 0;
    for (const double midi : { 40.0, 45.0, 33.0, 28.0, 64.0, 76.0 })
    {
        add ("offset", midi, 0.0, midi < 30.0 ? 2.0e-4 : midi < 53.0 ? 3.0e-5 : 6.0e-5, 0.0, 0.0, 1200.0, 500.0, 0.0,
             std::pow (10.0, -85.0 / 20.0));
        for (auto it = notes.end() - 2; it != notes.end(); ++it, ++offsets)
            it->dc = (offsets % 2 == 0 ? 1.0 : -1.0) * (0.01 + 0.05 * (double) (offsets % 4));
    }

    return notes;
}

// Single notes picked right after a loud strummed chord, the chord stopped by
// the hand or left ringing 15 to 25 dB under the note, clean, overdriven and
// distorted (over chord and note together), soft and hard.
struct AfterChord
{
    ChordThenNote spec;
    std::string label;
};

std::vector<AfterChord> makeAfterChord()
{
    struct Case
    {
        const char* chord;
        std::vector<double> strings;
        int noteString;
        double noteMidi;
        double drive;
        double residueDb; // under the note; 1e9: stopped
    };

    constexpr double stopped = 1.0e9;
    const Case cases[] = {
        { "E", { 40, 47, 52, 56, 59, 64 }, 1, 45, 0.0, 20.0 },       // open A string after an open E chord
        { "E", { 40, 47, 52, 56, 59, 64 }, 0, 40, 4.0, stopped },    // low E
        { "A", { 45, 52, 57, 61, 64 }, 0, 45, 4.0, 15.0 },           // overdriven A2 after an A chord
        { "A", { 45, 52, 57, 61, 64 }, 0, 47, 4.0, stopped },        // B2, 2nd fret of the A string
        { "G", { 43, 47, 50, 55, 59, 67 }, 2, 50, 0.0, stopped },    // open D string
        { "D", { 50, 57, 62, 66 }, 3, 64, 0.0, 20.0 },               // open high E
        { "C", { 48, 52, 55, 60, 64 }, 1, 50, 0.0, 25.0 },           // open D string
        { "F barre", { 41, 48, 53, 57, 60, 65 }, 4, 59, 0.0, stopped }, // open B string
        { "E5", { 40, 47, 52 }, 2, 50, 20.0, stopped },              // distorted power chord, then D3
        { "A5", { 45, 52, 57 }, 1, 55, 4.0, 20.0 },                  // G3, 5th fret of the D string
        { "drop D5", { 38, 45, 50 }, 0, 38, 20.0, 20.0 },            // distorted low D2
        { "bass E5", { 28, 35, 40 }, 0, 29, 0.0, 15.0 },             // bass double stop, then F1
        { "bass A5", { 33, 40, 45 }, 0, 31, 0.0, stopped },          // then G1 on the E string
        { "7-string B5", { 35, 42, 47 }, 0, 33, 4.0, stopped },     // overdriven power chord, then the low string dropped to A1
        { "7-string E5", { 40, 47, 52 }, 0, 35, 4.0, 20.0 },        // then the open low B1
        { "Em", { 40, 47, 52, 55, 59, 64 }, 1, 45, 0.0, 10.0 },     // open A string, the chord ringing 10 dB under it
    };

    std::vector<AfterChord> notes;
    std::uint32_t seed = 501;

    for (const auto& c : cases)
        for (const bool hard : { false, true })
        {
            AfterChord a;
            a.spec.chordMidi = c.strings;
            a.spec.noteString = c.noteString;
            a.spec.residueUnderNoteDb = c.residueDb;
            a.spec.chordSeconds = 0.6 + 0.1 * (double) (seed % 4);
            auto& n = a.spec.note;
            n.instrument = "after chord";
            n.hz = midiToHz (c.noteMidi);
            n.inharmonicity = c.noteMidi < 30.0 ? 2.0e-4 : c.noteMidi < 53.0 ? 3.0e-5 : 6.0e-5;
            n.pluckPosition = 0.11 + 0.03 * (double) (seed % 5);
            n.hard = hard;
            n.level = hard ? 0.3 : 0.04;
            n.drive = c.drive > 0.0 ? c.drive / n.level * 0.3 : 0.0;
            n.brightAttack = c.drive > 0.0 ? (hard ? 0.6 : 0.2) : 0.0;
            n.seed = seed++;

            char label[96];
            if (c.residueDb >= stopped)
                std::snprintf (label, sizeof (label), "%s, then %s stopped", c.chord, hard ? "hard" : "soft");
            else
                std::snprintf (label, sizeof (label), "%s, then %s -%.0f dB", c.chord, hard ? "hard" : "soft", c.residueDb);
            a.label = label;
            notes.push_back (a);
        }

    return notes;
}

struct Outcome
{
    std::string instrument;
    std::string label;
    NoteRun run;
};

double median (std::vector<double> values)
{
    if (values.empty())
        return std::nan ("");
    std::sort (values.begin(), values.end());
    const auto n = values.size();
    return n % 2 == 1 ? values[n / 2] : 0.5 * (values[n / 2 - 1] + values[n / 2]);
}

const char* noteName (int index)
{
    static const char* names[] = { "E", "F", "F#", "G", "G#", "A", "A#", "B", "C", "C#", "D", "D#" };
    return index >= 0 && index < 12 ? names[index] : "-";
}

struct Row
{
    int notes = 0, wrong = 0, wrongLoud = 0;
    std::vector<double> hang; // seconds, notes after other playing
    std::vector<double> errors;
    std::vector<double> settle;     // seconds, within 5 cents; never settled counts as infinitely late
    std::vector<double> nameSettle; // seconds, the note's own name shown; as settle
};

void printRow (const char* name, const Row& row, double settleGoalMs)
{
    auto within = [&] (double cents) {
        if (row.errors.empty())
            return 0.0;
        const auto n = std::count_if (row.errors.begin(), row.errors.end(), [&] (double e) { return std::abs (e) <= cents; });
        return 100.0 * (double) n / (double) row.errors.size();
    };

    std::vector<double> magnitudes;
    for (const auto e : row.errors)
        magnitudes.push_back (std::abs (e));

    const double wrong = row.notes > 0 ? 100.0 * row.wrong / row.notes : 0.0;
    auto settleText = [] (double ms) {
        char text[16];
        if (ms < 1.0e6)
            std::snprintf (text, sizeof (text), "%6.0f", ms);
        else
            std::snprintf (text, sizeof (text), "%6s", "never"); // most notes never settle
        return std::string (text);
    };
    const double settleMs = 1000.0 * median (row.settle);
    const double nameSettleMs = 1000.0 * median (row.nameSettle);
    const double wrongLoud = row.notes > 0 ? 100.0 * row.wrongLoud / row.notes : 0.0;
    char hang[24] = "      -    ";
    if (! row.hang.empty())
    {
        const double worst = 1000.0 * *std::max_element (row.hang.begin(), row.hang.end());
        std::snprintf (hang, sizeof (hang), "%7.0f %-3s", worst, worst <= 150.0 ? "ok" : "NO");
    }
    std::printf ("  %-13s %5d  %5.1f %-3s %5.1f %-3s %6.1f %6.1f %-3s %6.1f %7.2f  %s %-3s %s  %s\n", name, row.notes, wrong,
                 wrong <= 1.0 ? "ok" : "NO", wrongLoud, wrongLoud <= 1.0 ? "ok" : "NO", within (10.0), within (5.0),
                 within (5.0) >= 95.0 ? "ok" : "NO", within (2.0), median (magnitudes), settleText (nameSettleMs).c_str(),
                 nameSettleMs <= settleGoalMs ? "ok" : "NO", settleText (settleMs).c_str(), hang);
}
// Notes with a NaN, an infinity or a huge value in the input half a second in
// (one sample, or a whole block): how many windows after it read no pitch or a
// pitch more than 5 cents off before the tuner reads the note again.
void printFaults (double rate)
{
    struct Fault
    {
        const char* name;
        float value;
        int samples;
    };

    const Fault faults[] = { { "one NaN sample", std::numeric_limits<float>::quiet_NaN(), 1 },
                             { "a block of NaN", std::numeric_limits<float>::quiet_NaN(), blockSize },
                             { "one +Inf sample", std::numeric_limits<float>::infinity(), 1 },
                             { "a block of -Inf", -std::numeric_limits<float>::infinity(), blockSize },
                             { "one 1e30 sample", 1.0e30f, 1 } };

    std::printf ("  %-16s %-28s %s\n", "input fault", "windows lost (A2, E1, E4)", "goal <= 1");

    for (const auto& fault : faults)
    {
        int worst = 0;
        std::string lost;

        for (const double midi : { 45.0, 28.0, 64.0 })
        {
            NoteSpec spec;
            spec.hz = midiToHz (midi);
            spec.inharmonicity = midi < 30.0 ? 1.5e-4 : 3.0e-5;
            spec.hard = true;
            spec.level = 0.3;
            spec.seed = 77;
            auto note = renderNote (spec, rate);
            const double trueHz = measureRepetitionRate (note, rate, spec.hz);
            const double faultSeconds = 0.5;
            const auto at = (size_t) (faultSeconds * rate);
            for (int i = 0; i < fault.samples; ++i)
                note[at + (size_t) i] = fault.value;

            const auto run = runTuner (note, rate, trueHz, blockSize, 0.011);
            int windows = 0;
            bool back = false;
            for (const auto& r : run.readings)
            {
                if (r.seconds <= faultSeconds)
                    continue;
                if (r.pitch > 0.0f && std::abs (foldedCents (r.pitch, trueHz)) <= 5.0)
                {
                    back = true;
                    break;
                }
                ++windows;
            }

            if (! back)
                windows = 99;
            worst = std::max (worst, windows);
            lost += (lost.empty() ? "" : ", ") + (back ? std::to_string (windows) : std::string ("never"));
        }

        std::printf ("  %-16s %-28s %s\n", fault.name, lost.c_str(), worst <= 1 ? "ok" : "NO");
    }

}
// A silent input with an offset and a noise floor: the windows analysed in
// three seconds after which the display shows a note, per offset and floor.
void printSilentOffsets (double rate)
{
    std::printf ("  %-22s %-38s %s\n", "silent input, offset", "readings showing a note (-85/-70/-60)", "goal 0");

    for (const double dc : { 1.0e-4, 1.0e-3, -1.0e-2 })
    {
        std::string counts;
        int worst = 0;

        for (const double noiseDb : { -85.0, -70.0, -60.0 })
        {
            std::mt19937 engine (5);
            std::normal_distribution<double> gaussian;
            std::vector<float> input ((size_t) (3.0 * rate));
            for (auto& x : input)
                x = (float) (dc + std::pow (10.0, noiseDb / 20.0) * gaussian (engine));

            const auto run = runTuner (input, rate, 440.0, blockSize, 0.013, 0.0);
            int shown = 0;
            for (const auto& r : run.readings)
                shown += r.shownNote >= 0 ? 1 : 0;
            worst = std::max (worst, shown);
            counts += (counts.empty() ? "" : " / ") + std::to_string (shown) + " of " + std::to_string (run.readings.size());
        }

        char name[32];
        std::snprintf (name, sizeof (name), "%g", dc);
        std::printf ("  %-22s %-38s %s\n", name, counts.c_str(), worst == 0 ? "ok" : "NO");
    }
}
} // namespace

int main (int argc, char** argv)
{
    bool verbose = false;
    bool soundfont = true;
    std::string only;
    std::string font = defaultSoundFont;
    std::vector<double> rates;

    for (int i = 1; i < argc; ++i)
    {
        if (std::strcmp (argv[i], "--verbose") == 0)
            verbose = true;
        else if (std::strcmp (argv[i], "--no-soundfont") == 0)
            soundfont = false;
        else if (std::strcmp (argv[i], "--only") == 0 && i + 1 < argc)
            only = argv[++i];
        else if (std::strcmp (argv[i], "--font") == 0 && i + 1 < argc)
            font = argv[++i];
        else if (const double r = std::atof (argv[i]); r >= 8000.0)
            rates.push_back (r);
        else
        {
            std::fprintf (stderr, "usage: %s [--verbose] [--no-soundfont] [--font SF2] [--only CLASS] [rate ...]\n", argv[0]);
            return 2;
        }
    }

    if (rates.empty())
        rates = { 44100.0, 48000.0, 88200.0, 96000.0, 192000.0 };

    auto notes = makeNotes();
    auto afterChord = makeAfterChord();
    if (! only.empty())
    {
        notes.erase (std::remove_if (notes.begin(), notes.end(), [&] (const NoteSpec& n) { return n.instrument != only; }), notes.end());
        afterChord.erase (std::remove_if (afterChord.begin(), afterChord.end(),
                                          [&] (const AfterChord& n) { return n.spec.note.instrument != only; }),
                          afterChord.end());
    }

    std::printf ("Tuner: %zu synthetic plucked notes and %zu after a chord per rate, blocks of %d, display ticks at 30 Hz,\n"
                 "reference A = 440 Hz\n",
                 notes.size(), afterChord.size(), blockSize);
    std::printf ("Goals: wrong notes <= 1 %% (also on loud ticks), >= 95 %% of readings within 5 cents, median settle (to the\n"
                 "note's own name shown on every later reading; the time to within 5 cents is printed beside it) <= two\n"
                 "4096-sample windows (at the device rate, at 48 kHz for higher rates: 186 ms at 44.1 kHz, 171 ms above) for\n"
                 "every class, the previous note shown at most 150 ms into a new one; a NaN or an infinity in the input\n"
                 "costs at most one window.\n");

    for (const double rate : rates)
    {
        // sampled notes of the sound font, when fluidsynth is there
        std::vector<SampledNote> sampled;
        if (soundfont)
        {
            std::string whyNot;
            sampled = renderSoundfontNotes (rate, whyNot, font);
            if (! only.empty())
                sampled.erase (std::remove_if (sampled.begin(), sampled.end(), [&] (const SampledNote& n) { return n.instrument != only; }),
                               sampled.end());
            if (! whyNot.empty())
                std::printf ("\n(no sampled notes: %s)", whyNot.c_str());
        }

        // notes are rendered and run on three threads; results keep their order
        std::vector<Outcome> outcomes (notes.size() + afterChord.size() + sampled.size());
        std::atomic<size_t> next { 0 };
        auto work = [&] {
            for (size_t i; (i = next++) < outcomes.size();)
            {
                const double tickPhase = (double) (((i + 1) * 2654435761u) % 1000u) / 1000.0 / 30.0; // seeds count from 1

                if (i >= notes.size() + afterChord.size())
                {
                    const auto& note = sampled[i - notes.size() - afterChord.size()];
                    const double trueHz = measureRepetitionRate (note.samples, rate, note.nominalHz);
                    char label[96];
                    std::snprintf (label, sizeof (label), "%s %.2f Hz", note.label.c_str(), trueHz);
                    outcomes[i] = { note.instrument, label, runTuner (note.samples, rate, trueHz, blockSize, tickPhase) };
                    continue;
                }

                if (i >= notes.size())
                {
                    const auto& a = afterChord[i - notes.size()];
                    size_t pluck = 0;
                    const auto input = renderChordThenNote (a.spec, rate, pluck);
                    // the note's pitch, measured on the note alone
                    const double trueHz = measureRepetitionRate (renderNote (a.spec.note, rate), rate, a.spec.note.hz);
                    char label[128];
                    std::snprintf (label, sizeof (label), "%s %s %.2f Hz", a.label.c_str(),
                                   noteName ((int) std::lround (12.0 * std::log2 (trueHz / 440.0) + 5.0 + 1200.0) % 12), trueHz);
                    outcomes[i] = { a.spec.note.instrument, label, runTuner (input, rate, trueHz, blockSize, tickPhase, 0.7, pluck) };
                    continue;
                }

                const auto& spec = notes[i];
                const auto note = renderNote (spec, rate);
                const double trueHz = measureRepetitionRate (note, rate, spec.hz);
                char label[96];
                std::snprintf (label, sizeof (label), "%s %s %.2f Hz", spec.hard ? "hard" : "soft",
                               noteName ((int) std::lround (12.0 * std::log2 (trueHz / 440.0) + 5.0 + 1200.0) % 12), trueHz);
                outcomes[i] = { spec.instrument, label, runTuner (note, rate, trueHz, blockSize, tickPhase) };
            }
        };

        std::vector<std::thread> workers;
        for (int t = 0; t < 3; ++t)
            workers.emplace_back (work);
        for (auto& w : workers)
            w.join();

        const double settleGoalMs = 1000.0 * 2.0 * 4096.0 / std::min (rate, 48000.0);
        std::printf ("\n%.1f kHz (settle goal %.0f ms)\n", rate / 1000.0, settleGoalMs);
        std::printf ("  %-13s %5s  %9s %9s %6s %10s %6s %7s  %10s %6s  %11s\n", "class", "notes", "wrong %", "loud %", "10c %", "5c %",
                     "2c %", "median", "name ms", "5c ms", "hang ms");

        std::map<std::string, Row> rows;
        std::vector<std::string> order;
        Row all, low;

        for (const auto& o : outcomes)
        {
            if (rows.find (o.instrument) == rows.end())
                order.push_back (o.instrument);

            // under E2 (its lower half-semitone included): the low bass notes
            const bool underE2 = o.run.trueHz < midiToHz (39.5);
            std::vector<Row*> into { &rows[o.instrument], &all };
            if (underE2)
                into.push_back (&low);

            for (auto* row : into)
            {
                ++row->notes;
                row->wrong += o.run.wrongNote ? 1 : 0;
                row->wrongLoud += o.run.wrongLoud ? 1 : 0;
                if (o.run.afterPlaying)
                    row->hang.push_back (o.run.hangSeconds);
                const auto errors = o.run.errorsAfterFirst();
                row->errors.insert (row->errors.end(), errors.begin(), errors.end());
                row->settle.push_back (o.run.settleSeconds >= 0.0 ? o.run.settleSeconds : 1.0e9);
                row->nameSettle.push_back (o.run.nameSettleSeconds >= 0.0 ? o.run.nameSettleSeconds : 1.0e9);
            }
        }

        for (const auto& name : order)
            printRow (name.c_str(), rows[name], settleGoalMs);
        printRow ("under E2", low, settleGoalMs);
        printRow ("all", all, settleGoalMs);

        if (only.empty())
        {
            printFaults (rate);
            printSilentOffsets (rate);
        }

        if (verbose)
            for (const auto& o : outcomes)
                if (o.run.wrongNote || o.run.settleSeconds < 0.0 || o.run.settleSeconds * 1000.0 > settleGoalMs
                    || o.run.nameSettleSeconds < 0.0 || o.run.nameSettleSeconds * 1000.0 > settleGoalMs)
                {
                    std::printf ("    %-10s %-22s %s, name %.0f ms, 5c %.0f ms:", o.instrument.c_str(), o.label.c_str(),
                                 o.run.wrongNote ? "WRONG NOTE" : "late", 1000.0 * o.run.nameSettleSeconds, 1000.0 * o.run.settleSeconds);
                    for (const auto& r : o.run.readings)
                    {
                        // a reading of a window that begins before the pluck of a note after other playing
                        const char* before = o.run.afterPlaying && r.windowStartSeconds < 0.0 ? "*" : "";
                        if (r.pitch > 0.0f)
                            std::printf (" %.0f%s:%s%+.0f", 1000.0 * r.seconds, before, noteName (r.shownNote),
                                         foldedCents (r.pitch, o.run.trueHz));
                        else
                            std::printf (" %.0f%s:none", 1000.0 * r.seconds, before);
                    }
                    std::printf ("\n");
                }
    }

    return 0;
}
