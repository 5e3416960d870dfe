#include "TunerAnalyser.h"

#include <cmath>

TunerAnalyser::TunerAnalyser()
{
    analysisBuffer.clear();
    prepare (44100.0);
}

int TunerAnalyser::decimationFor (double deviceRate) noexcept
{
    if (! (deviceRate > 0.0) || ! std::isfinite (deviceRate))
        return 2;

    return (int) juce::jlimit (2.0, 64.0, std::floor (deviceRate / 22050.0 + 1.0e-9));
}

void TunerAnalyser::prepare (double deviceRate) noexcept
{
    if (! (deviceRate > 0.0) || ! std::isfinite (deviceRate))
        deviceRate = 44100.0;

    decimation = decimationFor (deviceRate);
    const double keptRate = deviceRate / decimation;

    // fourth-order Butterworth low-pass as two second-order sections
    const auto sections = juce::dsp::FilterDesign<float>::designIIRLowpassHighOrderButterworthMethod (
        (float) (0.2 * keptRate), deviceRate, 4);
    jassert (sections.size() == (int) lowPass.size());

    for (size_t s = 0; s < lowPass.size(); ++s)
        lowPass[s].coefficients = sections[(int) s];

    resetFilter();
    dcPole = (float) std::exp (-juce::MathConstants<double>::twoPi * dcCornerHz / deviceRate);
    for (auto& blocker : dcBlockers)
        blocker.primed = false;
    fifo.fill (0.0f);
    fifoIndex = 0;
    keepCountdown = 0;
    silenceHold = juce::jmax (1, (int) std::ceil (silenceHoldSeconds * deviceRate));
    sinceSound = silenceHold;
    detector.setSampleRate ((float) keptRate);
}

void TunerAnalyser::resetFilter() noexcept
{
    for (auto& section : lowPass)
        section.reset();
}

void TunerAnalyser::pushSamples (juce::AudioBuffer<float>& block) noexcept
{
    if (! tunerActive.load())
    {
        // the offset is measured afresh when the tuner opens again
        for (auto& blocker : dcBlockers)
            blocker.primed = false;
        return;
    }

    const int numChannels = block.getNumChannels();
    const int numSamples = block.getNumSamples();

    if (numSamples <= 0)
        return; // nothing to judge, collect or mute

    // A NaN, an infinity or a sample beyond faultLevel passes the DC blocker
    // unchanged and leaves it to be primed afresh, so that it never reaches
    // its state; the collection below restarts the window after it.
    const float pole = dcPole;
    auto dcFree = [pole] (DcBlocker& blocker, float x) noexcept {
        if (! (std::abs (x) <= faultLevel))
        {
            blocker.primed = false;
            return x;
        }
        return blocker.process (x, pole);
    };

    bool silent = block.hasBeenCleared() || numChannels == 0;
    const int dcChannels = juce::jmin (numChannels, (int) dcBlockers.size());
    const auto blockersAtStart = dcBlockers;

    if (silent)
    {
        sinceSound = silenceHold;
    }
    else
    {
        float probe = 0.0f; // stays 0 unless a sample is a NaN or an infinity
        int lastSound = -1; // the block's last sample whose DC-free value reaches the threshold

        for (int ch = 0; ch < dcChannels; ++ch)
        {
            const float* data = block.getReadPointer (ch);
            auto& blocker = dcBlockers[(size_t) ch];

            for (int i = 0; i < numSamples; ++i)
            {
                probe += data[i] * 0.0f;

                if (std::abs (dcFree (blocker, data[i])) >= silenceThreshold)
                    lastSound = juce::jmax (lastSound, i);
            }
        }

        if (lastSound >= 0)
            sinceSound = juce::jmin (silenceHold, numSamples - 1 - lastSound);
        else
            sinceSound = juce::jmin (silenceHold, sinceSound + juce::jmin (numSamples, silenceHold));

        // a block holding a NaN or an infinity is no silence: its samples go on
        // to restart the window below, instead of leaving a gap in it
        silent = probe == 0.0f && sinceSound >= silenceHold;
    }

    inputSilent = silent;

    if (silent)
    {
        // samples of silent blocks are not collected; the next sound starts the
        // filter afresh instead of ringing out what came before the gap
        resetFilter();
    }
    else
    {
        const float* left = block.getReadPointer (0);
        const float* right = numChannels >= 2 ? block.getReadPointer (1) : nullptr;
        const int collectionLength = getCollectionLength();

        // the DC blockers run over the block once more, from where they started
        // it, now for the samples collected
        dcBlockers = blockersAtStart;

        for (int j = 0; j < numSamples; ++j)
        {
            const float l = dcFree (dcBlockers[0], left[j]);
            const float x = right != nullptr ? l + dcFree (dcBlockers[1], right[j]) : l;

            // A NaN or an infinity would stay in the filter's state for good, and
            // a sample far beyond full scale would ring in it over the window: the
            // filter and the window start afresh after it, so it costs one window.
            if (! (std::abs (x) <= faultLevel))
            {
                resetFilter();
                fifo.fill (0.0f);
                fifoIndex = 0;
                keepCountdown = 0;
                continue;
            }

            const float filtered = lowPass[1].processSample (lowPass[0].processSample (x));

            if (fifoIndex == collectionLength)
            {
                if (! bufferReady.load())
                {
                    auto* window = analysisBuffer.getWritePointer (0);
                    std::copy (fifo.begin(), fifo.end(), window);
                    bufferReady = true;
                }

                // the window slides on by a hop: its newest part starts the next
                // one (when a window is still pending, this one is dropped)
                std::copy (fifo.begin() + hopSize, fifo.end(), fifo.begin());
                std::fill (fifo.end() - hopSize, fifo.end(), 0.0f);
                fifoIndex = (windowSize - hopSize) * decimation;
                keepCountdown = 0;
            }

            if (keepCountdown == 0)
            {
                fifo[(size_t) (fifoIndex / decimation)] = filtered;
                keepCountdown = decimation;
            }

            --keepCountdown;
            ++fifoIndex;
        }
    }

    if (muteWhileTuning.load() && ! block.hasBeenCleared())
        block.clear();
}
