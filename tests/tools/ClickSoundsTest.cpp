/*
 * Checks the metronome's sound files in two ways: sox reads the files in the source tree, while
 * the helpers decode the copies embedded in the binary. Loudness and brightness are then compared
 * on the sounds as prepared for playback, and silence at both ends on the raw decoded samples.
 */
#include "ClickTestHelpers.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// sox's header report as "Field : value" pairs
juce::StringPairArray soxInfo (const juce::File& file)
{
    juce::StringPairArray fields;
    juce::ChildProcess process;

    // When sox can't be started the pairs stay empty, so the format expectations in the test fail
    // instead of being skipped.
    if (! process.start (juce::StringArray { "sox", "--i", file.getFullPathName() }, juce::ChildProcess::wantStdOut))
        return fields;

    // Only the first colon splits a line, which keeps values with colons whole: "Duration :
    // 00:00:00.23 = 9974 samples" gives the field "Duration" and everything after it.
    for (const auto& line : juce::StringArray::fromLines (process.readAllProcessOutput()))
        if (line.contains (":"))
            fields.set (line.upToFirstOccurrenceOf (":", false, false).trim(), line.fromFirstOccurrenceOf (":", false, false).trim());

    return fields;
}

// Needs at least one sample, since the sum is divided by the count; the test asserts the lengths
// before it calls this.
double rms (const std::vector<float>& s)
{
    double sum = 0.0;
    for (auto v : s)
        sum += (double) v * (double) v;
    return std::sqrt (sum / (double) s.size());
}

// Spectral centroid estimate from the mean absolute first difference over the
// mean absolute value: higher for brighter sounds.
double brightness (const std::vector<float>& s)
{
    // Both sums grow equally with gain, so the ratio doesn't depend on loudness and an accent
    // can't pass as brighter just by being louder. The signal must not be silent, or the level is
    // zero.
    double diff = 0.0, level = 0.0;
    for (size_t i = 1; i < s.size(); ++i)
    {
        diff += std::abs ((double) s[i] - (double) s[i - 1]);
        level += std::abs ((double) s[i]);
    }
    return diff / level;
}
} // namespace

// The six embedded sounds as shipped: the format the engine expects, checked by
// an independent reader, and each accent standing out from its click.
TEST (ClickSounds, EverySetIsMono16BitAt44100WithAnAccentThatStandsOut)
{
    const auto folder = juce::File (KD_SOURCE_DIR).getChildFile ("resources/BinaryData");

    for (int set = 0; set < 3; ++set)
    {
        for (const char* kind : { "click", "accent" })
        {
            const auto file = folder.getChildFile ("Metronome" + juce::String (set + 1) + "_" + kind + ".wav");
            SCOPED_TRACE (file.getFileName());
            ASSERT_TRUE (file.existsAsFile());
            const auto info = soxInfo (file);
            EXPECT_EQ (info["Channels"], "1");
            EXPECT_EQ (info["Sample Rate"], "44100");
            EXPECT_EQ (info["Precision"], "16-bit");
            EXPECT_EQ (info["Sample Encoding"], "16-bit Signed Integer PCM");
            EXPECT_TRUE (info["Duration"].contains ("= 9974 samples")) << info["Duration"];
        }

        SCOPED_TRACE (set);
        // At 44.1 kHz the resampling ratio is 1, so the prepared length must equal the 9974
        // samples in the file.
        const auto click = clicktest::preparedSound (set, false, 44100.0);
        const auto accent = clicktest::preparedSound (set, true, 44100.0);
        ASSERT_EQ (click.size(), 9974u);
        ASSERT_EQ (accent.size(), 9974u);
        EXPECT_GT (rms (accent), 1.2 * rms (click));
        EXPECT_GT (brightness (accent), brightness (click));

        // sounds start and end in silence, so a click never starts or stops with a step
        for (const bool isAccent : { false, true })
        {
            double rate = 0.0;
            const char* data[] = { BinaryData::Metronome1_click_wav, BinaryData::Metronome1_accent_wav,
                                   BinaryData::Metronome2_click_wav, BinaryData::Metronome2_accent_wav,
                                   BinaryData::Metronome3_click_wav, BinaryData::Metronome3_accent_wav };
            const int sizes[] = { BinaryData::Metronome1_click_wavSize, BinaryData::Metronome1_accent_wavSize,
                                  BinaryData::Metronome2_click_wavSize, BinaryData::Metronome2_accent_wavSize,
                                  BinaryData::Metronome3_click_wavSize, BinaryData::Metronome3_accent_wavSize };
            // The arrays run click, accent for each set in turn: the accent of set 1 is at 2 * 1 +
            // 1 = 3.
            const auto index = (size_t) (2 * set + (isAccent ? 1 : 0));
            const auto raw = clicktest::decodeEmbedded (data[index], sizes[index], rate);
            EXPECT_EQ (raw.getSample (0, 0), 0.0f);
            EXPECT_EQ (raw.getSample (0, raw.getNumSamples() - 1), 0.0f);
        }
    }
}
