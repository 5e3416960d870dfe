#include "SoundRiffs.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace kd::sound
{
namespace
{
constexpr double strumSpread = 0.012; // s between strings of a strummed chord
constexpr double releaseTail = 0.05;  // s of the last note's release kept

// A linear congruential generator: the same numbers on every platform and run.
struct Noise
{
    juce::uint32 seed;

    double next() // -1..1
    {
        seed = seed * 1664525u + 1013904223u;
        return (double) (seed >> 8) / (double) (1u << 23) - 1.0;
    }
};

void addChord (std::vector<ScoreNote>& score, double start, double length, std::initializer_list<int> strings,
               double velocity, bool muted, Noise& jitter)
{
    auto t = start;
    for (auto midi : strings)
    {
        score.push_back ({ t, length - (t - start), midi, std::clamp (velocity * (1.0 + 0.08 * jitter.next()), 0.05, 1.0), muted });
        t += strumSpread;
        velocity *= 0.96; // a downstroke loses a little force across the strings
    }
}

// Second-order sections (RBJ), direct form I, in double.
struct Biquad
{
    double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;

    static Biquad lowPass (double f, double q, double rate)
    {
        const auto w = 2.0 * juce::MathConstants<double>::pi * f / rate;
        const auto alpha = std::sin (w) / (2.0 * q);
        const auto c = std::cos (w);
        const auto a0 = 1.0 + alpha;
        Biquad b;
        b.b0 = (1.0 - c) / 2.0 / a0;
        b.b1 = (1.0 - c) / a0;
        b.b2 = b.b0;
        b.a1 = -2.0 * c / a0;
        b.a2 = (1.0 - alpha) / a0;
        return b;
    }

    static Biquad highPass (double f, double q, double rate)
    {
        const auto w = 2.0 * juce::MathConstants<double>::pi * f / rate;
        const auto alpha = std::sin (w) / (2.0 * q);
        const auto c = std::cos (w);
        const auto a0 = 1.0 + alpha;
        Biquad b;
        b.b0 = (1.0 + c) / 2.0 / a0;
        b.b1 = -(1.0 + c) / a0;
        b.b2 = b.b0;
        b.a1 = -2.0 * c / a0;
        b.a2 = (1.0 - alpha) / a0;
        return b;
    }

    double process (double x)
    {
        const auto y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
        x2 = x1, x1 = x, y2 = y1, y1 = y;
        return y;
    }
};

// One string plucked: a Karplus-Strong loop (delay line, one-zero loop
// filter, all-pass for the fractional period) excited by low-passed noise
// with the pick position's comb, plus the pick's click; added into `out`.
void pluck (std::vector<double>& out, const ScoreNote& note, double rate, Noise& noise)
{
    const auto f = 440.0 * std::pow (2.0, (note.midi - 69) / 12.0);
    constexpr double newer = 0.6;           // the loop filter's weight of the newer sample: string losses rising with frequency
    const auto period = rate / f - (1.0 - newer); // the loop filter delays low frequencies by 1 - newer samples
    const auto length = std::max (2, (int) std::floor (period - 0.1));
    const auto frac = period - length; // 0.1..1.1: the all-pass stays well-behaved
    const auto allpass = (1.0 - frac) / (1.0 + frac);

    // Ringing strings decay by 60 dB in about 8 s (low E) to 4 s (high E):
    // the loop gain per period that gives that; a palm mute stops a string in 0.15 s.
    const auto t60 = note.muted ? 0.15 : 12.0 * std::pow (2.0, -(note.midi - 40) / 24.0);
    const auto loss = std::pow (10.0, -3.0 * (rate / f) / (t60 * rate));

    // The pluck: noise through a one-pole low-pass (a pick's shape gives the
    // string a spectrum falling with frequency; a harder pick a brighter one,
    // a muted pick a darker one), with the comb of the pick's place.
    std::vector<double> line ((size_t) length);
    const auto pickCutoff = (300.0 + 1200.0 * note.velocity) * (note.muted ? 0.5 : 1.0); // Hz
    const auto hardness = 1.0 - std::exp (-2.0 * juce::MathConstants<double>::pi * pickCutoff / rate);
    double soft = 0.0, mean = 0.0;
    for (auto& v : line)
        mean += (v = soft += hardness * (noise.next() - soft));
    mean /= (double) length;
    for (auto& v : line)
        v -= mean;
    const auto pick = std::max (1, (int) std::lround (length * (0.12 + 0.05 * std::abs (noise.next()))));
    for (int i = length - 1; i >= pick; --i)
        line[(size_t) i] -= line[(size_t) (i - pick)];
    double peak = 1.0e-9;
    for (auto v : line)
        peak = std::max (peak, std::abs (v));
    for (auto& v : line)
        v *= note.velocity / peak;

    const auto first = (size_t) std::lround (note.start * rate);
    const auto count = (size_t) std::lround (note.length * rate);
    const auto fade = (size_t) (0.01 * rate); // the fretting hand lifts: 10 ms
    const auto click = (size_t) (0.002 * rate);
    const auto clickDecay = std::exp (-1.0 / (0.0007 * rate));
    const auto muteCoefficient = 1.0 - std::exp (-2.0 * juce::MathConstants<double>::pi * 900.0 / rate);
    double prev = 0.0, apState = 0.0, apIn = 0.0, clickEnvelope = 0.1 * note.velocity, clickPrev = 0.0, muted = 0.0;
    size_t pos = 0;
    std::vector<double> sound;

    for (size_t i = 0; i < count + fade && first + i < out.size(); ++i)
    {
        const auto y = line[pos];
        const auto lp = loss * (newer * y + (1.0 - newer) * prev);
        prev = y;
        const auto ap = allpass * (lp - apState) + apIn;
        apIn = lp;
        apState = ap;
        line[pos] = ap;
        pos = (pos + 1) % line.size();

        auto v = y;
        if (i < click) // the pick leaving the string: a short bright scrape, high-passed
        {
            const auto c = clickEnvelope * noise.next();
            v += c - clickPrev;
            clickPrev = c;
            clickEnvelope *= clickDecay;
        }
        if (note.muted) // the palm takes the highs off at once
            v = muted += muteCoefficient * (v - muted);

        const auto gain = i < count ? 1.0 : 1.0 - (double) (i - count) / (double) fade;
        sound.push_back (gain * v);
    }

    // The pickup hears the string at one place, a sixth of its length from
    // the bridge: the difference of the travelling waves that far apart, a
    // comb with notches at every sixth harmonic.
    const auto spacing = (size_t) std::max (1L, std::lround (period / 6.0));
    for (size_t i = 0; i < sound.size(); ++i)
        out[first + i] += sound[i] - 0.7 * (i >= spacing ? sound[i - spacing] : 0.0);
}

std::vector<float> normalised (const std::vector<double>& x)
{
    double peak = 1.0e-9;
    for (auto v : x)
        peak = std::max (peak, std::abs (v));
    std::vector<float> y (x.size());
    for (size_t i = 0; i < x.size(); ++i)
        y[i] = (float) (x[i] / peak);
    return y;
}

juce::String quoted (const juce::String& s)
{
    return "'" + s.replace ("'", "'\\''") + "'";
}
} // namespace

std::vector<ScoreNote> guitarScore()
{
    std::vector<ScoreNote> score;
    Noise jitter { 2718u };

    // Power chords (root, fifth, octave) with palm-muted chugs.
    addChord (score, 0.00, 0.45, { 40, 47, 52 }, 0.85, false, jitter);
    addChord (score, 0.50, 0.20, { 40, 47 }, 0.7, true, jitter);
    addChord (score, 0.75, 0.20, { 40, 47 }, 0.7, true, jitter);
    addChord (score, 1.00, 0.45, { 43, 50, 55 }, 0.85, false, jitter);
    addChord (score, 1.50, 0.23, { 45, 52, 57 }, 0.8, false, jitter);
    addChord (score, 1.75, 0.20, { 43, 50, 55 }, 0.75, false, jitter);
    addChord (score, 2.00, 0.45, { 40, 47, 52 }, 0.9, false, jitter);

    // A single-note lick in E minor pentatonic, then a held E.
    auto t = 2.50;
    for (auto midi : { 64, 67, 69, 71, 69, 67, 64, 62 })
    {
        score.push_back ({ t, 0.17, midi, std::clamp (0.75 + 0.1 * jitter.next(), 0.05, 1.0), false });
        t += 0.18;
    }
    score.push_back ({ t, 0.5, 64, 0.85, false });

    // Open chords strummed down and left to ring: E, A, G.
    const auto strikes = guitarScoreStrikes();
    addChord (score, strikes[0], 1.48, { 40, 47, 52, 56, 59, 64 }, 0.8, false, jitter);
    addChord (score, strikes[1], 1.48, { 45, 52, 57, 61, 64 }, 0.8, false, jitter);
    addChord (score, strikes[2], 1.50, { 43, 47, 50, 55, 59, 67 }, 0.8, false, jitter);
    return score;
}

std::vector<double> guitarScoreStrikes()
{
    return { 4.5, 6.0, 7.5 };
}

double guitarScoreLength()
{
    return scoreLength (guitarScore());
}

std::vector<ScoreNote> bassScore()
{
    std::vector<ScoreNote> score;
    Noise jitter { 31415u };
    const auto note = [&] (double start, double length, int midi, double velocity, bool muted)
    { score.push_back ({ start, length, midi, std::clamp (velocity * (1.0 + 0.08 * jitter.next()), 0.05, 1.0), muted }); };

    // Roots with muted eighths, down to the low B.
    note (0.00, 0.45, 28, 0.85, false);
    note (0.50, 0.20, 28, 0.7, true);
    note (0.75, 0.20, 28, 0.7, true);
    note (1.00, 0.45, 31, 0.85, false);
    note (1.50, 0.23, 33, 0.8, false);
    note (1.75, 0.20, 31, 0.75, false);
    note (2.00, 0.45, 23, 0.9, false);

    // A walking line up to G2 and back.
    auto t = 2.50;
    for (auto midi : { 28, 31, 33, 35, 38, 40, 43, 40, 35 })
    {
        note (t, 0.17, midi, 0.75, false);
        t += 0.18;
    }

    // Left to ring: E1, the low B, then A1 with E2.
    const auto strikes = bassScoreStrikes();
    note (strikes[0], 1.48, 28, 0.8, false);
    note (strikes[1], 1.48, 23, 0.85, false);
    note (strikes[2], 1.50, 33, 0.8, false);
    note (strikes[2] + strumSpread, 1.50 - strumSpread, 40, 0.75, false);
    return score;
}

std::vector<double> bassScoreStrikes()
{
    return { 4.5, 6.0, 7.5 };
}

double scoreLength (const std::vector<ScoreNote>& score)
{
    double end = 0.0;
    for (const auto& n : score)
        end = std::max (end, n.start + n.length);
    return end + releaseTail;
}

namespace
{
std::vector<float> pluckedScoreAt (const std::vector<ScoreNote>& score, double seconds, double sampleRate)
{
    std::vector<double> strings ((size_t) std::lround (seconds * sampleRate), 0.0);
    Noise noise { 12345u };
    for (const auto& note : score)
        pluck (strings, note, sampleRate, noise);

    // The pickup coil's resonance with the cable and the amp's input: a
    // peak near 4 kHz, then -12 dB/octave; and no DC.
    auto resonance = Biquad::lowPass (3200.0, 1.3, sampleRate);
    auto dcBlock = Biquad::highPass (60.0, 0.707, sampleRate);
    std::vector<double> pickup (strings.size());
    for (size_t i = 0; i < strings.size(); ++i)
        pickup[i] = dcBlock.process (resonance.process (strings[i]));

    return normalised (pickup);
}

} // namespace

// The strings sound at 48 kHz whatever the rate asked for: their loop filter
// works per sample, so made at another rate their upper harmonics would ring
// on differently (another instrument), and figures at different rates would
// not compare. At another rate the 48 kHz rendering is resampled.
std::vector<float> pluckedScore (const std::vector<ScoreNote>& score, double seconds, double sampleRate)
{
    constexpr double stringsRate = 48000.0;
    if (std::abs (sampleRate - stringsRate) < 0.5)
        return pluckedScoreAt (score, seconds, stringsRate);

    auto x = pluckedScoreAt (score, seconds, stringsRate);
    x.resize (x.size() + 256, 0.0f); // the interpolator reads ahead
    std::vector<float> y ((size_t) std::lround (seconds * sampleRate), 0.0f);
    juce::WindowedSincInterpolator interpolator;
    interpolator.process (stringsRate / sampleRate, x.data(), y.data(), (int) y.size());
    return y;
}

Riff pluckedGuitarRiff (double sampleRate)
{
    return { "plucked", pluckedScore (guitarScore(), guitarScoreLength(), sampleRate), guitarScoreStrikes() };
}

Riff fluidsynthRiff (int program, const std::string& name, const std::vector<ScoreNote>& score,
                     const std::vector<double>& strikes, double sampleRate, std::string& whyNot)
{
    Riff riff { name, {}, strikes };
    const juce::File soundfont ("/usr/share/sounds/sf2/FluidR3_GM.sf2");
    if (std::system ("command -v fluidsynth >/dev/null 2>&1") != 0)
        return whyNot = "fluidsynth is not installed", riff;
    if (! soundfont.existsAsFile())
        return whyNot = soundfont.getFullPathName().toStdString() + " is missing", riff;

    // The score as a MIDI file: 960 ticks a quarter at 120 bpm, 1920 ticks a second.
    constexpr double ticksPerSecond = 1920.0;
    juce::MidiMessageSequence track;
    track.addEvent (juce::MidiMessage::tempoMetaEvent (500000), 0.0);
    track.addEvent (juce::MidiMessage::programChange (1, program), 0.0);
    for (const auto& n : score)
    {
        const auto velocity = (juce::uint8) std::lround (20.0 + 107.0 * n.velocity);
        track.addEvent (juce::MidiMessage::noteOn (1, n.midi, velocity), std::round (n.start * ticksPerSecond));
        track.addEvent (juce::MidiMessage::noteOff (1, n.midi), std::round ((n.start + n.length) * ticksPerSecond));
    }
    track.addEvent (juce::MidiMessage::endOfTrack(), std::round (scoreLength (score) * ticksPerSecond));
    track.updateMatchedPairs();

    juce::MidiFile midi;
    midi.setTicksPerQuarterNote (960);
    midi.addTrack (track);

    juce::TemporaryFile midiFile (".mid"), wavFile (".wav");
    {
        juce::FileOutputStream stream (midiFile.getFile());
        if (! stream.openedOk() || ! midi.writeTo (stream))
            return whyNot = "cannot write " + midiFile.getFile().getFullPathName().toStdString(), riff;
    }

    // Float samples: no dither, so every run renders the same.
    const auto command = "fluidsynth -n -i -q -R 0 -C 0 -g 0.5 -r " + juce::String ((int) sampleRate) + " -O float -T wav -F "
                         + quoted (wavFile.getFile().getFullPathName()) + " " + quoted (soundfont.getFullPathName()) + " "
                         + quoted (midiFile.getFile().getFullPathName()) + " >/dev/null 2>&1";
    if (std::system (command.toRawUTF8()) != 0)
        return whyNot = "fluidsynth failed", riff;

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (new juce::FileInputStream (wavFile.getFile()), true));
    if (reader == nullptr || reader->lengthInSamples <= 0 || std::abs (reader->sampleRate - sampleRate) > 0.5)
        return whyNot = "fluidsynth wrote no readable WAV at the rate asked", riff;

    const auto length = (int) std::lround (scoreLength (score) * sampleRate);
    juce::AudioBuffer<float> buffer ((int) reader->numChannels, length);
    buffer.clear();
    reader->read (&buffer, 0, (int) std::min<juce::int64> (length, reader->lengthInSamples), 0, true, true);

    std::vector<double> mono ((size_t) length, 0.0);
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = 0; i < length; ++i)
            mono[(size_t) i] += (double) buffer.getSample (c, i);

    riff.samples = normalised (mono);
    return riff;
}

