#include "dsp/UnidialAmpDSP.h"

#include "dsp/AmpChannelMix.h"
#include "dsp/OrvixEngine.h"
#include "dsp/Resampler.h"
#include "dsp/SoftClipper.h"
#include "dsp/TptStateVariableFilter.h"

#include "envelope_follower/EnvelopeFollower.h"
#include "smoothed_buffer/LinearSmoothedBuffer.h"

#include <juce_dsp/juce_dsp.h>

#include <atomic>
#include <cmath>
#include <tuple>

template <kd::ResamplingMode mode>
const std::array<typename UnidialAmpDSP<mode>::EngineSetup, UnidialAmpDSP<mode>::numEngines> UnidialAmpDSP<mode>::engineSetups { {
    { "ZEV_Tamb_100_Ch1_NoPed_json", "ZEV_Tamb_100_Ch1_NoPed_perf_json", 2, -9.0f, 1.6f, 0.0f, 1.0f, -0.81f, -0.00026747f },
    { "ZEV_Tamb_100_Ch1_Van_json", "ZEV_Tamb_100_Ch1_Van_perf_json", 2, -7.8f, -1.3f, 0.0f, 1.0f, -0.75f, -1.32e-5f },
    { "ZEV_Tamb_100_Ch2_NoPed_json", "ZEV_Tamb_100_Ch2_NoPed_perf_json", 2, -4.0f, 1.73f, 0.0f, 1.0f, -0.33f, 5.91e-5f },
    { "ZEV_Tamb_100_Ch2_TS_json", "ZEV_Tamb_100_Ch2_TS_perf_json", 2, -4.0f, 0.7f, 0.0f, 1.0f, -0.66f, -5.5e-6f },
    { "ZEV_Tamb_100_Ch3_NoPed_json", "ZEV_Tamb_100_Ch3_NoPed_perf_json", 1, -28.0f, 0.0f, 0.0f, 0.0f, 0.46f, 0.0035113f },
    { "ZEV_Tamb_100_Ch3_VIZ_json", "ZEV_Tamb_100_Ch3_VIZ_perf_json", 1, -31.0f, -1.5f, 0.0f, 0.0f, -0.12f, -7.78e-5f },
} };

// Fitted to the whole processor's output at the default faders, on the sound
// bench's riffs (DI peaks -6 to -18 dBFS) and held notes (-30 to -6 dBFS):
// the sample peak stays near -1.6 dBFS at most, the level across 3 and 6 and
// its largest fall as the knob rises within about 0.5 dB where one gain can
// do it for every input. The points sit at the engine's knob 0, 1/4, 1/2, 3/4
// and 1: the whole knob's 0, 0.75, 1.5, 2.25, 3 for channel 1, 3 to 6 for
// channel 2, and 6, 7, 8, 9, 10 for channel 3. With the pedal on, a dense,
// hot input (a driven riff at a DI peak of -6 dBFS, the sound bench's
// "levels") is already saturated at 5 to 6, so the curve of channel 3 falls
// less towards 10 than the fit had it (the level fell 3.1 dB from 5.3 to 10),
// and channel 2 comes down by 0.9 dB from 3.75 (1.5 dB at 5.25, 1.2 dB at
// 6; that input peaked at 0 dBFS at 4.5 to 5). A sampled five-string bass
// at the same DI peak keeps rising to the top of the knob, where the guitar
// has long saturated (it peaked at -0.13 dBFS at 10): channel 3 comes down
// another 0.55 dB at 10 and 0.15 dB at 9, and at 6 (7 and 8 in Normal) as
// much as keeps the driven riff's fall within 1 dB. The level then falls at
// most 1 dB as the knob rises and the peak stays under -0.5 dBFS, on every
// input the bench plays, while the gain depends on the knob alone. After a
// change to a model, measure and fit again (bench_level_curves,
// bench/sound/fit_level_curves.py), then check "levels".
template <kd::ResamplingMode mode>
const std::array<OrvixLevelCurve, UnidialAmpDSP<mode>::numEngines> UnidialAmpDSP<mode>::levelCurves { {
    { { -0.78f, 0.0f, 0.14f, 0.0f, 0.0f }, { -0.58f, 0.0f, 0.11f, 0.0f, 0.0f } },
    { { 0.0f, 0.0f, 0.0f, 0.0f, -0.42f }, { 0.0f, 0.0f, 0.0f, 0.0f, 0.15f } },
    { { -0.22f, 0.0f, 0.0f, -0.09f, -0.86f }, { -0.03f, 0.0f, 0.0f, 0.0f, -0.01f } },
    { { 0.0f, -0.90f, -0.90f, -1.50f, -0.87f }, { -0.31f, -1.21f, -0.90f, -1.50f, -0.84f } },
    { { -1.34f, -1.50f, -1.07f, -1.26f, -1.21f }, { -0.38f, -0.61f, -0.63f, -0.92f, -1.09f } },
    { { -1.23f, -2.28f, -2.78f, -2.90f, -3.55f }, { -1.11f, -1.70f, -2.30f, -2.74f, -3.30f } },
} };

