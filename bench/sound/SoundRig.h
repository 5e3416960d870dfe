#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <vector>

class OrvixProcessor;

/*  The product processor as the standalone application runs it (stereo buses,
    a mono guitar input on the first channel, the chain as shipped), rendered
    offline in fixed blocks, with the player's controls. Message thread: make,
    set and play on the thread that runs JUCE's message loop; a rig plays from
    where the previous play() stopped. */
namespace kd::sound
{
struct RigSettings
{
    float knob = 4.0f;        // "Amp-Gain", 0..10
    bool pedal = true;
    bool high = true;         // "DSP-Quality": "High" (full models) or "Normal" (lighter ones)
    int cabinet = 0;          // 0 Modern, 1 none (the saturation stage then rests too), 3 Vintage
    bool gate = true;         // the input's noise gate, on as shipped
    double sampleRate = 48000.0;
    int blockSize = 256;
};

class Rig
{
public:
    explicit Rig (const RigSettings& settings);
    ~Rig();

    // Between blocks, as the player would: the knob ramps, the pedal and the
    // quality switch as the processor switches them.
    void setKnob (float knob);
    void setPedal (bool on);
    void setHigh (bool high);

    // Any of the processor's parameters, in its own units (dB, 0/1, 0..10).
    void setPlain (const juce::String& id, float value);

    // The cabinet choice as the editor sets it (0 Modern, 1 none, 3 Vintage).
    void setCabinet (int choice);

    // Plays the mono input; returns the first output channel.
    std::vector<float> play (const std::vector<float>& input);

    // Moves the knob and lets it settle before what is played next: the amp
    // rests on a silent input and its knob then stays where it was, so a soft
    // 110 Hz note (-40 dBFS, above the gate) carries the knob's ramp and any
    // change of channel, and silence after it lets the note's tail die and
    // the gate close, as before a pass that starts on a pick attack. 0.6 s.
    void settleKnob (float knob);

    double getSampleRate() const noexcept { return settings.sampleRate; }
    OrvixProcessor& getProcessor() noexcept { return *processor; }

private:
    RigSettings settings;
    std::unique_ptr<OrvixProcessor> processor;
    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;
};

// A held 110 Hz note at inputDbfs through a rig made with `settings` while the
// knob steps through `knobs` (the first is where the rig starts): the output
// level (dB RMS) 0.25-0.5 s after each move, 0.5 s per position.
std::vector<double> heldNoteLevels (RigSettings settings, double inputDbfs, const std::vector<float>& knobs);

// Across a blend stretch: a held note (110 Hz with its octave and fifth
// above, at inputDbfs) while the knob steps from `from` to `to` in steps of
// `step`, each step's sound 0.25-0.5 s after the move: the output level
// (dB RMS) and the level of each octave band from 125 Hz to 16 kHz (dB).
struct StretchPoint
{
    float knob;
    double levelDb;
    std::vector<double> bandsDb;
};

std::vector<StretchPoint> acrossStretch (RigSettings settings, double inputDbfs, float from, float to, float step);

// The largest change of sound between two neighbouring points: the larger of
// the level's change and the largest change of one band's level (dB), bands
// more than 50 dB under the loudest one aside.
double soundStepDb (const StretchPoint& a, const StretchPoint& b);

// Signals, mono, at the given rate.
std::vector<float> sine (double frequency, double dbfs, double seconds, double sampleRate);
std::vector<float> silence (double seconds, double sampleRate);
std::vector<float> join (std::initializer_list<std::vector<float>> parts);

// Writes a mono 24-bit WAV; returns false when it cannot.
bool writeWav (const juce::File& file, const std::vector<float>& samples, double sampleRate);
} // namespace kd::sound
