#include <gtest/gtest.h>

#include "dsp/AmpProcessor.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

// Switching the pedal or the quality while a note sounds, with the embedded
// models: the switch must not click. A click is a spike of the second
// difference (y[i] - 2 y[i-1] + y[i-2], which weighs high frequencies, where
// a click's energy is): in the 50 ms after the switch its peak stays within
// 6 dB of the louder of the sound's own peak before the switch and the new
// sound's own once settled (a pedal adds distortion, and so high partials, of
// its own).

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 256;

bool modelsPresent()
{
    return juce::File (KD_SOURCE_DIR "/resources/ModelData/reference").findChildFiles (juce::File::findFiles, false, "*.ref.json").size() > 0;
}

// A held note with some partials, at about -14 dBFS peak; the right channel
// plays it a little later and softer, so the two channels differ.
float note (int channel, int64_t i)
{
    const auto t = (double) i / rate - (channel == 1 ? 0.0013 : 0.0);
    const auto w = 2.0 * juce::MathConstants<double>::pi * 110.0 * t;
    const auto level = channel == 1 ? 0.14 : 0.2;
    return (float) (level * (std::sin (w) + 0.5 * std::sin (2.0 * w + 0.3) + 0.3 * std::sin (3.0 * w + 1.1) + 0.15 * std::sin (5.0 * w)));
}

float secondDifferencePeak (const std::vector<float>& y, int64_t from, int64_t to)
{
    float peak = 0.0f;
    for (auto i = std::max<int64_t> (from, 2); i < to && i < (int64_t) y.size(); ++i)
        peak = std::max (peak, std::abs (y[(size_t) i] - 2.0f * y[(size_t) i - 1] + y[(size_t) i - 2]));
    return peak;
}

float decibels (float ratio) { return 20.0f * std::log10 (std::max (ratio, 1.0e-9f)); }

enum class Switch
{
    pedalOn,
    pedalOff,
    qualityUp,
    qualityDown
};

struct Outcome
{
    float before = 0.0f, during = 0.0f, settled = 0.0f;
};

// Plays 0.4 s, switches, plays 0.3 s more; the second-difference peaks of
// each channel in the 50 ms before, the 50 ms after and 200-250 ms after.
std::vector<Outcome> playSwitch (AmpProcessor& amp, int channels, float knob, Switch kind)
{
    const bool pedalBefore = kind == Switch::pedalOff;
    const bool lighterBefore = kind == Switch::qualityUp;

    for (auto* dsp : { &amp.leftDSP, &amp.rightDSP })
    {
        dsp->setKnob (knob, true);
        dsp->setPerformanceMode (lighterBefore);
    }
    amp.setPedalChoice (pedalBefore ? 1 : 0);
    amp.prepareToPlay (rate, blockSize);

    const int switchBlock = (int) (0.4 * rate / blockSize);
    const int numBlocks = switchBlock + (int) (0.3 * rate / blockSize);
    std::vector<std::vector<float>> out ((size_t) channels);
    juce::AudioBuffer<float> buffer (channels, blockSize);
    juce::MidiBuffer midi;

    for (int b = 0; b < numBlocks; ++b)
    {
        if (b == switchBlock)
        {
            if (kind == Switch::pedalOn || kind == Switch::pedalOff)
                amp.setPedalChoice (pedalBefore ? 0 : 1);
            else
                for (auto* dsp : { &amp.leftDSP, &amp.rightDSP })
                    dsp->setPerformanceMode (! lighterBefore);
        }

        for (int ch = 0; ch < channels; ++ch)
            for (int i = 0; i < blockSize; ++i)
                buffer.setSample (ch, i, note (ch, (int64_t) b * blockSize + i));

        amp.processBlock (buffer, midi);

        for (int ch = 0; ch < channels; ++ch)
            out[(size_t) ch].insert (out[(size_t) ch].end(), buffer.getReadPointer (ch), buffer.getReadPointer (ch) + blockSize);
    }

    const auto at = (int64_t) switchBlock * blockSize;
    const auto ms = [] (double m) { return (int64_t) (m * 0.001 * rate); };
    std::vector<Outcome> outcomes;

    for (const auto& y : out)
        outcomes.push_back ({ secondDifferencePeak (y, at - ms (50), at), secondDifferencePeak (y, at, at + ms (50)),
                              secondDifferencePeak (y, at + ms (200), at + ms (250)) });

    return outcomes;
}
} // namespace

TEST (AmpSwitches, PedalAndQualitySwitchesDoNotClick)
{
    if (! modelsPresent())
        GTEST_SKIP() << "no amp models in resources/ModelData yet";

    struct Case
    {
        const char* name;
        Switch kind;
    };
    const Case cases[] = {
        { "pedal on", Switch::pedalOn },
        { "pedal off", Switch::pedalOff },
        { "quality Normal to High", Switch::qualityUp },
        { "quality High to Normal", Switch::qualityDown },
    };

    AmpProcessor amp;

    for (int channels : { 1, 2 })
        for (float knob : { 0.15f, 0.45f, 0.8f })
            for (const auto& c : cases)
            {
                const auto label = juce::String (c.name) + ", knob " + juce::String (knob * 10.0f) + (channels == 1 ? ", mono" : ", stereo");
                SCOPED_TRACE (label);
                const auto outcomes = playSwitch (amp, channels, knob, c.kind);

                for (size_t ch = 0; ch < outcomes.size(); ++ch)
                {
                    const auto& o = outcomes[ch];
                    const auto own = std::max (o.before, o.settled);
                    std::printf ("%-48s ch %zu: after the switch %+6.1f dB over before, %+6.1f dB over the settled sound\n",
                                 label.toRawUTF8(), ch, (double) decibels (o.during / o.before), (double) decibels (o.during / o.settled));
                    ASSERT_GT (own, 0.0f);
                    EXPECT_LE (decibels (o.during / own), 6.0f) << "channel " << ch;
                }
            }
}
