#include <gtest/gtest.h>

#include "dsp/UnidialAmpDSP.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cstdlib>
#include <memory>
#include <vector>

// Listening aid, not a check: renders a mono DI file through the amp DSP with the
// embedded models (pre-filters, clipper, engines at 96 kHz, resampling) at fixed
// knob positions on both sides of each channel crossover, with the pedal off and on,
// and one knob sweep from 0 to 1. Run by hand:
//   KD_RENDER_IN=di.wav KD_RENDER_OUT=/tmp/out build/tests/assets/asset_tests
//       --gtest_also_run_disabled_tests --gtest_filter='*RenderDi*'
// Writes <out>/amp_<pedal>_<knob>.wav and amp_<pedal>_sweep.wav (32-bit float, the input's rate).
// KD_RENDER_KNOBS="0,0.299,0.301,1" renders those positions instead (names with three
// decimals, no sweep); KD_RENDER_LIGHT=1 plays the lighter models (performance mode).
namespace
{
std::unique_ptr<juce::AudioBuffer<float>> readMono (const juce::File& file, double& rate)
{
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (file.createInputStream().release(), true));
    if (reader == nullptr)
        return nullptr;
    rate = reader->sampleRate;
    auto buffer = std::make_unique<juce::AudioBuffer<float>> (1, (int) reader->lengthInSamples);
    reader->read (buffer.get(), 0, (int) reader->lengthInSamples, 0, true, false);
    return buffer;
}

bool writeMono (const juce::File& file, const std::vector<float>& samples, double rate)
{
    file.deleteFile();
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (file.createOutputStream().release(), rate, 1, 32, {}, 0));
    if (writer == nullptr)
        return false;
    const float* channels[] = { samples.data() };
    return writer->writeFromFloatArrays (channels, 1, (int) samples.size());
}
} // namespace

TEST (AmpModelRender, DISABLED_RenderDiThroughTheAmp)
{
    const char* in = std::getenv ("KD_RENDER_IN");
    const char* out = std::getenv ("KD_RENDER_OUT");
    if (in == nullptr || out == nullptr)
        GTEST_SKIP() << "set KD_RENDER_IN and KD_RENDER_OUT";

    double rate = 0;
    const auto di = readMono (juce::File (in), rate);
    ASSERT_NE (di, nullptr) << in;
    const juce::File folder (out);
    ASSERT_TRUE (folder.createDirectory());

    constexpr int blockSize = 256;
    std::vector<float> knobs { 0.05f, 0.15f, 0.29f, 0.31f, 0.45f, 0.59f, 0.61f, 0.8f, 0.95f };
    const char* chosen = std::getenv ("KD_RENDER_KNOBS");
    if (chosen != nullptr)
    {
        knobs.clear();
        for (const auto& token : juce::StringArray::fromTokens (chosen, ",", {}))
            knobs.push_back (token.getFloatValue());
    }
    const bool light = std::getenv ("KD_RENDER_LIGHT") != nullptr;
    for (const int pedal : { 0, 1 })
    {
        for (int k = chosen != nullptr ? 0 : -1; k < (int) knobs.size(); ++k)
        {
            const bool sweep = k < 0;
            UnidialAmpDSP<> amp;
            amp.setPedal (pedal);
            amp.setPerformanceMode (light);
            amp.setKnob (sweep ? 0.0f : knobs[(size_t) k], true);
            amp.prepare (rate, blockSize);
            ASSERT_TRUE (amp.allModelsLoaded());
            std::vector<float> x (di->getReadPointer (0), di->getReadPointer (0) + di->getNumSamples());
            for (int start = 0; start < (int) x.size(); start += blockSize)
            {
                const int n = std::min (blockSize, (int) x.size() - start);
                if (sweep)
                    amp.setKnob ((float) start / (float) x.size(), false);
                amp.process (x.data() + start, n);
            }
            const auto name = juce::String ("amp_") + (pedal ? "pedal_" : "nopedal_")
                              + (sweep ? juce::String ("sweep") : juce::String (knobs[(size_t) k], chosen != nullptr ? 3 : 2)) + ".wav";
            EXPECT_TRUE (writeMono (folder.getChildFile (name), x, rate)) << name;
        }
    }
}
