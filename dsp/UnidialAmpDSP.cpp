#include "dsp/UnidialAmpDSP.h"

#include "dsp/OrvixEngine.h"
#include "dsp/Resampler.h"
#include "dsp/TptStateVariableFilter.h"

#include "envelope_follower/EnvelopeFollower.h"
#include "smoothed_buffer/LinearSmoothedBuffer.h"

#include <juce_dsp/juce_dsp.h>

#include <atomic>
#include <cmath>

template <kd::ResamplingMode mode>
const std::array<typename UnidialAmpDSP<mode>::EngineSetup, UnidialAmpDSP<mode>::numEngines> UnidialAmpDSP<mode>::engineSetups { {
    { "ZEV_Tamb_100_Ch1_NoPed_json", "ZEV_Tamb_100_Ch1_NoPed_perf_json", 2, -9.0f, 1.6f, 0.0f, 1.0f, -0.81f, -0.00026747f },
    { "ZEV_Tamb_100_Ch1_Van_json", "ZEV_Tamb_100_Ch1_Van_perf_json", 2, -7.8f, -1.3f, 0.0f, 1.0f, -0.75f, -1.32e-5f },
    { "ZEV_Tamb_100_Ch2_NoPed_json", "ZEV_Tamb_100_Ch2_NoPed_perf_json", 2, -4.0f, 1.73f, 0.0f, 1.0f, -0.33f, 5.91e-5f },
    { "ZEV_Tamb_100_Ch2_TS_json", "ZEV_Tamb_100_Ch2_TS_perf_json", 2, -4.0f, 0.7f, 0.0f, 1.0f, -0.66f, -5.5e-6f },
    { "ZEV_Tamb_100_Ch3_NoPed_json", "ZEV_Tamb_100_Ch3_NoPed_perf_json", 1, -28.0f, 0.0f, 0.0f, 0.0f, 0.46f, 0.0035113f },
    { "ZEV_Tamb_100_Ch3_VIZ_json", "ZEV_Tamb_100_Ch3_VIZ_perf_json", 1, -31.0f, -1.5f, 0.0f, 0.0f, -0.12f, -7.78e-5f },
} };

namespace
{
// A block whose detected level stays below this counts as silent (2^-23).
constexpr float silenceLevel = 1.1920929e-7f;

// Order in which the knob mapping reaches the engines: channel by channel
// without pedal, then with.
constexpr int knobOrder[] = { 0, 2, 4, 1, 3, 5 };

template <typename Setup>
std::unique_ptr<OrvixEngineBase> makeEngine (const Setup& s)
{
    if (s.numInputs == 2)
        return std::make_unique<OrvixEngine<48, 40, 2>> (s.inputGainMinDB, s.inputGainMaxDB, s.conditioningMin,
                                                         s.conditioningMax, s.outputGainDB, s.offset);

    return std::make_unique<OrvixEngine<48, 40, 1>> (s.inputGainMinDB, s.inputGainMaxDB, s.conditioningMin,
                                                     s.conditioningMax, s.outputGainDB, s.offset);
}
} // namespace

template <kd::ResamplingMode mode>
struct UnidialAmpDSP<mode>::Impl
{
    Impl()
    {
        for (size_t i = 0; i < engines.size(); ++i)
        {
            engines[i] = makeEngine (engineSetups[i]);
            engineTable[i] = engines[i].get();
        }

        using Type = kd::TptStateVariableFilter::Type;
        preFilters[0].setParameters (Type::highPass, 37.0f, 0.707f);
        preFilters[1].setParameters (Type::lowShelf, 117.0f, 0.707f, 0.7943282f);
        preFilters[2].setParameters (Type::highShelf, 1628.0f, 0.707f, 1.2589254f);
        postHighPass.setParameters (Type::highPass, 5.0f, 1.0f / std::sqrt (2.0f));

        internalCallback = [this] (juce::dsp::AudioBlock<float>& block) { processInternalBlock (block); };

        mapKnobToEngines();
    }

