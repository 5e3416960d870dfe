#include <gtest/gtest.h>

#include "dsp/AmpProcessor.h"
#include "dsp/LstmModel.h"

#include <nlohmann/json.hpp>

#include <cmath>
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

        // The approximated activations stay within about 2e-6 (full models)
        // and 3e-4 (lighter models) of the exact functions; trained models
        // then follow their references to about 1e-6 and 4e-4 of the output's
        // range, and a high-gain lighter model (channel 3 with the pedal, whose
        // loud passages are levelled up with the knob) to about 2e-3: its
        // network amplifies the activations' error as it amplifies its input.
        // The bounds leave room above that.
        Comparison c;
        float tolerance = 0.0f;
        using kd::LstmActivationSet;
        if (hidden == 48 && inputs == 2)
            c = compare<48, 2, LstmActivationSet::full> (name, input, conditioning, expected), tolerance = 2.0e-4f;
        else if (hidden == 48 && inputs == 1)
            c = compare<48, 1, LstmActivationSet::full> (name, input, conditioning, expected), tolerance = 2.0e-4f;
        else if (hidden == 40 && inputs == 2)
            c = compare<40, 2, LstmActivationSet::light> (name, input, conditioning, expected), tolerance = 3.0e-3f;
        else if (hidden == 40 && inputs == 1)
            c = compare<40, 1, LstmActivationSet::light> (name, input, conditioning, expected), tolerance = 3.0e-3f;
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