std::vector<Riff> benchRiffs (double sampleRate, std::vector<std::string>& skipped)
{
    struct Sampled
    {
        int program;
        const char* name;
        bool bass;
    };
    static const Sampled sampled[] = { { 27, "clean", false }, { 26, "jazz", false }, { 25, "steel", false }, { 34, "bass", true } };

    std::vector<Riff> riffs { pluckedGuitarRiff (sampleRate) };
    for (const auto& [program, name, bass] : sampled)
    {
        std::string whyNot;
        auto riff = fluidsynthRiff (program, name, bass ? bassScore() : guitarScore(), bass ? bassScoreStrikes() : guitarScoreStrikes(),
                                    sampleRate, whyNot);
        if (riff.samples.empty())
            skipped.push_back (std::string (name) + ": " + whyNot);
        else
            riffs.push_back (std::move (riff));
    }
    return riffs;
}

std::vector<float> drivenHard (std::vector<float> x)
{
    for (auto& v : x)
        v = std::tanh (10.0f * v);
    return x;
}

std::vector<float> withPeak (const std::vector<float>& x, double dbfs)
{
    float peak = 1.0e-9f;
    for (auto v : x)
        peak = std::max (peak, std::abs (v));
    const auto scale = (float) std::pow (10.0, dbfs / 20.0) / peak;
    std::vector<float> y (x.size());
    for (size_t i = 0; i < x.size(); ++i)
        y[i] = x[i] * scale;
    return y;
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

} // namespace kd::sound
