// The processor's performance profile, in one run:
//  1. the real-time factor of the whole processor at "High" and "Normal", mono
//     and stereo, 44.1, 48 and 96 kHz, blocks of 64 and 256 samples;
//  2. the cost per sample of each module and of the processor's own path;
//  3. the time construction and prepareToPlay take, in a fresh process (the
//     first prepare parses the amp models, later ones find them parsed);
// and, run by bench/profile.sh under callgrind with --callgrind, the
// instructions per second of audio of the standard case (48 kHz, stereo,
// "High", blocks of 256), which compare across noisy machines.
// --dump FILE [normal] writes the standard case's output (or the "Normal"
// quality's) as raw floats, to compare the sound before and after a change;
// --render SECONDS [normal] renders the standard case for that long and
// nothing else, for a sampling profiler (perf record).
//
// KD_PROFILE_KNOB=K sets the amp's knob ("Amp-Gain", 0..10) of every case
// (as shipped otherwise): at 3 or 6 it parks inside a blend stretch, where
// both channels' models run.
//
// Times are this thread's CPU time: the machines are shared, and time spent
// descheduled says nothing about the code.

#include "dsp/AmpProcessor.h"
#include "dsp/CabProcessor.h"
#include "dsp/LstmModel.h"
#include "dsp/LstmTypes.h"
#include "dsp/UnidialAmpDSP.h"
#include "dsp/VEXA1Processor.h"
#include "identifiers/Identifiers.h"
#include "processor/OrvixProcessor.h"
#include "identifiers/ParameterIds.h"

#include <juce_events/juce_events.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace
{
struct NullLogger : juce::Logger
{
    void logMessage (const juce::String&) override {}
};

double cpuNow()
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec + 1.0e-9 * (double) t.tv_nsec;
}

// A standalone-like processor: a guitar goes in, the chain is as shipped.
std::unique_ptr<OrvixProcessor> makeProcessor (int channels, bool high, double rate, int block)
{
    auto p = std::make_unique<OrvixProcessor>();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (juce::AudioChannelSet::canonicalChannelSet (channels));
    layout.outputBuses.add (juce::AudioChannelSet::canonicalChannelSet (channels));
    p->setBusesLayout (layout);
    p->getGuiState().setProperty (kd::ids::monoInputMode, channels == 1, nullptr);
    p->updateChannelConfig();
    auto* quality = p->apvts.getParameter (kd::ids::dspQuality.getParamID());
    quality->setValueNotifyingHost (quality->convertTo0to1 (high ? 1.0f : 0.0f));

    if (const auto* knob = std::getenv ("KD_PROFILE_KNOB"))
    {
        auto* gain = p->apvts.getParameter (kd::params::ampGain.getParamID());
        gain->setValueNotifyingHost (gain->convertTo0to1 ((float) std::atof (knob)));
    }

    p->prepareToPlay (rate, block);
    return p;
}

void fill (juce::AudioBuffer<float>& buffer, juce::Random& random)
{
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (ch, i, 0.2f * (random.nextFloat() * 2.0f - 1.0f));
}

// CPU seconds `process` takes for `seconds` of audio in blocks, after a warm-up.
double timeBlocks (const std::function<void (juce::AudioBuffer<float>&)>& process, int channels, double rate, int block, double seconds)
{
    juce::AudioBuffer<float> buffer (channels, block);
    juce::Random random (1);

    for (int b = 0; b < 50; ++b)
    {
        fill (buffer, random);
        process (buffer);
    }

    double busy = 0.0;
    const auto blocks = (int) (seconds * rate / block);

    for (int b = 0; b < blocks; ++b)
    {
        fill (buffer, random);
        const auto start = cpuNow();
        process (buffer);
        busy += cpuNow() - start;
    }

    return busy;
}

// Callgrind counts only inside this function (--toggle-collect).
__attribute__ ((noinline)) void renderForCallgrind (OrvixProcessor& p, juce::AudioBuffer<float>& buffer, int blocks)
{
    juce::MidiBuffer midi;
    juce::Random random (1);

    for (int b = 0; b < blocks; ++b)
    {
        fill (buffer, random);
        p.processBlock (buffer, midi);
    }
}

