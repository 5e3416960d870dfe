#pragma once

#include "dsp/LstmModel.h"
#include "dsp/OrvixEngineBase.h"

#include "smoothed_buffer/LinearSmoothedBuffer.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <cmath>
#include <type_traits>
#include <vector>

/** One amplifier sound: a full network of fullH units and a lighter one of
    perfH units, both over numInputs inputs, played one sample at a time at
    the models' rate. Around the network: a smoothed input gain and (for
    two-input networks) a smoothed conditioning value, both read from the knob
    through the engine's ranges, an offset subtracted from the output and an
    output gain: a fixed gain times the level curve's gain at the knob, for
    each model its own, ramped over each piece the engine runs.

    The level curve follows the knob where the input gain has got to on its
    ramp, not where the knob is headed: a curve that falls as the gain rises
    (the high-gain channels compress, so more gain adds little level) would
    otherwise lift the output ahead of the input gain when the knob is turned
    down fast, with the model still driven hard, and the output overshoots
    both settings by up to the curve's depth (4.3 dB, over full scale).

    The two-input networks answer a moving conditioning value with an offset
    in their output that grows with its speed, and it stops as abruptly as the
    movement does: the end of a linear ramp is a step of offset, heard as a
    thump in a ringing note's tail. So the conditioning follows its ramp
    through a one-pole low-pass (conditioningSettleSeconds), and its speed
    dies away instead of stopping. */
template <int fullH, int perfH, int numInputs>
class OrvixEngine final : public OrvixEngineBase
{
public:
    static constexpr double rampSeconds = 0.05;
    static constexpr double conditioningSettleSeconds = 0.03;
    static constexpr double warmUpSeconds = 0.1;
    static constexpr float warmUpInput = 1.0e-6f;

    OrvixEngine (float inputGainMinDB, float inputGainMaxDB, float conditioningMin, float conditioningMax,
                 float outputGainDB, float offsetValue)
    {
        setInputGainRange (inputGainMinDB, inputGainMaxDB);
        setConditioningRange (conditioningMin, conditioningMax);
        setOutputGainDB (outputGainDB);
        setOffset (offsetValue);
    }

    bool loadModels (const juce::String& resourceName, double sampleRate) override
    {
        return loadModels (resourceName, resourceName, sampleRate);
    }

    bool loadModels (const juce::String& fullResourceName, const juce::String& performanceResourceName, double sampleRate) override
    {
        const bool fullLoaded = fullModel.loadModel (fullResourceName, sampleRate);
        const bool perfLoaded = performanceModel.loadModel (performanceResourceName, sampleRate);
        modelsLoaded = fullLoaded && perfLoaded;
        loadError = ! fullLoaded ? fullModel.getLastError() : performanceModel.getLastError();
        return modelsLoaded;
    }

    void prepare (int blockSize, double sampleRate) override
    {
        blockSize = juce::jmax (1, blockSize);
        preparedBlockSize = blockSize;

        fullModel.reset();
        performanceModel.reset();

        conditioningSmoother.prepare (sampleRate, blockSize, rampSeconds);
        inputGainSmoother.prepare (sampleRate, blockSize, rampSeconds);
        conditioningSmoother.setCurrentAndTarget (conditioningTarget);
        inputGainSmoother.setCurrentAndTarget (inputGainTarget);
        conditioningBuffer.assign ((size_t) blockSize, conditioningTarget);
        conditioning = conditioningTarget;
        conditioningCoefficient = (float) (1.0 - std::exp (-1.0 / (conditioningSettleSeconds * sampleRate)));

        // Both models start from the state that 0.1 s (in whole blocks) of a
        // tiny constant input leaves them in, not from an all-zero state.
        const auto warmUpSamples = (int) (warmUpSeconds * sampleRate);

        if (warmUpSamples > 0)
        {
            juce::ScopedNoDenormals noDenormals;
            std::vector<float> scratch ((size_t) blockSize);

            for (int done = 0; done < warmUpSamples; done += blockSize)
            {
                advanceSmoothers (blockSize);

                std::fill (scratch.begin(), scratch.end(), warmUpInput);
                performanceModel.process (scratch.data(), blockSize, inputGainSmoother.getSmoothedBuffer(),
                                          conditioningBuffer.data());

                std::fill (scratch.begin(), scratch.end(), warmUpInput);
                fullModel.process (scratch.data(), blockSize, inputGainSmoother.getSmoothedBuffer(),
                                   conditioningBuffer.data());
            }
        }

        fullRest = fullModel.getState();
        performanceRest = performanceModel.getState();
    }

