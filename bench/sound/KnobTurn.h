#pragma once

#include "SoundRig.h"

#include <string>
#include <vector>

/*  The knob turned while a note rings: what the sound bench's "knobturn"
    section and the sound tests play and measure. A piece of music (a chord
    left to ring, or a palm-muted riff) plays through the whole processor
    while the knob moves as a player moves it (ramps across the whole range,
    jumps that leave a channel while it sounds and come back to it), and the
    output is searched for bursts: a 20 ms window louder than the sound just
    before and just after it. Message thread (the rig's); they allocate. */
namespace kd::sound::knobturn
{
// What is played: plucked strings, peak at `diDbfs`, and when its notes start.
struct Material
{
    std::string name;
    std::vector<float> samples;
    std::vector<double> onsets; // s
};

// An open E chord struck once at 0.1 s and left to ring, 9 s.
Material letRingChord (double diDbfs, double sampleRate);

// Palm-muted chugs on E and G power chords, eighth notes at 120 bpm, 9 s.
Material palmMutedRiff (double diDbfs, double sampleRate);

// How the knob ("Amp-Gain", 0..10) moves: where it starts, then at each time
// either jumps to a value or ramps linearly to it over `ramp` seconds.
struct KnobMove
{
    double time;  // s
    float knob;
    double ramp;  // s; 0: a jump
};

struct Motion
{
    std::string name;
    float start;
    std::vector<KnobMove> moves;
};

// Ramps 0 -> 10 and 10 -> 0 over 6 s (each after a start at 4, so that the
// middle channel was left while it played), and jumps that leave every
// channel while it sounds and come back to it.
std::vector<Motion> motions();

// The knob's position at time t (s) under a motion.
float knobAt (const Motion& motion, double t);

// The material through a rig made with `settings` (its knob set to the
// motion's start) while the knob follows the motion, as a player's hand or a
// host's automation moves it: a new value every 10 ms, or every block where
// blocks are longer.
struct Rendered
{
    std::vector<float> output; // the first output channel
    int latency = 0;           // the processor's, samples
};

Rendered play (RigSettings settings, const Material& material, const Motion& motion);

struct Burst
{
    double excessDb = -300.0; // the window's level over the louder of its neighbours
    double time = 0.0;        // where the window starts, s
    double levelDb = -300.0;  // the window's level, dB RMS
    double aroundDb = -300.0; // the louder neighbour's level, dB RMS
};

// The worst burst in an output: over every 20 ms window (5 ms apart), its
// level against the louder of the 20 ms window that ends 40 ms before it and
// the one that starts 40 ms after it, so a burst of up to 40 ms stands out
// against both sides. Windows that hold the start of a note (from 5 ms before
// it to 100 ms after, shifted by `latency` samples) are left out: a note's own
// attack rises above what came before it. Levels below -100 dBFS count as
// -100 dBFS (the gate's silence).
Burst worstBurst (const std::vector<float>& output, const std::vector<double>& onsets, int latency, double sampleRate);

// The goal: no window more than this above both sides.
constexpr double burstGoalDb = 6.0;
} // namespace kd::sound::knobturn
