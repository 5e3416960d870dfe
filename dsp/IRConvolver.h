#pragma once

#include "dsp/ImpulseResponse.h"
#include "dsp/PartitionedConvolver.h"

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

namespace kd
{
/*  Convolves one channel with an impulse response, with zero latency, on a
    uniformly partitioned FFT engine (PartitionedConvolver).

    Hand-over: setImpulseResponse keeps its own copy of the impulse response
    and puts a request (a copy of the first channel only) in a one-slot
    atomic mailbox; a newer request replaces an older one that was not taken
    yet. The next process() passes the request on to this convolver's loader
    thread, which trims, resamples and normalises the response and builds an
    engine for it. The next process() after that installs the engine and
    cross-fades to it over 50 ms. prepare() hands the current impulse response
    over again and installs its engine at once.

    The response is shaped as the engine receives it: trimmed of what lies
    below -80 dB at either end (Trim::yes), resampled to the running rate,
    then scaled to a total energy of 1/64 (Normalise::yes) or by the ratio of
    its rate to the running rate (Normalise::no). A response to be normalised
    whose samples go beyond full scale is first brought to a peak of 1, so
    that samples near the largest float cannot overflow the shaping.

    Until the first impulse response arrives the convolver passes audio through.

    Threads: setImpulseResponse and prepare on the message thread (prepare only
    while the audio thread is not processing); process, applyPendingHandOver
    and reset on the audio thread. The audio thread never allocates, frees,
    locks or logs here: requests, engines and their buffers are made and
    freed on the loader and message threads, and spent engines go back to
    them through atomic slots. */
class IRConvolver
{
public:
    enum class Trim
    {
        no,
        yes
    };

    enum class Normalise
    {
        no,
        yes
    };

    IRConvolver();
    ~IRConvolver();

    void prepare (int maxBlockSize, double sampleRate);

    /** Stores a copy of `ir` and requests its hand-over to the engine. An
        impulse response that is not present (rate 0 or no samples) is stored
        but never handed over, and cancels a request still pending. Refuses
        (returns false, changes nothing) samples that are not finite. */
    bool setImpulseResponse (const ImpulseResponse& ir, Trim trim = Trim::yes, Normalise normalise = Normalise::yes);

    void process (juce::dsp::AudioBlock<float> block) noexcept;

    /** Audio thread: passes a pending request on to the loader (once the loader
        has taken the one before). process() calls it first; it neither
        allocates, frees, locks nor logs. */
    void applyPendingHandOver() noexcept;
    void reset() noexcept;

    const ImpulseResponse& getStoredImpulseResponse() const noexcept { return stored; }
    bool hasPendingHandOver() const noexcept { return mailbox.load() != nullptr; }
    int getNumHandOvers() const noexcept { return handOvers.load(); } // every request passed on to the loader or built by prepare
    int getCurrentEngineIRSize() const noexcept { return currentIRSize.load(); } // after shaping; 0 while passing through
    int getNumLoaderPolls() const noexcept { return loaderPolls.load(); }          // how often the loader thread looked for work

    static constexpr int maxEngineBlockSize = 4096; // samples per engine call, whatever the host's block
    static constexpr double crossFadeSeconds = 0.05;

private:
    struct Request
    {
        std::vector<float> samples; // the first channel, as stored
        double sampleRate = 0.0;
        Trim trim = Trim::yes;
        Normalise normalise = Normalise::yes;
    };

    class Loader;

    std::unique_ptr<Request> makeRequest() const;
    std::unique_ptr<PartitionedConvolver> makeEngine (const Request&) const; // under buildLock
    bool buildTakenRequest();                                                 // loader thread; true when it took a request
    bool hasWorkInFlight() const noexcept;

    void installReadyEngine() noexcept;
    void processPiece (float* samples, int numSamples) noexcept;
    void finishCrossFade() noexcept;
    bool retire (PartitionedConvolver* engine) noexcept;
    bool collectRetired() noexcept; // true when it freed any

    ImpulseResponse stored;
    Trim storedTrim = Trim::yes;
    Normalise storedNormalise = Normalise::yes;

    // Message thread to audio thread, audio thread to loader, loader to audio thread.
    std::atomic<Request*> mailbox { nullptr };
    std::atomic<Request*> toLoader { nullptr };
    std::atomic<PartitionedConvolver*> ready { nullptr };
    // Spent engines, waiting to be freed by the loader or the message thread.
    std::array<std::atomic<PartitionedConvolver*>, 4> retired {};

    // The loader builds, and prepare changes the running rate and block size,
    // under this lock only (never taken on the audio thread).
    std::mutex buildLock;
    double engineRate = 0.0;
    int partitionSize = 0;
    std::unique_ptr<Loader> loader;

    // Audio thread (and prepare, while the audio thread is not processing).
    PartitionedConvolver* current = nullptr;  // nullptr: pass-through
    PartitionedConvolver* previous = nullptr; // the engine fading out (nullptr: the dry input) while fadeRemaining > 0
    PartitionedConvolver* unretired = nullptr; // spent, waiting for a free retired slot
    int fadeLength = 1, fadeRemaining = 0;
    std::vector<float> fadeScratch; // one prepared block: the outgoing engine's output

    int preparedBlockSize = 0; // 0 until prepared: process then passes audio through
    std::atomic<int> handOvers { 0 };
    std::atomic<int> currentIRSize { 0 };
    std::atomic<int> loaderPolls { 0 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (IRConvolver)
};
} // namespace kd