    void restartModel (bool lighterModel) noexcept override
    {
        if (lighterModel)
            performanceModel.setState (performanceRest);
        else
            fullModel.setState (fullRest);
    }

    void setPerformanceMode (bool on) override { performanceMode.store (on, std::memory_order_relaxed); }

    void reset() override
    {
        fullModel.reset();
        performanceModel.reset();
    }

    void process (OrvixEngineBlock& block) noexcept override
    {
        if (block.numSamples <= 0 || block.channels[0] == nullptr)
            return;

        auto* x = block.channels[0];

        if (! modelsLoaded || preparedBlockSize == 0)
        {
            std::fill (x, x + block.numSamples, 0.0f);
            return;
        }

        const bool usePerformanceModel = performanceMode.load (std::memory_order_relaxed);

        // blocks longer than prepared run in prepared-size pieces
        for (int start = 0; start < block.numSamples; start += preparedBlockSize)
            processChunk (x + start, juce::jmin (preparedBlockSize, block.numSamples - start), usePerformanceModel);
    }

    void run (const OrvixEngineRun& r) noexcept override
    {
        if (r.numSamples <= 0)
            return;

        if (! isReady())
        {
            for (auto* x : { r.full, r.performance })
                if (x != nullptr)
                    std::fill (x, x + r.numSamples, 0.0f);
            return;
        }

        for (int start = 0; start < r.numSamples; start += preparedBlockSize)
        {
            const auto n = juce::jmin (preparedBlockSize, r.numSamples - start);
            advanceSmoothers (n);

            if (r.full != nullptr)
                runModel (fullModel, r.full + start, n);

            if (r.performance != nullptr)
                runModel (performanceModel, r.performance + start, n);
        }
    }

    void runWith (const OrvixEngineRun& own, OrvixEngineBase& partner, const OrvixEngineRun& partners) noexcept override
    {
        auto* other = dynamic_cast<OrvixEngine*> (&partner);

        if (other == nullptr || other == this || ! isReady() || ! other->isReady() || own.numSamples <= 0
            || partners.numSamples <= 0 || own.numSamples > preparedBlockSize || partners.numSamples > other->preparedBlockSize)
        {
            run (own);
            partner.run (partners);
            return;
        }

        advanceSmoothers (own.numSamples);
        other->advanceSmoothers (partners.numSamples);

        runModelPair (fullModel, *other, other->fullModel, own.full, partners.full, own.numSamples, partners.numSamples);
        runModelPair (performanceModel, *other, other->performanceModel, own.performance, partners.performance,
                      own.numSamples, partners.numSamples);
    }

    void setInputGainRange (float minDB, float maxDB) override { inputGainRange = { minDB, maxDB }; }
    void setConditioningRange (float minimum, float maximum) override { conditioningRange = { minimum, maximum }; }
    void setOffset (float newOffset) override { offset = newOffset; }
    void setOutputGainDB (float dB) override
    {
        outputGain = decibelsToGain (dB);
        updateOutputTargets();
        snapOutputGains();
    }

    void setLevelCurve (const OrvixLevelCurve& curve) override
    {
        levelCurve = curve;
        updateOutputTargets();
        snapOutputGains();
    }

    void setKnob (float knob, bool force) noexcept override
    {
        const auto p = juce::jlimit (0.0f, 1.0f, knob);
        conditioningTarget = conditioningRange.start + (conditioningRange.end - conditioningRange.start) * p;
        inputGainTarget = decibelsToGain (inputGainRange.start + (inputGainRange.end - inputGainRange.start) * p);
        knobPosition = p;
        updateOutputTargets();

        if (force)
        {
            conditioningSmoother.setCurrentAndTarget (conditioningTarget);
            inputGainSmoother.setCurrentAndTarget (inputGainTarget);
            conditioning = conditioningTarget;
            snapOutputGains();
        }
    }

    juce::String getLoadError() const override { return loadError; }
    bool hasModelsLoaded() const noexcept override { return modelsLoaded; }
    float getInputGainTarget() const noexcept override { return inputGainTarget; }
    float getConditioningTarget() const noexcept override { return conditioningTarget; }
    float getOutputGainTarget (bool lighter) const noexcept override { return lighter ? lighterOut.target : fullOut.target; }

