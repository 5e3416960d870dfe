#include <gtest/gtest.h>

#include <ModelData.h>

#include "EngineAtSilence.h"
#include "dsp/OrvixEngine.h"
#include "dsp/UnidialAmpDSP.h"

#include <juce_core/juce_core.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

// The twelve embedded amp models: file layout, shapes, and agreement with the
// reference input/output pair stored beside each model (resources/ModelData/reference).
namespace
{
struct ModelAsset
{
    const char* name;
    int inputs;
    int hidden;
};

const ModelAsset modelAssets[] = {
    { "ZEV_Tamb_100_Ch1_NoPed_json", 2, 48 },      { "ZEV_Tamb_100_Ch1_NoPed_perf_json", 2, 40 },
    { "ZEV_Tamb_100_Ch1_Van_json", 2, 48 },        { "ZEV_Tamb_100_Ch1_Van_perf_json", 2, 40 },
    { "ZEV_Tamb_100_Ch2_NoPed_json", 2, 48 },      { "ZEV_Tamb_100_Ch2_NoPed_perf_json", 2, 40 },
    { "ZEV_Tamb_100_Ch2_TS_json", 2, 48 },         { "ZEV_Tamb_100_Ch2_TS_perf_json", 2, 40 },
    { "ZEV_Tamb_100_Ch3_NoPed_json", 1, 48 },      { "ZEV_Tamb_100_Ch3_NoPed_perf_json", 1, 40 },
    { "ZEV_Tamb_100_Ch3_VIZ_json", 1, 48 },        { "ZEV_Tamb_100_Ch3_VIZ_perf_json", 1, 40 },
};

std::string modelText (const char* name)
{
    int size = 0;
    const char* data = ModelData::getNamedResource (name, size);
    return data != nullptr ? std::string (data, (size_t) size) : std::string();
}

// Models are exported together; until the first export none is embedded.
bool anyModelEmbedded()
{
    for (const auto& model : modelAssets)
        if (! modelText (model.name).empty())
            return true;
    return false;
}

using Matrix = std::vector<std::vector<double>>;

// The numbers are single-precision weights: read them as the engine does.
Matrix asFloatMatrix (const nlohmann::json& j)
{
    Matrix m;
    for (const auto& row : j)
    {
        m.emplace_back();
        for (const auto& v : row)
            m.back().push_back ((double) v.get<float>());
    }
    return m;
}

std::vector<double> asFloatVector (const nlohmann::json& j)
{
    std::vector<double> v;
    for (const auto& x : j)
        v.push_back ((double) x.get<float>());
    return v;
}

// The network in double precision with exact activations; gate blocks in file
// order: input, forget, cell candidate, output.
std::vector<double> runReference (const nlohmann::json& stateDict, int inputs, int hidden,
                                  const std::vector<double>& audio, double conditioning)
{
    const auto wih = asFloatMatrix (stateDict.at ("rec.weight_ih_l0"));
    const auto whh = asFloatMatrix (stateDict.at ("rec.weight_hh_l0"));
    const auto bih = asFloatVector (stateDict.at ("rec.bias_ih_l0"));
    const auto bhh = asFloatVector (stateDict.at ("rec.bias_hh_l0"));
    const auto lin = asFloatMatrix (stateDict.at ("lin.weight"));
    const auto linBias = asFloatVector (stateDict.at ("lin.bias"));

    const auto sigmoid = [] (double z) { return 1.0 / (1.0 + std::exp (-z)); };
    std::vector<double> h ((size_t) hidden, 0.0), c ((size_t) hidden, 0.0), z ((size_t) (4 * hidden));
    std::vector<double> out;
    for (const double x : audio)
    {
        const double u[2] = { x, conditioning };
        for (size_t r = 0; r < z.size(); ++r)
        {
            double sum = bih[r] + bhh[r];
            for (int n = 0; n < inputs; ++n)
                sum += wih[r][(size_t) n] * u[n];
            for (size_t k = 0; k < (size_t) hidden; ++k)
                sum += whh[r][k] * h[k];
            z[r] = sum;
        }
        double y = linBias[0];
        for (size_t j = 0; j < (size_t) hidden; ++j)
        {
            const auto H = (size_t) hidden;
            const double i = sigmoid (z[j]), f = sigmoid (z[H + j]), g = std::tanh (z[2 * H + j]), o = sigmoid (z[3 * H + j]);
            c[j] = f * c[j] + i * g;
            h[j] = o * std::tanh (c[j]);
            y += lin[0][j] * h[j];
        }
        out.push_back (y);
    }
    return out;
}
} // namespace

