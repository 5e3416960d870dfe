#include "dsp/IRConvolver.h"

#include <cmath>

namespace kd
{
IRConvolver::IRConvolver() = default;

IRConvolver::~IRConvolver()
{
    delete mailbox.exchange (nullptr);
    collectRetired();
}

void IRConvolver::prepare (int maxBlockSize, double sampleRate)
{
    collectRetired();
    // Longer blocks run through the engine in pieces: its FFTs are twice the
    // prepared size, and JUCE's FFT takes its scratch from the heap beyond 32768 points.
    const auto blockSize = juce::jlimit (1, maxEngineBlockSize, maxBlockSize);

    // A request still in the mailbox wins; otherwise the stored impulse response
    // goes over again. Loading before prepare lets prepare install it at once.
    std::unique_ptr<HandOver> item (mailbox.exchange (nullptr));

    if (item == nullptr && stored.isPresent())
        item = makeHandOver();

    if (item != nullptr)
    {
        handOverToEngine (*item);
    }
    else
    {
        // The engine's own start-up response is one unit sample at 44.1 kHz, which it
        // resamples and scales at other rates (0.77 at 48 kHz). Give it a true unit
        // impulse at the prepared rate, so that "no impulse response" passes the input through.
        juce::AudioBuffer<float> unit (1, 1);
        unit.setSample (0, 0, 1.0f);
        engine.loadImpulseResponse (std::move (unit), sampleRate, juce::dsp::Convolution::Stereo::no,
                                    Trim::no, Normalise::no);
    }

    engine.prepare ({ sampleRate, (juce::uint32) blockSize, 1 });
    engine.reset();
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

    auto item = stored.isPresent() ? makeHandOver() : nullptr;
    delete mailbox.exchange (item.release());
    return true;
}

void IRConvolver::process (juce::dsp::AudioBlock<float> block) noexcept
{
    if (preparedBlockSize == 0 || block.getNumChannels() == 0)
        return; // never prepared: pass through

    applyPendingHandOver();

    // The engine's cross-fade buffers hold one prepared block: feed it no more.
    const auto numSamples = block.getNumSamples();

    for (size_t start = 0; start < numSamples; start += (size_t) preparedBlockSize)
    {
        auto part = block.getSubBlock (start, juce::jmin ((size_t) preparedBlockSize, numSamples - start))
                        .getSingleChannelBlock (0);
        engine.process (juce::dsp::ProcessContextReplacing<float> (part));
    }
}

void IRConvolver::applyPendingHandOver() noexcept
{
    if (preparedBlockSize == 0)
        return; // prepare() takes it

    if (auto* item = mailbox.exchange (nullptr))
    {
        handOverToEngine (*item);
        retire (item);
    }
}

void IRConvolver::reset() noexcept
{
    engine.reset();
}

std::unique_ptr<IRConvolver::HandOver> IRConvolver::makeHandOver() const
{
    auto item = std::make_unique<HandOver>();
    // Only the first channel is convolved: the engine gets that one alone.
    item->buffer.setSize (1, stored.buffer.getNumSamples());
    item->buffer.copyFrom (0, 0, stored.buffer.getReadPointer (0), stored.buffer.getNumSamples());
    item->sampleRate = stored.sampleRate;
    item->trim = storedTrim;
    item->normalise = storedNormalise;
    return item;
}

void IRConvolver::handOverToEngine (HandOver& item) noexcept
{
    // Moving the buffer hands its allocation to the engine's command; nothing is copied here.
    engine.loadImpulseResponse (std::move (item.buffer), item.sampleRate,
                                juce::dsp::Convolution::Stereo::no, item.trim, item.normalise);
    ++handOvers;
}

void IRConvolver::retire (HandOver* item) noexcept
{
    for (auto& slot : retired)
    {
        HandOver* expected = nullptr;

        if (slot.compare_exchange_strong (expected, item))
            return;
    }

    delete item; // cannot happen while requests come from one thread; the slot is empty anyway
}

void IRConvolver::collectRetired() noexcept
{
    for (auto& slot : retired)
        delete slot.exchange (nullptr);
}
} // namespace kd
