#pragma once

#include <juce_data_structures/juce_data_structures.h>
#include <juce_dsp/juce_dsp.h>

#include <array>
#include <atomic>
#include <cmath>

namespace kd
{
/*  Level meter: measures block peaks of a peak envelope on the audio thread
    and publishes them, decaying, as two "GuiState" properties when its owner
    calls publish on the message thread. The meter has no timer of its own: the
    owner publishes while someone shows the levels, at publishRate (Hz) or as
    it can, and the fall follows the time that passed, not the calls counted.
    Levels are linear amplitudes.

    Threads: construction, connectToTree, setDecayTime, prepare, publish and
    destruction on the message thread; process and getLatestPeak on the audio
    thread. The peaks are atomics published before newDataFlag is raised. */
template <int NumChannels>
class TreeConnectedLevelMeterProcessor
{
    static_assert (NumChannels >= 2, "the meter publishes two properties");

public:
    TreeConnectedLevelMeterProcessor (int combineChannelsFlag, float publishRate)
        : combineChannels (combineChannelsFlag != 0),
          // whole milliseconds, as a JUCE timer at that rate would tick
          nominalPeriodMs (publishRate > 0.0f ? (double) (int) (1000.0f / publishRate) : 0.0)
    {
        peakFollower.setLevelCalculationType (juce::dsp::BallisticsFilterLevelCalculationType::peak);
        peakFollower.setAttackTime (1.0f);
        peakFollower.setReleaseTime (10.0f);

        for (auto& p : latestPeaks)
            p.store (0.0f);

        updateDecayCoefficient();
    }

    void connectToTree (juce::ValueTree& tree, const juce::Identifier& left, const juce::Identifier& right)
    {
        peakLeft.referTo (tree, left, nullptr, 0.0f);
        peakRight.referTo (tree, right, nullptr, 0.0f);
    }

    void setDecayTime (float milliseconds)
    {
        decayTimeMs = milliseconds;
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

    // The fall of one nominal period (1 / publishRate, in whole milliseconds).
    double getDecayCoefficient() const noexcept { return decayCoefficient; }
    double getNominalPeriodMs() const noexcept { return nominalPeriodMs; }

    // The processor raises this after each block it meters.
    std::atomic<bool> newDataFlag { false };

    // Message thread. Publishes the latest block's peaks where they are above
    // the shown levels fallen by elapsedMs of decay, else the fallen levels.
    // Levels that fall below the floor publish as 0, so a silent input leaves
    // the tree unchanged from then on.
    void publish (double elapsedMs)
    {
        const auto fall = decayTimeMs < 0.001f ? 1.0 : std::exp (-juce::jmax (0.0, elapsedMs) / (double) decayTimeMs);
        const auto candidate0 = publish (0, peakLeft, fall);
        const auto candidate1 = publish (1, peakRight, fall);

        if (combineChannels)
            peakLeft.setValue (juce::jmax (candidate1, juce::jmax (candidate0, 0.0f)), nullptr);

        newDataFlag.exchange (false);
    }

    // One nominal period's publish, for checks that tick by hand.
    void publishTick() { publish (nominalPeriodMs); }

    // Below this a shown level is 0 (-120 dB).
    static constexpr float floorLevel = 1.0e-6f;

private:
    float publish (int channel, juce::CachedValue<float>& target, double fall)
    {
        const auto decayed = (float) fall * target.get();
        auto candidate = decayed;

        if (newDataFlag.load())
        {
            const auto latest = latestPeaks[(size_t) channel].load (std::memory_order_relaxed);
            candidate = latest > decayed ? latest : decayed;
        }

        if (! (candidate >= floorLevel))
            candidate = 0.0f;

        // CachedValue writes only a changed value, or one the tree does not hold yet.
        if (target.getValueTree().isValid())
            target.setValue (candidate, nullptr);

        return candidate;
    }

    void updateDecayCoefficient()
    {
        decayCoefficient = decayTimeMs < 0.001f || nominalPeriodMs <= 0.0 ? 1.0 : std::exp (-nominalPeriodMs / (double) decayTimeMs);
    }

    juce::dsp::BallisticsFilter<float> peakFollower;
    std::array<std::atomic<float>, NumChannels> latestPeaks;
    int preparedChannels = 0;
    bool combineChannels;
    double nominalPeriodMs;
    float decayTimeMs = 200.0f;
    double decayCoefficient = 1.0;
    juce::CachedValue<float> peakLeft, peakRight;

    JUCE_DECLARE_NON_COPYABLE (TreeConnectedLevelMeterProcessor)
};
} // namespace kd
