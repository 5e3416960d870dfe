#pragma once

#include <juce_core/juce_core.h>

// McLeod pitch method: normalised square difference function, key maxima and
// parabolic interpolation. Used on the message thread only.
//
// The tuner hands it windows that hold every second device sample while
// sampleRate is the device rate, so the value returned is twice the input's
// fundamental; the tuner display only uses the note and its deviation, which an
// octave does not change.
class PitchDetector
{
public:
    explicit PitchDetector (int windowSize = 2048, float rate = 44100.0f);

    // Frequency above minimumPitch (Hz) of the bufferSize samples at `samples`,
    // or -1 when there is none. Allocates only when more key maxima turn up than
    // in any earlier window.
    float getPitch (const float* samples);

    // Fills maxPositions from nsdf: the highest local maximum of every positive
    // lobe after the one around lag 0.
    void peakPicking();

    // Device rate in Hz, set while the audio callback is stopped.
    void setSampleRate (float newSampleRate) noexcept { sampleRate = newSampleRate; }
    float getSampleRate() const noexcept { return sampleRate; }
    int getBufferSize() const noexcept { return bufferSize; }

    static constexpr float noPitch = -1.0f;
    static constexpr float minimumPitch = 42.0f;
    static constexpr float keyMaximumThreshold = 0.5f; // lowest NSDF peak that counts
    static constexpr double peakThresholdRatio = 0.93;  // of the highest peak

private:
    struct TurningPoint
    {
        float x = 0.0f, y = 0.0f;
    };

    int bufferSize;
    float sampleRate;
    TurningPoint turningPoint;
    juce::Array<float> nsdf;
    juce::Array<int> maxPositions;
    juce::Array<float> periodEstimates;
    juce::Array<float> ampEstimates;
};
