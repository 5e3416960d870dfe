// Renders stereo audio offline through the whole product processor at 48 kHz
// in 256-sample blocks, with "DSP-Quality" at "High" and at "Normal", and
// prints the share of one core it takes. Random networks of the real sizes
// stand in for the amp models when they are not embedded.

#include "dsp/LstmModelLoader.h"
#include "dsp/UnidialAmpDSP.h"
#include "processor/OrvixProcessor.h"

#include <juce_events/juce_events.h>

#include <cstdio>
#include <ctime>
#include <map>
#include <random>

namespace
{
// Measures the CPU time a complete stereo processor needs for ten seconds of a decaying tone. The
// entry point silences logging, makes sure model texts can be fetched, then renders once per
// quality setting with a new processor each time. Model texts have to be in place before the first
// render, because preparing a processor loads them. Each render returns CPU seconds per second of
// audio, which is printed as a percentage.
struct NullLogger : juce::Logger
{
    void logMessage (const juce::String&) override {}
};

// Reads the CPU clock of the calling thread, so time spent descheduled, or work done on other
// threads, does not count.
double threadSeconds()
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec + 1.0e-9 * (double) t.tv_nsec;
}

void installRandomModelsIfNeeded()
{
    std::string probe;
    // The first setup's full model answers for the whole set: if its text can be fetched, no
    // random network is made.
    if (kd::fetchModelText (UnidialAmpDSP<>::engineSetups[0].fullModel, probe))
        return;

    // Static because the captureless lambda below reads the map long after this function has
    // returned.
    static std::map<juce::String, std::string> texts;
    unsigned seed = 100;
    for (const auto& s : UnidialAmpDSP<>::engineSetups)
        for (int hidden : { 48, 40 })
        {
            // Each network gets its own fixed seed, counting up from 100, so every run times the
            // same weights.
            std::mt19937 rng (seed++);
            std::uniform_real_distribution<float> dist (-0.3f, 0.3f);
            kd::LstmWeightSet w;
            w.resize (hidden, s.numInputs);
            for (auto* v : { &w.input, &w.recurrent, &w.bias, &w.dense })
                for (auto& x : *v)
                    x = dist (rng);
            texts[hidden == 48 ? s.fullModel : s.performanceModel] = kd::lstmModelToJson (w);
        }

    kd::setModelTextSource ([] (const juce::String& name, std::string& text)
    {
        const auto it = texts.find (name);
        // An unknown name leaves text untouched and reports failure.
        if (it == texts.end())
            return false;
        text = it->second;
        return true;
    });
}

juce::RangedAudioParameter* parameter (juce::AudioProcessor& processor, const juce::String& id)
{
    // Parameters without an ID fail the cast and are skipped; callers must handle the nullptr
    // returned when nothing matches.
    for (auto* p : processor.getParameters())
        if (auto* withId = dynamic_cast<juce::RangedAudioParameter*> (p); withId != nullptr && withId->getParameterID() == id)
            return withId;
    return nullptr;
}

double render (bool high)
{
    constexpr double rate = 48000.0;
    constexpr int block = 256;
    constexpr double seconds = 10.0;

    OrvixProcessor processor;
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (juce::AudioChannelSet::stereo());
    layout.outputBuses.add (juce::AudioChannelSet::stereo());
    processor.setBusesLayout (layout);
    processor.getGuiState().setProperty ("monoInputMode", false, nullptr);
    processor.updateChannelConfig();

    if (auto* quality = parameter (processor, "DSP-Quality"))
        quality->setValueNotifyingHost (high ? 1.0f : 0.0f);

    processor.prepareToPlay (rate, block);

    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;
    const auto numBlocks = (int) (seconds * rate / block);
    double elapsed = 0.0;

    // 10 s * 48000 / 256 gives 1875 timed blocks; the 50 extra ones run first and are not timed.
    for (int b = 0; b < numBlocks + 50; ++b)
    {
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < block; ++i)
            {
                // Time runs on across blocks, so the tone has no jumps at block edges. The
                // envelope restarts each second: 0.3 at the start, about 0.067 after half a
                // second.
                const auto t = (double) (b * block + i) / rate;
                buffer.setSample (ch, i, (float) (0.3 * std::sin (2.0 * juce::MathConstants<double>::pi * 110.0 * t) * std::exp (-3.0 * std::fmod (t, 1.0))));
            }

        const auto start = threadSeconds();
        processor.processBlock (buffer, midi);
        if (b >= 50) // after a warm-up
            elapsed += threadSeconds() - start;
    }

    return elapsed / seconds;
}
} // namespace

int main()
{
    juce::ScopedJuceInitialiser_GUI juce;
    NullLogger quiet;
    juce::Logger::setCurrentLogger (&quiet);
    installRandomModelsIfNeeded();

    std::printf ("Whole processor, stereo, 48 kHz, 256-sample blocks (goal at \"High\": under 10 %% of one core)\n");
    for (bool high : { true, false })
        std::printf ("  %-7s %6.2f %% of one core\n", high ? "High" : "Normal", 100.0 * render (high));

    // The logger is held by plain pointer, so it is cleared before quiet goes out of scope.
    juce::Logger::setCurrentLogger (nullptr);
    juce::DeletedAtShutdown::deleteAll();
    return 0;
}
