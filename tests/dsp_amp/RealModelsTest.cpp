#include <gtest/gtest.h>

#include "dsp/AmpProcessor.h"
#include "dsp/LstmModel.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <map>
#include <vector>

// The embedded amp models against the reference outputs that the training
// script wrote beside them: resources/ModelData/reference/<name>.ref.json
// holds a short network input, the conditioning value (null for one-input
// models) and the network's output for it from a zero state, computed in
// double precision with the exact sigmoid and tanh.

namespace
{
using Json = nlohmann::json;

juce::Array<juce::File> referenceFiles()
{
    return juce::File (KD_SOURCE_DIR "/resources/ModelData/reference").findChildFiles (juce::File::findFiles, false, "*.ref.json");
}

struct Comparison
{
    bool loaded = false;
    juce::String error;
    float worst = 0.0f;
    float outputPeak = 0.0f;
};

template <int H, int N, kd::LstmActivationSet A>
Comparison compare (const juce::String& name, const std::vector<float>& input, float conditioning, const std::vector<double>& expected)
{
    Comparison result;
    auto model = std::make_unique<LstmModel<H, N, A>>();
    result.loaded = model->loadModel (name, 96000.0);
    result.error = model->getLastError();
    if (! result.loaded)
        return result;

    auto x = input;
    const std::vector<float> gain (x.size(), 1.0f), cond (x.size(), conditioning);
    for (size_t start = 0; start < x.size(); start += 256)
    {
        const auto n = std::min<size_t> (256, x.size() - start);
        model->process (x.data() + start, (int) n, gain.data() + start, cond.data() + start);
    }

    for (size_t i = 0; i < x.size(); ++i)
    {
        result.worst = std::max (result.worst, (float) std::abs ((double) x[i] - expected[i]));
        result.outputPeak = std::max (result.outputPeak, (float) std::abs (expected[i]));
    }
    return result;
}
} // namespace

TEST (RealModels, NetworkOutputsMatchTheTrainingReference)
{
    const auto files = referenceFiles();
    if (files.isEmpty())
        GTEST_SKIP() << "no amp models with reference outputs in resources/ModelData yet";

    EXPECT_EQ (files.size(), 12);

    for (const auto& file : files)
    {
        SCOPED_TRACE (file.getFileName());
        const auto doc = Json::parse (file.loadFileAsString().toStdString());
        const juce::String name (doc.at ("model").get<std::string>());
        const auto inputs = doc.at ("input_size").get<int>();
        const auto hidden = doc.at ("hidden_size").get<int>();
        const auto conditioning = doc.at ("conditioning").is_null() ? 0.0f : doc.at ("conditioning").get<float>();
        const auto input = doc.at ("input").get<std::vector<float>>();
        const auto expected = doc.at ("output").get<std::vector<double>>();
        ASSERT_EQ (input.size(), expected.size());

        // Each model's bound: its own worst difference from its reference
        // (relative to the output's range where that exceeds 1), measured with
        // the portable, AVX2 and AVX-512 kernels, with some room above it. The
        // approximated activations stay within about 2e-6 (full models) and
        // 3e-4 (lighter models) of the exact functions; a network amplifies
        // that error as it amplifies its input, so the high-gain lighter
        // models of channel 3 follow their references least closely. A model
        // trained again needs its bound measured again.
        static const std::map<juce::String, float> bounds {
            { "ZEV_Tamb_100_Ch1_NoPed_json", 3.0e-6f },       // measured 0.80-0.85e-6
            { "ZEV_Tamb_100_Ch1_Van_json", 4.0e-6f },         // 1.37e-6
            { "ZEV_Tamb_100_Ch2_NoPed_json", 5.0e-6f },       // 1.73-1.80e-6
            { "ZEV_Tamb_100_Ch2_TS_json", 8.0e-6f },          // 2.9-3.2e-6
            { "ZEV_Tamb_100_Ch3_NoPed_json", 1.0e-5f },       // 2.8-4.3e-6
            { "ZEV_Tamb_100_Ch3_VIZ_json", 2.0e-5f },         // 8.0-8.4e-6
            { "ZEV_Tamb_100_Ch1_NoPed_perf_json", 2.5e-4f },  // 1.55e-4
            { "ZEV_Tamb_100_Ch1_Van_perf_json", 5.0e-4f },    // 3.51e-4
            { "ZEV_Tamb_100_Ch2_NoPed_perf_json", 7.0e-4f },  // 4.78e-4
            { "ZEV_Tamb_100_Ch2_TS_perf_json", 1.0e-3f },     // 7.60e-4
            { "ZEV_Tamb_100_Ch3_NoPed_perf_json", 2.0e-3f },  // 1.44e-3
            { "ZEV_Tamb_100_Ch3_VIZ_perf_json", 2.8e-3f },    // 2.15e-3
        };
        const auto bound = bounds.find (name);
        ASSERT_NE (bound, bounds.end()) << "no bound measured for " << name;
        const auto tolerance = bound->second;

        Comparison c;
        using kd::LstmActivationSet;
        if (hidden == 48 && inputs == 2)
            c = compare<48, 2, LstmActivationSet::full> (name, input, conditioning, expected);
        else if (hidden == 48 && inputs == 1)
            c = compare<48, 1, LstmActivationSet::full> (name, input, conditioning, expected);
        else if (hidden == 40 && inputs == 2)
            c = compare<40, 2, LstmActivationSet::light> (name, input, conditioning, expected);
        else if (hidden == 40 && inputs == 1)
            c = compare<40, 1, LstmActivationSet::light> (name, input, conditioning, expected);
        else
            FAIL() << "unexpected network size " << hidden << " x " << inputs;

        ASSERT_TRUE (c.loaded) << c.error;
        EXPECT_GT (c.outputPeak, 0.0f);
        EXPECT_LT (c.worst, tolerance * std::max (1.0f, c.outputPeak)) << "peak " << c.outputPeak;
    }
}

