#pragma once

#include <juce_core/juce_core.h>

#include <memory>
#include <utility>
#include <vector>

namespace juce::dsp
{
class FFT;
}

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
//
// The function weighs each partial by its energy, so a fundamental 20 dB under
// the 3rd partial counts for 1 % of it: a bass's low string heard through a
// small cabinet, or a bright high note, then has peaks nearly as high at a
// third of its period and at other fractions (4/3, 5/4, 7/8 of it) where the
// strong partials line up, and any of them may stand highest. So the periods
// whose peaks come near the highest are weighed once more on the window's
// spectrum, where partials count by their level in dB: the period chosen is
// the one whose harmonic series holds the partials that are there (a partial
// that is no multiple of its frequency, or lies below it, counts against it)
// with the fewest gaps among its first harmonics (so not an octave below).
// Where a low string's partials lie too close for the spectrum to part them,
// the spectrum may only move the choice to a whole fraction of its frequency,
// or up to a shorter period at a small ratio (3/2, 4/3, ...) where the
// harmonics the chosen one adds to it are missing and its own are there (a
// resonance under a fading low note, not a string's partial).
// The period itself is still read from the function, to a fraction of a cent.
//
// The spectrum's peaks count as partials only where they stand noiseMarginDb
// over the window's noise floor (the level a quarter of the band's bins stay
// under): a note fading into the input's noise shows its own name or none,
// never the series that happens to explain most of the noise's peaks.
//
// A low string's partials lie sharp of its harmonics (stiffness), and in the
// first windows of a pluck the upper ones can pull the whole window's period
// to another note. For fundamentals under lowPartialsBelowHz, the period is
// checked on the window's first partials alone; where they repeat at a period
// more than lowPartialsAgreeCents away, the whole window's peak nearest theirs
// is read.
//
// A window whose highest peak stays under clarityThreshold (a noisy or
// thumped attack, a window straddling the pluck, partials that fit no single
// series), or with no partial out of the noise, has no pitch.
class PitchDetector
{
public:
    explicit PitchDetector (int windowSize = 2048, float rate = 22050.0f);
    ~PitchDetector();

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
    static constexpr float clarityThreshold = 0.8f;    // lowest highest peak: a window less periodic has no pitch
    static constexpr double peakThresholdRatio = 0.93;  // of the highest peak
    static constexpr float repeatDip = 0.05f;           // a multiple of a period this much lower: the period does not repeat
    static constexpr float candidateRatio = 0.8f;       // of the highest peak: periods the spectrum weighs
    static constexpr float spectrumRangeDb = 50.0f;     // partials this far under the strongest count, weighed by their amplitude
    static constexpr float missingHarmonic = 0.1f;      // of the strongest partial: a harmonic weaker is a gap, and what a gap among a period's first eight harmonics costs
    static constexpr float bandOfPartials = 0.19f;      // of the window's rate: the partials the feed's low-pass keeps
    static constexpr float noiseQuantile = 0.25f;       // of the band's bins: the share under the noise floor's level
    static constexpr float noiseMarginDb = 18.0f;       // over that level: a peak this high is no noise's
    static constexpr float lowPartialsCutoff = 4.5f;    // times the fundamental: the low-pass that keeps its first partials
    static constexpr float lowPartialsRange = 0.15f;    // of the period: where their correlation's peak is looked for
    static constexpr float lowPartialsAgreeCents = 50.0f; // the whole window's period stands where they agree on the note
    static constexpr float lowPartialsBelowHz = 160.0f;  // the low strings whose stiffness can pull the reading so far

private:
    struct TurningPoint
    {
        float x = 0.0f, y = 0.0f;
    };

    // Finds the partials of the window (spectralPeaks: frequency in Hz, and
    // amplitude against the strongest, down to spectrumRangeDb under it).
    void findPartials (const float* window);

    // How well the harmonics of hz account for the partials (higher is better).
    float harmonicScore (float hz);

    // Of the candidate periods, the index of a shorter one at a fifth, a fourth
    // or another small non-whole ratio above the low period chosen whose own
    // harmonics are there while the harmonics the chosen period adds to it are
    // not; -1 when there is none. Only periods of fundamentals under belowHz count.
    int shorterSeriesFor (int chosen, float chosenHz, float belowHz) const;

    // `period`, or where the window's first partials repeat at a period more
    // than lowPartialsAgreeCents from it (lags up to end), the whole window's
    // peak nearest theirs.
    float lowPartialsPeriod (float period, int end);

    // Lag of the parabola through values[at - 1 .. at + 1].
    static float interpolatedPeak (const float* values, int at) noexcept;

    int bufferSize;
    float sampleRate;
    TurningPoint turningPoint;
    juce::Array<float> nsdf;
    juce::Array<int> maxPositions;
    juce::Array<float> periodEstimates;
    juce::Array<float> ampEstimates;

    std::vector<float> scaled;   // the window at a peak of 1
    std::unique_ptr<juce::dsp::FFT> fft;
    std::vector<float> spectrum; // the FFT's work space, then the magnitudes in dB
    std::vector<float> taper;
    std::vector<std::pair<float, float>> spectralPeaks; // reserved for every bin: no allocation
    std::vector<char> explained;
    std::vector<float> levels; // the band's levels in dB, for the noise floor
    std::vector<float> lowPassed; // the window's first partials
};
