#include <gtest/gtest.h>

#include <ModelData.h>

#include "EngineAtSilence.h"
#include "dsp/LstmModelLoader.h"

#include <juce_core/juce_core.h>

#include <cstdio>
#include <cstdlib>
#include <string>

// Tool for the model trainer, not a check: plays model files that are not embedded
// (yet) through the real engines at silence, measured as EveryEngineRestsStillAtSilence
// measures them, so a candidate is judged on the single-precision engine before it is
// exported. Run by hand:
//   KD_PROBE_MODELS=/tmp/candidates build/tests/assets/asset_tests
//       --gtest_also_run_disabled_tests --gtest_filter='*ProbeSilence*'
// The folder holds files named like the committed ones (ZEV_Tamb_100_Ch3_VIZ.json);
// an engine with a missing file plays its embedded model. KD_PROBE_SECONDS sets the
// silence before the measured half second (default 1, as the asset test). One line
// per case on stdout:
//   probe <resource> <knob> <resting level> <creep> <wander> <peak> <last block's move> <gain dB> <input-referred wander>
namespace
{
std::string embeddedText (const juce::String& name)
{
    int size = 0;
    const char* data = ModelData::getNamedResource (name.toRawUTF8(), size);
    return data != nullptr ? std::string (data, (size_t) size) : std::string();
}

juce::File fileOf (const juce::File& folder, const juce::String& resource)
{
    return folder.getChildFile (resource.upToLastOccurrenceOf ("_json", false, false) + ".json");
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
        const auto file = fileOf (folder, name);
        text = file.existsAsFile() ? file.loadFileAsString().toStdString() : embeddedText (name);
        return ! text.empty();
    });

    for (const auto& setup : UnidialAmpDSP<>::engineSetups)
    {
        for (const bool lighter : { false, true })
        {
            const char* resource = lighter ? setup.performanceModel : setup.fullModel;
            if (! fileOf (folder, resource).existsAsFile())
                continue;
            for (const float knob : { 0.0f, 0.37f, 0.81f, 1.0f })
            {
                auto engine = makeTestEngine (setup);
                ASSERT_TRUE (engine->loadModels (setup.fullModel, setup.performanceModel, 96000.0)) << engine->getLoadError();
                const auto m = measureAtSilence (*engine, lighter, knob, seconds);
                std::printf ("probe %s %.2f %.3e %.3e %.3e %.3e %.3e %.1f %.3e\n", resource, (double) knob, m.restingLevel, m.creep,
                             m.wander, m.peak, m.lastBlockMove, m.gainDB, m.inputReferredWander());
            }
        }
    }
    kd::setModelTextSource (nullptr);
}
