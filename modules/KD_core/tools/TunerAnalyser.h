#pragma once

#include "PitchDetector.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include <array>
#include <atomic>
#include <cmath>

// The processor's side of the tuner. The audio thread low-passes the input and
// keeps every n-th sample, so that each analysis window holds windowSize samples
// at 22.05 to 24 kHz (n = 2 at 44.1 and 48 kHz, 4 at 88.2 and 96 kHz, 8 at
// 176.4 and 192 kHz): about 85 to 93 ms of signal at every device rate, with no
// folded partials. The window slides: once the first is full, a new one is
// complete every hopSize kept samples (43 to 46 ms), so the display follows a
// note's first moments twice as often as whole windows would let it. Every
// complete window is handed to the message thread; bufferReady is the whole
// hand-over (no lock, one window in flight, windows completed while one is
// pending are dropped). A NaN, an infinity or a sample beyond faultLevel in the
// input never reaches the filter's state: the window starts afresh after it.
//
// Each input channel first passes a DC blocker (a first-order high-pass at
// dcCornerHz), primed on the first sample it sees: the offset that many
// interfaces add to their input would otherwise hold the silence test open for
// good and correlate with itself at every lag, so that the noise floor under it
// read as random notes and a note over it read wrong. The corner lies far
// enough under a five-string bass's low B (0.1 dB at 31 Hz) to leave its
// partials' levels as they are.
//
// The input is silent once no DC-free sample has reached silenceThreshold for the
// longest period the detector looks for (40 ms), at any rate and block size: a
// quiet low note dips under the threshold for part of every period, and short
// blocks (many samples a block at 96 or 192 kHz) judged one by one would drop
// those parts from the window and splice the rest into a signal that repeats
// at no period of the note.
class TunerAnalyser
{
public:
    TunerAnalyser();

    // Sets the collection and the detector for a device rate in Hz. Called while
    // the audio callback is stopped (the processor's prepareToPlay); the window
    // collected so far is dropped, a window already handed over is kept.
    void prepare (double deviceRate) noexcept;

    // Audio thread: silence test, collection and, when asked, muting of the
    // processor's one- or two-channel work buffer. No allocation, no lock; two
    // biquad sections per collected sample.
    void pushSamples (juce::AudioBuffer<float>& block) noexcept;

    // Device samples per kept sample, and per analysis window (the first one; later
    // ones end every hopSize kept samples).
    int getDecimation() const noexcept { return decimation; }
    int getCollectionLength() const noexcept { return decimation * windowSize; }

    // Kept samples are taken every n-th device sample, n = the device rate over
    // 22.05 kHz rounded down, at least 2.
    static int decimationFor (double deviceRate) noexcept;

    static constexpr int windowSize = 2048;
    static constexpr int hopSize = windowSize / 2; // kept samples between the ends of two windows
    static constexpr float silenceThreshold = 0.0001f; // -80 dBFS peak
    static constexpr double silenceHoldSeconds = 1.0 / (double) PitchDetector::lowestPitch; // under the threshold this long: silence
    static constexpr float faultLevel = 1.0e4f;        // +80 dBFS: no input sample reaches it
    static constexpr double dcCornerHz = 5.0;          // the DC blocker's corner; an offset step settles with 32 ms

    float referencePitch = 440.0f;          // Hz; message thread only

    std::array<float, windowSize> fifo {};  // audio thread: the low-passed samples kept for the next window
    int fifoIndex = 0;                      // audio thread; device samples that fifo covers, 0 to getCollectionLength()

    PitchDetector detector { windowSize, 22050.0f }; // message thread; its rate is the window's

    juce::AudioBuffer<float> analysisBuffer { 1, windowSize }; // audio thread while !bufferReady, message thread while bufferReady

    std::atomic<bool> inputSilent { true };     // written by the audio thread
    std::atomic<bool> tunerActive { false };    // the tuner popup is open
    std::atomic<bool> muteWhileTuning { false };
    std::atomic<bool> bufferReady { false };    // set by the audio thread, cleared by the message thread after analysis

private:
    void resetFilter() noexcept;

    // First-order DC blocker, y = x - x1 + pole * y1, primed on its first sample
    // so that an offset present from the start passes as none.
    struct DcBlocker
    {
        float x1 = 0.0f, y1 = 0.0f;
        bool primed = false;

        float process (float x, float pole) noexcept
        {
            if (! primed)
            {
                x1 = x;
                y1 = 0.0f;
                primed = true;
            }

            const float y = x - x1 + pole * y1;
            x1 = x;
            y1 = std::abs (y) < 1.0e-20f ? 0.0f : y; // no denormals from a decay into digital silence
            return y;
        }
    };

    // Anti-alias low-pass: fourth-order Butterworth at a fifth of the kept rate
    // (4.4 to 4.8 kHz), far above the highest fundamental the detector looks
    // for; at half the kept rate it is 24 dB down, an octave above 48 dB.
    // Coefficients made in prepare; the audio thread only runs them.
    std::array<juce::dsp::IIR::Filter<float>, 2> lowPass;
    std::array<DcBlocker, 2> dcBlockers; // the work buffer's one or two channels
    float dcPole = 0.999f;
    int decimation = 2;
    int keepCountdown = 0; // device samples until the next kept one
    int silenceHold = 1764;  // device samples of silenceHoldSeconds
    int sinceSound = 1764;   // device samples since the last one at the threshold or above, up to silenceHold

    JUCE_DECLARE_NON_COPYABLE (TunerAnalyser)
};
