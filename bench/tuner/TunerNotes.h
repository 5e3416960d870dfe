#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Plucked-string notes made for measuring the tuner: a modal string (partials
// stretched by inharmonicity, each decaying at its own rate, the pick position's
// comb, a small pitch glide at the attack), optionally through a waveshaper for
// overdriven and distorted sounds. Rendered at any device rate from the same
// description, so every rate hears the same note. Deterministic for a seed.
namespace tunerbench
{
struct NoteSpec
{
    std::string instrument;      // class the bench reports under ("guitar", "bass", "overdrive", ...)
    double hz = 110.0;           // fundamental at the end of the glide, detune included
    double inharmonicity = 1.0e-4; // B: partial n at n * hz * sqrt (1 + B n^2)
    double pluckPosition = 0.2;  // fraction of the string's length from the bridge
    bool hard = false;           // pick attack: brighter, louder, larger glide
    double level = 0.1;          // peak of the clean string before the waveshaper
    double drive = 0.0;          // waveshaper gain; 0 leaves the string clean
    double brightAttack = 0.0;   // extra energy, in the first ~100 ms, of the partials near brightHz
    double brightHz = 1200.0;    // centre of the bright attack's band
    double brightWidth = 500.0;  // its half width (Hz)
    double hum = 0.0;            // peak of mains hum (50 Hz and its harmonics) added to the note
    double noise = 1.0e-5;       // rms of white noise added to the note (the interface's floor)
    double fundamentalUnderThirdDb = 0.0; // > 0: a high-pass after the string and waveshaper (a small
                                          // speaker, a microphone close to the cone) leaves the
                                          // fundamental this far under the 3rd partial
    double seconds = 2.0;        // length of the note (the bench feeds silence after it)
    double fadeDbPerSecond = 0.0; // > 0: the string falls this much faster (a muted or dead string,
                                  // a short sustain), down into the noise
    double floorSeconds = 0.0;    // the input's floor (noise and hum) alone after the note
    double dc = 0.0;              // an offset on the input, as many interfaces have
    std::uint32_t seed = 1;
};

// Mono note at rate (Hz), seconds long, starting with the pluck at sample 0.
std::vector<float> renderNote (const NoteSpec& spec, double rate);

// A single note picked right after a loud chord, as a player checks one string
// after strumming: the chord's strings are hard plucks strummed from the
// lowest up, and the string the note is picked on stops at the pluck. Shortly
// before the pluck the hand lifts off or stops the others: within tens of
// milliseconds they fall to residueUnderNoteDb under the note's peak and ring
// on there under the note (infinity: stopped). The note's drive goes over the
// whole, as a pedal hears chord and note together; its noise and hum too.
struct ChordThenNote
{
    std::vector<double> chordMidi; // the chord's strings, lowest first
    int noteString = -1;           // index in chordMidi of the string the note is picked on; -1: none
    NoteSpec note;                 // the note (its seed also seeds the chord)
    double chordLevel = 0.25;      // peak of each of the chord's strings before the drive
    double strumSeconds = 0.012;   // between two strings of the strum
    double chordSeconds = 0.8;     // from the strum to the note's pluck
    double releaseBeforeSeconds = 0.05; // the hand lifts off or stops the chord this long before the pluck
    double residueUnderNoteDb = 1.0e9;  // where the chord's strings ring on, under the note's peak
};

// Chord and note at rate; pluckSample is where the note is picked.
std::vector<float> renderChordThenNote (const ChordThenNote& spec, double rate, size_t& pluckSample);

// Repetition rate (Hz) of the rendered note, measured on its steady part
// (0.3 s to 1.3 s) by normalised autocorrelation over whole periods near
// nominalHz; the tuner's readings are judged against it.
double measureRepetitionRate (const std::vector<float>& note, double rate, double nominalHz);

// Level in dB of the strongest component within 2 % of hz in the note's part
// from 0.1 s to 0.6 s (Hann-windowed), for comparing partials of one note.
double partialLevelDb (const std::vector<float>& note, double rate, double hz);

// Passes the note through a second-order high-pass whose corner is chosen so
// that its fundamental (near nominalHz) ends up underDb below its 3rd partial,
// as a small speaker or a microphone close to a bass's body or an amplifier's
// cone leaves it (two to four of them where one cannot).
// Returns the fundamental's level under the 3rd partial that it reached.
double weakenFundamental (std::vector<float>& note, double rate, double nominalHz, double underDb);

// Equal-tempered frequency (A4 = 440 Hz) of a MIDI note number.
double midiToHz (double midiNote);
} // namespace tunerbench