    //==============================================================================
    void prepare (double sampleRate, int maximumBlockSize)
    {
        maximumBlockSize = juce::jmax (1, maximumBlockSize);

        for (size_t i = 0; i < engines.size(); ++i)
        {
            const auto& setup = engineSetups[i];

            if (! engineTable[i]->loadModels (setup.fullModel, setup.performanceModel, internalRate))
                juce::Logger::writeToLog ("Error: amp model not loaded, its engine stays silent: "
                                          + engineTable[i]->getLoadError());
        }

        hostBlockSize = maximumBlockSize;
        internalBlockSize = resampler.prepare (maximumBlockSize, sampleRate, internalRate);

        knobSmoother.prepare (internalRate, internalBlockSize, 0.1);

        crossfadeBuffer.setSize (1, internalBlockSize);

        const juce::dsp::ProcessSpec spec { sampleRate, (juce::uint32) maximumBlockSize, 1 };

        for (auto& filter : preFilters)
            filter.prepare (spec);

        for (auto* gain : { &inputGain, &outputGain })
        {
            gain->prepare (spec);
            gain->setRampDurationSeconds (0.1);
        }

        inputGain.setGainLinear (juce::Decibels::decibelsToGain (inputGainDB.load (std::memory_order_relaxed)));
        inputGain.reset();
        outputGain.setGainLinear (juce::Decibels::decibelsToGain (outputGainDB.load (std::memory_order_relaxed)));
        outputGain.reset();

        postHighPass.prepare (spec);

        levelDetector.prepare (sampleRate);
        levelDetector.setTimes (1.0f, 5.0f);
        levelDetector.reset();

        silenceFade.reset ((int) std::floor (0.005 * sampleRate));
        silenceFade.setCurrentAndTargetValue (1.0f);

        activeChannel = targetChannel = channelForKnob (knobSmoother.getCurrentValue());
        activePedal = requestedPedal.load (std::memory_order_relaxed);

        mapKnobToEngines();

        for (auto* engine : engineTable)
            engine->prepare (internalBlockSize, internalRate);
    }

    void reset()
    {
        // the knob stays where it is; a ramp still owed starts again at the next block
        knobSmoother.setCurrentAndTarget (knobSmoother.getCurrentValue());

        for (auto* engine : engineTable)
            engine->reset();

        inputGain.reset();
        outputGain.reset();

        for (auto& filter : preFilters)
            filter.reset();

        postHighPass.reset();
        levelDetector.reset();
        silenceFade.setCurrentAndTargetValue (0.0f);
    }

    //==============================================================================
    void mapKnobToEngines() noexcept
    {
        const auto k = knob.load (std::memory_order_relaxed);
        knobSmoother.setCurrentAndTarget (k);

        for (auto index : knobOrder)
            engineTable[(size_t) index]->setKnob (engineKnobFor (index / 2, k), true);
    }

    void process (float* samples, int numSamples) noexcept
    {
        if (hostBlockSize == 0 || samples == nullptr)
            return;

        juce::ScopedNoDenormals noDenormals;

        // blocks longer than prepared go through in prepared-size pieces
        int start = 0;
        do
        {
            const auto n = juce::jmin (hostBlockSize, numSamples - start);
            processAudioBlock (samples + start, juce::jmax (0, n));
            start += hostBlockSize;
        } while (start < numSamples);
    }

    void processAudioBlock (float* samples, int numSamples) noexcept
    {
        for (int i = 0; i < numSamples; ++i)
        {
            // A NaN or infinity from upstream would stay in the filters' and
            // the networks' states for good: it enters as silence instead.
            if (! std::isfinite (samples[i]))
                samples[i] = 0.0f;

            levelDetector.processSample (std::abs (samples[i]));
        }

        const bool silent = numSamples <= 0 || levelDetector.getLevel() < silenceLevel;

        if (silent)
        {
            if (silenceFade.getTargetValue() != 0.0f)
                silenceFade.setTargetValue (0.0f);

            if (! silenceFade.isSmoothing())
            {
                if (numSamples > 0)
                    juce::FloatVectorOperations::clear (samples, numSamples);
                return;
            }
        }
        else
        {
            silenceFade.setCurrentAndTargetValue (1.0f);
        }

        float* channels[] = { samples };
        juce::dsp::AudioBlock<float> block (channels, 1, (size_t) numSamples);
        juce::dsp::ProcessContextReplacing<float> context (block);

        inputGain.setGainLinear (juce::Decibels::decibelsToGain (inputGainDB.load (std::memory_order_relaxed)));
        inputGain.process (context);

        if (activePedal == 0)
            for (auto& filter : preFilters)
                filter.process (samples, numSamples);

        resampler.process (block, internalCallback);

        postHighPass.process (samples, numSamples);

        if (silenceFade.isSmoothing())
        {
            for (int i = 0; i < numSamples; ++i)
                samples[i] *= silenceFade.getNextValue();
        }
        else if (silenceFade.getTargetValue() != 1.0f)
        {
            juce::FloatVectorOperations::multiply (samples, silenceFade.getTargetValue(), numSamples);
        }

        outputGain.setGainLinear (juce::Decibels::decibelsToGain (outputGainDB.load (std::memory_order_relaxed)));
        outputGain.process (context);
    }

