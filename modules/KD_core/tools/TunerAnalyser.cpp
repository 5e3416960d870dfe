#include "TunerAnalyser.h"

#include <cmath>

TunerAnalyser::TunerAnalyser()
{
    analysisBuffer.clear();
}

void TunerAnalyser::pushSamples (juce::AudioBuffer<float>& block) noexcept
{
    if (! tunerActive.load())
        return;

    const int numChannels = block.getNumChannels();
    const int numSamples = block.getNumSamples();

    if (numSamples <= 0)
        return; // nothing to judge, collect or mute

    bool silent = block.hasBeenCleared() || numChannels == 0;

    if (! silent)
    {
        float peak = 0.0f;

        for (int ch = 0; ch < numChannels; ++ch)
        {
            const auto range = juce::FloatVectorOperations::findMinAndMax (block.getReadPointer (ch), numSamples);
            peak = juce::jmax (peak, std::abs (range.getStart()), std::abs (range.getEnd()));
        }

        silent = peak < silenceThreshold;
    }

    inputSilent = silent;

    if (! silent)
    {
        const float* left = block.getReadPointer (0);
        const float* right = numChannels >= 2 ? block.getReadPointer (1) : nullptr;

        for (int j = 0; j < numSamples; ++j)
        {
            const float x = right != nullptr ? left[j] + right[j] : left[j];

            if (fifoIndex == fifoSize)
            {
                if (! bufferReady.load())
                {
                    // every second sample, no filtering: the window spans the
                    // whole FIFO at half its rate
                    auto* window = analysisBuffer.getWritePointer (0);

                    for (int k = 0; k < windowSize; ++k)
                        window[k] = fifo[(size_t) (2 * k)];

                    fifo.fill (0.0f);
                    bufferReady = true;
                }

                fifoIndex = 0; // when a window is still pending, this fill is dropped
            }

            fifo[(size_t) fifoIndex++] = x;
        }
    }

    if (muteWhileTuning.load() && ! block.hasBeenCleared())
        block.clear();
}
