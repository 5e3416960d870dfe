#pragma once

#include <juce_core/juce_core.h>

/** A view of a block for the amp engines: the engines read the sample count
    and the first channel only. */
struct OrvixEngineBlock
{
    static constexpr int maxChannels = 32;

    int numChannels = 0;
    int numSamples = 0;
    float* channels[maxChannels] {};
};

/** What an engine plays in one block: the samples its full model and its
    lighter model each run over in place (null: that model does not run), all
    of the same length. */
struct OrvixEngineRun
{
    float* full = nullptr;
    float* performance = nullptr;
    int numSamples = 0;
};

/** How an engine's output level follows its knob: gains in dB at evenly
    spaced knob positions (0, 1/4, 1/2, 3/4, 1), for the full model and for
    the lighter one, on top of the engine's output gain; between two points
    the gain in dB is interpolated linearly. All zero: the output gain alone. */
struct OrvixLevelCurve
{
    static constexpr int numPoints = 5;

    float fullDB[numPoints] {};
    float lighterDB[numPoints] {};

    /** The curve's gain in dB at knob position p (0..1) for one model. */
    static float at (const float (&pointsDB)[numPoints], float p) noexcept
    {
        const auto x = juce::jlimit (0.0f, 1.0f, p) * (float) (numPoints - 1);
        const auto i = juce::jmin ((int) x, numPoints - 2);
        return pointsDB[i] + (x - (float) i) * (pointsDB[i + 1] - pointsDB[i]);
    }
};

/** The interface through which the amp DSP holds its engines. */
class OrvixEngineBase
{
public:
    virtual ~OrvixEngineBase() = default;

    /** Loads one resource into both model sizes; false when it cannot be read.
        Message thread, processing stopped. */
    virtual bool loadModels (const juce::String& resourceName, double sampleRate) = 0;

    /** Loads the full model and the lighter "_perf" model; false when either
        cannot be read. An engine whose models did not load plays silence.
        Message thread, processing stopped. */
    virtual bool loadModels (const juce::String& fullResourceName, const juce::String& performanceResourceName, double sampleRate) = 0;

    /** Sizes the buffers for blocks of up to blockSize samples at sampleRate
        and warms the models up. Message thread, processing stopped. */
    virtual void prepare (int blockSize, double sampleRate) = 0;

    /** Picks the lighter model (true) or the full one. Any thread. */
    virtual void setPerformanceMode (bool on) = 0;

    /** Clears both models' hidden and cell states. */
    virtual void reset() = 0;

    /** Puts one model's hidden and cell state (the lighter one's when
        performanceModel is true) back to where prepare's warm-up left it:
        the state of a model at rest, for a model about to come in after a
        while unheard. Audio thread. */
    virtual void restartModel (bool performanceModel) noexcept = 0;

    /** Processes the first channel in place. Audio thread. */
    virtual void process (OrvixEngineBlock& block) noexcept = 0;

    /** Advances the knob smoothing by the run's length and runs the models it
        names (both while the owner crossfades between them), each followed
        by the offset and output gain. Audio thread. */
    virtual void run (const OrvixEngineRun& run) noexcept = 0;

    /** run (own) here and partner.run (partners), where partner holds the same
        sound for the other audio channel: a model that both run with the same
        weights steps both channels in one pass over its weights; anything
        else runs one after the other. Audio thread. */
    virtual void runWith (const OrvixEngineRun& own, OrvixEngineBase& partner, const OrvixEngineRun& partners) noexcept = 0;

    virtual void setInputGainRange (float minDB, float maxDB) = 0;
    virtual void setConditioningRange (float minimum, float maximum) = 0;
    virtual void setOffset (float offset) = 0;
    virtual void setOutputGainDB (float dB) = 0;

    /** The output level's curve along the knob; it applies from the next
        setKnob (at once with force). */
    virtual void setLevelCurve (const OrvixLevelCurve& curve) = 0;

    /** Knob position 0..1. With force the gain and conditioning jump to their
        new values; without, the next process() ramps to them over 50 ms. */
    virtual void setKnob (float knob, bool force) noexcept = 0;

    /** Why the last load failed (empty after a successful load). */
    virtual juce::String getLoadError() const = 0;
    virtual bool hasModelsLoaded() const noexcept = 0;
    virtual float getInputGainTarget() const noexcept = 0;
    virtual float getConditioningTarget() const noexcept = 0;

    /** The output gain (linear, output gain and level curve) that the full
        model (lighter false) or the lighter one heads for at the present knob. */
    virtual float getOutputGainTarget (bool lighter) const noexcept = 0;
};
