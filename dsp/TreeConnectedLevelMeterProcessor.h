#pragma once

#include <juce_data_structures/juce_data_structures.h>
#include <juce_dsp/juce_dsp.h>
#include <juce_events/juce_events.h>

#include <array>
#include <atomic>
#include <cmath>

namespace kd
{
/*  Level meter: measures block peaks of a peak envelope on the audio thread
    and publishes them, decaying, as two "GuiState" properties from a timer on
    the message thread. Levels are linear amplitudes.

    Threads: construction, connectToTree, setDecayTime, prepare, the timer and
    destruction on the message thread; process and getLatestPeak on the audio
    thread. The peaks are atomics published before newDataFlag is raised. */
template <int NumChannels>
class TreeConnectedLevelMeterProcessor : private juce::Timer
{
    static_assert (NumChannels >= 2, "the meter publishes two properties");

public:
    TreeConnectedLevelMeterProcessor (int combineChannelsFlag, float timerRate)
        : combineChannels (combineChannelsFlag != 0), timerRateHz (timerRate)
    {
        peakFollower.setLevelCalculationType (juce::dsp::BallisticsFilterLevelCalculationType::peak);
        peakFollower.setAttackTime (1.0f);
        peakFollower.setReleaseTime (10.0f);

        for (auto& p : latestPeaks)
            p.store (0.0f);

        startTimerHz ((int) timerRateHz);

        if (getTimerInterval() != 0)
            updateDecayCoefficient();
    }

    ~TreeConnectedLevelMeterProcessor() override { stopTimer(); }

    void connectToTree (juce::ValueTree& tree, const juce::Identifier& left, const juce::Identifier& right)
    {
        peakLeft.referTo (tree, left, nullptr, 0.0f);
        peakRight.referTo (tree, right, nullptr, 0.0f);
    }

    void setDecayTime (float milliseconds)
    {
        decayTimeMs = milliseconds;

        if (getTimerInterval() != 0)
            updateDecayCoefficient();
    }

    void prepare (const juce::dsp::ProcessSpec& spec)
    {
        preparedChannels = juce::jmin ((int) spec.numChannels, NumChannels);
        peakFollower.prepare ({ spec.sampleRate, spec.maximumBlockSize, (juce::uint32) juce::jmax (1, preparedChannels) });
        peakFollower.setAttackTime (1.0f);
        peakFollower.setReleaseTime (10.0f);
        peakFollower.reset();

        for (auto& p : latestPeaks)
            p.store (0.0f);
    }

    // Audio thread. Channels beyond those prepared (or beyond NumChannels)
    // are not measured; an unprepared meter measures nothing.
    void process (const juce::dsp::AudioBlock<const float>& block) noexcept
    {
        const auto numChannels = juce::jmin ((int) block.getNumChannels(), preparedChannels);
        const auto numSamples = (int) block.getNumSamples();

        for (int ch = 0; ch < numChannels; ++ch)
        {
            const auto* src = block.getChannelPointer ((size_t) ch);
            float peak = 0.0f;

            for (int i = 0; i < numSamples; ++i)
                peak = juce::jmax (peak, std::abs (peakFollower.processSample (ch, src[i])));

            latestPeaks[(size_t) ch].store (peak, std::memory_order_relaxed);
        }

        newDataFlag.exchange (true);
    }

    float getLatestPeak (int channel) const noexcept
    {
        return juce::isPositiveAndBelow (channel, NumChannels) ? latestPeaks[(size_t) channel].load (std::memory_order_relaxed) : 0.0f;
    }

    double getDecayCoefficient() const noexcept { return decayCoefficient; }

    // The processor raises this after each block it meters.
    std::atomic<bool> newDataFlag { false };

    // Message thread; the timer calls it every tick. Public so that checks can tick by hand.
    void timerCallback() override
    {
        const auto candidate0 = publish (0, peakLeft);
        const auto candidate1 = publish (1, peakRight);

        if (combineChannels)
            peakLeft.setValue (juce::jmax (candidate1, juce::jmax (candidate0, 0.0f)), nullptr);

        newDataFlag.exchange (false);
    }

private:
    float publish (int channel, juce::CachedValue<float>& target)
    {
        const auto decayed = (float) decayCoefficient * target.get();
        float candidate;

        if (newDataFlag.load())
        {
            const auto latest = latestPeaks[(size_t) channel].load (std::memory_order_relaxed);
            candidate = latest > decayed ? latest : decayed;
        }
        else
        {
            candidate = decayed < 0.0f ? 0.0f : decayed;
        }

        // CachedValue writes only a changed value, or one the tree does not hold yet.
        if (target.getValueTree().isValid())
            target.setValue (candidate, nullptr);

        return candidate;
    }

    void updateDecayCoefficient()
    {
        if (decayTimeMs < 0.001f)
        {
            decayCoefficient = 1.0;
            return;
        }

        const auto period = (float) getTimerInterval();
        const float scaled = (1.0f / period) * decayTimeMs;
        decayCoefficient = std::exp (-1.0 / (double) scaled);
    }

    juce::dsp::BallisticsFilter<float> peakFollower;
    std::array<std::atomic<float>, NumChannels> latestPeaks;
    int preparedChannels = 0;
    bool combineChannels;
    float timerRateHz;
    float decayTimeMs = 200.0f;
    double decayCoefficient = 1.0;
    juce::CachedValue<float> peakLeft, peakRight;

    JUCE_DECLARE_NON_COPYABLE (TreeConnectedLevelMeterProcessor)
};
} // namespace kd
