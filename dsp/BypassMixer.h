#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

#include <atomic>

namespace kd
{
/*  Click-free bypass of a processing module: while the followed parameter
    changes state, the module's unprocessed input (dry) and its processed output
    (wet) are cross-faded over 0.05 s.

    Threads: construction, prepare, setNumChannels and destruction on the
    message thread; pushDrySamples, mixWetSamples and isFading on the audio
    thread; parameterValueChanged on whichever thread changed the parameter.
    The parameter callback only stores the requested mix in an atomic; the
    audio thread picks it up at its next call and is the only one that touches
    the gain ramps and the FIFO while audio runs. */
template <typename SampleType>
class BypassMixer : public juce::AudioProcessorParameter::Listener
{
public:
    BypassMixer (int maximumWetLatencyInSamples, juce::AudioProcessorParameter* parameterToFollow)
        : followedParameter (parameterToFollow)
    {
        juce::ignoreUnused (maximumWetLatencyInSamples); // every module runs without wet-path latency
        dryVolume.setCurrentAndTargetValue (0);
        wetVolume.setCurrentAndTargetValue (0);

        if (followedParameter != nullptr)
            followedParameter->addListener (this);

        updateGains();
        resetState();
    }

    ~BypassMixer() override
    {
        if (followedParameter != nullptr)
            followedParameter->removeListener (this);
    }

    // Message thread, never while the owner's audio runs.
    void prepare (const juce::dsp::ProcessSpec& spec)
    {
        mixerSampleRate = spec.sampleRate;
        numActiveChannels.store ((int) spec.numChannels);
        // At least two rows, so a later change to a stereo layout needs no new storage.
        bufferDry.setSize (juce::jmax (2, (int) spec.numChannels), (int) spec.maximumBlockSize);
        bufferDry.clear();
        applyRequestedMix();
        resetState();
    }

    // Message thread. Never reallocates storage that the audio thread may be
    // using: a count beyond the prepared rows takes effect at the next prepare,
    // and until then wider blocks are refused.
    void setNumChannels (int numChannels)
    {
        numChannels = juce::jmax (0, numChannels);

        if (fifoSize == 0 && numChannels > bufferDry.getNumChannels())
        {
            // Never prepared: no audio can be running through this mixer yet.
            bufferDry.setSize (numChannels, 0);
        }

        numActiveChannels.store (numChannels);
    }

    // Audio thread: stores the block as the dry signal of a running fade.
    void pushDrySamples (const juce::dsp::AudioBlock<const SampleType> drySamples) noexcept
    {
        applyRequestedMix();
        const auto numChannels = (int) drySamples.getNumChannels();
        const auto numSamples = (int) drySamples.getNumSamples();

        if (numChannels > juce::jmin (numActiveChannels.load(), bufferDry.getNumChannels()))
        {
            refusedChannelCount.fetch_add (1, std::memory_order_relaxed);
            return;
        }

        if (numSamples > fifoSize - numReadable)
        {
            refusedLengthCount.fetch_add (1, std::memory_order_relaxed);
            return;
        }

        const auto start = (readPosition + numReadable) & (fifoSize - 1);
        const auto firstLength = juce::jmin (numSamples, fifoSize - start);
        const auto secondLength = numSamples - firstLength;
        numReadable += numSamples;

        for (int ch = 0; ch < numChannels; ++ch)
        {
            const auto* src = drySamples.getChannelPointer ((size_t) ch);
            bufferDry.copyFrom (ch, start, src, firstLength);

            if (secondLength > 0)
                bufferDry.copyFrom (ch, 0, src + firstLength, secondLength);
        }
    }

