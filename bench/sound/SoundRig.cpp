/*
 * Runs the processor offline one block at a time and measures how its sound changes as the amp
 * knob moves. The constructor sets up buses and parameters before preparing the processor, and
 * play() then feeds it mono samples and collects the first output channel. Processor state carries
 * over from one play() to the next, so the measuring functions cut one long note into
 * block-aligned segments and change the knob between them. Work posted to the message thread runs
 * only when the rig pumps the queue: after preparing, after each play() and on destruction.
 */
#include "SoundRig.h"

#include "SoundMeasures.h"
#include "SoundRiffs.h"

#include "identifiers/Identifiers.h"
#include "processor/OrvixProcessor.h"
#include "identifiers/ParameterIds.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <cmath>

namespace juce
{
// Declared by hand to reach JUCE's own message dispatcher; the signature must match the library's
// definition, since only the linker ties the two together.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace kd::sound
{
namespace
{
void pumpMessages()
{
    // Passing true makes the call return at once when the queue is empty, which ends the loop. The
    // cap of 1000 stops messages that keep posting new ones from holding the rig here forever.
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

    // The starting values go in before prepareToPlay, so the processor is prepared with them
    // already set instead of having to move to them during the first blocks.
    setPlain (kd::params::ampGain.getParamID(), settings.knob);
    setPlain (kd::params::pedal.getParamID(), settings.pedal ? 1.0f : 0.0f);
    setPlain (kd::ids::dspQuality.getParamID(), settings.high ? 1.0f : 0.0f);
    setPlain (kd::params::gateEnable.getParamID(), settings.gate ? 1.0f : 0.0f);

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
    // An id the processor doesn't have is silently ignored. The host call takes a 0..1 value,
    // hence the conversion from the parameter's own units.
    if (auto* p = processor->apvts.getParameter (id))
        p->setValueNotifyingHost (p->convertTo0to1 (value));
}

void Rig::setKnob (float knob) { setPlain (kd::params::ampGain.getParamID(), knob); }
void Rig::setPedal (bool on) { setPlain (kd::params::pedal.getParamID(), on ? 1.0f : 0.0f); }
void Rig::setHigh (bool high) { setPlain (kd::ids::dspQuality.getParamID(), high ? 1.0f : 0.0f); }
void Rig::setCabinet (int choice) { processor->setCabIrValue (choice); }

std::vector<float> Rig::play (const std::vector<float>& input)
{
    std::vector<float> output (input.size(), 0.0f);
    const auto block = settings.blockSize;

    // Whole blocks only: the last part block is padded with silence.
    for (size_t start = 0; start < input.size(); start += (size_t) block)
    {
        // With blocks of 256, an input of 600 samples gives n = 256, 256 and 88. The processor
        // still advances by 768 samples and the last 168 of output are dropped, so callers that
        // need a seamless continuation pass whole multiples of the block size.
        const auto n = (int) std::min<size_t> ((size_t) block, input.size() - start);
        // processBlock works in place, so the buffer still holds the previous output; clearing it
        // also keeps the second channel silent.
        buffer.clear();
        buffer.copyFrom (0, 0, input.data() + start, n);
        processor->processBlock (buffer, midi);
        midi.clear();
        std::copy (buffer.getReadPointer (0), buffer.getReadPointer (0) + n, output.begin() + (std::ptrdiff_t) start);
    }

    pumpMessages(); // what the processor hands to the message thread (cabinet loads, meters)
    return output;
}

void Rig::settleKnob (float knob)
{
    setKnob (knob);
    // Rounds a duration to whole blocks so that play() pads nothing: at 48 kHz and 256 samples,
    // 0.3 s is 56.25 blocks, which becomes 56, or about 0.2987 s.
    const auto blocks = [this] (double seconds) { return std::round (seconds * settings.sampleRate / settings.blockSize) * settings.blockSize / settings.sampleRate; };
    play (sine (110.0, -40.0, blocks (0.3), settings.sampleRate));
    play (silence (blocks (0.3), settings.sampleRate));
}

// Takes the settings by value because the starting knob is overwritten with the first entry of
// `knobs`, which must not be empty.
std::vector<double> heldNoteLevels (RigSettings settings, double inputDbfs, const std::vector<float>& knobs)
{
    const auto blocksOf = [&settings] (double seconds)
    {
        // At 48 kHz and 256 samples, 0.5 s becomes 94 blocks (24064 samples) and 0.25 s becomes 47
        // (12032).
        return (int) std::lround (seconds * settings.sampleRate / settings.blockSize) * settings.blockSize;
    };
    const auto slice = [] (const std::vector<float>& x, int from, int length)
    {
        return std::vector<float> (x.begin() + from, x.begin() + from + length);
    };

    settings.knob = knobs.front();
    Rig rig (settings);

    const auto segment = blocksOf (0.5);
    const auto settle = blocksOf (0.25);
    // One continuous sine is cut up below, so its phase never jumps at a knob move. The extra 0.1
    // s covers the lead-in, which may round up past 0.5 s.
    const auto note = sine (110.0, inputDbfs, 0.5 + segment / settings.sampleRate * (double) knobs.size() + 0.1,
                            settings.sampleRate);
    // The lead-in's output is discarded, which keeps the note's onset out of the first
    // measurement.
    rig.play (slice (note, 0, blocksOf (0.5)));

    auto at = blocksOf (0.5);
    std::vector<double> level;
    for (auto knob : knobs)
    {
        rig.setKnob (knob);
        level.push_back (rmsDb (rig.play (slice (note, at, segment)), settle, segment - settle));
        at += segment;
    }
    return level;
}

std::vector<StretchPoint> acrossStretch (RigSettings settings, double inputDbfs, float from, float to, float step)
{
    const auto rate = settings.sampleRate;
    const auto blocksOf = [&settings] (double seconds)
    {
        return (int) std::lround (seconds * settings.sampleRate / settings.blockSize) * settings.blockSize;
    };

    std::vector<float> knobs;
    // Rounding the count and multiplying by the index avoid accumulated float error: 3 to 4 in
    // steps of 0.1 gives 10 steps and 11 positions, both ends included.
    const auto count = (int) std::lround ((to - from) / step);
    for (int i = 0; i <= count; ++i)
        knobs.push_back (from + step * (float) i);

    settings.knob = knobs.front();
    Rig rig (settings);

    const auto segment = blocksOf (0.5);
    const auto settle = blocksOf (0.25);
    const auto seconds = 0.5 + segment / rate * (double) knobs.size() + 0.1;
    auto note = sine (110.0, 0.0, seconds, rate);
    const auto octave = sine (220.0, -6.0, seconds, rate);
    const auto fifth = sine (330.0, -9.0, seconds, rate);
    for (size_t i = 0; i < note.size(); ++i)
        note[i] += octave[i] + fifth[i];
    // Scaled after the sum, so inputDbfs is the peak of the three tones together, not of the 110
    // Hz tone alone.
    note = withPeak (note, inputDbfs);

    std::vector<double> edges;
    // Each edge lies half an octave below a band centre: 88.4 Hz for 125 Hz, then doubling. At 48
    // kHz the last is about 11314 Hz; lower rates drop edges at or above half the rate.
    for (double f = 125.0 / std::sqrt (2.0); f < 16000.0 && f < 0.5 * rate; f *= 2.0)
        edges.push_back (f);

    auto at = blocksOf (0.5);
    rig.play ({ note.begin(), note.begin() + at });
    std::vector<StretchPoint> points;
    for (auto knob : knobs)
    {
        rig.setKnob (knob);
        const auto out = rig.play ({ note.begin() + at, note.begin() + at + segment });
        at += segment;
        points.push_back ({ knob, rmsDb (out, settle, segment - settle), bandLevelsDb (out, settle, segment, 12, rate, edges) });
    }
    return points;
}

double soundStepDb (const StretchPoint& a, const StretchPoint& b)
{
    auto step = std::abs (b.levelDb - a.levelDb);
    const auto loudest = std::max (*std::max_element (a.bandsDb.begin(), a.bandsDb.end()),
                                   *std::max_element (b.bandsDb.begin(), b.bandsDb.end()));
    // A band counts if it is loud enough in either point, so one that appears or vanishes is still
    // seen. With the loudest at -20 dB, a move from -80 to -65 counts as 15 dB, while -90 to -75
    // is ignored.
    for (size_t i = 0; i < a.bandsDb.size() && i < b.bandsDb.size(); ++i)
        if (std::max (a.bandsDb[i], b.bandsDb[i]) > loudest - 50.0)
            step = std::max (step, std::abs (b.bandsDb[i] - a.bandsDb[i]));
    return step;
}

std::vector<float> sine (double frequency, double dbfs, double seconds, double sampleRate)
{
    std::vector<float> x ((size_t) std::lround (seconds * sampleRate));
    // The level is the sine's peak, not its RMS: -40 dBFS gives an amplitude of 0.01.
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

bool writeWav (const juce::File& file, const std::vector<float>& samples, double sampleRate)
{
    // JUCE's file stream appends to an existing file, so the old one has to go first.
    file.deleteFile();
    auto stream = file.createOutputStream();
    if (stream == nullptr)
        return false;

    juce::WavAudioFormat wav;
    // The writer takes over the stream only when it is created successfully; until then the
    // unique_ptr keeps it, so a failure here still frees it.
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), sampleRate, 1, 24, {}, 0));
    if (writer == nullptr)
        return false;
    stream.release(); // the writer owns it now

    const float* channels[] = { samples.data() };
    return writer->writeFromFloatArrays (channels, 1, (int) samples.size());
}
} // namespace kd::sound
