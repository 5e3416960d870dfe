#include "dsp/AmpChannelMix.h"

#include <algorithm>
#include <cmath>

namespace
{
// A switch of channel, pedal or quality: the incoming model runs unheard from
// rest for switchWarmSeconds (its onset settles), then the two cross-fade over
// switchFadeSeconds.
constexpr double switchWarmSeconds = 0.02;
constexpr double switchFadeSeconds = 0.02;
} // namespace

int AmpChannelMix::channelForKnob (float knob) noexcept
{
    return knob < crossOver1 ? 0 : (knob < crossOver2 ? 1 : 2);
}

float AmpChannelMix::engineKnobFor (int channel, float k) noexcept
{
    switch (channel)
    {
        case 0:  return juce::jlimit (0.0f, crossOver1, k) / crossOver1;
        case 1:  return (juce::jlimit (crossOver1, crossOver2, k) - crossOver1) / (crossOver2 - crossOver1);
        default: return (juce::jlimit (crossOver2, 1.0f, k) - crossOver2) / (1.0f - crossOver2);
    }
}

bool AmpChannelMix::outsideBlend (float k) noexcept
{
    return std::abs (k - crossOver1) >= blendHalfWidth && std::abs (k - crossOver2) >= blendHalfWidth;
}

void AmpChannelMix::prepare (int internalBlockSize, double internalRate)
{
    crossfadeBuffer.setSize (1, juce::jmax (1, internalBlockSize));
    blendBuffer.setSize (1, juce::jmax (1, internalBlockSize));
    switchWarmSamples = (int) (switchWarmSeconds * internalRate);
    switchFadeSamples = (int) (switchFadeSeconds * internalRate);
}

void AmpChannelMix::start (int channel, int pedal, bool lighter) noexcept
{
    activeChannel = channel;
    activePedal = pedal;
    activeLighter = lighter;
    drop();
}

void AmpChannelMix::drop() noexcept
{
    switching = false;
    blending = false;
}

float* AmpChannelMix::scratch (int n) noexcept
{
    crossfadeBuffer.setSize (1, n, false, false, true);
    return crossfadeBuffer.getWritePointer (0);
}

bool AmpChannelMix::settleAt (const EngineTable& engines, float knob) noexcept
{
    blending = false;
    const bool completed = switching;

    if (switching)
        completeSwitch();

    const auto target = channelForKnob (knob);

    if (target != activeChannel)
    {
        engines[(size_t) (target * 2 + activePedal)]->restartModel (activeLighter);
        activeChannel = target;
    }

    return completed;
}

