/*
 * Tests the LSTM model and its JSON loader against independent expectations. Weights come from a
 * fixture file, from seeded random sets or from a named text source, and pass through the parser
 * or straight into a model. A plain scalar inference gives the expected output, and the same
 * signals then go through each kernel the CPU can run, one channel at a time and in pairs. Since
 * process works in place and carries state from call to call, the helpers copy their input and use
 * fresh or reset models wherever two runs are compared.
 */
#include <gtest/gtest.h>

#include "AmpTestModels.h"

#include "dsp/LstmModel.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <random>
#include <vector>

namespace
{
using kd::LstmActivationSet;

// KD_SOURCE_DIR must be a string literal, as it is joined to the path at compile time. JUCE
// returns an empty string for a file it cannot read, and Json::parse throws on empty text.
std::string fixtureText()
{
    return juce::File (KD_SOURCE_DIR "/tests/dsp_amp/fixtures/lstm_h8_n2.json").loadFileAsString().toStdString();
}

// Reference inference written straight from the model's definition, one unit at
// a time, with the scalar forms of the activations.
std::vector<float> referenceRun (const kd::LstmWeightSet& w, LstmActivationSet set, const std::vector<float>& input,
                                 const std::vector<float>& gain, const std::vector<float>& conditioning)
{
    // z holds the sums gate by gate, H units each, so unit j of gate q sits at q * H + j: with H =
    // 8, gate 2 and unit 3 use slot 19.
    const int H = w.hiddenSize, N = w.numInputs;
    std::vector<float> h ((size_t) H, 0.0f), c ((size_t) H, 0.0f), z (4 * (size_t) H), out;

    for (size_t s = 0; s < input.size(); ++s)
    {
        // Both values are always set up, but the sum below reads the first N of them, so a
        // one-input network never sees the conditioning.
        const float u[2] = { input[s] * gain[s], conditioning[s] };

        // The sums of all four gates must be finished before any unit is updated: they read h from
        // the previous sample, and the loop further down overwrites it.
        for (int q = 0; q < 4; ++q)
            for (int j = 0; j < H; ++j)
            {
                float sum = w.gateBias (q, j);
                for (int n = 0; n < N; ++n)
                    sum += w.inputWeight (q, j, n) * u[n];
                for (int k = 0; k < H; ++k)
                    sum += w.recurrentWeight (q, j, k) * h[(size_t) k];
                z[(size_t) (q * H + j)] = sum;
            }

        float y = w.denseBias;
        for (int j = 0; j < H; ++j)
        {
            const auto f = kd::lstmSigmoid (z[(size_t) (kd::forgetGate * H + j)], set);
            const auto i = kd::lstmSigmoid (z[(size_t) (kd::inputGate * H + j)], set);
            const auto o = kd::lstmSigmoid (z[(size_t) (kd::outputGate * H + j)], set);
            const auto g = kd::lstmTanh (z[(size_t) (kd::cellGate * H + j)], set);
            // The order matters: the new cell value needs the old one, and the hidden value is
            // taken from the new cell value. The dense sum then uses the new hidden value, so the
            // output has no extra sample of delay.
            c[(size_t) j] = f * c[(size_t) j] + i * g;
            h[(size_t) j] = o * kd::lstmTanh (c[(size_t) j], set);
            y += w.dense[(size_t) j] * h[(size_t) j];
        }

        out.push_back (y);
    }

    return out;
}

struct Signal
{
    std::vector<float> input, gain, conditioning;
};

// Gives a noisy sine with a gain that swings between 0.5 and 1.5 and a conditioning value that
// climbs from 0 towards 1, reaching 0.5 at sample 1500 of 3000. seed and phase change the audio,
// phase also the gain, while the conditioning depends on position and length alone. A fixed seed
// makes repeated calls return the same signal.
Signal testSignal (int length, unsigned seed = 3, float phase = 0.0f)
{
    Signal s;
    std::mt19937 rng (seed);
    std::normal_distribution<float> noise (0.0f, 0.05f);
    for (int i = 0; i < length; ++i)
    {
        s.input.push_back (0.8f * std::sin ((float) i * 0.031f + phase) + noise (rng));
        s.gain.push_back (1.0f + 0.5f * std::sin ((float) i * 0.002f + phase));
        s.conditioning.push_back ((float) i / (float) length);
    }
    return s;
}

// Returns the output and leaves the model in its final state, which callers go on to compare.
// There is no reset here, so a used model continues from where it was. The last block may be
// short: 3000 samples in blocks of 64 give 46 full blocks and one of 56.
template <typename Model>
std::vector<float> runModel (Model& model, const Signal& s, int blockSize = 64)
{
    auto x = s.input;
    for (size_t start = 0; start < x.size(); start += (size_t) blockSize)
    {
        const auto n = std::min ((size_t) blockSize, x.size() - start);
        model.process (x.data() + start, (int) n, s.gain.data() + start, s.conditioning.data() + start);
    }
    return x;
}

// Runs one network size through each available kernel and holds it to three standards: near the
// scalar reference, bit-equal between the two wide kernels, and nearly the same alone as in a
// pair.
template <int H, int N, LstmActivationSet A>
void expectKernelsMatchReference (unsigned seed)
{
    using Model = LstmModel<H, N, A>;
    const auto weights = amptest::randomWeights (H, N, seed);
    const auto signal = testSignal (3000);
    const auto expected = referenceRun (weights, A, signal.input, signal.gain, signal.conditioning);

    // every build of the kernel this CPU runs (the best one is the widest)
    std::vector<float> avx2Output;

    // avx2 has to come before best: where best turns out to be the sixteen-float kernel, its
    // output is compared with the avx2 output stored in the earlier round.
    for (auto choice : { Model::KernelChoice::portable, Model::KernelChoice::avx2, Model::KernelChoice::best })
    {
        auto model = std::make_unique<Model>();
        model->setWeights (weights);
        // A refused choice means this CPU cannot run that kernel, so it is skipped rather than
        // counted as a failure.
        if (! model->useKernel (choice))
            continue;

        // The trace names the width really in use, as best does not say which kernel was picked.
        SCOPED_TRACE (kd::lstmKernelName (model->getKernelWidth()));
        const auto actual = runModel (*model, signal);

        // the sixteen-float sums and activations give the eight-float ones' bits,
        // so the sound does not depend on the CPU that plays it
        if (model->getKernelWidth() == kd::LstmKernelWidth::avx2)
        {
            avx2Output = actual;
        }
        else if (model->getKernelWidth() == kd::LstmKernelWidth::avx512 && ! avx2Output.empty())
        {
            // Comparing bytes is stricter than comparing floats, since it also tells 0 from -0.
            EXPECT_EQ (std::memcmp (actual.data(), avx2Output.data(), actual.size() * sizeof (float)), 0);
        }

        float worst = 0.0f;
        for (size_t i = 0; i < actual.size(); ++i)
            worst = std::max (worst, std::abs (actual[i] - expected[i]));

        // the kernels sum in another order (and fuse multiply-adds where the
        // CPU has them); the output stays this close to the reference
        EXPECT_LT (worst, 2.0e-5f);

        // Two channels in one pass (left on the signal, right on another with
        // its own gains and conditioning, each model with its own state): each
        // channel comes out as the same kernel gives it alone, and both stay
        // as close to the reference.
        const auto other = testSignal (3000, 7, 0.3f);
        const auto expectedOther = referenceRun (weights, A, other.input, other.gain, other.conditioning);
        // The second channel first runs alone to give its expected output. Its kernel choice needs
        // no check, because the same choice was just accepted for the first model.
        auto right = std::make_unique<Model>();
        right->setWeights (weights);
        right->useKernel (choice);
        // A pair runs on one set of weights, so this must hold before processPair is called.
        ASSERT_TRUE (model->sharesWeightsWith (*right));
        const auto aloneOther = runModel (*right, other);

        // A new model is used for the left channel because the first one must keep its final state
        // for the comparison at the end.
        auto left = std::make_unique<Model>();
        left->setWeights (weights);
        left->useKernel (choice);
        // The solo run left its state behind; without this reset the right channel would start the
        // pair from sample 3000 instead of from silence. The weights stay loaded.
        right->reset();

        auto x = signal.input;
        auto y = other.input;
        for (size_t start = 0; start < x.size(); start += 64)
        {
            const auto n = (int) std::min ((size_t) 64, x.size() - start);
            left->processPair (*right, x.data() + start, y.data() + start, n, signal.gain.data() + start,
                               other.gain.data() + start, signal.conditioning.data() + start,
                               other.conditioning.data() + start);
        }

        // Two measures are kept apart: the distance to the same kernel run alone, which must be
        // tiny, and the distance to the reference, which may be as large as for a single channel.
        float pairWorst = 0.0f, pairReferenceWorst = 0.0f;
        for (size_t i = 0; i < x.size(); ++i)
        {
            pairWorst = std::max ({ pairWorst, std::abs (x[i] - actual[i]), std::abs (y[i] - aloneOther[i]) });
            pairReferenceWorst = std::max ({ pairReferenceWorst, std::abs (x[i] - expected[i]), std::abs (y[i] - expectedOther[i]) });
        }

        // the pair takes every sum's terms in the single kernel's order
        EXPECT_LE (pairWorst, 1.0e-6f);
        EXPECT_LT (pairReferenceWorst, 2.0e-5f);
        // The output may differ by 1e-6, but the left state may not differ at all, so a deviation
        // cannot feed back and grow. Comparing bytes works while the state is plain data without
        // unset padding.
        EXPECT_EQ (std::memcmp (&left->getState(), &model->getState(), sizeof (model->getState())), 0);
    }
}

// A run cut into blocks of any length, each block through the channel alone
// or together with a second channel, gives each channel the output and state
// of one uncut run on its own, to the bit: a kernel that carries work from one
// step into the next must finish it at the end of every call.
template <int H, int N, LstmActivationSet A>
void expectCutRunsMatchOneRun (unsigned seed)
{
    using Model = LstmModel<H, N, A>;
    const auto weights = amptest::randomWeights (H, N, seed);
    const auto left = testSignal (700, 5);
    const auto right = testSignal (700, 6, 0.7f);

    struct Cut
    {
        const char* name;
        int length;
        bool pairEveryOtherBlock; // else every block runs as a pair
    };

    // The lengths mix odd and even and run from a single step per call up to 255, which cuts 700
    // samples into 255, 255 and 190. Taking turns between alone and paired also checks that either
    // path can pick up the state the other left.
    const Cut cuts[] = {
        { "blocks of 1, paired", 1, false },
        { "blocks of 2, alone and paired in turn", 2, true },
        { "blocks of 3, paired", 3, false },
        { "blocks of 5, alone and paired in turn", 5, true },
        { "blocks of 17, paired", 17, false },
        { "blocks of 64, alone and paired in turn", 64, true },
        { "blocks of 255, paired", 255, false },
    };

    for (auto choice : { Model::KernelChoice::portable, Model::KernelChoice::avx2, Model::KernelChoice::best })
    {
        auto wholeLeft = std::make_unique<Model>();
        auto wholeRight = std::make_unique<Model>();
        wholeLeft->setWeights (weights);
        wholeRight->setWeights (weights);
        if (! wholeLeft->useKernel (choice) || ! wholeRight->useKernel (choice))
            continue;

        SCOPED_TRACE (kd::lstmKernelName (wholeLeft->getKernelWidth()));
        // Passing the full length as the block size makes this one uncut call, the yardstick for
        // the cuts below.
        const auto expectedLeft = runModel (*wholeLeft, left, (int) left.input.size());
        const auto expectedRight = runModel (*wholeRight, right, (int) right.input.size());

        for (const auto& cut : cuts)
        {
            SCOPED_TRACE (cut.name);
            auto a = std::make_unique<Model>();
            auto b = std::make_unique<Model>();
            a->setWeights (weights);
            b->setWeights (weights);
            a->useKernel (choice);
            b->useKernel (choice);

            auto x = left.input;
            auto y = right.input;
            int block = 0;

            for (size_t start = 0; start < x.size(); start += (size_t) cut.length, ++block)
            {
                const auto n = (int) std::min ((size_t) cut.length, x.size() - start);

                // Even blocks go alone and odd ones as a pair: with length 2, samples 0 and 1 run
                // alone, 2 and 3 together, and so on.
                if (cut.pairEveryOtherBlock && block % 2 == 0)
                {
                    a->process (x.data() + start, n, left.gain.data() + start, left.conditioning.data() + start);
                    b->process (y.data() + start, n, right.gain.data() + start, right.conditioning.data() + start);
                }
                else
                {
                    a->processPair (*b, x.data() + start, y.data() + start, n, left.gain.data() + start,
                                    right.gain.data() + start, left.conditioning.data() + start,
                                    right.conditioning.data() + start);
                }
            }

            // No tolerance is allowed here, for the outputs or for the states, so a step left
            // unfinished at a block's end shows up even if its effect is too small to hear.
            EXPECT_EQ (std::memcmp (x.data(), expectedLeft.data(), x.size() * sizeof (float)), 0);
            EXPECT_EQ (std::memcmp (y.data(), expectedRight.data(), y.size() * sizeof (float)), 0);
            EXPECT_EQ (std::memcmp (&a->getState(), &wholeLeft->getState(), sizeof (a->getState())), 0);
            EXPECT_EQ (std::memcmp (&b->getState(), &wholeRight->getState(), sizeof (b->getState())), 0);
        }
    }
}

using Json = nlohmann::json;

// File row block of each of the model's gates: input, forget, cell candidate, output.
struct GateBlock
{
    const char* name;
    int gate;
    int fileBlock;
};

// The model's gate numbers are named rather than written out, so the table stays right if their
// order changes; the block numbers belong to the file format and must not follow them.
const GateBlock gateBlocks[] = {
    { "input gate", kd::inputGate, 0 },
    { "forget gate", kd::forgetGate, 1 },
    { "cell candidate", kd::cellGate, 2 },
    { "output gate", kd::outputGate, 3 },
};
} // namespace