    // The 96 kHz stage: clipper, knob update, channel choice, engine run or crossfade.
    void processInternalBlock (juce::dsp::AudioBlock<float>& block) noexcept
    {
        const auto n = (int) block.getNumSamples();
        auto* x = block.getChannelPointer (0);

        clip (block);

        knobSmoother.process (knob.load (std::memory_order_relaxed), n);
        const auto v = knobSmoother.getCurrentValue();

        if (knobSmoother.wasSmoothingInLastBlock())
            for (auto index : knobOrder)
                engineTable[(size_t) index]->setKnob (engineKnobFor (index / 2, v), false);

        targetChannel = channelForKnob (v);

        // An empty block cannot carry a crossfade: a pending switch waits for
        // the next block that has samples.
        if (n <= 0)
            return;

        const auto pedal = requestedPedal.load (std::memory_order_relaxed);

        OrvixEngineBlock view;
        view.numChannels = 1;
        view.numSamples = n;
        view.channels[0] = x;

        auto* outgoing = engineTable[(size_t) (activeChannel * 2 + activePedal)];

        if (targetChannel == activeChannel && pedal == activePedal)
        {
            outgoing->process (view);
            return;
        }

        auto* incoming = engineTable[(size_t) (targetChannel * 2 + pedal)];

        // the incoming engine starts on the present knob value, not on a ramp
        // from wherever it was when it last ran
        incoming->setKnob (engineKnobFor (targetChannel, v), true);

        crossfadeBuffer.setSize (1, n, false, false, true);
        auto* copy = crossfadeBuffer.getWritePointer (0);
        std::copy (x, x + n, copy);

        OrvixEngineBlock copyView;
        copyView.numChannels = 1;
        copyView.numSamples = n;
        copyView.channels[0] = copy;

        outgoing->process (view);
        incoming->process (copyView);

        for (int i = 0; i < n; ++i)
        {
            const auto t = (float) i / (float) n;
            x[i] = (1.0f - t) * x[i] + t * copy[i];
        }

        activeChannel = targetChannel;
        activePedal = pedal;
    }

    void clip (juce::dsp::AudioBlock<float>& block) noexcept
    {
        const auto gainIn = juce::Decibels::decibelsToGain (clipperInDB.load (std::memory_order_relaxed));
        const auto gainOut = juce::Decibels::decibelsToGain (clipperOutDB.load (std::memory_order_relaxed));
        const auto n = (int) block.getNumSamples();

        for (size_t ch = 0; ch < block.getNumChannels(); ++ch)
        {
            auto* x = block.getChannelPointer (ch);

            for (int i = 0; i < n; ++i)
                x[i] = clipSample (x[i], gainIn, 1.0f);
        }

        if (gainOut != 1.0f)
            block.multiplyBy (gainOut);
    }

    //==============================================================================
    std::atomic<float> knob { 0.5f };
    std::atomic<float> inputGainDB { 0.0f };
    std::atomic<float> outputGainDB { 0.0f };
    std::atomic<float> clipperInDB { -4.0f };
    std::atomic<float> clipperOutDB { 3.0f };
    int activePedal = 0;
    std::atomic<int> requestedPedal { 0 };
    std::atomic<bool> performanceMode { false };
    int activeChannel = 0;
    int targetChannel = 0;

    kd::LinearSmoothedBuffer<float> knobSmoother;
    juce::dsp::Gain<float> inputGain;
    juce::dsp::Gain<float> outputGain;
    kd::TptStateVariableFilter postHighPass;
    kd::Resampler resampler;
    kd::EnvelopeFollower levelDetector;
    juce::SmoothedValue<float> silenceFade;
    std::array<std::unique_ptr<OrvixEngineBase>, numEngines> engines;
    std::array<OrvixEngineBase*, numEngines> engineTable {};
    kd::TptStateVariableFilter preFilters[3];
    juce::AudioBuffer<float> crossfadeBuffer;

    kd::Resampler::Callback internalCallback;
    int hostBlockSize = 0;
    int internalBlockSize = 0;
};

//==============================================================================
template <kd::ResamplingMode mode>
UnidialAmpDSP<mode>::UnidialAmpDSP() : impl (std::make_unique<Impl>())
{
}

template <kd::ResamplingMode mode>
UnidialAmpDSP<mode>::~UnidialAmpDSP() = default;

template <kd::ResamplingMode mode>
void UnidialAmpDSP<mode>::prepare (double sampleRate, int maximumBlockSize)
{
    impl->prepare (sampleRate, maximumBlockSize);
}

template <kd::ResamplingMode mode>
void UnidialAmpDSP<mode>::reset()
{
    impl->reset();
}

template <kd::ResamplingMode mode>
void UnidialAmpDSP<mode>::process (float* samples, int numSamples) noexcept
{
    impl->process (samples, numSamples);
}

