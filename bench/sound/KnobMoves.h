#pragma once

#include "SoundRig.h"

#include <map>
#include <string>
#include <tuple>
#include <vector>

/*  A fast knob move while the music plays, against the two settings it joins
    held still: what the sound bench's "moves" section and the sound tests
    play and measure. A riff plays through the whole processor; at `at` the
    knob jumps, or turns at an even speed, from one setting to another; the
    output's sample peak from the move's start to 0.3 s after its end is
    compared with the same stretch of the riff played with the knob held still
    at either end (and, for a turn, at each setting it passes on its way,
    every 0.5 of the dial: a turn plays them). Message thread (the rig's);
    they allocate. */
namespace kd::sound::moves
{
// One move of the knob ("Amp-Gain", 0..10): a jump when seconds is 0.
struct Move
{
    float from, to;
    double seconds;
};

// Where the move starts in the material, s.
constexpr double moveAt = 0.6;

// What follows the move's end and is judged with it, s.
constexpr double after = 0.3;

// The goal: the peak after a move at most this over the louder held setting.
constexpr double overshootGoalDb = 1.0;

// The riff the moves are played over: palm-muted chugs and open power chords
// on plucked strings, peak at diDbfs, moveAt + 1 s + `after` + 0.1 s long.
std::vector<float> material (double diDbfs, double sampleRate);

struct Overshoot
{
    double peakDb = -300.0;   // the moved render's sample peak over the judged stretch
    double heldDb = -300.0;   // the loudest held render's peak over the same stretch
    double excessDb() const { return peakDb - heldDb; }
};

// Renders and compares; the held renders are kept in `held` (by settings and
// knob) and reused. The knob moves as a host's automation moves it: a new
// value every 10 ms, or every block where blocks are longer.
class Judge
{
public:
    explicit Judge (const std::vector<float>& material) : input (material) {}

    Overshoot judge (const RigSettings& settings, const Move& move);

    // The whole material's output at a knob held still.
    const std::vector<float>& held (RigSettings settings, float knob);

    // The whole material's output under a move.
    std::vector<float> moved (RigSettings settings, const Move& move);

private:
    std::vector<float> input;
    int latency = 0;
    std::map<std::tuple<bool, bool, int, double, int>, std::vector<float>> heldRenders;
};
} // namespace kd::sound::moves
