// The measurements the amp's level curves (UnidialAmpDSP::levelCurves) are
// fitted to: every riff of the sound bench at DI peaks of -6, -12 and -18 dBFS
// and a held 110 Hz note at -30, -18 and -6 dBFS, through the whole processor
// at the default faders, at the knob positions given, for one quality and
// pedal setting. One line per measure, for bench/sound/fit_level_curves.py:
//
//   R <high 0|1> <pedal 0|1> <riff> <DI dBFS> <knob> <level dB RMS> <peak dBFS> <share above 5 kHz dB>
//   H <high 0|1> <pedal 0|1> held <input dBFS> <knob> <level dB RMS>
//
//   bench_level_curves high|normal on|off KNOB...     (knobs 0..10)
//
// The four settings can run as four processes at once.

#include "SoundMeasures.h"
#include "SoundRiffs.h"
#include "SoundRig.h"

#include <juce_events/juce_events.h>

#include <cstdio>
#include <string>
#include <vector>

namespace
{
constexpr double rate = 48000.0;

struct NullLogger : juce::Logger
{
    void logMessage (const juce::String&) override {}
};

void measure (bool high, bool pedal, const std::vector<float>& knobs)
{
    using namespace kd::sound;

    struct Input
    {
        std::string name;
        double di;
        std::vector<float> samples;
    };
    std::vector<std::string> skipped;
    std::vector<Input> inputs;
    for (const auto& riff : benchRiffs (rate, skipped))
        for (double di : { -6.0, -12.0, -18.0 })
            inputs.push_back ({ riff.name, di, withPeak (riff.samples, di) });
    for (const auto& why : skipped)
        std::fprintf (stderr, "no fluidsynth riff %s\n", why.c_str());

    RigSettings s;
    s.knob = knobs.front();
    s.pedal = pedal;
    s.high = high;
    Rig rig (s);
    for (auto knob : knobs)
    {
        rig.settleKnob (knob);
        for (const auto& in : inputs)
        {
            const auto y = rig.play (in.samples);
            const auto n = (int) y.size();
            std::printf ("R %d %d %s %.0f %.2f %.3f %.3f %.3f\n", high, pedal, in.name.c_str(), in.di, (double) knob, rmsDb (y, 0, n),
                         peakDb (y, 0, n), shareAboveDb (y, 0, n, 5000.0, rate));
        }
        std::fflush (stdout);
    }

    for (double input : { -30.0, -18.0, -6.0 })
    {
        const auto levels = heldNoteLevels (s, input, knobs);
        for (size_t i = 0; i < knobs.size(); ++i)
            std::printf ("H %d %d held %.0f %.2f %.3f\n", high, pedal, input, (double) knobs[i], levels[i]);
    }
}
} // namespace

int main (int argc, char** argv)
{
    const auto usage = [argv]
    {
        std::fprintf (stderr, "usage: %s high|normal on|off KNOB...   (knob positions 0..10)\n", argv[0]);
        return 2;
    };
    if (argc < 4)
        return usage();

    const std::string quality = argv[1], pedal = argv[2];
    if ((quality != "high" && quality != "normal") || (pedal != "on" && pedal != "off"))
        return usage();

    std::vector<float> knobs;
    for (int i = 3; i < argc; ++i)
    {
        const auto text = juce::String (argv[i]);
        if (! text.containsOnly ("0123456789.") || text.getFloatValue() > 10.0f)
            return usage();
        knobs.push_back (text.getFloatValue());
    }

    juce::ScopedJuceInitialiser_GUI juce;
    NullLogger quiet;
    juce::Logger::setCurrentLogger (&quiet);
    measure (quality == "high", pedal == "on", knobs);
    juce::Logger::setCurrentLogger (nullptr);
    juce::DeletedAtShutdown::deleteAll();
    return 0;
}