TEST (LstmModelLoader, FileGateBlocksMapOntoTheModelsGates)
{
    const auto text = fixtureText();
    ASSERT_FALSE (text.empty());
    const auto doc = Json::parse (text);
    const auto& sd = doc["state_dict"];

    constexpr int H = 8;
    auto model = std::make_unique<LstmModel<H, 2, LstmActivationSet::full>>();
    kd::LstmWeightSet set;
    juce::String error;
    // The weights go through both the parser and setWeights before they are read back, so a swap
    // of rows or gates in either one is caught.
    ASSERT_TRUE (kd::parseLstmModelJson (text, H, 2, set, error)) << error;
    model->setWeights (set);

    for (const auto& block : gateBlocks)
    {
        SCOPED_TRACE (block.name);

        for (int j = 0; j < H; ++j)
        {
            // The file stacks the four gates in one matrix of 4 * H rows: unit 3 of the cell
            // candidate, block 2, is row 2 * 8 + 3 = 19.
            const auto row = (size_t) (block.fileBlock * H + j);

            // column 0 multiplies the scaled audio, column 1 the conditioning value
            for (int n = 0; n < 2; ++n)
                EXPECT_EQ (model->getInputWeight (block.gate, j, n), sd["rec.weight_ih_l0"][row][(size_t) n].get<float>());

            for (int k = 0; k < H; ++k)
                EXPECT_EQ (model->getRecurrentWeight (block.gate, j, k), sd["rec.weight_hh_l0"][row][(size_t) k].get<float>());

            // The file has two bias vectors where the model keeps their sum. Each is turned into a
            // float before adding, because a sum made in double and rounded once could differ in
            // the last bit.
            EXPECT_EQ (model->getBias (block.gate, j),
                       sd["rec.bias_ih_l0"][row].get<float>() + sd["rec.bias_hh_l0"][row].get<float>());
        }
    }

    // lin.weight is a matrix with a single row, hence the [0] before the unit.
    for (int j = 0; j < H; ++j)
        EXPECT_EQ (model->getDenseWeight (j), sd["lin.weight"][0][(size_t) j].get<float>());
    EXPECT_EQ (model->getDenseBias(), sd["lin.bias"][0].get<float>());
}

