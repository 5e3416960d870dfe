#pragma once

#include <juce_core/juce_core.h>

// McLeod pitch method: normalised square difference function, key maxima and
// parabolic interpolation, over the periods of a guitar's and a bass's
// fundamentals only (lowestPitch to highestPitch). Used on the message thread
// only.
//
// Of the key maxima above keyMaximumThreshold, the note is the shortest period
// whose peak reaches peakThresholdRatio of the highest (so not an octave or a
// fifth below it, whose peaks are as high) and that repeats up to the highest
// peak: the highest peak's period is a whole multiple of it, and the function
// stays high at each multiple in between. An upper partial that dominates a
// bright attack passes the threshold, but its multiples fall into the gaps
// between the other partials, and the fundamental is read.
class PitchDetector
{
public:
    explicit PitchDetector (int windowSize = 2048, float rate = 22050.0f);

    // Fundamental in Hz, within lowestPitch to highestPitch, of the bufferSize
    // samples at `samples` (sampled at sampleRate), or -1 when there is none.
    // Allocates only when more key maxima turn up than in any earlier window.
    float getPitch (const float* samples);

    // Fills maxPositions from nsdf up to lag `end` (exclusive): the highest local
    // maximum of every positive lobe after the one around lag 0.
    void peakPicking (int end);

    // Rate of the windows in Hz, set while the audio callback is stopped.
    void setSampleRate (float newSampleRate) noexcept { sampleRate = newSampleRate; }
    float getSampleRate() const noexcept { return sampleRate; }
    int getBufferSize() const noexcept { return bufferSize; }

    static constexpr float noPitch = -1.0f;
    static constexpr float lowestPitch = 25.0f;   // Hz: below a five-string bass's low B tuned down
    static constexpr float highestPitch = 1500.0f; // Hz: above a guitar's 24th fret at A = 480 Hz
    static constexpr float keyMaximumThreshold = 0.5f; // lowest NSDF peak that counts
    static constexpr double peakThresholdRatio = 0.93;  // of the highest peak
    static constexpr float repeatDip = 0.05f;           // a multiple of a period this much lower: the period does not repeat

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
