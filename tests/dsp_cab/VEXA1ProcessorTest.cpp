/*
 * Checks the saturation stage against a reference built from its own parts: input gain, one core
 * per channel, output gain and a 5 Hz high-pass, in that order. Drive, out boost and amount can be
 * set by method or through the property tree, and both ways must end in the same clamped values.
 * Most tests use a small generated network; the offset test needs the embedded one and is skipped
 * without it. The remaining tests cover mono blocks, a network that cannot be loaded, and
 * allocation or locking in the block call.
 */
#include "CabTestHelpers.h"
#include "common/RealtimeGuard.h"
#include "dsp/TptStateVariableFilter.h"
#include "dsp/VEXA1Processor.h"
#include "identifiers/Identifiers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
// Each channel gets its own seed, so channels that were swapped or copied would not match the
// reference.
juce::AudioBuffer<float> noiseBuffer (int channels, int n, unsigned seed)
{
    juce::AudioBuffer<float> b (channels, n);
    for (int ch = 0; ch < channels; ++ch)
        b.copyFrom (ch, 0, cabtest::noise (n, seed + (unsigned) ch, 0.05f).data(), n);
    return b;
}

// Passes the whole buffer as a single block, whatever its length. The offset test sends 48000
// samples this way after preparing for 512.
void process (VEXA1Processor& vexa, juce::AudioBuffer<float>& buffer)
{
    juce::MidiBuffer midi;
    vexa.processBlock (buffer, midi);
}
} // namespace

TEST (VEXA1Processor, GainsFollowDriveAndOutBoost)
{
    struct Case { float drive, boost, in, out; };
    // The input gain is the drive, and the output gain is the boost minus the drive: 3 - 20 = -17
    // dB gives 0.141254. A result of -100 dB or lower becomes exactly 0. That floor applies to the
    // finished gain and not to the drive setting: with a drive of -120 and a boost of -30 the
    // output gain is still the full +90 dB, or 31622.776.
    const Case cases[] = {
        { 20.0f, 3.0f, 10.0f, 0.141254f },     // module defaults
        { 1.5f, 3.0f, 1.188502f, 1.188502f },  // the product's values
        { -100.0f, 3.0f, 0.0f, 141253.75f },   // drive floor: exactly 0
        { -120.0f, -30.0f, 0.0f, 3.1622776e4f },
        { 10.0f, -90.0f, 3.1622777f, 0.0f },   // out boost 100 dB under the drive
    };

    VEXA1Processor vexa (cabtest::makeNetworkJson (1));
    EXPECT_NEAR (vexa.getInputGain(), 10.0f, 1.0e-5f);
    EXPECT_NEAR (vexa.getOutputGain(), 0.141254f, 1.0e-6f);
    EXPECT_FLOAT_EQ (vexa.getAmount(), 0.4f);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.drive) + " / " + juce::String (c.boost));
        vexa.setTrimDB (c.drive, c.boost);
        // The tolerance is relative, so where 0 is expected it is 0 as well and the gain has to be
        // exactly zero.
        EXPECT_NEAR (vexa.getInputGain(), c.in, c.in * 1.0e-5f);
        EXPECT_NEAR (vexa.getOutputGain(), c.out, c.out * 1.0e-5f);
        EXPECT_EQ ((float) vexa.getModuleTree()[kd::ids::vexaDrive], c.drive);
        EXPECT_EQ ((float) vexa.getModuleTree()[kd::ids::vexaOutBoost], c.boost);
    }

    // the tree (an editor, a restored state) reaches the same setters
    vexa.getModuleTree().setProperty (kd::ids::vexaDrive, 6.0, nullptr);
    EXPECT_NEAR (vexa.getInputGain(), std::pow (10.0f, 0.3f), 1.0e-5f);
    // There is one amount for the stage, and it has to reach both cores.
    vexa.getModuleTree().setProperty (kd::ids::vexaAmount, 0.75, nullptr);
    EXPECT_FLOAT_EQ (vexa.getLeftCore().getAmount(), 0.75f);
    EXPECT_FLOAT_EQ (vexa.getRightCore().getAmount(), 0.75f);
}

