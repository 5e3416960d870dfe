#pragma once

#include <string>
#include <vector>

// Sampled notes for the tuner bench: General MIDI guitars and basses of
// Debian's FluidR3 sound font, rendered by fluidsynth (when both are installed)
// at the device rate (above 96 kHz, fluidsynth's limit, at a whole fraction of
// it and interpolated up).
namespace tunerbench
{
struct SampledNote
{
    std::string instrument; // class the bench reports under
    std::string label;
    double nominalHz = 0.0;
    std::vector<float> samples; // mono, pluck at sample 0
};

// Empty, with the reason in whyNot, when fluidsynth or the font is missing or
// the rendering failed.
std::vector<SampledNote> renderSoundfontNotes (double rate, std::string& whyNot);
} // namespace tunerbench
