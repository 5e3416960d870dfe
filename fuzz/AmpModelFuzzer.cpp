// The amp-model JSON loader. The first byte picks the network shape the text is
// read for: the four shapes the amp engines load (48 or 40 units, one or two
// inputs), or a small shape whose weights are then placed in a full-size
// network, so that mutated numbers reach the audio path too. A text that loads
// is played for a block through the network, whose output must stay finite.

#include "fuzz/FuzzSupport.h"

#include "dsp/LstmModel.h"

#include <array>
#include <cmath>
#include <string>

namespace
{
struct Shape
{
    int hidden, inputs;
};

constexpr std::array<Shape, 6> shapes { { { 48, 1 }, { 48, 2 }, { 40, 1 }, { 40, 2 }, { 4, 1 }, { 8, 2 } } };

// A set read for a smaller shape, zero-padded to 48 units and two inputs.
kd::LstmWeightSet padded (const kd::LstmWeightSet& small)
{
    kd::LstmWeightSet full;
    full.resize (48, 2);

    for (int gate = 0; gate < 4; ++gate)
    {
        for (int j = 0; j < small.hiddenSize; ++j)
        {
            for (int n = 0; n < small.numInputs; ++n)
                full.inputWeight (gate, j, n) = small.inputWeight (gate, j, n);

            for (int k = 0; k < small.hiddenSize; ++k)
                full.recurrentWeight (gate, j, k) = small.recurrentWeight (gate, j, k);

            full.gateBias (gate, j) = small.gateBias (gate, j);
        }
    }

    for (int j = 0; j < small.hiddenSize; ++j)
        full.dense[(size_t) j] = small.dense[(size_t) j];

    full.denseBias = small.denseBias;
    return full;
}

template <int H, int N, kd::LstmActivationSet A>
void play (const kd::LstmWeightSet& set)
{
    static LstmModel<H, N, A> model;
    model.setWeights (set);
    model.reset();

    constexpr int n = 256;
    std::array<float, n> x {}, gain {}, conditioning {};

    for (int i = 0; i < n; ++i)
    {
        x[(size_t) i] = 0.5f * std::sin (0.05f * (float) i);
        gain[(size_t) i] = 1.0f + 0.01f * (float) i;
        conditioning[(size_t) i] = 0.5f;
    }

    model.process (x.data(), n, gain.data(), conditioning.data());

    for (auto v : x)
        if (! std::isfinite (v))
            kd::fuzz::fail ("an amp network that loaded plays NaN or Inf");
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    kd::fuzz::initialise();

    if (size < 1)
        return 0;

    const auto shape = shapes[data[0] % shapes.size()];
    const std::string text (reinterpret_cast<const char*> (data) + 1, size - 1);

    // The loader reads through the model source; each input is a new source,
    // which also empties the loader's cache.
    kd::setModelTextSource ([&text] (const juce::String&, std::string& out) { out = text; return true; });

    kd::LstmWeightSet set;
    juce::String error;
    const auto loaded = kd::loadLstmWeightSet ("fuzz_model_json", shape.hidden, shape.inputs, set, error);
    kd::setModelTextSource (nullptr);

    if (! loaded)
        return 0;

    using kd::LstmActivationSet;

    if (shape.hidden == 48 && shape.inputs == 1)
        play<48, 1, LstmActivationSet::full> (set);
    else if (shape.hidden == 48)
        play<48, 2, LstmActivationSet::full> (set);
    else if (shape.hidden == 40 && shape.inputs == 1)
        play<40, 1, LstmActivationSet::light> (set);
    else if (shape.hidden == 40)
        play<40, 2, LstmActivationSet::light> (set);
    else
    {
        const auto full = padded (set);
        play<48, 2, LstmActivationSet::full> (full);
        play<48, 2, LstmActivationSet::light> (full);
    }

    return 0;
}