TEST (LstmModelLoader, WrittenWeightsReadBackUnchanged)
{
    // Exact equality asks the writer for enough digits; nine significant ones are what it takes to
    // bring any float back unchanged.
    const auto weights = amptest::randomWeights (8, 2, 11);
    kd::LstmWeightSet readBack;
    juce::String error;
    ASSERT_TRUE (kd::parseLstmModelJson (kd::lstmModelToJson (weights), 8, 2, readBack, error)) << error;

    EXPECT_EQ (readBack.input, weights.input);
    EXPECT_EQ (readBack.recurrent, weights.recurrent);
    EXPECT_EQ (readBack.bias, weights.bias);
    EXPECT_EQ (readBack.dense, weights.dense);
    EXPECT_EQ (readBack.denseBias, weights.denseBias);
}

// Each broken file is refused with a reason, and the weights already in the
// model stay exactly as they were: nothing half-loaded, no exception.
TEST (LstmModelLoader, BrokenFilesAreRefusedAndLeaveTheWeightsAlone)
{
    const auto good = Json::parse (fixtureText());

    struct Case
    {
        const char* name;
        std::function<std::string()> text;
    };

    // Wraps an edit into a function that makes the broken text when called. The inner lambda holds
    // its own copy of the good document and edits a further copy, so one case cannot spoil the
    // next.
    const auto edited = [&good] (std::function<void (Json&)> edit)
    {
        return [good, edit]
        {
            auto doc = good;
            edit (doc);
            return doc.dump();
        };
    };

    // Most cases break one thing in an otherwise valid file, so a refusal points at a single
    // check. Shapes are wrong in both directions, too short and too long, and in depth, as with
    // the flat dense weights. 1.0e300 is valid JSON and fits a double, but lies beyond the largest
    // float, about 3.4e38.
    const Case cases[] = {
        { "empty text", [] { return std::string(); } },
        { "not JSON", [] { return std::string ("{\"state_dict\": [1, 2"); } },
        { "JSON array at top", [] { return std::string ("[1, 2, 3]"); } },
        { "missing state_dict", edited ([] (Json& d) { d.erase ("state_dict"); }) },
        { "missing recurrent weights", edited ([] (Json& d) { d["state_dict"].erase ("rec.weight_hh_l0"); }) },
        { "missing dense bias", edited ([] (Json& d) { d["state_dict"].erase ("lin.bias"); }) },
        { "too few input-weight rows", edited ([] (Json& d) { d["state_dict"]["rec.weight_ih_l0"].erase (0); }) },
        { "input weights for one input", edited ([] (Json& d) { for (auto& r : d["state_dict"]["rec.weight_ih_l0"]) r.erase (1); }) },
        { "one short recurrent row", edited ([] (Json& d) { d["state_dict"]["rec.weight_hh_l0"][5].erase (0); }) },
        { "recurrent rows for 6 units", edited ([] (Json& d) { for (auto& r : d["state_dict"]["rec.weight_hh_l0"]) { r.erase (0); r.erase (0); } }) },
        { "bias too long", edited ([] (Json& d) { d["state_dict"]["rec.bias_hh_l0"].push_back (0.5); }) },
        { "dense weights flat", edited ([] (Json& d) { d["state_dict"]["lin.weight"] = d["state_dict"]["lin.weight"][0]; }) },
        { "dense weights two rows", edited ([] (Json& d) { d["state_dict"]["lin.weight"].push_back (d["state_dict"]["lin.weight"][0]); }) },
        { "text in a weight", edited ([] (Json& d) { d["state_dict"]["rec.bias_ih_l0"][3] = "0.1"; }) },
        { "number beyond float range", edited ([] (Json& d) { d["state_dict"]["rec.weight_hh_l0"][2][2] = 1.0e300; }) },
        { "null dense bias", edited ([] (Json& d) { d["state_dict"]["lin.bias"] = nullptr; }) },
    };

    // The target already has the right sizes and random values, so a parser that wrote some fields
    // before noticing the fault would leave a visible difference.
    const auto original = amptest::randomWeights (8, 2, 5);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto result = original;
        // Declared inside the loop so that a message from an earlier case cannot pass for this
        // one's.
        juce::String error;
        EXPECT_FALSE (kd::parseLstmModelJson (c.text(), 8, 2, result, error));
        EXPECT_TRUE (error.isNotEmpty());
        EXPECT_EQ (result.recurrent, original.recurrent);
        EXPECT_EQ (result.bias, original.bias);
        EXPECT_EQ (result.denseBias, original.denseBias);
    }
}

