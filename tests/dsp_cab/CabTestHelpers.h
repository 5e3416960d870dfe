#pragma once

#include "dsp/ImpulseResponse.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <nlohmann/json.hpp>

#include <random>
#include <string>
#include <vector>

namespace cabtest
{
// A network description of the saturation stage's shape (2-16-16-1) with seeded weights.
inline std::string makeNetworkJson (unsigned seed, float outputScale = 0.3f)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> dist (-1.0f, 1.0f);

    const auto matrix = [&] (int rows, int cols, float scale)
    {
        auto m = nlohmann::json::array();
        for (int i = 0; i < rows; ++i)
        {
            auto row = nlohmann::json::array();
            for (int j = 0; j < cols; ++j)
                row.push_back (dist (rng) * scale);
            m.push_back (row);
        }
        return m;
    };

    const auto layer = [&] (int in, int out, const char* activation, float scale)
    {
        return nlohmann::json { { "type", "dense" },
                                { "activation", activation },
                                { "shape", { nullptr, out } },
                                { "weights", { matrix (in, out, scale), matrix (1, out, 0.1f)[0] } } };
    };

    nlohmann::json model { { "in_shape", { nullptr, 2 } },
                           { "layers", { layer (2, 16, "tanh", 0.8f), layer (16, 16, "tanh", 0.5f),
                                         layer (16, 1, "", outputScale) } } };
    return model.dump();
}

// An impulse response from explicit channel contents.
inline kd::ImpulseResponse makeIR (const std::vector<std::vector<float>>& channels, double rate)
{
    juce::AudioBuffer<float> buffer ((int) channels.size(), channels.empty() ? 0 : (int) channels[0].size());
    for (size_t ch = 0; ch < channels.size(); ++ch)
        for (size_t i = 0; i < channels[ch].size(); ++i)
            buffer.setSample ((int) ch, (int) i, channels[ch][i]);

    kd::ImpulseResponse ir;
    ir.buffer.copyFrom (buffer);
    ir.sampleRate = rate;
    return ir;
}

// Seeded noise, one channel.
inline std::vector<float> noise (int n, unsigned seed, float level = 0.5f)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> dist (-level, level);
    std::vector<float> v ((size_t) n);
    for (auto& x : v)
        x = dist (rng);
    return v;
}

// Direct convolution of x with h, truncated to x's length.
inline std::vector<float> convolve (const std::vector<float>& x, const std::vector<float>& h)
{
    std::vector<float> y (x.size(), 0.0f);
    for (size_t n = 0; n < x.size(); ++n)
        for (size_t k = 0; k < h.size() && k <= n; ++k)
            y[n] += h[k] * x[n - k];
    return y;
}
} // namespace cabtest

#include <juce_audio_formats/juce_audio_formats.h>

namespace cabtest
{
// A 32-bit float WAV file in memory, as the embedded cabinets are stored.
inline juce::MemoryBlock makeWav (const std::vector<std::vector<float>>& channels, double rate)
{
    juce::AudioBuffer<float> buffer ((int) channels.size(), (int) channels[0].size());
    for (size_t ch = 0; ch < channels.size(); ++ch)
        buffer.copyFrom ((int) ch, 0, channels[ch].data(), (int) channels[ch].size());

    juce::MemoryBlock block;
    {
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (new juce::MemoryOutputStream (block, false), rate, (unsigned int) channels.size(), 32, {}, 0));
        writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples());
    }
    return block;
}

// A decaying noise burst: a stand-in cabinet response.
inline std::vector<float> cabinetLike (int n, unsigned seed)
{
    auto v = noise (n, seed, 1.0f);
    for (int i = 0; i < n; ++i)
        v[(size_t) i] *= std::exp (-6.0f * (float) i / (float) n);
    return v;
}
} // namespace cabtest