namespace
{
// A block whose detected level stays below this counts as silent (2^-23).
constexpr float silenceLevel = 1.1920929e-7f;

// A switch of pedal: the input filters of the pedal-off sound fade in or out
// over the incoming model's warm-up (AmpChannelMix), so it warms on its own input.
constexpr double filterRampSeconds = 0.02;

// Coming to rest, and after a change of knob or channel at rest, the playing
// model runs on unheard over silence for this long, on the new settings.
constexpr double restSettleSeconds = 0.05;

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
    static_assert (crossOver1 == AmpChannelMix::crossOver1 && crossOver2 == AmpChannelMix::crossOver2
                   && numEngines == AmpChannelMix::numEngines);

    Impl()
    {
        for (size_t i = 0; i < engines.size(); ++i)
        {
            engines[i] = makeEngine (engineSetups[i]);
            engines[i]->setLevelCurve (levelCurves[i]);
            engineTable[i] = engines[i].get();
        }

        using Type = kd::TptStateVariableFilter::Type;
        preFilters[0].setParameters (Type::highPass, 37.0f, 0.707f);
        preFilters[1].setParameters (Type::lowShelf, 117.0f, 0.707f, 0.7943282f);
        preFilters[2].setParameters (Type::highShelf, 1628.0f, 0.707f, 1.2589254f);
        postHighPass.setParameters (Type::highPass, 5.0f, 1.0f / std::sqrt (2.0f));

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
        hostRate = sampleRate;
        restSettleSamples = (int) (restSettleSeconds * internalRate);
        restSettleLeft = 0;
        internalBlockSize = resampler.prepare (maximumBlockSize, sampleRate, internalRate);

        knobSmoother.prepare (internalRate, internalBlockSize, 0.1);

        mix.prepare (internalBlockSize, internalRate);
        dryBuffer.setSize (1, maximumBlockSize);
        filterRampSamples = juce::jmax (1, (int) (filterRampSeconds * sampleRate));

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

        mix.start (channelForKnob (knobSmoother.getCurrentValue()), requestedPedal.load (std::memory_order_relaxed),
                   performanceMode.load (std::memory_order_relaxed));
        atRest = false;
        snapFilterMix();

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

        // a switch under way is dropped; the next block with signal starts it again
        mix.drop();
        atRest = false;
        snapFilterMix();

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
            const auto n = juce::jmax (0, juce::jmin (hostBlockSize, numSamples - start));
            processAudioBlock (samples + start, n);
            start += hostBlockSize;
        } while (start < numSamples);
    }

    void processAudioBlock (float* samples, int numSamples) noexcept
    {
        if (! beginHostBlock (samples, numSamples))
            return;

        const auto internal = resampler.beginBlock (samples, numSamples);
        planInternalBlock (internal.samples, internal.numSamples);
        runEngines (this, nullptr);
        finishInternalBlock();
        resampler.endBlock (samples, numSamples);

        endHostBlock (samples, numSamples);
    }

    // Two channels whose amps got the same settings, block by block: each runs
    // its own host-rate and 96 kHz stages, and where both play the same engine
    // the engines step both channels in one pass over the models' weights.
    static void processStereo (Impl& left, float* l, Impl& right, float* r, int numSamples) noexcept
    {
        if (left.hostBlockSize != right.hostBlockSize || l == nullptr || r == nullptr)
        {
            left.process (l, numSamples);
            right.process (r, numSamples);
            return;
        }

        if (left.hostBlockSize == 0)
            return;

        juce::ScopedNoDenormals noDenormals;
        const auto blockSize = left.hostBlockSize;

        int start = 0;
        do
        {
            const auto n = juce::jmax (0, juce::jmin (blockSize, numSamples - start));
            auto* lb = l + start;
            auto* rb = r + start;

            const bool leftRuns = left.beginHostBlock (lb, n);
            const bool rightRuns = right.beginHostBlock (rb, n);

            for (auto [amp, x, playing] : { std::tuple (&left, lb, leftRuns), std::tuple (&right, rb, rightRuns) })
            {
                if (playing)
                {
                    const auto internal = amp->resampler.beginBlock (x, n);
                    amp->planInternalBlock (internal.samples, internal.numSamples);
                }
            }

            runEngines (leftRuns ? &left : nullptr, rightRuns ? &right : nullptr);

            for (auto [amp, x, playing] : { std::tuple (&left, lb, leftRuns), std::tuple (&right, rb, rightRuns) })
            {
                if (playing)
                {
                    amp->finishInternalBlock();
                    amp->resampler.endBlock (x, n);
                    amp->endHostBlock (x, n);
                }
            }

            start += blockSize;
        } while (start < numSamples);
    }

    // The host-rate stage before the resampler: level, silence gate, input
    // gain, input filters. False when the gate holds the block at zero and
    // nothing else is to run.
    bool beginHostBlock (float* samples, int numSamples) noexcept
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
                followSettingsAtRest (numSamples);
                return false;
            }
        }
        else
        {
            silenceFade.setCurrentAndTargetValue (1.0f);
        }

        atRest = false;

        float* channels[] = { samples };
        juce::dsp::AudioBlock<float> block (channels, 1, (size_t) numSamples);
        juce::dsp::ProcessContextReplacing<float> context (block);

        inputGain.setGainLinear (juce::Decibels::decibelsToGain (inputGainDB.load (std::memory_order_relaxed)));
        inputGain.process (context);

        blockPedal = requestedPedal.load (std::memory_order_relaxed);
        inputFilters (samples, numSamples);
        return true;
    }

    // While the gate holds the output at zero the engines do not run, so the
    // knob smoothing (which steps with them) would stand still: a knob turned
    // between phrases would wait for the next note and ramp over its first
    // 0.1 s. Nothing is heard at rest, so the knob settles on what the player
    // set, the engines jump to it, a switch under way completes and a new
    // channel takes over at once, its model restarted from the state of a
    // model at rest (as after a silence of its own): the next note starts on
    // the chosen sound. A model's state answers a jump of its settings with a
    // burst of its own, so the playing model then runs on over silence,
    // unheard, until it has settled on them (restSettleSeconds, at most as
    // many samples a block as playing takes). The work is done on the first
    // block at rest and again whenever the knob moves. Audio thread.
    void followSettingsAtRest (int numSamples) noexcept
    {
        if (atRest && knob.load (std::memory_order_relaxed) == knobSmoother.getCurrentValue())
        {
            settleAtRest (numSamples);
            return;
        }

        atRest = true;
        restSettleLeft = restSettleSamples;
        mapKnobToEngines();

        if (mix.settleAt (engineTable, knobSmoother.getCurrentValue()))
        {
            // a switch completed: the input filters jump to the new pedal's
            // share; they start again from zero, as they do when a pedal
            // switch brings them in
            snapFilterMix();

            for (auto& filter : preFilters)
                filter.reset();
        }

        settleAtRest (numSamples);
    }

    void settleAtRest (int numSamples) noexcept
    {
        if (restSettleLeft <= 0)
            return;

        const auto playing = (int) std::ceil (numSamples * internalRate / hostRate);
        const auto n = juce::jmin (restSettleLeft, internalBlockSize, playing);

        if (n <= 0)
            return;

        auto* x = mix.scratch (n);
        std::fill (x, x + n, 0.0f);

        OrvixEngineRun run;
        (mix.isActiveLighter() ? run.performance : run.full) = x;
        run.numSamples = n;
        engineTable[(size_t) mix.getActiveEngine()]->run (run);
        restSettleLeft -= n;
    }

    // The input filters of the pedal-off sound, weighed by filterMix: 1 runs
    // them alone (pedal off), 0 leaves the input as it is (pedal on), between
    // mixes the two while a pedal switch fades them in or out. They follow the
    // pedal of the sound coming in, from the block its switch starts in.
    void inputFilters (float* samples, int numSamples) noexcept
    {
        const auto target = mix.pedalComingIn (blockPedal) == 0 ? 1.0f : 0.0f;

        if (target != filterMixTarget)
        {
            // out of use, they start again from zero, where their output
            // follows the input and then settles onto the filtered signal
            if (filterMix == 0.0f)
                for (auto& filter : preFilters)
                    filter.reset();

            filterMixTarget = target;
            filterRampLeft = filterRampSamples;
            filterMixStep = (target - filterMix) / (float) filterRampSamples;
        }

        if (filterRampLeft == 0)
        {
            if (filterMix == 1.0f)
                for (auto& filter : preFilters)
                    filter.process (samples, numSamples);
            return;
        }

        auto* dry = dryBuffer.getWritePointer (0);
        std::copy (samples, samples + numSamples, dry);

        for (auto& filter : preFilters)
            filter.process (samples, numSamples);

        for (int i = 0; i < numSamples; ++i)
        {
            if (filterRampLeft > 0)
            {
                filterMix = --filterRampLeft == 0 ? filterMixTarget : filterMix + filterMixStep;
            }

            samples[i] = dry[i] + filterMix * (samples[i] - dry[i]);
        }
    }

    void snapFilterMix() noexcept
    {
        filterMix = filterMixTarget = mix.getActivePedal() == 0 ? 1.0f : 0.0f;
        filterRampLeft = 0;
    }

    // The host-rate stage after the resampler: DC filter, silence fade, output gain.
    void endHostBlock (float* samples, int numSamples) noexcept
    {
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

        float* channels[] = { samples };
        juce::dsp::AudioBlock<float> block (channels, 1, (size_t) numSamples);
        juce::dsp::ProcessContextReplacing<float> context (block);
        outputGain.setGainLinear (juce::Decibels::decibelsToGain (outputGainDB.load (std::memory_order_relaxed)));
        outputGain.process (context);
    }

    // The 96 kHz stage up to the engines: clipper, knob update, channel choice,
    // and what the engines are to run in this block.
    void planInternalBlock (float* x, int n) noexcept
    {
        internalSamples = x;
        internalCount = n;

        float* channels[] = { x };
        juce::dsp::AudioBlock<float> block (channels, 1, (size_t) n);
        clip (block);

        const auto blockStartKnob = knobSmoother.getCurrentValue();
        knobSmoother.process (knob.load (std::memory_order_relaxed), n);
        const auto v = knobSmoother.getCurrentValue();

        if (knobSmoother.wasSmoothingInLastBlock())
            for (auto index : knobOrder)
                engineTable[(size_t) index]->setKnob (engineKnobFor (index / 2, v), false);

        mix.plan (engineTable, x, n, blockStartKnob, v, blockPedal, performanceMode.load (std::memory_order_relaxed));
    }

    // Runs what the 96 kHz stages of one or two amps planned. Where the left
    // and right amps run the same engine, that engine's pair steps both.
    static void runEngines (Impl* a, Impl* b) noexcept
    {
        if (a == nullptr)
            std::swap (a, b);

        if (a == nullptr)
            return;

        for (int i = 0; i < a->mix.getNumRuns(); ++i)
        {
            auto& own = a->mix.getRun (i);
            auto* engine = a->engineTable[(size_t) own.engine];
            bool paired = false;

            if (b != nullptr)
            {
                for (int j = 0; j < b->mix.getNumRuns() && ! paired; ++j)
                {
                    auto& other = b->mix.getRun (j);

                    if (! other.done && other.engine == own.engine)
                    {
                        engine->runWith (own.run, *b->engineTable[(size_t) other.engine], other.run);
                        other.done = paired = true;
                    }
                }
            }

            if (! paired)
                engine->run (own.run);
        }

        if (b != nullptr)
            for (int j = 0; j < b->mix.getNumRuns(); ++j)
                if (auto& other = b->mix.getRun (j); ! other.done)
                    b->engineTable[(size_t) other.engine]->run (other.run);
    }

    // The 96 kHz stage after the engines: the blend's mix, then the
    // crossfade while switching.
    void finishInternalBlock() noexcept
    {
        if (internalCount > 0)
            mix.finish (internalSamples, internalCount, knobSmoother.getSmoothedBuffer());
    }

    void clip (juce::dsp::AudioBlock<float>& block) noexcept
    {
        const auto gainIn = juce::Decibels::decibelsToGain (clipperInDB.load (std::memory_order_relaxed));
        const auto gainOut = juce::Decibels::decibelsToGain (clipperOutDB.load (std::memory_order_relaxed));
        const auto n = (int) block.getNumSamples();

        for (size_t ch = 0; ch < block.getNumChannels(); ++ch)
            kd::SoftClipper::block (block.getChannelPointer (ch), n, gainIn);

        if (gainOut != 1.0f)
            block.multiplyBy (gainOut);
    }

    //==============================================================================
    std::atomic<float> knob { 0.5f };
    std::atomic<float> inputGainDB { 0.0f };
    std::atomic<float> outputGainDB { 0.0f };
    std::atomic<float> clipperInDB { -4.0f };
    std::atomic<float> clipperOutDB { 3.0f };
    std::atomic<int> requestedPedal { 0 };
    std::atomic<bool> performanceMode { false };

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

    // Which engines play each 96 kHz block and how their sounds mix: the
    // channels' blend, and the cross-fades of a switch.
    AmpChannelMix mix;
    int blockPedal = 0; // requestedPedal as the present block read it
    bool atRest = false; // the gate holds the output at zero and the engines skip their blocks

    // The input filters' share (1 pedal off, 0 pedal on) and its ramp, in host samples.
    float filterMix = 1.0f;
    float filterMixTarget = 1.0f;
    float filterMixStep = 0.0f;
    int filterRampLeft = 0;
    int filterRampSamples = 1;
    juce::AudioBuffer<float> dryBuffer;
    float* internalSamples = nullptr;
    int internalCount = 0;

    int hostBlockSize = 0;
    double hostRate = 48000.0;
    int restSettleSamples = 0;
    int restSettleLeft = 0; // 96 kHz samples the playing model still runs on at rest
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
void UnidialAmpDSP<mode>::processStereo (UnidialAmpDSP& left, float* leftSamples, UnidialAmpDSP& right,
                                         float* rightSamples, int numSamples) noexcept
{
    Impl::processStereo (*left.impl, leftSamples, *right.impl, rightSamples, numSamples);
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
    return AmpChannelMix::channelForKnob (knob);
}

template <kd::ResamplingMode mode>
float UnidialAmpDSP<mode>::engineKnobFor (int channel, float k) noexcept
{
    return AmpChannelMix::engineKnobFor (channel, k);
}

template <kd::ResamplingMode mode>
float UnidialAmpDSP<mode>::clipSample (float x, float inputGain, float outputGain) noexcept
{
    return kd::SoftClipper::sample (x, inputGain, outputGain);
}

template <kd::ResamplingMode mode>
OrvixEngineBase& UnidialAmpDSP<mode>::getEngine (int index) noexcept
{
    return *impl->engineTable[(size_t) juce::jlimit (0, numEngines - 1, index)];
}

template <kd::ResamplingMode mode>
int UnidialAmpDSP<mode>::getActiveChannel() const noexcept { return impl->mix.getActiveChannel(); }

template <kd::ResamplingMode mode>
int UnidialAmpDSP<mode>::getActivePedal() const noexcept { return impl->mix.getActivePedal(); }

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
