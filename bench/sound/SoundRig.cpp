#include "SoundRig.h"

#include "processor/Identifiers.h"
#include "processor/OrvixProcessor.h"
#include "processor/ParameterIds.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>

namespace juce
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace kd::sound
{
namespace
{
void pumpMessages()
{
    for (int i = 0; i < 1000 && juce::dispatchNextMessageOnSystemQueue (true); ++i)
    {
    }
}
} // namespace

Rig::Rig (const RigSettings& s) : settings (s)
{
    processor = std::make_unique<OrvixProcessor>();

    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (juce::AudioChannelSet::stereo());
    layout.outputBuses.add (juce::AudioChannelSet::stereo());
    processor->setBusesLayout (layout);
    processor->getGuiState().setProperty (kd::ids::monoInputMode, true, nullptr);
    processor->updateChannelConfig();
    processor->setCabIrValue (settings.cabinet);

    setPlain (kd::params::ampGain.getParamID(), settings.knob);
    setPlain (kd::params::pedal.getParamID(), settings.pedal ? 1.0f : 0.0f);
    setPlain (kd::ids::dspQuality.getParamID(), settings.high ? 1.0f : 0.0f);

    processor->prepareToPlay (settings.sampleRate, settings.blockSize);
    pumpMessages(); // the module set-up prepareToPlay posts

    buffer.setSize (2, settings.blockSize);
}

Rig::~Rig()
{
    processor->releaseResources();
    processor.reset();
    pumpMessages();
}

void Rig::setPlain (const juce::String& id, float value)
{
    if (auto* p = processor->apvts.getParameter (id))
        p->setValueNotifyingHost (p->convertTo0to1 (value));
}

void Rig::setKnob (float knob) { setPlain (kd::params::ampGain.getParamID(), knob); }
void Rig::setPedal (bool on) { setPlain (kd::params::pedal.getParamID(), on ? 1.0f : 0.0f); }
void Rig::setHigh (bool high) { setPlain (kd::ids::dspQuality.getParamID(), high ? 1.0f : 0.0f); }

std::vector<float> Rig::play (const std::vector<float>& input)
{
    std::vector<float> output (input.size(), 0.0f);
    const auto block = settings.blockSize;

    // Whole blocks only: the last part block is padded with silence.
    for (size_t start = 0; start < input.size(); start += (size_t) block)
    {
        const auto n = (int) std::min<size_t> ((size_t) block, input.size() - start);
        buffer.clear();
        buffer.copyFrom (0, 0, input.data() + start, n);
        processor->processBlock (buffer, midi);
        midi.clear();
        std::copy (buffer.getReadPointer (0), buffer.getReadPointer (0) + n, output.begin() + (std::ptrdiff_t) start);
    }

    pumpMessages(); // what the processor hands to the message thread (cabinet loads, meters)
    return output;
}

std::vector<float> sine (double frequency, double dbfs, double seconds, double sampleRate)
{
    std::vector<float> x ((size_t) std::lround (seconds * sampleRate));
    const auto a = std::pow (10.0, dbfs / 20.0);
    const auto w = 2.0 * juce::MathConstants<double>::pi * frequency / sampleRate;
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = (float) (a * std::sin (w * (double) i));
    return x;
}

std::vector<float> silence (double seconds, double sampleRate)
{
    return std::vector<float> ((size_t) std::lround (seconds * sampleRate), 0.0f);
}

std::vector<float> join (std::initializer_list<std::vector<float>> parts)
{
    std::vector<float> all;
    for (const auto& p : parts)
        all.insert (all.end(), p.begin(), p.end());
    return all;
}

std::vector<float> pluckedRiff (double sampleRate)
{
    struct Note
    {
        double start, length; // seconds
        int midi;
        bool muted;           // palm-muted: heavy damping, darker pick
    };

    // In E: a low E, a palm-muted run, a climb, then an open E chord strummed down.
    static const Note notes[] = {
        { 0.00, 0.45, 40, false }, { 0.50, 0.14, 40, true }, { 0.66, 0.14, 40, true }, { 0.82, 0.14, 40, true },
        { 0.98, 0.30, 43, false }, { 1.30, 0.30, 45, false }, { 1.62, 0.14, 40, true }, { 1.78, 0.14, 40, true },
        { 1.94, 0.40, 47, false }, { 2.36, 0.40, 50, false }, { 2.78, 0.14, 40, true }, { 2.94, 0.14, 40, true },
        { 3.10, 1.90, 40, false }, { 3.115, 1.885, 47, false }, { 3.13, 1.87, 52, false },
        { 3.145, 1.855, 56, false }, { 3.16, 1.84, 59, false }, { 3.175, 1.825, 64, false },
    };

    std::vector<double> out ((size_t) std::lround (5.2 * sampleRate), 0.0);
    juce::uint32 seed = 12345u;
    auto noise = [&seed]
    {
        seed = seed * 1664525u + 1013904223u;
        return (double) (seed >> 8) / (double) (1u << 23) - 1.0;
    };

    for (const auto& note : notes)
    {
        const auto f = 440.0 * std::pow (2.0, (note.midi - 69) / 12.0);
        const auto period = sampleRate / f;
        const auto length = (int) period;
        const auto frac = period - length; // tuned by a first-order all-pass
        const auto allpass = (1.0 - frac) / (1.0 + frac);

        // The pluck: noise, softened by the pick, with the pick position's comb.
        std::vector<double> line ((size_t) length);
        double soft = 0.0;
        for (auto& v : line)
            v = soft += (note.muted ? 0.35 : 0.6) * (noise() - soft);
        const auto pick = std::max (1, length / 7);
        for (int i = length - 1; i >= pick; --i)
            line[(size_t) i] -= line[(size_t) (i - pick)];

        const auto loss = note.muted ? 0.93 : 0.9975;
        const auto brightness = note.muted ? 0.25 : 0.45; // loop low-pass: share of the newer sample
        const auto first = (size_t) std::lround (note.start * sampleRate);
        const auto count = (size_t) std::lround (note.length * sampleRate);
        const auto fade = (size_t) (0.01 * sampleRate); // the fretting hand lifts: 10 ms
        double prev = 0.0, apState = 0.0, apIn = 0.0;
        size_t pos = 0;

        for (size_t i = 0; i < count + fade && first + i < out.size(); ++i)
        {
            const auto y = line[pos];
            const auto lp = loss * (brightness * y + (1.0 - brightness) * prev);
            prev = y;
            const auto ap = allpass * (lp - apState) + apIn; // fractional part of the period
            apIn = lp;
            apState = ap;
            line[pos] = ap;
            pos = (pos + 1) % line.size();

            const auto gain = i < count ? 1.0 : 1.0 - (double) (i - count) / (double) fade;
            out[first + i] += gain * y * (note.muted ? 0.8 : 1.0);
        }
    }

    double peak = 1.0e-9;
    for (auto v : out)
        peak = std::max (peak, std::abs (v));
    const auto scale = std::pow (10.0, -10.0 / 20.0) / peak;

    std::vector<float> riff (out.size());
    for (size_t i = 0; i < out.size(); ++i)
        riff[i] = (float) (out[i] * scale);
    return riff;
}

bool writeWav (const juce::File& file, const std::vector<float>& samples, double sampleRate)
{
    file.deleteFile();
    auto stream = file.createOutputStream();
    if (stream == nullptr)
        return false;

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), sampleRate, 1, 24, {}, 0));
    if (writer == nullptr)
        return false;
    stream.release(); // the writer owns it now

    const float* channels[] = { samples.data() };
    return writer->writeFromFloatArrays (channels, 1, (int) samples.size());
}
} // namespace kd::sound
