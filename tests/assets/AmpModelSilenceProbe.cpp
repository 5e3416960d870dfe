#include <gtest/gtest.h>

#include <ModelData.h>

#include "dsp/LstmModelLoader.h"
#include "dsp/OrvixEngine.h"
#include "dsp/UnidialAmpDSP.h"

#include <juce_core/juce_core.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

// Tool for the model trainer, not a check: plays model files that are not embedded
// (yet) through the real engines at silence, as EveryEngineIsSilentAtSilence does,
// and prints how far each output sits from rest and how much it still moves, so a
// candidate is judged on the single-precision engine before it is exported. Run by hand:
//   KD_PROBE_MODELS=/tmp/candidates build/tests/assets/asset_tests
//       --gtest_also_run_disabled_tests --gtest_filter='*ProbeSilence*'
// The folder holds files named like the committed ones (ZEV_Tamb_100_Ch3_VIZ.json);
// an engine with a missing file plays its embedded model. KD_PROBE_SECONDS sets the
// length of the silence (default 1, as the asset test). One line per case on stdout:
//   probe <resource> <knob> <|last sample|> <|moved over the last block|> <largest move over the last 10 blocks>
namespace
{
std::string embeddedText (const juce::String& name)
{
    int size = 0;
    const char* data = ModelData::getNamedResource (name.toRawUTF8(), size);
    return data != nullptr ? std::string (data, (size_t) size) : std::string();
}
} // namespace

TEST (AmpModelSilence, DISABLED_ProbeSilenceOfModelFiles)
{
    const char* folderName = std::getenv ("KD_PROBE_MODELS");
    if (folderName == nullptr)
        GTEST_SKIP() << "set KD_PROBE_MODELS";
    const juce::File folder (folderName);
    const char* secondsText = std::getenv ("KD_PROBE_SECONDS");
    const double seconds = secondsText != nullptr ? std::atof (secondsText) : 1.0;

    kd::setModelTextSource ([folder] (const juce::String& name, std::string& text)
    {
        const auto file = folder.getChildFile (name.upToLastOccurrenceOf ("_json", false, false) + ".json");
        text = file.existsAsFile() ? file.loadFileAsString().toStdString() : embeddedText (name);
        return ! text.empty();
    });

    constexpr double rate = 96000.0;
    constexpr int blockSize = 512;
    const int blocks = juce::jmax (11, (int) std::lround (seconds * rate / blockSize));
    const float knobs[] = { 0.0f, 0.37f, 0.81f, 1.0f };

    for (const auto& setup : UnidialAmpDSP<>::engineSetups)
    {
        for (const bool lighter : { false, true })
        {
            const char* resource = lighter ? setup.performanceModel : setup.fullModel;
            if (! folder.getChildFile (juce::String (resource).upToLastOccurrenceOf ("_json", false, false) + ".json").existsAsFile())
                continue;
            for (const float knob : knobs)
            {
                std::unique_ptr<OrvixEngineBase> engine;
                if (setup.numInputs == 2)
                    engine = std::make_unique<OrvixEngine<48, 40, 2>> (setup.inputGainMinDB, setup.inputGainMaxDB, setup.conditioningMin,
                                                                       setup.conditioningMax, setup.outputGainDB, setup.offset);
                else
                    engine = std::make_unique<OrvixEngine<48, 40, 1>> (setup.inputGainMinDB, setup.inputGainMaxDB, setup.conditioningMin,
                                                                       setup.conditioningMax, setup.outputGainDB, setup.offset);
                ASSERT_TRUE (engine->loadModels (setup.fullModel, setup.performanceModel, rate)) << engine->getLoadError();
                engine->setPerformanceMode (lighter);
                engine->setKnob (knob, true);
                engine->prepare (blockSize, rate);

                std::vector<float> x ((size_t) blockSize);
                OrvixEngineBlock block;
                block.numChannels = 1;
                block.numSamples = blockSize;
                block.channels[0] = x.data();
                float before = 0.0f, largestMove = 0.0f;
                for (int b = 0; b < blocks; ++b)
                {
                    before = x.back();
                    std::fill (x.begin(), x.end(), 0.0f);
                    engine->process (block);
                    if (b >= blocks - 10)
                        largestMove = juce::jmax (largestMove, std::abs (x.back() - before));
                }
                std::printf ("probe %s %.2f %.3e %.3e %.3e\n", resource, (double) knob, (double) std::abs (x.back()),
                             (double) std::abs (x.back() - before), (double) largestMove);
            }
        }
    }
    kd::setModelTextSource (nullptr);
}
