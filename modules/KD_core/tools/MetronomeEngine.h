#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>

// Sample-accurate click-track generator. The editor writes the settings below
// (atomics, message thread); the audio thread renders the clicks of each block
// into a separate click buffer and raises the notification flags that the
// MetronomeManager polls. No lock anywhere; render and processTapTempo never
// allocate: all three sound sets are decoded at construction and resampled in
// setSampleRate, so choosing another sound only switches which set is read.
class MetronomeEngine
{
public:
    MetronomeEngine();
    ~MetronomeEngine();

    // Device rate in Hz; resamples every sound set to it and forces a new click
    // period. Message thread (prepareToPlay), while no block is rendered. The
    // block size is not needed.
    void setSampleRate (int samplesPerBlock, double newSampleRate);

    // Audio thread, once per block while isTapActive(): turns a pending tap into
    // a tempo and counts the block's samples since the last tap.
    void processTapTempo (const juce::AudioBuffer<float>& block) noexcept;

    // Audio thread, once per block while isPlaying(), with a cleared buffer of
    // the output's channel count and block length: adds the clicks due in this
    // block and applies the volume ramp. A buffer into which nothing was added
    // keeps its clear flag.
    void render (juce::AudioBuffer<float>& clickBuffer) noexcept;

    bool isPlaying() const noexcept { return playing.load(); }
    int getBpm() const noexcept { return bpm.load(); }
    bool isTapActive() const noexcept { return tapActive.load(); }

    // Message thread (the only writer of accents). Returns the new flag.
    bool toggleAccent (int beat) noexcept;

    static constexpr int maxBeats = 13;
    static constexpr int minBpm = 40;
    static constexpr int maxBpm = 300;
    static constexpr int numSoundSets = 3;
    static constexpr int tapHistory = 5;
    static constexpr float silentGainDb = -100.0f; // at or below: no clicks

    // Clicks per beat of a note value: 0 quarter, 1 eighth, 2 sixteenth, 3 triplet;
    // anything else counts as a quarter note.
    static int clicksPerBeat (int noteValue) noexcept;

    //==============================================================================
    // Settings: written by the editor (message thread), read by the audio thread.
    std::atomic<int> bpm { 60 };           // 40..300; tap tempo and the trainer write it too
    std::atomic<int> beats { 4 };          // 2..13
    std::atomic<int> noteValue { 0 };      // 0..3
    std::atomic<int> soundIndex { 0 };     // 0..2; other values play set 2
    std::atomic<float> gainDb { 0.0f };    // click volume in dB
    std::array<std::atomic<bool>, maxBeats> accents {};
    std::atomic<bool> playing { false };
    std::atomic<bool> startRequested { false }; // stored before playing; consumed by the next render
    std::atomic<bool> trainerOn { false };
    std::atomic<int> trainerJump { 10 };       // BPM per step
    std::atomic<int> trainerInterval { 1 };    // bars per step
    std::atomic<int> trainerBarCount { 0 };
    std::atomic<int> trainerClickCount { 0 };

    // Tap tempo: the editor's tap, the manager's timeout and the audio thread.
    std::atomic<bool> tapActive { false };
    std::atomic<bool> tapPending { false };
    std::atomic<bool> tapCounting { false };
    std::atomic<int> tapCount { 0 };           // taps in this sequence, at most 5
    std::atomic<int> samplesSinceTap { 0 };    // at most 2 s of samples
    std::array<std::atomic<int>, tapHistory> tapIntervals {}; // samples, newest first
    std::atomic<int> tapAveragingCount { 1 };  // 1..5

    // Notifications: raised by the audio thread, read and cleared by the manager.
    std::atomic<int> clickedBeat { 0 };
    std::atomic<bool> clickFlag { false };     // an unaccented main beat clicked
    std::atomic<bool> accentFlag { false };    // an accented main beat clicked
    std::atomic<bool> bpmChanged { false };    // tap tempo or the trainer wrote bpm

private:
    struct SoundSet
    {
        juce::AudioBuffer<float> clickSource, accentSource; // as decoded (mono)
        double clickSourceRate = 44100.0, accentSourceRate = 44100.0;
        juce::AudioBuffer<float> clickSample, accentSample; // at sampleRate; the render reads only these
    };

    void loadSound (int index);   // decodes one set from the embedded WAVs; message thread
    void prepareSounds();         // resamples every set to sampleRate; message thread
    static void resampleSound (juce::AudioBuffer<float>& target, const juce::AudioBuffer<float>& source, double ratio);
    static int setIndexFor (int index) noexcept { return index == 0 || index == 1 ? index : 2; }

    void startClick (int numSamples, int& restartedVoice, bool& mainClick, bool& accent) noexcept;
    void runSpeedTrainer() noexcept;
    static int addVoice (juce::AudioBuffer<float>& dest, int destStart, const juce::AudioBuffer<float>& sample,
                         int position, int count) noexcept;

    std::array<SoundSet, numSoundSets> sets;
    double sampleRate = 44100.0;

    // Render state: audio thread only.
    int appliedBpm = 60, appliedBeats = 4, appliedNoteValue = 0, appliedSoundIndex = 0;
    float appliedGainDb = 0.0f, previousGainDb = 0.0f;
    int samplesPerClick = 44100;
    float clickFraction = 0.0f;
    float fractionAccumulator = 0.0f;
    int samplesSinceClick = 0;
    int clickOffset = 0;
    bool clickPending = false;
    int beatIndex = 0;
    std::array<int, 3> subClickCounters {}; // eighth, sixteenth, triplet
    int clickPosition = 0, accentPosition = 0; // 0 = not started
    std::atomic<bool> recalcNeeded { true };

    JUCE_DECLARE_NON_COPYABLE (MetronomeEngine)
};
