// The noise gate's controls moved while a note rings, on the whole processor
// rendered offline at the device rates a player can choose: switching the
// gate or moving its threshold must not step the gain of the note.

#include "SoundMeasures.h"
#include "SoundRig.h"

#include "identifiers/ParameterIds.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace kd::sound;

// A 220 Hz note at -50 dBFS held through the clean channel while the gate
// sits 10 dB above it (so it holds the note down by some 30 dB), or is off.
// Then the gate is switched or its threshold moved. The second-difference peak
// of the 50 ms after the move may stand at most 6 dB above the louder of the
// 50 ms before it and 50 ms of the new steady sound 0.45 s later. A switch
// that took the gate out or put it in at once, or a threshold the gate took
// at once, stepped the gain by some 30 dB and clicked 17 to 47 dB above that.
TEST (SoundGoals, MovingTheGateWhileANoteRingsDoesNotClick)
{
    struct Move
    {
        const char* name;
        bool gateBefore;
        float thresholdBefore, thresholdAfter;
        bool gateAfter;
    };
    static const Move moves[] = {
        { "gate switched off", true, -40.0f, -40.0f, false },
        { "gate switched on", false, -40.0f, -40.0f, true },
        { "threshold lowered", true, -40.0f, -90.0f, true },
        { "threshold raised", true, -60.0f, -30.0f, true },
    };
    static const double rates[] = { 44100.0, 48000.0, 88200.0, 96000.0, 192000.0 };

    const auto threshold = kd::params::gateThreshold.getParamID();
    const auto enable = kd::params::gateEnable.getParamID();

    for (auto rate : rates)
        for (const auto& m : moves)
        {
            SCOPED_TRACE (juce::String (m.name) + " at " + juce::String (rate) + " Hz");
            RigSettings s;
            s.knob = 1.0f;
            s.pedal = false;
            s.gate = m.gateBefore;
            s.sampleRate = rate;
            s.blockSize = 256;
            Rig rig (s);
            rig.setPlain (threshold, m.thresholdBefore);

            // Whole blocks of about a second each; the note lasts longer than
            // both, since a second rounded up to whole blocks can pass 1 s.
            const auto blocksOf = [&] (double seconds) { return (int) std::lround (seconds * rate / 256) * 256; };
            const auto note = sine (220.0, -50.0, 2.5, rate);
            ASSERT_GE (note.size(), (size_t) (2 * blocksOf (1.0)));
            const auto before = rig.play ({ note.begin(), note.begin() + blocksOf (1.0) });

            rig.setPlain (threshold, m.thresholdAfter);
            rig.setPlain (enable, m.gateAfter ? 1.0f : 0.0f);
            const auto after = rig.play ({ note.begin() + blocksOf (1.0), note.begin() + 2 * blocksOf (1.0) });

            const auto window = (int) std::lround (0.05 * rate);
            const auto pre = secondDifferencePeak (before, (int) before.size() - window, window);
            const auto steady = secondDifferencePeak (after, (int) std::lround (0.45 * rate), window);
            const auto post = secondDifferencePeak (after, 0, window);
            ASSERT_GT (std::max (pre, steady), 0.0);
            EXPECT_LE (20.0 * std::log10 (post / std::max (pre, steady)), 6.0)
                << "before " << rmsDb (before, (int) before.size() - window, window) << " dB RMS, after "
                << rmsDb (after, (int) std::lround (0.45 * rate), window);
        }
}