TEST (LstmModelLoader, ModelDataDescriptionIsNotConsulted)
{
    auto doc = Json::parse (fixtureText());
    kd::LstmWeightSet asWritten, withOtherDescription;
    juce::String error;
    ASSERT_TRUE (kd::parseLstmModelJson (doc.dump(), 8, 2, asWritten, error));

    // The sizes to expect come from the caller's arguments, so a description claiming 99 units
    // must neither cause a refusal nor change the weights.
    doc["model_data"]["skip"] = 1;
    doc["model_data"]["hidden_size"] = 99;
    ASSERT_TRUE (kd::parseLstmModelJson (doc.dump(), 8, 2, withOtherDescription, error));
    EXPECT_EQ (asWritten.recurrent, withOtherDescription.recurrent);
}

TEST (LstmModel, MissingResourceFailsAndKeepsWeightsAndState)
{
    amptest::ScopedModelSource source;
    source.add ("good", amptest::randomWeights (8, 1, 9));

    auto model = std::make_unique<LstmModel<8, 1, LstmActivationSet::full>>();
    ASSERT_TRUE (model->loadModel ("good", 96000.0));

    // One buffer of ones can serve as both gain and conditioning, as this network takes a single
    // input.
    std::vector<float> x (32, 0.3f), gain (32, 1.0f);
    // Some audio has to run first: with the state still at its starting value, a load that wrongly
    // cleared it would go unnoticed.
    model->process (x.data(), 32, gain.data(), gain.data());
    // auto makes a copy here; a reference would follow the model and compare equal to itself.
    const auto stateBefore = model->getState();
    const auto weightBefore = model->getRecurrentWeight (kd::cellGate, 3, 4);

    // The scoped source holds just "good", so this name is reported as missing, and the error has
    // to say which name it was.
    EXPECT_FALSE (model->loadModel ("ZEV_missing_json", 96000.0));
    EXPECT_TRUE (model->getLastError().contains ("ZEV_missing_json"));
    EXPECT_EQ (model->getRecurrentWeight (kd::cellGate, 3, 4), weightBefore);
    EXPECT_EQ (std::memcmp (&model->getState(), &stateBefore, sizeof (stateBefore)), 0);

    // loading again replaces weights only: the state carries on untouched
    ASSERT_TRUE (model->loadModel ("good", 96000.0));
    EXPECT_EQ (std::memcmp (&model->getState(), &stateBefore, sizeof (stateBefore)), 0);
}