TEST (VEXA1Processor, BadSettingsAreRefusedOrClamped)
{
    VEXA1Processor vexa (cabtest::makeNetworkJson (1));
    const auto nan = std::numeric_limits<float>::quiet_NaN();

    // a value that is not a number keeps the one that plays, in the tree too
    // (the next save holds no NaN)
    vexa.setTrimDB (nan, 3.0f);
    // The two arguments are judged separately. The call before kept the drive at 20 and accepted
    // 3; this one accepts 1.5 and keeps 3. The result is 1.5 dB, or 10^0.075.
    vexa.setTrimDB (1.5f, nan);
    EXPECT_NEAR (vexa.getInputGain(), std::pow (10.0f, 0.075f), 1.0e-5f);
    EXPECT_EQ ((double) vexa.getModuleTree()[kd::ids::vexaDrive], 1.5);
    EXPECT_EQ ((double) vexa.getModuleTree()[kd::ids::vexaOutBoost], 3.0);
    // A NaN written straight into the tree is replaced there by the value in use, so the tree and
    // the gains do not drift apart.
    vexa.getModuleTree().setProperty (kd::ids::vexaOutBoost, std::numeric_limits<double>::quiet_NaN(), nullptr);
    EXPECT_EQ ((double) vexa.getModuleTree()[kd::ids::vexaOutBoost], 3.0);

    // never harder or louder than the controls allow (drive 30 dB, out boost
    // +6 dB), so no gain becomes infinite; quieter goes down to the floor
    vexa.setTrimDB (1.0e9f, std::numeric_limits<float>::infinity());
    // The drive stops at 30 dB, a gain of about 31.6, and the boost at 6 dB. The output gain is
    // then 6 - 30 = -24 dB, or 10^-1.2, about 0.063.
    EXPECT_NEAR (vexa.getInputGain(), std::pow (10.0f, 1.5f), 1.0e-3f);
    EXPECT_NEAR (vexa.getOutputGain(), std::pow (10.0f, -1.2f), 1.0e-6f);
    EXPECT_EQ ((double) vexa.getModuleTree()[kd::ids::vexaDrive], 30.0);
    EXPECT_EQ ((double) vexa.getModuleTree()[kd::ids::vexaOutBoost], 6.0);
    // Minus infinity is not treated like NaN: it is accepted as "as quiet as possible" and gives a
    // gain of exactly 0.
    vexa.setTrimDB (10.0f, -std::numeric_limits<float>::infinity());
    EXPECT_EQ (vexa.getOutputGain(), 0.0f);
    vexa.setTrimDB (20.0f, 3.0f);

    // NaN keeps the default of 0.4, while numbers outside 0 to 1 are clamped, and the clamped
    // value is written back to the tree.
    vexa.setAmount (nan);
    EXPECT_FLOAT_EQ (vexa.getAmount(), 0.4f);
    vexa.setAmount (3.0f);
    EXPECT_FLOAT_EQ (vexa.getAmount(), 1.0f);
    EXPECT_EQ ((double) vexa.getModuleTree()[kd::ids::vexaAmount], 1.0);
    vexa.setAmount (-1.0f);
    EXPECT_FLOAT_EQ (vexa.getAmount(), 0.0f);
}

