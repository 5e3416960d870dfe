#include "TunerSoundfont.h"

#include "TunerNotes.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>

namespace tunerbench
{
namespace
{
constexpr double noteSpacing = 3.0; // seconds between note-ons
constexpr double noteLength = 2.0;  // seconds from note-on to note-off, and the part measured

struct Voice
{
    const char* instrument;
    const char* name;
    int program; // General MIDI, from 0
    std::vector<int> notes;
    bool weakFundamental = false; // through a high-pass that leaves the fundamental 10, 15 or 20 dB (in turn)
                                  // under the 3rd partial
};

std::vector<Voice> voices()
{
    const std::vector<int> guitar { 40, 45, 50, 55, 59, 64, 38, 36, 52, 57 };
    const std::vector<int> bass { 23, 24, 26, 28, 33, 38, 43, 31 };
    // every semitone from a five-string bass's low B0 to A1
    const std::vector<int> lowBass { 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33 };
    // E5 to E6: 12th to 24th fret of the high E string
    const std::vector<int> high { 76, 78, 79, 81, 83, 84, 86, 88 };
    return { { "GM guitar", "nylon", 24, guitar },
             { "GM guitar", "steel", 25, guitar },
             { "GM guitar", "jazz", 26, guitar },
             { "GM guitar", "clean", 27, guitar },
             { "GM overdrive", "overdrive", 29, guitar },
             { "GM distortion", "distortion", 30, guitar },
             { "GM bass", "acoustic bass", 32, bass },
             { "GM bass", "finger bass", 33, bass },
             { "GM bass", "pick bass", 34, bass },
             // low acoustic basses: the bowed contrabass, whose fundamental lies
             // 20 to 30 dB under its 2nd partial, and plucked ones heard through a
             // microphone or a small cabinet that passes little of the fundamental
             { "GM low bass", "contrabass", 43, lowBass },
             { "GM low bass", "miked pizzicato", 45, lowBass, true },
             { "GM low bass", "miked acoustic bass", 32, lowBass, true },
             { "GM low bass", "fretless", 35, lowBass },
             // bright high notes: the fundamental 10 to 20 dB under the 3rd partial
             { "GM high", "bright clean", 27, high, true },
             { "GM high", "bright jazz", 26, high, true },
             { "GM high", "bright overdrive", 29, high, true },
             { "GM high", "bright distortion", 30, high, true } };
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

std::vector<SampledNote> renderSoundfontNotes (double rate, std::string& whyNot, const std::string& fontPath)
{
    const auto font = juce::File::getCurrentWorkingDirectory().getChildFile (juce::String (fontPath));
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
    int weakToggle = 0;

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
            sampled.fundamentalUnderThirdDb = voice.weakFundamental ? 10.0 + 5.0 * (weakToggle++ % 3) : 0.0;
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
        if (note.fundamentalUnderThirdDb > 0.0)
            weakenFundamental (note.samples, rate, note.nominalHz, note.fundamentalUnderThirdDb);
        time += noteSpacing;
    }

    return notes;
}
} // namespace tunerbench