// The sizes fill wide registers differently: 48 units are three groups of sixteen, 40 leave eight
// over after two groups, and 8 do not fill even one. The braces end each trace before the next
// size starts.
TEST (LstmModel, KernelsMatchTheReferenceInference)
{
    {
        SCOPED_TRACE ("48 units, 2 inputs, full");
        expectKernelsMatchReference<48, 2, LstmActivationSet::full> (21);
    }
    {
        SCOPED_TRACE ("48 units, 1 input, full");
        expectKernelsMatchReference<48, 1, LstmActivationSet::full> (22);
    }
    {
        SCOPED_TRACE ("40 units, 2 inputs, light");
        expectKernelsMatchReference<40, 2, LstmActivationSet::light> (23);
    }
    {
        SCOPED_TRACE ("40 units, 1 input, light");
        expectKernelsMatchReference<40, 1, LstmActivationSet::light> (24);
    }
    {
        SCOPED_TRACE ("8 units, 2 inputs, full");
        expectKernelsMatchReference<8, 2, LstmActivationSet::full> (25);
    }
}

// Covers both activation forms, both input counts and the same three unit counts, so leftover
// units are also carried across block borders.
TEST (LstmModel, RunsCutAnywhereGiveTheBitsOfOneRun)
{
    {
        SCOPED_TRACE ("48 units, 2 inputs, full");
        expectCutRunsMatchOneRun<48, 2, LstmActivationSet::full> (41);
    }
    {
        SCOPED_TRACE ("40 units, 1 input, light");
        expectCutRunsMatchOneRun<40, 1, LstmActivationSet::light> (42);
    }
    {
        SCOPED_TRACE ("8 units, 2 inputs, full");
        expectCutRunsMatchOneRun<8, 2, LstmActivationSet::full> (43);
    }
}