TEST (VEXA1Processor, BlendsTheCoreAsItsAmountSaysAndAppliesBothGains)
{
    constexpr double rate = 48000.0;
    const auto network = cabtest::makeNetworkJson (2);

    for (float amount : { 0.0f, 1.0f, 0.4f })
    {
        SCOPED_TRACE (amount);
        VEXA1Processor vexa (network);
        vexa.setTrimDB (6.0f, 2.0f);
        vexa.setAmount (amount);
        vexa.prepareToPlay (rate, 512);

        // Reference cores made from the same network text, with the same rate and amount as the
        // stage's own. Their state starts fresh, as the stage's does, so the outputs can be
        // compared from the first sample.
        VEXACore left (network), right (network);
        left.prepare (rate);
        right.prepare (rate);
        left.setAmount (amount);
        right.setAmount (amount);

        // The third channel has no core. It shows that extra channels get the two gains but
        // neither the saturation nor the high-pass.
        auto buffer = noiseBuffer (3, 512, 3);
        const auto input = buffer;
        process (vexa, buffer);

        // With 6 dB of drive and 2 dB of boost these are about 1.995 and 0.631. Their product is
        // the boost alone, about 1.259.
        const auto in = vexa.getInputGain(), out = vexa.getOutputGain();
        std::vector<float> l (512), r (512);
        for (int i = 0; i < 512; ++i)
        {
            l[(size_t) i] = input.getSample (0, i) * in;
            r[(size_t) i] = input.getSample (1, i) * in;
        }
        left.process (l.data(), 512);
        right.process (r.data(), 512);

        // the cores' channels then pass the stage's 5 Hz high-pass
        kd::TptStateVariableFilter dc;
        dc.setParameters (kd::TptStateVariableFilter::Type::highPass, 5.0f, 1.0f / std::sqrt (2.0f));
        dc.prepare ({ rate, 512, 2 });
        // The output gain is applied before the filter, as in the stage. In exact arithmetic the
        // order would not matter, but the comparison below allows only a few units in the last
        // place. The filter keeps separate state for channels 0 and 1.
        for (int i = 0; i < 512; ++i)
        {
            l[(size_t) i] = dc.processSample (0, l[(size_t) i] * out);
            r[(size_t) i] = dc.processSample (1, r[(size_t) i] * out);
        }

        for (int i = 0; i < 512; ++i)
        {
            ASSERT_FLOAT_EQ (buffer.getSample (0, i), l[(size_t) i]);
            ASSERT_FLOAT_EQ (buffer.getSample (1, i), r[(size_t) i]);
            ASSERT_FLOAT_EQ (buffer.getSample (2, i), input.getSample (2, i) * in * out); // gains only
        }
    }
}

// The embedded network's state does not swing evenly about zero: a loud
// passage gives the core's output an offset (about -35 dB of a full-scale
// sine, -45 dBFS over a riff through a cabinet at knob 10). The stage's
// high-pass takes it out, and it leaves the lowest note of a five-string bass
// (B0, 30.9 Hz) as it was: the stage at amount 0 is its gains alone.
TEST (VEXA1Processor, TheOutputCarriesNoOffsetAndALowBPassesUntouched)
{
    constexpr double rate = 48000.0;
    constexpr int n = 48000;
    const auto sine = [] (double f, double a)
    {
        std::vector<float> x ((size_t) n);
        for (int i = 0; i < n; ++i)
            x[(size_t) i] = (float) (a * std::sin (2.0 * juce::MathConstants<double>::pi * f * i / rate));
        return x;
    };
    // Mean value in dB, taken from the given index on. From n / 2 the window is half a second,
    // which holds exactly 55 cycles of 110 Hz, so the tone averages out and the offset remains.
    // The tiny constant keeps the logarithm finite when the mean is 0.
    const auto meanDb = [] (const std::vector<float>& x, int from)
    {
        double sum = 0.0;
        for (size_t i = (size_t) from; i < x.size(); ++i)
            sum += (double) x[i];
        return 20.0 * std::log10 (std::abs (sum / (double) (x.size() - (size_t) from)) + 1.0e-30);
    };

    // Without an argument the core uses the embedded network. A generated one could not stand in
    // here, as the offset is a property of that particular network.
    VEXACore probe;
    if (! probe.isNetworkLoaded())
        GTEST_SKIP() << "the embedded saturation network is not built in";

    struct Case
    {
        double amplitude;
        // A lower bound, not an expected value. It rises with the amplitude because louder input
        // pushes the core further off centre.
        double coreOffsetAtLeastDb; // the core alone, as measured
    };
    for (const auto& c : { Case { 0.3, -60.0 }, Case { 0.6, -50.0 }, Case { 1.0, -45.0 } })
    {
        SCOPED_TRACE (c.amplitude);
        auto alone = sine (110.0, c.amplitude);
        VEXACore core;
        core.prepare (rate);
        core.setAmount (0.4f);
        core.process (alone.data(), n);
        // Keeps the test meaningful: if the core produced no offset, the check on the stage would
        // pass even without a high-pass.
        EXPECT_GT (meanDb (alone, n / 2), c.coreOffsetAtLeastDb) << "the core alone: the offset this test is about";

        VEXA1Processor vexa;
        vexa.setTrimDB (0.0f, 0.0f);
        vexa.setAmount (0.4f);
        vexa.prepareToPlay (rate, 512);
        juce::AudioBuffer<float> buffer (2, n);
        for (int ch = 0; ch < 2; ++ch)
            buffer.copyFrom (ch, 0, sine (110.0, c.amplitude).data(), n);
        process (vexa, buffer);
        for (int ch = 0; ch < 2; ++ch)
        {
            const std::vector<float> y (buffer.getReadPointer (ch), buffer.getReadPointer (ch) + n);
            // At least 30 dB below what the bare core shows. The skipped first half second is
            // about eleven time constants of the 5 Hz filter, so its settling does not count as
            // offset.
            EXPECT_LT (meanDb (y, n / 2), -90.0) << "channel " << ch;
        }
    }

    VEXA1Processor vexa;
    vexa.setTrimDB (0.0f, 0.0f);
    // With both trims at 0 dB the gains are 1, so any change in level that remains comes from the
    // high-pass.
    vexa.setAmount (0.0f);
    vexa.prepareToPlay (rate, 512);
    const auto b0 = sine (30.87, 0.5);
    juce::AudioBuffer<float> buffer (1, n);
    buffer.copyFrom (0, 0, b0.data(), n);
    process (vexa, buffer);
    double in = 0.0, out = 0.0;
    for (int i = n / 2; i < n; ++i)
    {
        in += (double) b0[(size_t) i] * (double) b0[(size_t) i];
        // Compares energies and not samples, because the high-pass also shifts the phase.
        out += (double) buffer.getSample (0, i) * (double) buffer.getSample (0, i);
    }
    // A second-order Butterworth high-pass at 5 Hz loses about 0.003 dB at 30.87 Hz, well within
    // the tolerance. A noticeably higher corner would fail: 10 Hz already costs about 0.05 dB.
    EXPECT_NEAR (10.0 * std::log10 (out / in), 0.0, 0.01) << "B0's level through the stage, dB";
}

