/*
 * Runs AmpProcessor with models of constant output and checks its audio, its settings and its
 * saved state. Settings go in through setters, parameters or a restored XML state, and are read
 * back both from leftDSP and rightDSP and from a freshly saved tree, so the sound and the save are
 * held to the same values. Tests that process audio use the PreparedAmp fixture; the others build
 * a bare amp without registering models. Log captures count messages, so where a capture is
 * created relative to the amp decides what it sees.
 */
#include <gtest/gtest.h>

#include "AmpTestModels.h"

#include "dsp/AmpProcessor.h"
#include "dsp/ModuleValueRanges.h"
#include "identifiers/Identifiers.h"

#include <cmath>

namespace
{
// Every engine's models output a constant, so a processed channel is easy to
// tell from the input.
void addConstantModels (amptest::ScopedModelSource& source)
{
    // Both model names of each setup are registered, so whichever one the amp loads is a constant
    // one.
    for (const auto& setup : UnidialAmpDSP<>::engineSetups)
    {
        source.add (setup.fullModel, amptest::constantWeights (48, setup.numInputs, 0.3f));
        source.add (setup.performanceModel, amptest::constantWeights (40, setup.numInputs, 0.3f));
    }
}

// The second channel runs 7 samples ahead of the first (it starts near 0.171, not 0), so mixed-up
// channels would show in a comparison.
juce::AudioBuffer<float> sineBuffer (int channels, int samples)
{
    juce::AudioBuffer<float> buffer (channels, samples);
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < samples; ++i)
            buffer.setSample (ch, i, 0.5f * std::sin (0.05f * (float) (i + 7 * ch)));
    return buffer;
}

// The module's settings as its saved state shows them.
juce::ValueTree treeOf (AmpProcessor& amp)
{
    // Goes through the real save path, so it shows what would be stored. Values parsed from XML
    // are text, which is why the tests cast them to double.
    juce::MemoryBlock state;
    amp.getStateInformation (state);
    return juce::ValueTree::fromXml (state.toString());
}

void restoreTree (AmpProcessor& amp, const juce::String& xml)
{
    amp.setStateInformation (xml.toRawUTF8(), (int) xml.getNumBytesAsUTF8());
}

// Exact comparison without tolerance: a single differing sample fails it, and so does a NaN, which
// never equals itself. The length comes from a, so b must be at least as long.
bool channelsEqual (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b, int ch)
{
    for (int i = 0; i < a.getNumSamples(); ++i)
        if (a.getSample (ch, i) != b.getSample (ch, i))
            return false;
    return true;
}

// The source is declared before the amp and so destroyed after it, which keeps the models
// registered for the amp's whole life.
struct PreparedAmp : ::testing::Test
{
    amptest::ScopedModelSource source;
    std::unique_ptr<AmpProcessor> amp;
    juce::MidiBuffer midi;

    void SetUp() override
    {
        // The models must be in place before the amp is made and prepared, so that they are found
        // whenever it loads them.
        addConstantModels (source);
        amp = std::make_unique<AmpProcessor>();
        amp->prepareToPlay (48000.0, 256);
    }
};
} // namespace

TEST_F (PreparedAmp, ProcessesOnlyTheFirstTwoChannels)
{
    for (int channels : { 1, 2, 3 })
    {
        SCOPED_TRACE (channels);
        auto buffer = sineBuffer (channels, 256);
        const auto input = buffer;
        amp->processBlock (buffer, midi);

        // Equality is expected from the third channel on only: with 3 channels, 0 and 1 must
        // change and 2 must come back as it went in.
        for (int ch = 0; ch < channels; ++ch)
            EXPECT_EQ (channelsEqual (buffer, input, ch), ch >= 2) << "channel " << ch;
    }
}

