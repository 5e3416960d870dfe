#pragma once

#include "modules/KD_core/tools/MetronomeEngine.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <BinaryData.h>

#include <memory>
#include <vector>

// Shared by the metronome tests: the click sounds as the engine plays them, and
// a block-by-block render that keeps what the tests look at.
namespace clicktest
{
inline juce::AudioBuffer<float> decodeEmbedded (const char* data, int size, double& rate)
{
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (
        wav.createReaderFor (new juce::MemoryInputStream (data, (size_t) size, false), true));
    juce::AudioBuffer<float> buffer ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (&buffer, 0, buffer.getNumSamples(), 0, true, true);
    rate = reader->sampleRate;
    return buffer;
}

// The click (or accent) of a sound set resampled to the device rate with
// 5-point Lagrange interpolation, as the engine prepares it.
inline std::vector<float> preparedSound (int set, bool accent, double deviceRate)
{
    static const char* const data[3][2] = {
        { BinaryData::Metronome1_click_wav, BinaryData::Metronome1_accent_wav },
        { BinaryData::Metronome2_click_wav, BinaryData::Metronome2_accent_wav },
        { BinaryData::Metronome3_click_wav, BinaryData::Metronome3_accent_wav },
    };
    static const int sizes[3][2] = {
        { BinaryData::Metronome1_click_wavSize, BinaryData::Metronome1_accent_wavSize },
        { BinaryData::Metronome2_click_wavSize, BinaryData::Metronome2_accent_wavSize },
        { BinaryData::Metronome3_click_wavSize, BinaryData::Metronome3_accent_wavSize },
    };

    double rate = 0.0;
    const auto source = decodeEmbedded (data[set][accent ? 1 : 0], sizes[set][accent ? 1 : 0], rate);
    const double ratio = rate / deviceRate;
    std::vector<float> out ((size_t) (source.getNumSamples() / ratio));
    juce::LagrangeInterpolator interpolator;
    interpolator.process (ratio, source.getReadPointer (0), out.data(), (int) out.size(), source.getNumSamples(), 0);
    return out;
}

struct Rendered
{
    std::vector<float> left;          // channel 0 of every block, joined
    std::vector<int> mainClickBlocks; // first sample of each block that raised clickFlag or accentFlag
    std::vector<int> mainClickBeats;  // clickedBeat at those blocks
    std::vector<bool> mainClickAccented;
};

// Renders blockSize-sample blocks until `total` samples are done, reading and
// clearing the notification flags after every block, as the manager would.
inline Rendered render (MetronomeEngine& engine, int blockSize, int total, int channels = 2)
{
    Rendered r;
    juce::AudioBuffer<float> block (channels, blockSize);

    for (int start = 0; start < total; start += blockSize)
    {
        block.clear();
        engine.render (block);

        for (int i = 0; i < blockSize; ++i)
            r.left.push_back (channels > 0 ? block.getSample (0, i) : 0.0f);

        const bool click = engine.clickFlag.exchange (false);
        const bool accent = engine.accentFlag.exchange (false);

        if (click || accent)
        {
            r.mainClickBlocks.push_back (start);
            r.mainClickBeats.push_back (engine.clickedBeat.load());
            r.mainClickAccented.push_back (accent);
        }
    }

    return r;
}

struct Onset
{
    int position;
    bool accent;
};

// Finds the clicks in a rendered signal whose click period is longer than the
// sounds, so each sound stands alone: an onset is where the output starts to
// equal the click or the accent sample exactly.
inline std::vector<Onset> findOnsets (const std::vector<float>& signal, const std::vector<float>& click,
                                      const std::vector<float>& accent)
{
    const auto firstNonZero = [] (const std::vector<float>& s)
    {
        for (size_t i = 0; i < s.size(); ++i)
            if (s[i] != 0.0f)
                return (int) i;
        return -1;
    };

    const auto matches = [&signal] (int at, const std::vector<float>& sound)
    {
        for (size_t k = 0; k < sound.size() && at + (int) k < (int) signal.size(); ++k)
            if (signal[(size_t) at + k] != sound[k])
                return false;
        return true;
    };

    const int clickLead = firstNonZero (click);
    const int accentLead = firstNonZero (accent);
    std::vector<Onset> onsets;
    int i = 0;

    while (i < (int) signal.size())
    {
        if (signal[(size_t) i] == 0.0f)
        {
            ++i;
            continue;
        }

        if (i - clickLead >= 0 && matches (i - clickLead, click))
        {
            onsets.push_back ({ i - clickLead, false });
            i += (int) click.size() - clickLead;
        }
        else if (i - accentLead >= 0 && matches (i - accentLead, accent))
        {
            onsets.push_back ({ i - accentLead, true });
            i += (int) accent.size() - accentLead;
        }
        else
        {
            onsets.push_back ({ -1, false }); // something that is neither sound
            ++i;
        }
    }

    return onsets;
}
} // namespace clicktest
