#pragma once

// Small hand-made networks and a model source for the amp tests.

#include "dsp/LstmModelLoader.h"
#include "dsp/LstmTypes.h"

#include <juce_core/juce_core.h>

#include <map>
#include <random>
#include <string>

namespace amptest
{
/** Random weights of a modest size, so the state moves but does not saturate. */
inline kd::LstmWeightSet randomWeights (int H, int N, unsigned seed, float scale = 0.4f)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> dist (-scale, scale);

    kd::LstmWeightSet w;
    w.resize (H, N);
    for (auto* v : { &w.input, &w.recurrent, &w.bias, &w.dense })
        for (auto& x : *v)
            x = dist (rng);
    w.denseBias = dist (rng);
    return w;
}

/** A network whose output is close to scale * 0.01 * u0 for small inputs:
    input and output gates open, forget gate shut, and the candidate driven by
    the audio input alone. */
inline kd::LstmWeightSet nearlyLinearWeights (int H, int N, float scale)
{
    kd::LstmWeightSet w;
    w.resize (H, N);

    for (int j = 0; j < H; ++j)
    {
        w.gateBias (kd::inputGate, j) = 30.0f;
        w.gateBias (kd::outputGate, j) = 30.0f;
        w.gateBias (kd::forgetGate, j) = -30.0f;
    }

    w.inputWeight (kd::cellGate, 0, 0) = 0.01f;
    w.dense[0] = scale;
    return w;
}

/** A network that ignores its input and always outputs level. */
inline kd::LstmWeightSet constantWeights (int H, int N, float level)
{
    kd::LstmWeightSet w;
    w.resize (H, N);
    w.denseBias = level;
    return w;
}

/** Puts a set of named model texts in place of the embedded resources for the
    lifetime of the object; names it does not hold are missing. */
struct ScopedModelSource
{
    std::map<juce::String, std::string> texts;

    ScopedModelSource()
    {
        kd::setModelTextSource ([this] (const juce::String& name, std::string& text)
        {
            const auto it = texts.find (name);
            if (it == texts.end())
                return false;
            text = it->second;
            return true;
        });
    }

    ~ScopedModelSource() { kd::setModelTextSource (nullptr); }

    void add (const juce::String& name, const kd::LstmWeightSet& weights) { texts[name] = kd::lstmModelToJson (weights); }

    ScopedModelSource (const ScopedModelSource&) = delete;
    ScopedModelSource& operator= (const ScopedModelSource&) = delete;
};

/** Collects what is written to JUCE's logger while it exists. */
struct ScopedLogCapture : juce::Logger
{
    juce::StringArray lines;
    juce::Logger* previous = nullptr;

    ScopedLogCapture() : previous (juce::Logger::getCurrentLogger()) { juce::Logger::setCurrentLogger (this); }
    ~ScopedLogCapture() override { juce::Logger::setCurrentLogger (previous); }

    void logMessage (const juce::String& message) override { lines.add (message); }

    int count (const juce::String& start) const
    {
        int n = 0;
        for (const auto& line : lines)
            if (line.startsWith (start))
                ++n;
        return n;
    }
};
} // namespace amptest
