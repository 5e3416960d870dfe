#include "dsp/IRConvolver.h"

#include "dsp/IrShapingEq.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace kd
{
namespace
{
// Drops the leading and trailing samples below -80 dB; a response that is
// silent throughout becomes one zero sample.
void trimSilence (juce::AudioBuffer<float>& ir)
{
    constexpr float threshold = 1.0e-4f; // -80 dB
    const auto* data = ir.getReadPointer (0);
    const auto numSamples = ir.getNumSamples();
    const auto loud = [] (float x) { return std::abs (x) >= threshold; };

    const auto first = (int) (std::find_if (data, data + numSamples, loud) - data);

    if (first == numSamples)
    {
        ir.setSize (1, 1);
        ir.clear();
        return;
    }

    auto end = numSamples;
    while (! loud (data[end - 1]))
        --end;

    juce::AudioBuffer<float> trimmed (1, end - first);
    trimmed.copyFrom (0, 0, ir, 0, first, end - first);
    ir = std::move (trimmed);
}

// JUCE's interpolating resampler, the length scaled by the ratio of the rates.
void resample (juce::AudioBuffer<float>& ir, double fromRate, double toRate)
{
    if (fromRate == toRate)
        return;

    const auto ratio = fromRate / toRate; // input samples per output sample
    const auto length = juce::roundToInt (juce::jmax (1.0, ir.getNumSamples() / ratio));

    juce::MemoryAudioSource source (ir, false);
    juce::ResamplingAudioSource resampler (&source, false, 1);
    resampler.setResamplingRatio (ratio);
    resampler.prepareToPlay (length, fromRate);

    juce::AudioBuffer<float> result (1, length);
    resampler.getNextAudioBlock ({ &result, 0, length });
    ir = std::move (result);
}

// Scales the response to a total energy of 1/64 (unless it is all but silent).
void normaliseEnergy (juce::AudioBuffer<float>& ir)
{
    const auto* data = ir.getReadPointer (0);
    float energy = 0.0f;

    for (int i = 0; i < ir.getNumSamples(); ++i)
        energy += data[i] * data[i];

    if (energy >= 1.0e-8f)
        ir.applyGain (0.125f / std::sqrt (energy));
}
} // namespace

//==============================================================================
/*  Builds the engines for requests the audio thread passed on, and frees the
    engines it retired. The audio thread cannot wake it, so it polls: every
    5 ms while anything is on its way and it is recent, at the idle rate while
    something stays on its way (the convolver is not being played, as when its
    module is bypassed, or a quarter of a second has passed without any
    progress), and at the rest rate with nothing on its way, where only an
    engine the audio thread retires after that look can appear: it is freed
    within a second. A new request wakes the loader at once. */
class IRConvolver::Loader : public juce::Thread
{
public:
    explicit Loader (IRConvolver& ownerIn) : juce::Thread ("Cabinet response loader"), owner (ownerIn) {}

    void run() override
    {
        auto lastProgressMs = juce::Time::getMillisecondCounterHiRes();

        while (! threadShouldExit())
        {
            const auto freed = owner.collectRetired();
            const auto built = owner.buildTakenRequest();
            const auto now = juce::Time::getMillisecondCounterHiRes();

            if (freed || built)
                lastProgressMs = now;

            const auto inFlight = owner.hasWorkInFlight();
            const auto busy = inFlight && now - lastProgressMs < busyPollingMs;
            owner.loaderPolls.fetch_add (1, std::memory_order_relaxed);

            if (wait (busy ? busyPollMs : inFlight ? idlePollMs : restPollMs))
                lastProgressMs = juce::Time::getMillisecondCounterHiRes(); // woken by a new request
        }
    }

    static constexpr int busyPollMs = 5, idlePollMs = 100, restPollMs = 1000;
    static constexpr double busyPollingMs = 250.0;

private:
    IRConvolver& owner;
};

//==============================================================================
IRConvolver::IRConvolver() = default;

IRConvolver::~IRConvolver()
{
    if (loader != nullptr)
        loader->stopThread (-1);

    delete mailbox.exchange (nullptr);
    delete toLoader.exchange (nullptr);
    delete ready.exchange (nullptr);
    delete current;
    delete previous;
    delete unretired;
    collectRetired();
}

void IRConvolver::prepare (int maxBlockSize, double sampleRate)
{
    // Longer blocks run through the engines in pieces, which the cross-fade's scratch holds.
    const auto blockSize = juce::jlimit (1, maxEngineBlockSize, maxBlockSize);

    if (loader == nullptr)
    {
        loader = std::make_unique<Loader> (*this);
        loader->startThread();
    }

    // A request still in the mailbox wins; otherwise the stored impulse response
    // goes over again. Loading before prepare lets prepare install it at once.
    std::unique_ptr<Request> item (mailbox.exchange (nullptr));
    std::unique_ptr<PartitionedConvolver> engine;

    {
        // Nothing built for the old rate, or from an older request, may follow.
        const std::lock_guard<std::mutex> lock (buildLock);
        delete toLoader.exchange (nullptr);
        delete ready.exchange (nullptr);

        engineRate = sampleRate;
        partitionSize = PartitionedConvolver::partitionSizeFor (blockSize);

        if (item == nullptr && stored.isPresent())
            item = makeRequest();

        if (item != nullptr)
            engine = makeEngine (*item);
    }

    collectRetired();
    delete current;
    delete previous;
    delete unretired;
    previous = unretired = nullptr;
    current = engine.release();
    fadeRemaining = 0;
    fadeLength = juce::jmax (1, (int) (crossFadeSeconds * sampleRate));

    if (item != nullptr)
        ++handOvers;

    currentIRSize.store (current != nullptr ? current->getIRSize() : 0);
    fadeScratch.assign ((size_t) blockSize, 0.0f);
    preparedBlockSize = blockSize;
}

bool IRConvolver::setImpulseResponse (const ImpulseResponse& ir, Trim trim, Normalise normalise)
{
    if (ir.isPresent())
    {
        const auto* first = ir.buffer.getReadPointer (0);

        for (int i = 0; i < ir.buffer.getNumSamples(); ++i)
            if (! std::isfinite (first[i]))
                return false;
    }

    collectRetired();
    stored = ir;
    storedTrim = trim;
    storedNormalise = normalise;

    auto item = stored.isPresent() ? makeRequest() : nullptr;
    delete mailbox.exchange (item.release());

    if (loader != nullptr)
        loader->notify();

    return true;
}

void IRConvolver::process (juce::dsp::AudioBlock<float> block) noexcept
{
    if (preparedBlockSize == 0 || block.getNumChannels() == 0)
        return; // never prepared: pass through

    applyPendingHandOver();
    installReadyEngine();

    auto* samples = block.getChannelPointer (0);
    const auto numSamples = (int) block.getNumSamples();

    for (int start = 0; start < numSamples; start += preparedBlockSize)
        processPiece (samples + start, juce::jmin (preparedBlockSize, numSamples - start));
}

void IRConvolver::applyPendingHandOver() noexcept
{
    if (preparedBlockSize == 0)
        return; // prepare() takes it

    if (toLoader.load() != nullptr)
        return; // the loader has not taken the one before: this one stays pending

    if (auto* item = mailbox.exchange (nullptr))
    {
        toLoader.store (item);
        ++handOvers;
    }
}

void IRConvolver::reset() noexcept
{
    if (fadeRemaining > 0)
    {
        fadeRemaining = 0;
        finishCrossFade();
    }

    if (current != nullptr)
        current->reset();
}

//==============================================================================
std::unique_ptr<IRConvolver::Request> IRConvolver::makeRequest() const
{
    auto item = std::make_unique<Request>();
    // Only the first channel is convolved.
    const auto* first = stored.buffer.getReadPointer (0);
    item->samples.assign (first, first + stored.buffer.getNumSamples());
    item->sampleRate = stored.sampleRate;
    item->trim = storedTrim;
    item->normalise = storedNormalise;
    return item;
}

std::unique_ptr<PartitionedConvolver> IRConvolver::makeEngine (const Request& item) const
{
    juce::AudioBuffer<float> ir (1, juce::jmax (1, (int) item.samples.size()));
    ir.clear();
    std::copy (item.samples.begin(), item.samples.end(), ir.getWritePointer (0));

    if (item.trim == Trim::yes)
        trimSilence (ir);

    if (item.normalise == Normalise::yes)
        IrShapingEq::limitPeak (ir); // the resampler and the energy sum would overflow

    resample (ir, item.sampleRate, engineRate);

    if (item.normalise == Normalise::yes)
        normaliseEnergy (ir);
    else
        ir.applyGain ((float) (item.sampleRate / engineRate));

    return std::make_unique<PartitionedConvolver> (ir.getReadPointer (0), ir.getNumSamples(), partitionSize);
}

bool IRConvolver::buildTakenRequest()
{
    const std::lock_guard<std::mutex> lock (buildLock);
    std::unique_ptr<Request> item (toLoader.exchange (nullptr));

    if (item == nullptr)
        return false;

    if (partitionSize == 0)
        return true;

    try
    {
        // An engine the audio thread has not installed yet is replaced.
        delete ready.exchange (makeEngine (*item).release());
    }
    catch (const std::bad_alloc&)
    {
        // Too long to hold: the running engine stays.
    }

    return true;
}

bool IRConvolver::hasWorkInFlight() const noexcept
{
    if (mailbox.load() != nullptr || toLoader.load() != nullptr || ready.load() != nullptr)
        return true;

    return std::any_of (retired.begin(), retired.end(), [] (const auto& slot) { return slot.load() != nullptr; });
}

//==============================================================================
void IRConvolver::installReadyEngine() noexcept
{
    if (fadeRemaining > 0)
        return; // the one after waits for this cross-fade to end

    if (unretired != nullptr)
    {
        if (! retire (unretired))
            return;

        unretired = nullptr;
    }

    if (auto* engine = ready.exchange (nullptr))
    {
        previous = current;
        current = engine;
        fadeRemaining = fadeLength;
        currentIRSize.store (engine->getIRSize());
    }
}

void IRConvolver::processPiece (float* samples, int numSamples) noexcept
{
    if (fadeRemaining == 0)
    {
        if (current != nullptr)
            current->process (samples, samples, numSamples);

        return;
    }

    // The outgoing engine (or the dry input) fades out linearly while the new one fades in.
    auto* outgoing = fadeScratch.data();

    if (previous != nullptr)
        previous->process (samples, outgoing, numSamples);
    else
        std::copy (samples, samples + numSamples, outgoing);

    current->process (samples, samples, numSamples);

    for (int i = 0; i < numSamples; ++i)
    {
        fadeRemaining = juce::jmax (0, fadeRemaining - 1);
        const auto gain = (float) fadeRemaining / (float) fadeLength;
        samples[i] = samples[i] * (1.0f - gain) + outgoing[i] * gain;
    }

    if (fadeRemaining == 0)
        finishCrossFade();
}

void IRConvolver::finishCrossFade() noexcept
{
    if (previous != nullptr && ! retire (previous))
        unretired = previous;

    previous = nullptr;
}

bool IRConvolver::retire (PartitionedConvolver* engine) noexcept
{
    for (auto& slot : retired)
    {
        PartitionedConvolver* expected = nullptr;

        if (slot.compare_exchange_strong (expected, engine))
            return true;
    }

    return false;
}

bool IRConvolver::collectRetired() noexcept
{
    bool freed = false;

    for (auto& slot : retired)
        if (auto* engine = slot.exchange (nullptr))
        {
            delete engine;
            freed = true;
        }

    return freed;
}
} // namespace kd