    // Audio thread: scales the processed block by the wet ramp and adds the
    // stored dry samples scaled by the dry ramp.
    void mixWetSamples (juce::dsp::AudioBlock<SampleType> wetSamples) noexcept
    {
        applyRequestedMix();
        const auto numChannels = (int) juce::jmin ((int) wetSamples.getNumChannels(), bufferDry.getNumChannels());
        const auto numSamples = (int) wetSamples.getNumSamples();

        for (int i = 0; i < numSamples; ++i)
        {
            const auto g = wetVolume.getNextValue();

            for (size_t ch = 0; ch < wetSamples.getNumChannels(); ++ch)
                wetSamples.getChannelPointer (ch)[i] *= g;
        }

        const auto available = juce::jmin (numSamples, numReadable);
        const auto firstLength = juce::jmin (available, fifoSize - readPosition);
        const auto secondLength = available - firstLength;
        const auto firstStart = readPosition;

        if (fifoSize > 0)
            readPosition = (readPosition + available) & (fifoSize - 1);

        numReadable -= available;

        auto addDry = [&] (int fifoStart, int length, int blockOffset)
        {
            for (int i = 0; i < length; ++i)
            {
                const auto g = dryVolume.getNextValue();

                for (int ch = 0; ch < numChannels; ++ch)
                {
                    auto* dry = bufferDry.getWritePointer (ch, fifoStart);
                    dry[i] *= g;
                    wetSamples.getChannelPointer ((size_t) ch)[blockOffset + i] += dry[i];
                }
            }
        };

        addDry (firstStart, firstLength, 0);
        addDry (0, secondLength, firstLength);
    }

    // Audio thread: true while either gain still ramps. A bypass change made
    // on any thread since the last call starts its fade here.
    bool isFading() noexcept
    {
        applyRequestedMix();
        return dryVolume.isSmoothing() || wetVolume.isSmoothing();
    }

    void parameterValueChanged (int, float newValue) override
    {
        requestedMix.store (newValue < 0.5f ? SampleType (1) : SampleType (0));
    }

    void parameterGestureChanged (int, bool) override {}

    // For checks: how many blocks were refused since construction.
    int getNumRefusedForChannels() const noexcept { return refusedChannelCount.load(); }
    int getNumRefusedForLength() const noexcept { return refusedLengthCount.load(); }
    int getFifoSize() const noexcept { return fifoSize; }
    int getRampLengthInSamples() const noexcept { return (int) std::floor (mixerSampleRate * rampLengthSeconds); }
    SampleType getCurrentDryGain() const noexcept { return dryVolume.getCurrentValue(); }
    SampleType getCurrentWetGain() const noexcept { return wetVolume.getCurrentValue(); }

private:
    void applyRequestedMix() noexcept
    {
        const auto requested = requestedMix.load();

        if (requested != mix)
        {
            mix = requested;
            updateGains();
        }
    }

    void updateGains() noexcept
    {
        dryVolume.setTargetValue (SampleType (1) - mix);
        wetVolume.setTargetValue (mix);
    }

    void resetState()
    {
        const auto rampLength = getRampLengthInSamples();
        dryVolume.reset (rampLength);
        wetVolume.reset (rampLength);
        dryVolume.setCurrentAndTargetValue (dryVolume.getTargetValue());
        wetVolume.setCurrentAndTargetValue (wetVolume.getTargetValue());

        const auto length = bufferDry.getNumSamples();
        fifoSize = length > 0 ? (int) juce::nextPowerOfTwo (length) : 0;
        readPosition = 0;
        numReadable = 0;
        bufferDry.setSize (bufferDry.getNumChannels(), fifoSize);
        bufferDry.clear();
    }

    juce::SmoothedValue<SampleType, juce::ValueSmoothingTypes::Linear> dryVolume, wetVolume;
    juce::AudioBuffer<SampleType> bufferDry;
    int fifoSize = 0, readPosition = 0, numReadable = 0;  // ring over bufferDry; audio thread
    SampleType mix = 1;                                   // wet proportion in use; audio thread
    std::atomic<SampleType> requestedMix { SampleType (1) }; // set by the parameter callback
    std::atomic<int> numActiveChannels { 0 };
    std::atomic<int> refusedChannelCount { 0 }, refusedLengthCount { 0 };
    double mixerSampleRate = 44100.0;
    double rampLengthSeconds = 0.05;
    juce::AudioProcessorParameter* followedParameter = nullptr;

    JUCE_DECLARE_NON_COPYABLE (BypassMixer)
};
} // namespace kd
