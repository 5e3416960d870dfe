#pragma once

#include "dsp/OrvixEngineBase.h"

#include <array>
#include <memory>

namespace kd
{
/** How the amp DSP reaches its models' rate. */
enum class ResamplingMode
{
    resampleTo96k = 0 // kd::Resampler to and from 96000 Hz
};
} // namespace kd

/** One channel of the neural amplifier.

    A knob position (0..1) sweeps three amp channels; a pedal index (0 off,
    1 on) picks, for each channel, the model made with a pedal in front. Six
    engines (channel x pedal) each hold a full and a lighter model; the
    performance mode picks the lighter one. Around them: a silence gate, a
    ramped input gain, an input filter chain while the pedal is off, 96 kHz
    resampling, a soft clipper, knob smoothing, a blend of the two channels
    over a stretch of the knob around each channel boundary, a crossfade when
    the pedal or model changes or the knob jumps past a stretch (the incoming
    model warms up unheard from rest first, as does a blend's newcomer; both
    are AmpChannelMix's), a 5 Hz DC filter and a ramped output gain.

    Threads: prepare(), reset() and setKnob (.., true) run while processing is
    stopped; process() on the audio thread; the other setters on any thread
    (they store atomics that the audio thread reads at block boundaries).
*/
template <kd::ResamplingMode mode = kd::ResamplingMode::resampleTo96k>
class UnidialAmpDSP
{
public:
    static constexpr double internalRate = 96000.0;
    static constexpr int numEngines = 6;
    static constexpr float crossOver1 = 0.3f;
    static constexpr float crossOver2 = 0.6f;

    /** The calibration and models of one engine (index = channel * 2 + pedal). */
    struct EngineSetup
    {
        const char* fullModel;
        const char* performanceModel;
        int numInputs;
        float inputGainMinDB, inputGainMaxDB;
        float conditioningMin, conditioningMax;
        float outputGainDB;
        float offset;
    };

    static const std::array<EngineSetup, numEngines> engineSetups;

    /** How each engine's output level follows its knob (index as engineSetups),
        for the full and the lighter model: what keeps the level continuous
        across the channels and the output below full scale. */
    static const std::array<OrvixLevelCurve, numEngines> levelCurves;

    UnidialAmpDSP();
    ~UnidialAmpDSP();

    /** Loads all twelve models, sizes every buffer for host blocks of up to
        maximumBlockSize samples at sampleRate and warms the engines up. A model
        that cannot be loaded is logged; its engine then plays silence. */
    void prepare (double sampleRate, int maximumBlockSize);

    /** Clears the processing state; the output stays silent until the input
        reaches the gate's level. */
    void reset();

    /** Processes one channel in place. Audio thread. */
    void process (float* samples, int numSamples) noexcept;

    /** Processes the left and right channels of one block with the amp of each
        (which hold the same settings): as left.process (l) and right.process (r)
        give them, with the engines of both stepped in one pass over their
        weights wherever both play the same model. Audio thread. */
    static void processStereo (UnidialAmpDSP& left, float* leftSamples, UnidialAmpDSP& right, float* rightSamples,
                               int numSamples) noexcept;

    /** Knob position 0..1. applyNow jumps every engine to it at once (only while
        processing is stopped); otherwise the audio thread ramps to it over 0.1 s,
        or, while the silence gate holds the output at zero and the engines
        rest, jumps to it (and to its channel) at the next block. */
    void setKnob (float knob, bool applyNow);

    void setInputOutputGainDB (float inDB, float outDB) noexcept;
    void setClipperIOParams (float inDB, float outDB) noexcept;
    void setPerformanceMode (bool on) noexcept;

    /** 0 (off) or 1 (on); other values are ignored. The switch happens in the
        next 96 kHz block. */
    void setPedal (int pedal) noexcept;

    /** The amp channel (0..2) a smoothed knob value selects. */
    static int channelForKnob (float knob) noexcept;

    /** The knob position (0..1) that an engine of a channel gets for a knob. */
    static float engineKnobFor (int channel, float knob) noexcept;

    // The settings last given; any thread.
    float getKnob() const noexcept;
    bool isPerformanceMode() const noexcept;
    int getPedal() const noexcept;
    float getClipperInDB() const noexcept;
    float getClipperOutDB() const noexcept;
    float getOutputGainDB() const noexcept;
    float getInputGainDB() const noexcept;

    // Inspection for tests and developer tools; not while the audio thread runs.
    OrvixEngineBase& getEngine (int index) noexcept;
    int getActiveChannel() const noexcept;
    int getActivePedal() const noexcept;
    bool allModelsLoaded() const noexcept;

    /** The soft clipper on one sample, with its input and output gains linear. */
    static float clipSample (float x, float inputGain, float outputGain) noexcept;

private:
    struct Impl;
    std::unique_ptr<Impl> impl;

    JUCE_DECLARE_NON_COPYABLE (UnidialAmpDSP)
};

extern template class UnidialAmpDSP<kd::ResamplingMode::resampleTo96k>;
