#pragma once

#include "dsp/ImpulseResponse.h"

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <atomic>
#include <memory>

namespace kd
{
/*  Convolves one channel with an impulse response, on JUCE's zero-latency,
    non-uniformly partitioned convolution engine (head size 256).

    Hand-over: setImpulseResponse keeps its own copy of the impulse response
    and builds, off the audio thread, a buffer that the engine will own (the
    first channel only). It puts that buffer in a one-slot atomic mailbox; a
    newer request replaces an older one that was not taken yet. The next
    process() takes the buffer out of the mailbox and moves it into the engine,
    which prepares it on its background loader and cross-fades to it. The
    engine never sees a view of storage that someone else may replace.
    prepare() hands the current impulse response over again, synchronously.

    Until the first impulse response arrives the engine passes audio through.

    Threads: setImpulseResponse and prepare on the message thread (prepare only
    while the audio thread is not processing); process and reset on the audio
    thread. The audio thread never allocates, frees or logs here: the spent
    mailbox slots go back to the message thread, which frees them. */
class IRConvolver
{
public:
    using Trim = juce::dsp::Convolution::Trim;
    using Normalise = juce::dsp::Convolution::Normalise;

    IRConvolver();
    ~IRConvolver();

    void prepare (int maxBlockSize, double sampleRate);

    /** Stores a copy of `ir` and requests its hand-over to the engine. An
        impulse response that is not present (rate 0 or no samples) is stored
        but never handed over, and cancels a request still pending. Refuses
        (returns false, changes nothing) samples that are not finite. */
    bool setImpulseResponse (const ImpulseResponse& ir, Trim trim = Trim::yes, Normalise normalise = Normalise::yes);

    void process (juce::dsp::AudioBlock<float> block) noexcept;

    /** Audio thread: moves a pending impulse response into the engine. process()
        calls it first; it neither allocates, frees, locks nor logs. */
    void applyPendingHandOver() noexcept;
    void reset() noexcept;

    const ImpulseResponse& getStoredImpulseResponse() const noexcept { return stored; }
    bool hasPendingHandOver() const noexcept { return mailbox.load() != nullptr; }
    int getNumHandOvers() const noexcept { return handOvers.load(); } // every buffer given to the engine
    int getCurrentEngineIRSize() const { return engine.getCurrentIRSize(); }

    static constexpr int maxEngineBlockSize = 4096; // samples per engine call, whatever the host's block

private:
    struct HandOver
    {
        juce::AudioBuffer<float> buffer;
        double sampleRate = 0.0;
        Trim trim = Trim::yes;
        Normalise normalise = Normalise::yes;
    };

    std::unique_ptr<HandOver> makeHandOver() const;
    void handOverToEngine (HandOver& item) noexcept;
    void retire (HandOver* item) noexcept;
    void collectRetired() noexcept;

    juce::dsp::Convolution engine { juce::dsp::Convolution::NonUniform { 256 } };
    ImpulseResponse stored;
    Trim storedTrim = Trim::yes;
    Normalise storedNormalise = Normalise::yes;

    std::atomic<HandOver*> mailbox { nullptr };
    // Spent slots, moved-from and waiting to be freed off the audio thread. Between
    // two requests the audio thread can retire at most two slots.
    std::array<std::atomic<HandOver*>, 4> retired {};

    int preparedBlockSize = 0; // 0 until prepared: process then passes audio through
    std::atomic<int> handOvers { 0 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (IRConvolver)
};
} // namespace kd