    using FullModel = LstmModel<fullH, numInputs, kd::LstmActivationSet::full>;
    using PerformanceModel = LstmModel<perfH, numInputs, kd::LstmActivationSet::light>;

    FullModel& getFullModel() noexcept { return fullModel; }
    PerformanceModel& getPerformanceModel() noexcept { return performanceModel; }

private:
    // A model's output gain over the piece being run: from `from` to `now`,
    // heading for `target` (where the knob now is).
    struct OutputRamp
    {
        float from = 1.0f, now = 1.0f, target = 1.0f;
    };

    // 10^(dB / 20) in single precision; exactly 0 at or below -100 dB
    static float decibelsToGain (float dB) noexcept
    {
        return dB > -100.0f ? std::pow (10.0f, dB * 0.05f) : 0.0f;
    }

    void advanceSmoothers (int numSamples) noexcept
    {
        conditioningSmoother.process (conditioningTarget, numSamples);
        inputGainSmoother.process (inputGainTarget, numSamples);

        if constexpr (numInputs > 1)
            settleConditioning (numSamples);

        const auto p = curvePosition();

        if (p != curvePositionNow)
        {
            curvePositionNow = p;
            fullNow = outputGain * curveGain (levelCurve.fullDB, p);
            lighterNow = outputGain * curveGain (levelCurve.lighterDB, p);
        }

        fullOut.from = fullOut.now;
        fullOut.now = fullNow;
        lighterOut.from = lighterOut.now;
        lighterOut.now = lighterNow;
    }

    // The knob position the input gain stands at now: where it is on its ramp
    // towards the knob's (the knob itself where the gain does not follow it).
    float curvePosition() const noexcept
    {
        const auto span = inputGainRange.end - inputGainRange.start;
        const auto gain = inputGainSmoother.getCurrentValue();

        if (std::abs (span) < 1.0e-3f || gain <= 0.0f || ! inputGainSmoother.isSmoothing())
            return knobPosition;

        const auto dB = 20.0f * std::log10 (gain);
        return juce::jlimit (0.0f, 1.0f, (dB - inputGainRange.start) / span);
    }

    // The conditioning values of the block: the linear ramp through the one-pole.
    void settleConditioning (int numSamples) noexcept
    {
        const auto stored = juce::jmin (numSamples, (int) conditioningBuffer.size());
        auto* out = conditioningBuffer.data();

        if (conditioning == conditioningTarget && ! conditioningSmoother.wasSmoothingInLastBlock())
        {
            std::fill (out, out + stored, conditioning);
            return;
        }

        const auto* ramp = conditioningSmoother.getSmoothedBuffer();
        const auto a = conditioningCoefficient;

        for (int i = 0; i < stored; ++i)
            out[i] = conditioning += a * (ramp[i] - conditioning);

        // settled within a float's reach of the target: lands on it
        if (! conditioningSmoother.isSmoothing() && std::abs (conditioning - conditioningTarget) < 1.0e-6f)
            conditioning = conditioningTarget;
    }

    // The output gains the models head for at the present knob position.
    void updateOutputTargets() noexcept
    {
        fullOut.target = outputGain * curveGain (levelCurve.fullDB, knobPosition);
        lighterOut.target = outputGain * curveGain (levelCurve.lighterDB, knobPosition);
    }

    static float curveGain (const float (&pointsDB)[OrvixLevelCurve::numPoints], float position) noexcept
    {
        const auto dB = OrvixLevelCurve::at (pointsDB, position);
        return dB == 0.0f ? 1.0f : std::pow (10.0f, dB * 0.05f);
    }

    void snapOutputGains() noexcept
    {
        for (auto* g : { &fullOut, &lighterOut })
            g->from = g->now = g->target;

        curvePositionNow = knobPosition;
        fullNow = fullOut.target;
        lighterNow = lighterOut.target;
    }

    bool isReady() const noexcept { return modelsLoaded && preparedBlockSize > 0; }

    void processChunk (float* x, int numSamples, bool usePerformanceModel) noexcept
    {
        advanceSmoothers (numSamples);

        if (usePerformanceModel)
            runModel (performanceModel, x, numSamples);
        else
            runModel (fullModel, x, numSamples);
    }

