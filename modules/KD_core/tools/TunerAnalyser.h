#pragma once

#include "PitchDetector.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>

// The processor's side of the tuner. The audio thread collects the input into a
// FIFO and hands every full FIFO, at half its rate, to the message thread as one
// analysis window; bufferReady is the whole hand-over (no lock, one window in
// flight, windows completed while one is pending are dropped).
class TunerAnalyser
{
public:
    TunerAnalyser();

    // Audio thread: silence test, collection and, when asked, muting of the
    // processor's one- or two-channel work buffer. No allocation, no lock.
    void pushSamples (juce::AudioBuffer<float>& block) noexcept;

    static constexpr int fifoSize = 4096;
    static constexpr int windowSize = fifoSize / 2;
    static constexpr float silenceThreshold = 0.0001f; // -80 dBFS peak

    float referencePitch = 440.0f;          // Hz; message thread only

    std::array<float, fifoSize> fifo {};    // audio thread
    int fifoIndex = 0;                      // audio thread; samples in fifo

    PitchDetector detector { windowSize, 44100.0f }; // message thread

    juce::AudioBuffer<float> analysisBuffer { 1, windowSize }; // audio thread while !bufferReady, message thread while bufferReady

    std::atomic<bool> inputSilent { true };     // written by the audio thread
    std::atomic<bool> tunerActive { false };    // the tuner popup is open
    std::atomic<bool> muteWhileTuning { false };
    std::atomic<bool> bufferReady { false };    // set by the audio thread, cleared by the message thread after analysis

private:
    JUCE_DECLARE_NON_COPYABLE (TunerAnalyser)
};
