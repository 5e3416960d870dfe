#include "TunerSoundfont.h"

#include "TunerNotes.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>

namespace tunerbench
{
namespace
{
const char* const fontPath = "/usr/share/sounds/sf2/FluidR3_GM.sf2";
constexpr double noteSpacing = 3.0; // seconds between note-ons
constexpr double noteLength = 2.0;  // seconds from note-on to note-off, and the part measured

struct Voice
{
    const char* instrument;
    const char* name;
    int program; // General MIDI, from 0
    std::vector<int> notes;
};

std::vector<Voice> voices()
{
    const std::vector<int> guitar { 40, 45, 50, 55, 59, 64, 38, 36, 52, 57 };
    const std::vector<int> bass { 23, 24, 26, 28, 33, 38, 43, 31 };
    return { { "GM guitar", "nylon", 24, guitar },        { "GM guitar", "steel", 25, guitar },
             { "GM guitar", "jazz", 26, guitar },         { "GM guitar", "clean", 27, guitar },
             { "GM overdrive", "overdrive", 29, guitar }, { "GM distortion", "distortion", 30, guitar },
             { "GM bass", "acoustic bass", 32, bass },    { "GM bass", "finger bass", 33, bass },
             { "GM bass", "pick bass", 34, bass } };
}

// Interpolates by a whole factor with a windowed sinc (Blackman, 32 input
// samples either side), for rates above fluidsynth's.
std::vector<float> interpolate (const std::vector<float>& in, int factor)
{
    constexpr int half = 32;
    std::vector<float> out (in.size() * (size_t) factor, 0.0f);
    const double pi = juce::MathConstants<double>::pi;

    for (int phase = 0; phase < factor; ++phase)
    {
        std::vector<double> taps (2 * half);
        for (int k = -half; k < half; ++k)
        {
            const double x = (double) k + (double) phase / factor; // distance from the output, in input samples
            const double sinc = std::abs (x) < 1.0e-12 ? 1.0 : std::sin (0.95 * pi * x) / (pi * x);
            const double w = 0.42 + 0.5 * std::cos (pi * x / half) + 0.08 * std::cos (2.0 * pi * x / half);
            taps[(size_t) (k + half)] = 0.95 * sinc * w; // 0.95 of the input band, to keep clear of its edge
        }

        for (size_t i = 0; i < in.size(); ++i)
        {
            double sum = 0.0;
            for (int k = -half; k < half; ++k)
            {
                const auto j = (long) i - k;
                if (j >= 0 && j < (long) in.size())
                    sum += taps[(size_t) (k + half)] * (double) in[(size_t) j];
            }
            out[i * (size_t) factor + (size_t) phase] = (float) sum;
        }
    }

    return out;
}
} // namespace

std::vector<SampledNote> renderSoundfontNotes (double rate, std::string& whyNot)
{
    const juce::File font (fontPath);
    const juce::File fluidsynth ("/usr/bin/fluidsynth");

    if (! font.existsAsFile() || ! fluidsynth.existsAsFile())
    {
        whyNot = "fluidsynth or " + std::string (fontPath) + " is not installed";
        return {};
    }

    int factor = 1;
    while (rate / factor > 96000.0)
        ++factor;
    const int renderRate = (int) std::lround (rate / factor);

    // one MIDI file with every note, a program change before each
    juce::MidiMessageSequence track;
    constexpr double ticksPerSecond = 960.0 * 2.0; // 960 per quarter at 120 BPM
    std::vector<SampledNote> notes;
    double time = 0.5;
    int velocityToggle = 0;

    for (const auto& voice : voices())
        for (const int note : voice.notes)
        {
            const int velocity = velocityToggle++ % 2 == 0 ? 120 : 60; // hard and soft
            track.addEvent (juce::MidiMessage::programChange (1, voice.program), time * ticksPerSecond - 10.0);
            track.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) velocity), time * ticksPerSecond);
            track.addEvent (juce::MidiMessage::noteOff (1, note), (time + noteLength) * ticksPerSecond);

            SampledNote sampled;
            sampled.instrument = voice.instrument;
            sampled.label = std::string (voice.name) + (velocity > 100 ? " hard " : " soft ")
                            + juce::MidiMessage::getMidiNoteName (note, true, true, 4).toStdString();
            sampled.nominalHz = midiToHz (note);
            notes.push_back (sampled);
            time += noteSpacing;
        }

    track.updateMatchedPairs();
    juce::MidiFile midi;
    midi.setTicksPerQuarterNote (960);
    midi.addTrack (track);

    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("tuner_bench_" + juce::Uuid().toString());
    folder.createDirectory();
    const auto midiFile = folder.getChildFile ("notes.mid");
    const auto wavFile = folder.getChildFile ("notes.wav");

    {
        juce::FileOutputStream stream (midiFile);
        if (! stream.openedOk() || ! midi.writeTo (stream))
        {
            whyNot = "could not write " + midiFile.getFullPathName().toStdString();
            folder.deleteRecursively();
            return {};
        }
    }

    // no reverb or chorus: the sound font's dry notes
    juce::ChildProcess process;
    const juce::StringArray command { fluidsynth.getFullPathName(), "-ni", "-q", "-R", "0", "-C", "0", "-g", "0.5",
                                      "-r", juce::String (renderRate), "-F", wavFile.getFullPathName(),
                                      font.getFullPathName(), midiFile.getFullPathName() };
    if (! process.start (command, 0) || ! process.waitForProcessToFinish (300000) || ! wavFile.existsAsFile())
    {
        whyNot = "fluidsynth did not render the notes";
        folder.deleteRecursively();
        return {};
    }

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (wavFile));
    if (reader == nullptr || std::abs (reader->sampleRate - renderRate) > 0.5)
    {
        whyNot = "fluidsynth's output could not be read";
        folder.deleteRecursively();
        return {};
    }

    juce::AudioBuffer<float> audio ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (&audio, 0, audio.getNumSamples(), 0, true, true);
    reader.reset();
    folder.deleteRecursively();

    std::vector<float> mono ((size_t) audio.getNumSamples());
    for (int ch = 0; ch < audio.getNumChannels(); ++ch)
        for (int i = 0; i < audio.getNumSamples(); ++i)
            mono[(size_t) i] += audio.getSample (ch, i) / (float) audio.getNumChannels();

    if (factor > 1)
        mono = interpolate (mono, factor);

    time = 0.5;
    for (auto& note : notes)
    {
        const auto start = (size_t) std::lround (time * rate);
        const auto end = std::min (mono.size(), start + (size_t) std::lround (noteLength * rate));
        if (start < end)
            note.samples.assign (mono.begin() + (long) start, mono.begin() + (long) end);
        time += noteSpacing;
    }

    return notes;
}
} // namespace tunerbench