TEST (VEXA1Processor, AMonoBlockRunsOnlyTheLeftCore)
{
    VEXA1Processor vexa (cabtest::makeNetworkJson (4));
    vexa.prepareToPlay (44100.0, 256);
    // 2.1768708 is 96000 / 44100, so the increment scale grows as the rate falls.
    EXPECT_NEAR (vexa.getLeftCore().getIncrementScale(), 2.1768708f, 1.0e-6f);

    auto mono = noiseBuffer (1, 256, 5);
    process (vexa, mono);
    // A moved state shows that the left core ran. The right one must still be exactly 0, and after
    // reset the left one must be as well.
    EXPECT_NE (vexa.getLeftCore().getState(), 0.0f);
    EXPECT_EQ (vexa.getRightCore().getState(), 0.0f);

    vexa.reset();
    EXPECT_EQ (vexa.getLeftCore().getState(), 0.0f);
}

TEST (VEXA1Processor, WithoutItsNetworkTheStagePassesTheSignalThrough)
{
    // The second text is well-formed JSON, but its layers are plain numbers and not objects, so a
    // successful parse alone must not count as a loaded network.
    for (const std::string text : { "", "{\"in_shape\": [null, 2], \"layers\": [1, 2, 3]}" })
    {
        SCOPED_TRACE (text);
        VEXA1Processor vexa (text);
        EXPECT_FALSE (vexa.isNetworkLoaded());
        vexa.prepareToPlay (48000.0, 256);

        auto buffer = noiseBuffer (2, 256, 6);
        const auto input = buffer;
        process (vexa, buffer);
        // Exact equality means the gains and the high-pass are left out too. The default gains of
        // 10 and 0.141 would otherwise raise the signal by 3 dB.
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 256; ++i)
                ASSERT_EQ (buffer.getSample (ch, i), input.getSample (ch, i));
    }
}

TEST (VEXA1Processor, TheBlockNeitherAllocatesNorLocks)
{
    VEXA1Processor vexa (cabtest::makeNetworkJson (7));
    vexa.prepareToPlay (48000.0, 256);
    auto buffer = noiseBuffer (2, 256, 8);
    juce::MidiBuffer midi;

    // Armed after construction, prepareToPlay and the buffers, which may all allocate. The same
    // buffer goes round 20 times, so later blocks process earlier output; the sample values do not
    // matter here.
    kd::test::RealtimeGuard guard;
    for (int i = 0; i < 20; ++i)
        vexa.processBlock (buffer, midi);
    guard.disarm();
    EXPECT_EQ (guard.violations(), 0) << guard.firstViolation();
}