// A NaN in the cell state would never leave, as each new value is computed from the old one and
// even a shut forget gate gives 0 * NaN = NaN.
TEST (LstmModel, HugeInputsNeverPoisonTheStateWithNaN)
{
    using Model = LstmModel<48, 2, LstmActivationSet::full>;

    for (auto choice : { Model::KernelChoice::portable, Model::KernelChoice::avx2, Model::KernelChoice::best })
    {
        auto model = std::make_unique<Model>();
        // Weights up to 2 in size and inputs of 1e9 push the gate sums into the billions, far past
        // where the activations level off.
        model->setWeights (amptest::randomWeights (48, 2, 31, 2.0f));
        if (! model->useKernel (choice))
            continue;

        std::vector<float> x (256, 1.0e9f), gain (256, 1.0f), cond (256, 1.0f);
        model->process (x.data(), 256, gain.data(), cond.data());

        // Quiet audio follows in the same model, so what is checked is whether it recovers, not
        // just what the loud block gave.
        std::vector<float> quiet (256, 0.01f);
        model->process (quiet.data(), 256, gain.data(), cond.data());

        for (auto v : quiet)
            ASSERT_TRUE (std::isfinite (v));
        // With gates within 0 to 1 and the candidate within -1 to 1, a cell moves by about 1 per
        // sample at most, so after 512 samples its size stays near or below 512, well within float
        // range.
        for (auto v : model->getState().c)
            ASSERT_TRUE (std::isfinite (v));
    }
}
