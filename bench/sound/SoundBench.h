#pragma once

#include "SoundRig.h"

#include <cmath>
#include <string>
#include <vector>

/*  What the sound bench's sections share: the rendering rate and block, the
    row helpers, the goals the summary reports, and the pieces one section
    reuses from another. Message thread (the rig's). */
namespace kd::sound::bench
{
// The device rate and block every section renders at: 48 kHz and blocks of
// 256 unless chosen on the command line (--rate, --block).
inline double rate = 48000.0;
inline int block = 256;

// The blocks the knob-turn section renders in: 64, 256 and 1024 unless
// --block names others.
inline std::vector<int> knobTurnBlocks { 64, 256, 1024 };

// A rig's settings at the bench's rate and block, the chain as shipped.
inline RigSettings benchSettings()
{
    RigSettings s;
    s.sampleRate = rate;
    s.blockSize = block;
    return s;
}

// Samples in about `seconds`, a whole number of blocks, so every control
// change lands on a block boundary as it would from a host.
inline int blocksOf (double seconds)
{
    return (int) std::lround (seconds * rate / block) * block;
}

// CPU time of the whole process so far, s.
double cpuNow();

std::vector<float> slice (const std::vector<float>& x, int from, int length);

const char* quality (bool high);
const char* onOff (bool on);
const char* verdict (bool ok); // "  OVER" when a figure misses its goal

// The worst figure of a goal, for the summary: the larger the worse.
struct Worst
{
    double value = -1.0e9;
    std::string where;
    double goal = 0.0;
    std::string unit;

    void offer (double v, const std::string& w);
};

// The goal of that name (made on first use), with its limit and unit.
Worst& goal (const std::string& name, double limit, const std::string& unit);

// Knob 10, -12 dBFS sines at 3, 5, 7 and 9 kHz: one row of the aliasing table
// (cabinet 1: amp alone, whose figures count towards the aliasing goals).
void printAliasHeader();
void aliasRow (int cabinet, bool high, bool pedal);

// NAME.wav in outDir and, when sox is installed, its spectrogram NAME.png.
bool haveSoxInstalled();
void writeWavAndSpectrogram (const juce::File& outDir, const juce::String& name, const std::vector<float>& out, bool haveSox);

// Guitar riffs through the whole processor (MusicSection.cpp).
void musicSection (const juce::File& outDir);

// The knob turned while a note rings (KnobTurnSection.cpp).
void knobTurnSection();

// The knob moved fast while a riff plays: overshoot and peak (KnobMovesSection.cpp).
void knobMovesSection();

// The level against the knob at DI levels from -30 to -6 dBFS, and the
// output's peak at -6 dBFS (LevelsSection.cpp).
void levelsSection();

// The output's DC over a riff at every setting (DcSection.cpp).
void dcSection();

// The other controls moved while a chord rings, and a long silence after a
// hot chord (ControlsSection.cpp).
void controlsSection();
} // namespace kd::sound::bench