void AmpChannelMix::plan (const EngineTable& engines, float* x, int n, float blockStartKnob, float v, int pedal,
                          bool lighter) noexcept
{
    numRuns = 0;

    // an empty block cannot carry a crossfade: a pending switch waits for the
    // next block that has samples
    if (n <= 0)
        return;

    const auto targetChannel = channelForKnob (v);

    if (blending && ! switching)
    {
        // within the stretch the knob moves between the blend's two
        // channels without a switch; once it has left the stretch and the
        // newcomer has faded in, the channel the knob left stops
        if (targetChannel == blendLowerChannel || targetChannel == blendLowerChannel + 1)
            activeChannel = targetChannel;

        if (blendAge >= switchWarmSamples + switchFadeSamples && outsideBlend (blockStartKnob) && outsideBlend (v)
            && channelForKnob (blockStartKnob) == targetChannel && targetChannel == activeChannel)
            blending = false;
    }

    const auto activeIndex = activeChannel * 2 + activePedal;

    if (! switching && (targetChannel != activeChannel || pedal != activePedal || lighter != activeLighter))
    {
        switching = true;
        switchPosition = 0;
        incomingChannel = targetChannel;
        incomingPedal = pedal;
        incomingLighter = lighter;

        // The incoming model has not played since it was last left, maybe
        // while a note rang: its state belongs to that moment. It starts
        // from rest, warms up unheard on the present input, then fades in.
        auto* incoming = engines[(size_t) (incomingChannel * 2 + incomingPedal)];

        // the incoming engine starts on the present knob value, not on a
        // ramp from wherever it was when it last ran
        if (incomingChannel * 2 + incomingPedal != activeIndex)
            incoming->setKnob (engineKnobFor (targetChannel, v), true);

        incoming->restartModel (incomingLighter);
    }

    if (! switching && ! blending && ! outsideBlend (v))
    {
        // the knob entered a stretch: the channel on its other side starts
        // from rest and fades in as its share
        blending = true;
        blendAge = 0;
        blendLowerChannel = v < 0.5f * (crossOver1 + crossOver2) ? 0 : 1;
        const auto other = activeChannel == blendLowerChannel ? blendLowerChannel + 1 : blendLowerChannel;
        auto* newcomer = engines[(size_t) (other * 2 + activePedal)];
        newcomer->setKnob (engineKnobFor (other, v), true);
        newcomer->restartModel (activeLighter);
        newcomerIsUpper = other > blendLowerChannel;
    }

    float* playing = x;

    if (blending)
    {
        // the lower channel plays into x, the upper one into the blend buffer
        blendBuffer.setSize (1, n, false, false, true);
        auto* upper = blendBuffer.getWritePointer (0);
        std::copy (x, x + n, upper);
        addRun (blendLowerChannel * 2 + activePedal, x, n, activeLighter);
        addRun ((blendLowerChannel + 1) * 2 + activePedal, upper, n, activeLighter);
        playing = nullptr;
    }

    if (! switching)
    {
        if (playing != nullptr)
            addRun (activeIndex, x, n, activeLighter);
        return;
    }

    auto* copy = scratch (n);
    std::copy (x, x + n, copy);

    const auto incomingIndex = incomingChannel * 2 + incomingPedal;

    if (playing != nullptr)
        addRun (activeIndex, x, n, activeLighter);

    for (int i = 0; i < numRuns; ++i)
    {
        if (runs[(size_t) i].engine == incomingIndex)
        {
            // the same engine's other model
            (incomingLighter ? runs[(size_t) i].run.performance : runs[(size_t) i].run.full) = copy;
            return;
        }
    }

    addRun (incomingIndex, copy, n, incomingLighter);
}

void AmpChannelMix::finish (float* x, int n, const float* knobValues) noexcept
{
    if (n <= 0)
        return;

    if (blending)
    {
        const auto* upper = blendBuffer.getReadPointer (0);

        for (int i = 0; i < n; ++i)
            x[i] += upperShare (knobValues[i], blendAge + i) * (upper[i] - x[i]);

        blendAge = juce::jmin (blendAge + n, switchWarmSamples + switchFadeSamples);
    }

    if (! switching)
        return;

    const auto* copy = crossfadeBuffer.getReadPointer (0);

    for (int i = 0; i < n; ++i)
    {
        const auto w = incomingWeight (switchPosition + i);

        if (w != 0.0f)
            x[i] += w * (copy[i] - x[i]);
    }

    switchPosition += n;

    if (switchPosition >= switchWarmSamples + switchFadeSamples)
        completeSwitch();
}

// Nothing while the incoming sound warms up, then a smooth S from 0 to 1 (no
// corner at either end).
float AmpChannelMix::incomingWeight (int position) const noexcept
{
    const auto u = (float) (position - switchWarmSamples) / (float) juce::jmax (1, switchFadeSamples);

    if (u <= 0.0f)
        return 0.0f;

    if (u >= 1.0f)
        return 1.0f;

    return u * u * (3.0f - 2.0f * u);
}

float AmpChannelMix::upperShare (float k, int position) const noexcept
{
    const auto c = blendLowerChannel == 0 ? crossOver1 : crossOver2;
    const auto u = juce::jlimit (0.0f, 1.0f, (k - (c - blendHalfWidth)) / (2.0f * blendHalfWidth));
    const auto nominal = u * u * (3.0f - 2.0f * u);
    const auto g = incomingWeight (position);
    return newcomerIsUpper ? g * nominal : 1.0f - g * (1.0f - nominal);
}

void AmpChannelMix::addRun (int engineIndex, float* x, int n, bool lighter) noexcept
{
    auto& r = runs[(size_t) numRuns];
    r.engine = engineIndex;
    r.run = {};
    (lighter ? r.run.performance : r.run.full) = x;
    r.run.numSamples = n;
    r.done = false;
    ++numRuns;
}

void AmpChannelMix::completeSwitch() noexcept
{
    activeChannel = incomingChannel;
    activePedal = incomingPedal;
    activeLighter = incomingLighter;
    switching = false;
    blending = false; // the switch's sound replaced the blend's mix
}
