#pragma once

#include <vector>

/*  Measures of rendered sound shared by the sound bench and the sound tests.
    Levels in dB relative to full scale (a full-scale sine reads -3.01 dB RMS),
    ratios in dB or per cent. Spectra use a 4-term Blackman-Harris window
    (side lobes below -92 dB, main lobe four bins either side), so components
    80 dB apart are told apart. Any thread; they allocate. */
namespace kd::sound
{
// RMS level in dB of samples [from, from + length).
double rmsDb (const std::vector<float>& x, int from, int length);

// Largest absolute second difference x[n] - 2 x[n-1] + x[n-2] for n in
// [from, from + length): what a click adds to, in a signal's own units.
double secondDifferencePeak (const std::vector<float>& x, int from, int length);

// Power spectrum (power per bin, window-weighted) of samples [from, from + 2^order).
std::vector<double> powerSpectrum (const std::vector<float>& x, int from, int order);

struct Harmonics
{
    double thdPercent = 0.0;   // sqrt (sum of harmonics 2.. up to 20 kHz) / fundamental
    double h2dBc = -300.0;     // second harmonic relative to the fundamental
    double h3dBc = -300.0;     // third harmonic relative to the fundamental
    double fundamentalDb = -300.0;
};

// Harmonic distortion of a steady tone of frequency f0 in samples [from, from + 2^order).
Harmonics harmonics (const std::vector<float>& x, int from, int order, double f0, double sampleRate);

struct Alias
{
    double levelDb = -300.0;   // strongest non-harmonic component relative to the fundamental
    double frequency = 0.0;    // where it is, Hz
};

// The strongest component of a steady tone's output that is neither the tone
// nor one of its harmonics, between `lowest` and `highest` Hz (0: half the
// rate): at these rates, an alias.
Alias strongestNonHarmonic (const std::vector<float>& x, int from, int order, double f0, double sampleRate,
                            double lowest = 20.0, double highest = 0.0);

// The mean (DC) of samples [from, from + length) in dB relative to full scale.
double meanDb (const std::vector<float>& x, int from, int length);

// Peak level in dB of samples [from, from + length); peak minus RMS is the crest factor.
double peakDb (const std::vector<float>& x, int from, int length);

// The share of the energy of samples [from, end) above `frequency`, in dB
// relative to all of it from 20 Hz up (averaged spectrum, frames of 4096).
double shareAboveDb (const std::vector<float>& x, int from, int end, double frequency, double sampleRate);

// How a struck chord rings on: the level 1.0-1.4 s after each strike against
// the level 0-0.1 s after it, in dB, averaged over the strikes (s, shifted by
// `delay` samples: the processor's latency).
double sustainDb (const std::vector<float>& x, const std::vector<double>& strikes, double sampleRate, int delay);

// Level in dB of each band [edges[i], edges[i+1]) of the averaged power
// spectrum of samples [from, end), in frames of 2^order overlapping by half.
std::vector<double> bandLevelsDb (const std::vector<float>& x, int from, int end, int order,
                                  double sampleRate, const std::vector<double>& edges);
} // namespace kd::sound