    // One model over x with the smoothers' present buffers, then the offset
    // and output gain.
    template <typename Model>
    void runModel (Model& model, float* x, int numSamples) noexcept
    {
        model.process (x, numSamples, inputGainSmoother.getSmoothedBuffer(), conditioningBuffer.data());
        applyOffsetAndGain (x, numSamples, outputRampOf<Model>());
    }

    // The output gain's ramp over the present piece for one of the two models.
    template <typename Model>
    const OutputRamp& outputRampOf() const noexcept
    {
        return std::is_same_v<Model, PerformanceModel> ? lighterOut : fullOut;
    }

    // This engine's model over x and the partner engine's twin over partnerX,
    // with each engine's smoothers already advanced: in one pass where both
    // run and their weights are the same, over the samples both blocks have.
    template <typename Model>
    void runModelPair (Model& model, OrvixEngine& partner, Model& partnerModel, float* x, float* partnerX,
                       int numSamples, int partnerSamples) noexcept
    {
        if (x == nullptr || partnerX == nullptr || ! model.pairsPay() || ! model.sharesWeightsWith (partnerModel))
        {
            if (x != nullptr)
                runModel (model, x, numSamples);

            if (partnerX != nullptr)
                partner.runModel (partnerModel, partnerX, partnerSamples);

            return;
        }

        const auto* gains = inputGainSmoother.getSmoothedBuffer();
        const auto* conditioningValues = conditioningBuffer.data();
        const auto* partnerGains = partner.inputGainSmoother.getSmoothedBuffer();
        const auto* partnerConditioning = partner.conditioningBuffer.data();
        const auto common = juce::jmin (numSamples, partnerSamples);

        model.processPair (partnerModel, x, partnerX, common, gains, partnerGains, conditioningValues, partnerConditioning);

        // the two blocks differ in length only when one channel's resampler
        // skipped blocks the other played (its input was silent)
        if (numSamples > common)
            model.process (x + common, numSamples - common, gains + common, conditioningValues + common);

        if (partnerSamples > common)
            partnerModel.process (partnerX + common, partnerSamples - common, partnerGains + common,
                                  partnerConditioning + common);

        applyOffsetAndGain (x, numSamples, outputRampOf<Model>());
        partner.applyOffsetAndGain (partnerX, partnerSamples, partner.template outputRampOf<Model>());
    }

    void applyOffsetAndGain (float* x, int numSamples, const OutputRamp& gain) const noexcept
    {
        if (offset != 0.0f)
            for (int i = 0; i < numSamples; ++i)
                x[i] -= offset;

        if (gain.from == gain.now)
        {
            if (gain.now != 1.0f)
                for (int i = 0; i < numSamples; ++i)
                    x[i] *= gain.now;
            return;
        }

        // a straight ramp that ends on the new gain at the piece's last sample
        const auto step = (gain.now - gain.from) / (float) numSamples;
        for (int i = 0; i < numSamples; ++i)
            x[i] *= gain.from + step * (float) (i + 1);
    }

    struct LinearRange
    {
        float start = 0.0f, end = 1.0f;
    };

    float conditioningTarget = 0.0f;
    float inputGainTarget = 1.0f;
    kd::LinearSmoothedBuffer<float> conditioningSmoother;
    kd::LinearSmoothedBuffer<float> inputGainSmoother;
    std::vector<float> conditioningBuffer { 0.0f }; // the ramp through the one-pole, one value a sample
    float conditioning = 0.0f;                      // the one-pole's state
    float conditioningCoefficient = 1.0f;
    LinearRange inputGainRange;
    LinearRange conditioningRange;
    float outputGain = 1.0f;
    float offset = 0.0f;
    float knobPosition = 0.0f;
    OrvixLevelCurve levelCurve;
    OutputRamp fullOut, lighterOut;

    // The curve's position and the gains it gives, as the last piece left them.
    float curvePositionNow = 0.0f;
    float fullNow = 1.0f, lighterNow = 1.0f;
    std::atomic<bool> performanceMode { false };
    bool modelsLoaded = false;
    int preparedBlockSize = 0;
    juce::String loadError;
    FullModel fullModel;
    PerformanceModel performanceModel;
    kd::LstmState<fullH> fullRest;               // the states prepare's warm-up left
    kd::LstmState<perfH> performanceRest;
};