TEST_F (PreparedAmp, BypassPassesTheBlockUntouchedAndFreezesTheDSP)
{
    // A second amp that gets the same blocks except the bypassed one, to show what the first
    // should sound like afterwards.
    auto reference = std::make_unique<AmpProcessor>();
    reference->prepareToPlay (48000.0, 256);

    auto warmUp = sineBuffer (2, 256);
    amp->processBlock (warmUp, midi);
    // processBlock overwrites its buffer, so the input is made anew to give both amps the same
    // warm-up.
    warmUp = sineBuffer (2, 256);
    reference->processBlock (warmUp, midi);

    amp->bypassParameter->setValueNotifyingHost (1.0f);
    auto bypassed = sineBuffer (2, 256);
    const auto input = bypassed;
    amp->processBlock (bypassed, midi);
    EXPECT_TRUE (channelsEqual (bypassed, input, 0));
    EXPECT_TRUE (channelsEqual (bypassed, input, 1));

    // back on, it carries on from where it stopped, like an amp never bypassed
    amp->bypassParameter->setValueNotifyingHost (0.0f);
    // Had the DSP kept running under bypass, its history would be one block of 256 samples ahead
    // of the reference.
    auto a = sineBuffer (2, 256), b = sineBuffer (2, 256);
    amp->processBlock (a, midi);
    reference->processBlock (b, midi);
    EXPECT_TRUE (channelsEqual (a, b, 0));
    EXPECT_TRUE (channelsEqual (a, b, 1));
}

TEST (AmpProcessor, ConstructionAppliesTheTreeDefaultsToBothDSPs)
{
    // Created before the amp, because the messages counted below come from its construction.
    amptest::ScopedLogCapture log;
    AmpProcessor amp;

    for (auto* dsp : { &amp.leftDSP, &amp.rightDSP })
    {
        EXPECT_EQ (dsp->getClipperInDB(), -3.0f);
        EXPECT_EQ (dsp->getClipperOutDB(), 3.0f);
        EXPECT_EQ (dsp->getOutputGainDB(), 0.0f);
    }
    EXPECT_EQ (log.count ("AmpProcessor::setClipperIOParams: "), 2);
}

TEST (AmpProcessor, ClipperPairReachesBothDSPsAndTheTree)
{
    AmpProcessor amp;
    // Created after the amp here, so the messages of its construction are not counted.
    amptest::ScopedLogCapture log;
    amp.setClipperIOParams (-4.0f, 3.0f);

    for (auto* dsp : { &amp.leftDSP, &amp.rightDSP })
    {
        EXPECT_EQ (dsp->getClipperInDB(), -4.0f);
        EXPECT_EQ (dsp->getClipperOutDB(), 3.0f);
    }
    const auto tree = treeOf (amp);
    // The saved tree has to follow the setter, or a reload would bring back the old pair.
    EXPECT_EQ ((double) tree[kd::ids::ampClipperIn], -4.0);
    EXPECT_EQ ((double) tree[kd::ids::ampClipperOut], 3.0);
    EXPECT_EQ (log.count ("AmpProcessor::setClipperIOParams: "), 2); // only the input changed
}

TEST (AmpProcessor, AmpOutputLevelGoesToBothDSPsWithUnityInput)
{
    AmpProcessor amp;
    // The level arrives through a restored state, and the input gain of 0 dB checked below is a
    // factor of 1, so the 6 dB act on the output alone.
    restoreTree (amp, "<Amp ampClipperIn=\"-3.0\" ampClipperOut=\"3.0\" ampDspOut=\"6.0\"/>");

    for (auto* dsp : { &amp.leftDSP, &amp.rightDSP })
    {
        EXPECT_EQ (dsp->getOutputGainDB(), 6.0f);
        EXPECT_EQ (dsp->getInputGainDB(), 0.0f);
    }
}

TEST (AmpProcessor, PedalChoiceOutsideOffAndOnIsLoggedAndIgnored)
{
    AmpProcessor amp;
    // Starting from 1 makes the refusal visible: a rejected 2 must leave 1 in place and not fall
    // back to 0.
    amp.setPedalChoice (1);

    amptest::ScopedLogCapture log;
    amp.setPedalChoice (2);
    EXPECT_EQ (log.count ("Invalid choice selected"), 2);
    EXPECT_EQ (amp.leftDSP.getPedal(), 1);
    EXPECT_EQ (amp.rightDSP.getPedal(), 1);

    // A valid choice still works after a rejected one.
    amp.setPedalChoice (0);
    EXPECT_EQ (amp.leftDSP.getPedal(), 0);
}

