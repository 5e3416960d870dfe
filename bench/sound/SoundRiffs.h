#pragma once

#include <string>
#include <vector>

/*  Music-like guitar inputs the project makes itself, mono, deterministic:
    plucked strings synthesised here (Karplus-Strong strings with a pick and a
    magnetic pickup), and the same score rendered by fluidsynth with Debian's
    General MIDI soundfont where both are installed. Any thread; they allocate,
    and the fluidsynth rendering writes temporary files and runs a process. */
namespace kd::sound
{
// One note of a score; times in seconds, velocity 0..1.
struct ScoreNote
{
    double start, length;
    int midi;
    double velocity;
    bool muted; // palm-muted: heavy damping, darker pick
};

// About 8 s in E: power chords with palm-muted chugs, a single-note lick,
// then three open chords strummed down 1.5 s apart and left ringing.
std::vector<ScoreNote> guitarScore();

// When each strummed chord of guitarScore() is struck (its lowest string), s.
std::vector<double> guitarScoreStrikes();

// Length of guitarScore()'s rendering, s: the last note and its release.
double guitarScoreLength();

// About 9 s in E on a five-string bass, down to its low B (B0, 31 Hz): root
// notes with muted eighths, a walking line up to G2, then single notes and a
// double stop left to ring 1.5 s apart (E1, B0, A1 with E2).
std::vector<ScoreNote> bassScore();

// When each ringing note of bassScore() is struck, s.
std::vector<double> bassScoreStrikes();

// Length of a score's rendering, s: its last note and its release.
double scoreLength (const std::vector<ScoreNote>& score);

struct Riff
{
    std::string name;
    std::vector<float> samples;  // mono, peak at 0 dBFS
    std::vector<double> strikes; // s: chords that ring at least 1.5 s, to measure sustain on
};

// guitarScore() on plucked strings: several strings sound together, each
// with its pick position, pitch-dependent decay and a pick click at the
// attack, heard by a pickup at its place on the string (a comb), summed
// through the pickup's resonance (a coil into a cable: a peak near 4 kHz,
// then -12 dB/octave).
Riff pluckedGuitarRiff (double sampleRate);

// A score on the plucked strings of pluckedGuitarRiff, `seconds` long, peak at 0 dBFS.
std::vector<float> pluckedScore (const std::vector<ScoreNote>& score, double seconds, double sampleRate);

// A score rendered by fluidsynth with /usr/share/sounds/sf2/FluidR3_GM.sf2
// (reverb and chorus off), General MIDI program `program` (0-based: 25 steel-
// string acoustic, 26 jazz, 27 clean electric guitar, 34 picked bass), left
// and right summed; `strikes` are the score's ringing chords. Empty samples,
// and why in whyNot, when fluidsynth, the soundfont or the rendering is missing.
Riff fluidsynthRiff (int program, const std::string& name, const std::vector<ScoreNote>& score,
                     const std::vector<double>& strikes, double sampleRate, std::string& whyNot);

// Every riff the sound bench plays: the plucked strings, then fluidsynth's
// clean, jazz and steel-string guitars and picked bass; a fluidsynth riff that
// cannot be made is left out, with its name and why in `skipped`.
std::vector<Riff> benchRiffs (double sampleRate, std::vector<std::string>& skipped);

// x through a hard drive (tanh of ten times each sample): a dense piece with
// a crest factor of a few dB, as a distorted patch of a sample bank plays.
std::vector<float> drivenHard (std::vector<float> x);

// x scaled so that its peak sits at `dbfs`.
std::vector<float> withPeak (const std::vector<float>& x, double dbfs);

// A shorter riff of plucked strings (single notes, a palm-muted run and an
// open chord), about five seconds, peaks near -10 dBFS.
std::vector<float> pluckedRiff (double sampleRate);
} // namespace kd::sound