// The standard case rendered for a given length of audio (two seconds under
// callgrind), at "High" or "Normal".
int renderStandardCase (double seconds, bool high)
{
    constexpr double rate = 48000.0;
    constexpr int block = 256;
    auto p = makeProcessor (2, high, rate, block);
    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;

    // JUCE leaves a new buffer's samples undefined: what the heap held there
    // (NaN at times) would otherwise be the warm-up's input
    buffer.clear();

    for (int b = 0; b < 50; ++b)
        p->processBlock (buffer, midi);

    const auto blocks = (int) (seconds * rate / block); // two seconds of audio: exactly 375 blocks
    renderForCallgrind (*p, buffer, blocks);
    std::printf ("rendered %d blocks of %d (%.3f s of audio)\n", blocks, block, blocks * block / rate);
    return 0;
}

// Writes two seconds of the standard case's output (after the warm-up) as raw
// 32-bit floats, left and right interleaved by block, so that a change to the
// arithmetic can be compared sample by sample with the output before it.
int dumpCase (const char* path, bool high)
{
    constexpr double rate = 48000.0;
    constexpr int block = 256;
    auto p = makeProcessor (2, high, rate, block);
    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;
    juce::Random random (1);

    for (int b = 0; b < 50; ++b)
    {
        fill (buffer, random);
        p->processBlock (buffer, midi);
    }

    juce::FileOutputStream out { juce::File::getCurrentWorkingDirectory().getChildFile (path) };

    if (! out.openedOk() || ! out.setPosition (0) || ! out.truncate().wasOk())
    {
        std::fprintf (stderr, "cannot write %s\n", path);
        return 1;
    }

    for (int b = 0; b < (int) (2.0 * rate / block); ++b)
    {
        fill (buffer, random);
        p->processBlock (buffer, midi);

        for (int ch = 0; ch < 2; ++ch)
            out.write (buffer.getReadPointer (ch), (size_t) block * sizeof (float));
    }

    return 0;
}

// Construction and the prepares that follow it, in the order a host calls
// them, with what each includes: the twelve amp models are parsed from their
// text in the first prepareToPlay of the process (construction only finds
// them) and kept, so a later prepare only builds the engines again.
std::vector<std::pair<juce::String, double>> timeSetUp()
{
    std::vector<std::pair<juce::String, double>> times;

    auto start = cpuNow();
    auto p = std::make_unique<OrvixProcessor>();
    times.emplace_back ("construction (models not parsed yet)", cpuNow() - start);

    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (juce::AudioChannelSet::stereo());
    layout.outputBuses.add (juce::AudioChannelSet::stereo());
    p->setBusesLayout (layout);

    auto first = true;
    for (double rate : { 48000.0, 96000.0, 44100.0 })
    {
        start = cpuNow();
        p->prepareToPlay (rate, 256);
        const auto what = juce::String ("prepareToPlay at ") + juce::String (rate, 0) + " Hz, blocks of 256"
                          + (first ? " (first: parses the twelve amp models)" : " (models already parsed)");
        times.emplace_back (what, cpuNow() - start);
        first = false;
    }

    return times;
}
// The kernel and the way a stereo pair of the chain's networks steps, as its
// models chose them at the first prepare: a model of the same size loaded now
// finds the figures of those trials.
template <int H, int N, kd::LstmActivationSet A>
juce::String describePairing (const char* resourceName, juce::String* kernelText)
{
    LstmModel<H, N, A> probe;
    if (! probe.loadModel (resourceName, 96000.0))
        return juce::String (H) + " units: not loaded";

    if (kernelText != nullptr)
    {
        *kernelText = kd::lstmKernelName (probe.getKernelWidth());
        if (const auto* forced = std::getenv ("KD_LSTM_KERNEL"))
            *kernelText << " (KD_LSTM_KERNEL=" << forced << ")";

        const auto& tried = probe.getKernelTrial();
        if (tried.rounds > 0)
            *kernelText << " (tried on " << H << " units: AVX-512 " << juce::String (tried.widestNs, 1) << " ns, AVX2 "
                        << juce::String (tried.avx2Ns, 1) << " ns a step)";
    }

    const auto& figures = probe.getPairing();
    auto text = juce::String (H) + " units, " + juce::String (N) + (N == 1 ? " input " : " inputs ")
                + (figures.paired ? "paired" : "apart");

    if (figures.rounds == 0)
        return text + " (KD_LSTM_PAIR=" + juce::String (std::getenv ("KD_LSTM_PAIR")) + ")";

    return text + " (tried: apart " + juce::String (figures.apartNs, 1) + " ns, paired "
           + juce::String (figures.pairedNs, 1) + " ns per channel step)";
}

