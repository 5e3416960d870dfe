#pragma once

#include <string>
#include <vector>

// Sampled notes for the tuner bench: General MIDI guitars and basses of
// Debian's FluidR3 sound font (or another), rendered by fluidsynth (when both are installed)
// at the device rate (above 96 kHz, fluidsynth's limit, at a whole fraction of
// it and interpolated up).
namespace tunerbench
{
struct SampledNote
{
    std::string instrument; // class the bench reports under
    std::string label;
    double nominalHz = 0.0;
    double fundamentalUnderThirdDb = 0.0; // > 0: high-passed to leave the fundamental this far under the 3rd partial
    std::vector<float> samples; // mono, pluck at sample 0
};

constexpr const char* defaultSoundFont = "/usr/share/sounds/sf2/FluidR3_GM.sf2";

// Empty, with the reason in whyNot, when fluidsynth or the font is missing or
// the rendering failed. Another General MIDI font (TimGM6mb, MuseScore's) gives
// another set of samples of the same instruments.
std::vector<SampledNote> renderSoundfontNotes (double rate, std::string& whyNot, const std::string& fontPath = defaultSoundFont);
} // namespace tunerbench