TEST (AmpModelAssets, EveryModelFileHasTheLayoutAndShapesOfItsEngine)
{
    if (! anyModelEmbedded())
        GTEST_SKIP() << "no amp model embedded yet";

    for (const auto& model : modelAssets)
    {
        SCOPED_TRACE (model.name);
        const auto text = modelText (model.name);
        ASSERT_FALSE (text.empty()) << "missing";
        EXPECT_EQ (text.find ('\n'), std::string::npos) << "one line";

        const auto doc = nlohmann::ordered_json::parse (text);
        ASSERT_EQ (doc.size(), 2u);
        EXPECT_EQ (doc.begin().key(), "model_data");

        const nlohmann::ordered_json expectedData = { { "model", "SimpleRNN" }, { "input_size", model.inputs }, { "skip", 0 },
                                                      { "output_size", 1 }, { "unit_type", "LSTM" }, { "num_layers", 1 },
                                                      { "hidden_size", model.hidden }, { "bias_fl", true }, { "sample_rate", 96000 } };
        EXPECT_EQ (doc.at ("model_data"), expectedData);

        const auto& dict = doc.at ("state_dict");
        struct Shape
        {
            const char* key;
            size_t rows, columns; // columns 0: a plain vector
        };
        const auto H = (size_t) model.hidden;
        const Shape shapes[] = { { "rec.weight_ih_l0", 4 * H, (size_t) model.inputs }, { "rec.weight_hh_l0", 4 * H, H },
                                 { "rec.bias_ih_l0", 4 * H, 0 },   { "rec.bias_hh_l0", 4 * H, 0 },
                                 { "lin.weight", 1, H },           { "lin.bias", 1, 0 } };
        ASSERT_EQ (dict.size(), std::size (shapes));
        for (const auto& shape : shapes)
        {
            SCOPED_TRACE (shape.key);
            const auto& array = dict.at (shape.key);
            ASSERT_EQ (array.size(), shape.rows);
            for (const auto& row : array)
            {
                if (shape.columns == 0)
                {
                    ASSERT_TRUE (row.is_number());
                    EXPECT_TRUE (std::isfinite (row.get<float>()));
                    continue;
                }
                ASSERT_EQ (row.size(), shape.columns);
                for (const auto& v : row)
                {
                    ASSERT_TRUE (v.is_number());
                    EXPECT_TRUE (std::isfinite (v.get<float>()));
                }
            }
        }
    }
}

TEST (AmpModelAssets, ModelFilesUseTheSingleLineSeparators)
{
    if (! anyModelEmbedded())
        GTEST_SKIP() << "no amp model embedded yet";

    for (const auto& model : modelAssets)
    {
        SCOPED_TRACE (model.name);
        const auto text = modelText (model.name);
        ASSERT_FALSE (text.empty());
        for (size_t i = 0; i + 1 < text.size(); ++i)
        {
            if (text[i] == ',' || text[i] == ':')
            {
                ASSERT_EQ (text[i + 1], ' ') << "at byte " << i;
            }
        }
    }
}

TEST (AmpModelAssets, ModelsReproduceTheirStoredReferenceOutput)
{
    if (! anyModelEmbedded())
        GTEST_SKIP() << "no amp model embedded yet";

    const auto folder = juce::File (KD_SOURCE_DIR).getChildFile ("resources/ModelData/reference");
    for (const auto& model : modelAssets)
    {
        SCOPED_TRACE (model.name);
        const auto refFile = folder.getChildFile (juce::String (model.name) + ".ref.json");
        ASSERT_TRUE (refFile.existsAsFile()) << refFile.getFullPathName();
        const auto ref = nlohmann::json::parse (refFile.loadFileAsString().toStdString());
        EXPECT_EQ (ref.at ("model"), model.name);

        // the input samples are single-precision values, like the weights
        const auto audio = asFloatVector (ref.at ("input"));
        const auto expected = ref.at ("output").get<std::vector<double>>();
        ASSERT_EQ (audio.size(), expected.size());
        ASSERT_GE (audio.size(), 256u);
        const double conditioning = ref.at ("conditioning").is_null() ? 0.0 : ref.at ("conditioning").get<double>();

        const auto doc = nlohmann::json::parse (modelText (model.name));
        const auto actual = runReference (doc.at ("state_dict"), model.inputs, model.hidden, audio, conditioning);
        double worst = 0, level = 0;
        for (size_t i = 0; i < actual.size(); ++i)
        {
            worst = std::max (worst, std::abs (actual[i] - expected[i]));
            level = std::max (level, std::abs (expected[i]));
        }
        EXPECT_LT (worst, 1e-9) << "the model file and its reference disagree";
        EXPECT_GT (level, 1e-3) << "the reference output should carry signal";
    }
}

// Each engine subtracts its offset from the network's output, so at silence the
// network must settle exactly on that offset: any remainder is DC at the output,
// and a network whose state creeps at silence would latch or drift. The real
// engines run here (approximated activations, single precision): after their
// warm-up, one second of silence and half a second measured, at several knob
// positions, with each model size.
//  - resting level: within 3e-5 (-90 dBFS) of 0 (the lighter model's coarser
//    activations alone leave up to about 5e-6);
//  - creep: the mean of the last quarter second within 2e-6 of the quarter second
//    before;
//  - wander: the engine's rounding keeps the output moving a little about its
//    resting level. Its RMS must stay below 1e-6 (-120 dBFS), or, for a high-gain
//    network (its small-signal gain reaches 70 dB at rest, so it amplifies its own
//    rounding as it amplifies its input), referred to the input below one step of
//    24-bit audio (2^-23, also the amp's silence gate, below which the engines are
//    not run at all): any input that reaches the engine carries more than that.
TEST (AmpModelAssets, EveryEngineRestsStillAtSilence)
{
    if (! anyModelEmbedded())
        GTEST_SKIP() << "no amp model embedded yet";

    for (const auto& setup : UnidialAmpDSP<>::engineSetups)
    {
        for (const bool lighter : { false, true })
        {
            for (const float knob : { 0.0f, 0.37f, 0.81f, 1.0f })
            {
                SCOPED_TRACE (juce::String (lighter ? setup.performanceModel : setup.fullModel) + " at knob " + juce::String (knob));
                auto engine = makeTestEngine (setup);
                ASSERT_TRUE (engine->loadModels (setup.fullModel, setup.performanceModel, 96000.0)) << engine->getLoadError();
                const auto m = measureAtSilence (*engine, lighter, knob, 1.0);
                EXPECT_LT (std::abs (m.restingLevel), 3.0e-5);
                EXPECT_LT (std::abs (m.creep), 2.0e-6);
                EXPECT_TRUE (m.wander < 1.0e-6 || m.inputReferredWander() < 1.1920929e-7)
                    << "wander " << m.wander << " at a gain of " << m.gainDB << " dB";
            }
        }
    }
}