juce::String describeLstmChoices()
{
    juce::StringArray parts;
    juce::String kernel;

    for (int inputs : { 2, 1 })
        for (const auto& setup : UnidialAmpDSP<>::engineSetups)
            if (setup.numInputs == inputs)
            {
                using Set = kd::LstmActivationSet;
                auto* kernelText = parts.isEmpty() ? &kernel : nullptr;
                parts.add (inputs == 2 ? describePairing<48, 2, Set::full> (setup.fullModel, kernelText)
                                       : describePairing<48, 1, Set::full> (setup.fullModel, kernelText));
                parts.add (inputs == 2 ? describePairing<40, 2, Set::light> (setup.performanceModel, nullptr)
                                       : describePairing<40, 1, Set::light> (setup.performanceModel, nullptr));
                break;
            }

    return "LSTM kernel " + kernel + "; stereo steps: " + parts.joinIntoString ("; ");
}
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    NullLogger quiet;
    juce::Logger::setCurrentLogger (&quiet);

    if (argc > 1 && std::strcmp (argv[1], "--callgrind") == 0)
    {
        const auto result = renderStandardCase (2.0, true);
        juce::Logger::setCurrentLogger (nullptr);
        return result;
    }

    if (argc > 2 && std::strcmp (argv[1], "--render") == 0)
    {
        const auto result = renderStandardCase (std::atof (argv[2]), argc <= 3 || std::strcmp (argv[3], "normal") != 0);
        juce::Logger::setCurrentLogger (nullptr);
        return result;
    }

    // The standard case alone at "High" and "Normal", in the lines of section 1,
    // for comparing settings (KD_LSTM_KERNEL, KD_LSTM_PAIR) round after round.
    if (argc > 2 && std::strcmp (argv[1], "--standard") == 0)
    {
        const auto seconds = std::atof (argv[2]);
        juce::MidiBuffer midi;
        std::printf ("%s\n", describeLstmChoices().toRawUTF8());

        for (bool high : { true, false })
        {
            auto p = makeProcessor (2, high, 48000.0, 256);
            const auto busy = timeBlocks ([&] (juce::AudioBuffer<float>& b) { p->processBlock (b, midi); }, 2, 48000.0, 256, seconds);
            std::printf ("%-8s %-7.0f %-7s %-6d %12.1f %10.2f %14.1f\n", high ? "High" : "Normal", 48000.0, "stereo", 256,
                         seconds / busy, 100.0 * busy / seconds, 1.0e9 * busy / (seconds * 48000.0));
        }

        juce::Logger::setCurrentLogger (nullptr);
        return 0;
    }

    if (argc > 2 && std::strcmp (argv[1], "--dump") == 0)
    {
        const auto result = dumpCase (argv[2], argc <= 3 || std::strcmp (argv[3], "normal") != 0);
        juce::Logger::setCurrentLogger (nullptr);
        return result;
    }

    const auto seconds = argc > 1 ? std::atof (argv[1]) : 10.0;
    juce::MidiBuffer midi;

    // Set-up is timed first, while the process is fresh: the amp models are
    // parsed in the first prepareToPlay and kept for the whole process, so
    // after sections 1 and 2 every prepare would find them parsed already.
    const auto setUp = timeSetUp();

    // Which LSTM kernel plays and whether stereo steps share the weights:
    // trials at the first prepare chose them, unless the environment narrowed
    // the kernel (KD_LSTM_KERNEL) or decided the pairing (KD_LSTM_PAIR).
    if (const auto* knob = std::getenv ("KD_PROFILE_KNOB"))
        std::printf ("knob %s (KD_PROFILE_KNOB)\n", knob);

    std::printf ("%s\n\n", describeLstmChoices().toRawUTF8());

    // 1. Whole processor
    std::printf ("1. Whole processor: real-time factor (seconds of audio per CPU second) and %% of one core, %.0f s of noise per case\n", seconds);
    std::printf ("%-8s %-7s %-7s %-6s %12s %10s %14s\n", "quality", "rate", "layout", "block", "real-time x", "% core", "ns per sample");

    for (bool high : { true, false })
        for (double rate : { 44100.0, 48000.0, 96000.0 })
            for (int channels : { 1, 2 })
                for (int block : { 64, 256 })
                {
                    auto p = makeProcessor (channels, high, rate, block);
                    const auto busy = timeBlocks ([&] (juce::AudioBuffer<float>& b) { p->processBlock (b, midi); }, channels, rate, block, seconds);
                    const auto standard = high && rate == 48000.0 && channels == 2 && block == 256;
                    std::printf ("%-8s %-7.0f %-7s %-6d %12.1f %10.2f %14.1f%s\n", high ? "High" : "Normal", rate,
                                 channels == 1 ? "mono" : "stereo", block, seconds / busy, 100.0 * busy / seconds,
                                 1.0e9 * busy / (seconds * rate), standard ? "   <- standard case (goal: under 10 % of one core)" : "");
                }

    // 2. Per module, stereo at 48 kHz in blocks of 256, each module on its own.
    std::printf ("\n2. Cost per stereo sample of each part, 48 kHz, blocks of 256\n");
    std::printf ("%-44s %14s %10s\n", "part", "ns per sample", "% core");
    {
        constexpr double rate = 48000.0;
        constexpr int block = 256;

        auto report = [&] (const char* name, double busy)
        {
            std::printf ("%-44s %14.1f %10.2f\n", name, 1.0e9 * busy / (seconds * rate), 100.0 * busy / seconds);
        };

        for (bool high : { true, false })
        {
            auto p = makeProcessor (2, high, rate, block);
            report (high ? "amp (High: full models, 96 kHz resampling)" : "amp (Normal: lighter models)",
                    timeBlocks ([&] (juce::AudioBuffer<float>& b) { p->getAmpProcessor()->processBlock (b, midi); }, 2, rate, block, seconds));
        }

        auto p = makeProcessor (2, true, rate, block);
        report ("cabinet (first built-in response)",
                timeBlocks ([&] (juce::AudioBuffer<float>& b) { p->getCabProcessor()->processBlock (b, midi); }, 2, rate, block, seconds));
        report ("saturation stage",
                timeBlocks ([&] (juce::AudioBuffer<float>& b) { p->getVexaProcessor()->processBlock (b, midi); }, 2, rate, block, seconds));

        // The processor's own path: gate, gains, meters, power fade, with the chain bypassed.
        auto core = makeProcessor (2, true, rate, block);
        core->getGuiState().setProperty (kd::ids::ampDspBypass, true, nullptr);
        core->setCabIrValue (1);
        core->prepareToPlay (rate, block);
        report ("processor's own path (chain bypassed)",
                timeBlocks ([&] (juce::AudioBuffer<float>& b) { core->processBlock (b, midi); }, 2, rate, block, seconds));
    }

    // 3. Set-up
    std::printf ("\n3. Set-up, timed before sections 1 and 2 in a fresh process (CPU seconds of this thread;\n"
                 "   the convolution's loader thread is not counted)\n");
    for (const auto& [what, cpuSeconds] : setUp)
        std::printf ("%-78s %8.3f s\n", what.toRawUTF8(), cpuSeconds);

    std::printf ("\n4. Instructions per second of audio: bench/profile.sh runs this program under callgrind.\n");
    juce::Logger::setCurrentLogger (nullptr);
    juce::DeletedAtShutdown::deleteAll();
    return 0;
}