template <kd::ResamplingMode mode>
void UnidialAmpDSP<mode>::setKnob (float knob, bool applyNow)
{
    impl->knob.store (knob, std::memory_order_relaxed);

    if (applyNow)
        impl->mapKnobToEngines();
}

template <kd::ResamplingMode mode>
void UnidialAmpDSP<mode>::setInputOutputGainDB (float inDB, float outDB) noexcept
{
    impl->inputGainDB.store (inDB, std::memory_order_relaxed);
    impl->outputGainDB.store (outDB, std::memory_order_relaxed);
}

template <kd::ResamplingMode mode>
void UnidialAmpDSP<mode>::setClipperIOParams (float inDB, float outDB) noexcept
{
    impl->clipperInDB.store (inDB, std::memory_order_relaxed);
    impl->clipperOutDB.store (outDB, std::memory_order_relaxed);
}

template <kd::ResamplingMode mode>
void UnidialAmpDSP<mode>::setPerformanceMode (bool on) noexcept
{
    impl->performanceMode.store (on, std::memory_order_relaxed);

    for (auto* engine : impl->engineTable)
        engine->setPerformanceMode (on);
}

template <kd::ResamplingMode mode>
void UnidialAmpDSP<mode>::setPedal (int pedal) noexcept
{
    // the pedal indexes the engine table: anything but 0 or 1 would read past it
    if (pedal == 0 || pedal == 1)
        impl->requestedPedal.store (pedal, std::memory_order_relaxed);
}

template <kd::ResamplingMode mode>
int UnidialAmpDSP<mode>::channelForKnob (float knob) noexcept
{
    return knob < crossOver1 ? 0 : (knob < crossOver2 ? 1 : 2);
}

template <kd::ResamplingMode mode>
float UnidialAmpDSP<mode>::engineKnobFor (int channel, float k) noexcept
{
    switch (channel)
    {
        case 0:  return juce::jlimit (0.0f, crossOver1, k) / crossOver1;
        case 1:  return (juce::jlimit (crossOver1, crossOver2, k) - crossOver1) / (crossOver2 - crossOver1);
        default: return (juce::jlimit (crossOver2, 1.0f, k) - crossOver2) / (1.0f - crossOver2);
    }
}

template <kd::ResamplingMode mode>
float UnidialAmpDSP<mode>::clipSample (float x, float inputGain, float outputGain) noexcept
{
    x *= inputGain;
    x *= 0.93333334f;
    x = juce::jlimit (-1.0f, 1.0f, x);
    const auto x2 = x * x;
    const auto x4 = x2 * x2;
    const auto x8 = x4 * x4;
    const auto x15 = x8 * x4 * x2 * x;
    x -= x15 * 0.06666667f;
    x *= 1.0714285f;
    return x * outputGain;
}

template <kd::ResamplingMode mode>
OrvixEngineBase& UnidialAmpDSP<mode>::getEngine (int index) noexcept
{
    return *impl->engineTable[(size_t) juce::jlimit (0, numEngines - 1, index)];
}

template <kd::ResamplingMode mode>
int UnidialAmpDSP<mode>::getActiveChannel() const noexcept { return impl->activeChannel; }

template <kd::ResamplingMode mode>
int UnidialAmpDSP<mode>::getActivePedal() const noexcept { return impl->activePedal; }

template <kd::ResamplingMode mode>
int UnidialAmpDSP<mode>::getPedal() const noexcept { return impl->requestedPedal.load(); }

template <kd::ResamplingMode mode>
float UnidialAmpDSP<mode>::getKnob() const noexcept { return impl->knob.load(); }

template <kd::ResamplingMode mode>
bool UnidialAmpDSP<mode>::isPerformanceMode() const noexcept { return impl->performanceMode.load(); }

template <kd::ResamplingMode mode>
bool UnidialAmpDSP<mode>::allModelsLoaded() const noexcept
{
    for (auto* engine : impl->engineTable)
        if (! engine->hasModelsLoaded())
            return false;
    return true;
}

template <kd::ResamplingMode mode>
float UnidialAmpDSP<mode>::getClipperInDB() const noexcept { return impl->clipperInDB.load(); }

template <kd::ResamplingMode mode>
float UnidialAmpDSP<mode>::getClipperOutDB() const noexcept { return impl->clipperOutDB.load(); }

template <kd::ResamplingMode mode>
float UnidialAmpDSP<mode>::getOutputGainDB() const noexcept { return impl->outputGainDB.load(); }

template <kd::ResamplingMode mode>
float UnidialAmpDSP<mode>::getInputGainDB() const noexcept { return impl->inputGainDB.load(); }

template class UnidialAmpDSP<kd::ResamplingMode::resampleTo96k>;