TEST_F (PreparedAmp, DamagedSavedGainsAreBoundedAndNeverMakeTheOutputInfinite)
{
    // A sane state first, then the same state with one value damaged.
    const std::pair<const juce::Identifier*, double> sane[] = { { &kd::ids::ampClipperIn, -4.0 },
                                                                { &kd::ids::ampClipperOut, 2.0 },
                                                                { &kd::ids::ampDspOut, 1.5 } };
    // Builds the XML with one value replaced by raw text. With "nan" for the output clipper, the
    // other two keep -4 and 1.5, so a wrong result can be traced to a single setting.
    const auto stateWith = [&] (const juce::Identifier& damaged, const juce::String& text)
    {
        juce::String xml ("<Amp");
        for (const auto& [id, value] : sane)
            xml << " " << id->toString() << "=\"" << (*id == damaged ? text : juce::String (value)) << "\"";
        return xml + "/>";
    };
    // Whatever is not a clipper id is read as the output gain, here and in rangeOf, so another
    // gain in the sane list needs its own branch in both.
    const auto dspValue = [] (const UnidialAmpDSP<>& dsp, const juce::Identifier& id)
    {
        return id == kd::ids::ampClipperIn ? dsp.getClipperInDB() : id == kd::ids::ampClipperOut ? dsp.getClipperOutDB() : dsp.getOutputGainDB();
    };

    const auto rangeOf = [] (const juce::Identifier& id)
    {
        return id == kd::ids::ampClipperIn ? kd::moduleRanges::ampClipperIn : id == kd::ids::ampClipperOut ? kd::moduleRanges::ampClipperOut : kd::moduleRanges::ampDspOut;
    };

    // Never louder than the editor's controls allow (+6 dB); quieter goes down
    // to the gains' floor.
    enum class Expect { end, lowest, kept, typed };
    // What to expect from a text: the top of the range, its lowest value, the value held before,
    // or the number as typed. The typed field counts only in the last case.
    struct Case { const char* text; Expect expect; float typed; };
    // Taken literally, 4645 dB would be a factor of about 10^232, far beyond a float. The list
    // runs for each of the three gains, so -5.5 has to lie inside all three ranges.
    const Case cases[] = { { "4645", Expect::end, 0.0f },
                           { "6.5", Expect::end, 0.0f }, // just beyond the control
                           { "1e300", Expect::end, 0.0f }, // beyond a float's range
                           { "inf", Expect::end, 0.0f },
                           { "-1e300", Expect::lowest, 0.0f },
                           { "-inf", Expect::lowest, 0.0f },
                           { "nan", Expect::kept, 0.0f },
                           { "-5.5", Expect::typed, -5.5f } }; // a value a user could set stays as it is

    for (const auto& [id, saneValue] : sane)
    {
        for (const auto& c : cases)
        {
            SCOPED_TRACE (id->toString() + " = " + c.text);
            // Sets a known value first, so nothing is left over from the previous case and "kept"
            // has something to keep: for ampClipperIn, -4 and then "nan" must still read -4.
            restoreTree (*amp, stateWith (*id, juce::String (saneValue)));
            restoreTree (*amp, stateWith (*id, c.text));

            const auto range = rangeOf (*id);
            const auto expected = c.expect == Expect::end     ? (float) range.end
                                  : c.expect == Expect::lowest ? (float) range.lowest
                                  : c.expect == Expect::kept  ? (float) saneValue
                                                              : c.typed;
            for (auto* dsp : { &amp->leftDSP, &amp->rightDSP })
                EXPECT_EQ (dspValue (*dsp, *id), expected);
            EXPECT_EQ ((double) treeOf (*amp)[*id], (double) expected); // the next save holds what plays

            int notFinite = 0;
            float peak = 0.0f;
            // Eight blocks give 2048 samples per channel, processed by the same amp that went
            // through the earlier cases.
            for (int block = 0; block < 8; ++block)
            {
                auto buffer = sineBuffer (2, 256);
                amp->processBlock (buffer, midi);
                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < buffer.getNumSamples(); ++i)
                    {
                        const auto x = buffer.getSample (ch, i);
                        notFinite += std::isfinite (x) ? 0 : 1;
                        // Samples that are not finite are counted but left out of the peak, so the
                        // two checks below report separate failures.
                        peak = std::isfinite (x) ? std::max (peak, std::abs (x)) : peak;
                    }
            }
            EXPECT_EQ (notFinite, 0);
            // A wide ceiling that catches a runaway gain and does not pin the exact level.
            EXPECT_LT (peak, 1.0e3f);
        }
    }
}
