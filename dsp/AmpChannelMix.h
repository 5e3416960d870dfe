#pragma once

#include "dsp/OrvixEngineBase.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>

/** How the amp DSP's engines share the sound at 96 kHz: which of them play a
    block, and how their outputs are mixed into one.

    The knob sweeps three channels (0..2) with a pedal off or on each: six
    engines, index = channel * 2 + pedal. Around each channel boundary the
    sound moves from one channel to the next over a stretch of the knob, both
    channels playing, the upper one's share following the knob along a smooth
    S (the blend). A change of pedal or quality, or a knob that leaves a
    channel without passing through a stretch, switches: the incoming model
    starts from rest, warms up unheard on the present input, then the two
    cross-fade. The channel that enters a blend from rest fades in the same way.

    Threads: prepare() and start() while processing is stopped; everything else
    on the audio thread. */
class AmpChannelMix
{
public:
    static constexpr int numEngines = 6;
    static constexpr float crossOver1 = 0.3f;
    static constexpr float crossOver2 = 0.6f;

    // Around each channel boundary the sound moves from one channel to the
    // next over a stretch of the knob, this far either side of it (2.8 to 3.2
    // and 5.8 to 6.2 on the dial). A hard switch at the boundary would step
    // the tone (the share above 5 kHz by up to 2.3 dB on a jazz guitar).
    static constexpr float blendHalfWidth = 0.02f;

    using EngineTable = std::array<OrvixEngineBase*, numEngines>;

    /** One engine's run planned for the present block. */
    struct PlannedRun
    {
        int engine = 0;
        OrvixEngineRun run;
        bool done = false;
    };

    /** The amp channel (0..2) a knob value selects. */
    static int channelForKnob (float knob) noexcept;

    /** The knob position (0..1) that an engine of a channel gets for a knob. */
    static float engineKnobFor (int channel, float knob) noexcept;

    /** True when the knob value is outside both blend stretches. */
    static bool outsideBlend (float knob) noexcept;

    /** Sizes the mixing buffers for 96 kHz blocks of up to internalBlockSize. */
    void prepare (int internalBlockSize, double internalRate);

    /** Plays this channel, pedal and model from now on, with no switch or
        blend under way. */
    void start (int channel, int pedal, bool lighter) noexcept;

    /** Drops a switch or blend under way; the next block with signal starts
        what it still needs again. */
    void drop() noexcept;

    /** Plans the engines' runs of one 96 kHz block x of n samples (n > 0)
        with the knob's smoothed value moving from blockStartKnob to knob and
        the pedal and quality asked for: starts a switch or a blend where the
        settings call for one, and restarts the engines coming in. */
    void plan (const EngineTable& engines, float* x, int n, float blockStartKnob, float knob, int pedal, bool lighter) noexcept;

    /** After the engines ran the plan: mixes the block in x, the blend's share
        following the knob's smoothed values (one per sample). */
    void finish (float* x, int n, const float* knobValues) noexcept;

    /** While the gate holds silence: a blend stops, a switch under way
        completes (true when one did), and the channel of the knob takes over
        at once, its model restarted from rest. */
    bool settleAt (const EngineTable& engines, float knob) noexcept;

    int getNumRuns() const noexcept { return numRuns; }
    PlannedRun& getRun (int i) noexcept { return runs[(size_t) i]; }

    int getActiveChannel() const noexcept { return activeChannel; }
    int getActivePedal() const noexcept { return activePedal; }
    bool isActiveLighter() const noexcept { return activeLighter; }
    int getActiveEngine() const noexcept { return activeChannel * 2 + activePedal; }

    /** The pedal of the sound coming in: the incoming one while switching. */
    int pedalComingIn (int requested) const noexcept { return switching ? incomingPedal : requested; }

    /** n samples of scratch (at most the prepared block), for a model run
        unheard. */
    float* scratch (int n) noexcept;

private:
    // The incoming sound's share at a 96 kHz sample of a switch.
    float incomingWeight (int position) const noexcept;

    // The upper channel's share of a blend at knob k, blendAge + position samples in.
    float upperShare (float k, int position) const noexcept;

    void addRun (int engineIndex, float* x, int n, bool lighter) noexcept;
    void completeSwitch() noexcept;

    int activeChannel = 0;
    int activePedal = 0;
    bool activeLighter = false;

    std::array<PlannedRun, 3> runs {};
    int numRuns = 0;

    // The switch under way: the sound coming in and the 96 kHz samples since it began.
    bool switching = false;
    int incomingChannel = 0;
    int incomingPedal = 0;
    bool incomingLighter = false;
    int switchPosition = 0;
    int switchWarmSamples = 0;
    int switchFadeSamples = 0;

    // The blend under way around a channel boundary: the lower of its two
    // channels (the other is the next one up), which of them started from
    // rest, and the 96 kHz samples since it did.
    bool blending = false;
    int blendLowerChannel = 0;
    bool newcomerIsUpper = false;
    int blendAge = 0;

    juce::AudioBuffer<float> blendBuffer;
    juce::AudioBuffer<float> crossfadeBuffer;
};