// The amp module with the embedded models: every channel and pedal, both
// qualities, plays a guitar-like signal to a bounded, non-silent output.
TEST (RealModels, AmpModulePlaysEveryChannelAndPedal)
{
    if (referenceFiles().isEmpty())
        GTEST_SKIP() << "no amp models in resources/ModelData yet";

    AmpProcessor amp;
    amp.prepareToPlay (48000.0, 256);
    ASSERT_TRUE (amp.leftDSP.allModelsLoaded());

    juce::MidiBuffer midi;
    juce::AudioBuffer<float> buffer (2, 256);

    for (float knob : { 0.15f, 0.45f, 0.8f })
        for (int pedal : { 0, 1 })
            for (bool performance : { false, true })
            {
                SCOPED_TRACE (juce::String (knob) + " pedal " + juce::String (pedal) + (performance ? " Normal" : " High"));
                for (auto* dsp : { &amp.leftDSP, &amp.rightDSP })
                {
                    dsp->setKnob (knob, true);
                    dsp->setPerformanceMode (performance);
                }
                amp.setPedalChoice (pedal);

                float peak = 0.0f;
                for (int b = 0; b < 100; ++b)
                {
                    for (int ch = 0; ch < 2; ++ch)
                        for (int i = 0; i < 256; ++i)
                        {
                            const auto t = (float) (b * 256 + i) / 48000.0f;
                            buffer.setSample (ch, i, 0.3f * std::sin (2.0f * juce::MathConstants<float>::pi * 110.0f * t) * std::exp (-2.0f * t));
                        }
                    amp.processBlock (buffer, midi);
                    for (int i = 0; i < 256; ++i)
                    {
                        ASSERT_TRUE (std::isfinite (buffer.getSample (0, i)));
                        ASSERT_EQ (buffer.getSample (0, i), buffer.getSample (1, i));
                        if (b >= 20)
                            peak = std::max (peak, std::abs (buffer.getSample (0, i)));
                    }
                }

                EXPECT_GT (peak, 0.001f);
                EXPECT_LT (peak, 4.0f);
            }
}
