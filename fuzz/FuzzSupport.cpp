#include "fuzz/FuzzSupport.h"

#include "identifiers/Identifiers.h"
#include "tests/common/StandaloneProcessor.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace juce
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace kd::fuzz
{
namespace
{
struct SilentLogger : juce::Logger
{
    void logMessage (const juce::String&) override {}
};

// JUCE stays up until the process ends: shutting it down from a static
// destructor would touch JUCE's own statics, which are gone by then.
// Held here rather than dropped, so that the leak checker sees them reachable.
struct Environment
{
    Environment()
        : initialiser (new juce::ScopedJuceInitialiser_GUI()),
          logger (new SilentLogger())
    {
        juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
        juce::Logger::setCurrentLogger (logger);
    }

    juce::ScopedJuceInitialiser_GUI* initialiser;
    SilentLogger* logger;
};

Environment& environment()
{
    static Environment env;
    return env;
}

bool isBadSample (float x) noexcept
{
    return ! std::isfinite (x) || (x != 0.0f && std::fpclassify (x) == FP_SUBNORMAL);
}
} // namespace

void initialise()
{
    environment();
}

void pumpMessages()
{
    for (int i = 0; i < 50 && juce::dispatchNextMessageOnSystemQueue (true); ++i)
    {
    }
}

OrvixProcessor& liveProcessor()
{
    // Never deleted, like JUCE itself: the process ends with it.
    static OrvixProcessor* processor = []
    {
        initialise();
        auto p = kd::test::makePreparedStandaloneProcessor (48000.0, 32);
        pumpMessages();
        return p.release();
    }();

    return *processor;
}

juce::File scratchFolder()
{
    // Never destroyed: the exit handler that removes it runs after static destructors.
    static const juce::File* folder = []
    {
        const juce::File shm ("/dev/shm");
        const auto base = shm.isDirectory() ? shm : juce::File::getSpecialLocation (juce::File::tempDirectory);
        auto* f = new juce::File (base.getChildFile ("kd_fuzz_" + juce::String (juce::Time::currentTimeMillis()) + "_" + juce::Uuid().toString()));
        f->createDirectory();
        std::atexit ([] { scratchFolder().deleteRecursively(); });
        return f;
    }();

    return *folder;
}

[[noreturn]] void fail (const char* what)
{
    std::fprintf (stderr, "FINDING: %s\n", what);
    std::abort();
}

void checkFinite (const juce::AudioBuffer<float>& buffer, const char* what)
{
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
    {
        const auto* x = buffer.getReadPointer (ch);

        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            if (isBadSample (x[i]))
            {
                // what kind and where: a finding that needs earlier inputs to show
                // again is at least described
                std::fprintf (stderr, "bad sample %a (%s) on channel %d at %d of %d\n", (double) x[i],
                              std::isnan (x[i]) ? "NaN" : std::isinf (x[i]) ? "infinite" : "subnormal", ch, i, buffer.getNumSamples());
                fail (what);
            }
        }
    }
}

void renderAndCheck (juce::AudioProcessor& processor, int numBlocks, int blockSize)
{
    static int position = 0;
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;

    for (int b = 0; b < numBlocks; ++b)
    {
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < blockSize; ++i)
                buffer.setSample (ch, i, 0.4f * std::sin (0.031f * (float) (position + i)) * std::exp (-0.0002f * (float) ((position + i) % 20000)));

        processor.processBlock (buffer, midi);
        position += blockSize;
        checkFinite (buffer, "the output holds NaN, Inf or a denormal");
    }

    if (auto* orvix = dynamic_cast<OrvixProcessorBase*> (&processor))
    {
        for (auto* meter : { &orvix->inputMeter, &orvix->postGateMeter, &orvix->outputMeter })
            for (int ch = 0; ch < 2; ++ch)
                if (isBadSample (meter->getLatestPeak (ch)))
                    fail ("a meter holds NaN, Inf or a denormal");
    }
}
} // namespace kd::fuzz
