#include "CabTestHelpers.h"
#include "common/MessageLoop.h"
#include "common/RealtimeGuard.h"
#include "dsp/CabProcessor.h"
#include "dsp/VEXA1Processor.h"
#include "identifiers/Identifiers.h"

#include <gtest/gtest.h>

#include <limits>
#include <thread>

namespace
{
constexpr int blockSize = 256;

struct CabFixtureData
{
    std::vector<float> first = cabtest::cabinetLike (3000, 1);
    std::vector<float> second = cabtest::cabinetLike (2000, 2);
    juce::MemoryBlock firstWav = cabtest::makeWav ({ first }, 96000.0);
    juce::MemoryBlock secondWav = cabtest::makeWav ({ second }, 96000.0);

    std::unique_ptr<CabProcessor> make (bool manualCustom = false) const
    {
        return std::make_unique<CabProcessor> (firstWav.getData(), (int) firstWav.getSize(),
                                               secondWav.getData(), (int) secondWav.getSize(),
                                               false, 96000.0, 96000.0, manualCustom);
    }
};

juce::AudioBuffer<float> stereoNoise (int n, unsigned seed)
{
    juce::AudioBuffer<float> b (2, n);
    for (int ch = 0; ch < 2; ++ch)
    {
        const auto x = cabtest::noise (n, seed + (unsigned) ch);
        b.copyFrom (ch, 0, x.data(), n);
    }
    return b;
}

void runBlocks (juce::AudioProcessor& p, juce::AudioBuffer<float>& buffer)
{
    juce::MidiBuffer midi;
    for (int start = 0; start < buffer.getNumSamples(); start += blockSize)
    {
        const auto n = juce::jmin (blockSize, buffer.getNumSamples() - start);
        juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), start, n);
        p.processBlock (view, midi);
    }
}

// Runs silence until both convolvers run a response of `irSize` samples and have cross-faded to it.
bool settle (CabProcessor& cab, double rate, int irSize)
{
    for (int i = 0; i < 1000; ++i)
    {
        juce::AudioBuffer<float> silence (2, blockSize);
        silence.clear();
        runBlocks (cab, silence);

        if (cab.getLeftConvolver().getCurrentEngineIRSize() == irSize
            && cab.getRightConvolver().getCurrentEngineIRSize() == irSize)
        {
            juce::AudioBuffer<float> tail (2, (int) (rate * 0.1));
            tail.clear();
            runBlocks (cab, tail);
            return true;
        }

        juce::Thread::sleep (2);
    }
    return false;
}

// What a bare convolver makes of `x` with `ir` and the engine's trim and normalisation.
std::vector<float> reference (const kd::ImpulseResponse& ir, const std::vector<float>& x, double rate)
{
    kd::IRConvolver conv;
    conv.setImpulseResponse (ir);
    conv.prepare (blockSize, rate);
    auto y = x;
    for (size_t start = 0; start < y.size(); start += blockSize)
    {
        float* ch = y.data() + start;
        conv.process (juce::dsp::AudioBlock<float> (&ch, 1, juce::jmin ((size_t) blockSize, y.size() - start)));
    }
    return y;
}

void expectScaled (const juce::AudioBuffer<float>& actual, int channel, const std::vector<float>& expected, float gain)
{
    for (size_t i = 0; i < expected.size(); ++i)
        ASSERT_NEAR (actual.getSample (channel, (int) i), expected[i] * gain, 2.0e-5f) << "channel " << channel << " sample " << i;
}
} // namespace

TEST (CabProcessor, ANewModuleConvolvesWithTheFirstCabinetTrimAndRateCompensation)
{
    struct Case { double rate; float trimDb; float compensation; };
    const Case cases[] = {
        { 48000.0, 5.0f, std::sqrt (2.0f) },
        { 44100.0, 5.0f, std::sqrt (96000.0f / 44100.0f) },
        { 96000.0, -12.0f, 1.0f },
        { 192000.0, 0.0f, 1.0f / std::sqrt (2.0f) },
        { 48000.0, -100.0f, std::sqrt (2.0f) },
    };
    const CabFixtureData data;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.rate) + " Hz, trim " + juce::String (c.trimDb) + " dB");
        auto cab = data.make();
        EXPECT_EQ (cab->getSelectedIR(), 0);
        EXPECT_FALSE (cab->bypassParameter->get());
        cab->getModuleTree().setProperty (kd::ids::convolutionOut, (double) c.trimDb, nullptr);
        cab->prepareToPlay (c.rate, blockSize);

        const auto trim = c.trimDb > -100.0f ? std::pow (10.0f, c.trimDb / 20.0f) : 0.0f;
        EXPECT_FLOAT_EQ (cab->getTrimGain(), trim);
        EXPECT_NEAR (cab->getCompensationGain(), c.compensation, 1.0e-6f);

        auto buffer = stereoNoise (4000, 3);
        const auto left = std::vector<float> (buffer.getReadPointer (0), buffer.getReadPointer (0) + 4000);
        runBlocks (*cab, buffer);
        expectScaled (buffer, 0, reference (cab->getFirstIR(), left, c.rate), trim * c.compensation);
    }
}

TEST (CabProcessor, NoCabinetBypassesTheCabinetAndTheLinkedSaturationStageAfterTheFade)
{
    const CabFixtureData data;
    auto cab = data.make();
    VEXA1Processor vexa (cabtest::makeNetworkJson (5));
    vexa.linkedBypassParameter = cab->bypassParameter;

    constexpr double rate = 48000.0;
    cab->prepareToPlay (rate, blockSize);
    vexa.prepareToPlay (rate, blockSize);

    cab->setSelectedIR (1, false);
    EXPECT_TRUE (cab->bypassParameter->get());
    EXPECT_FLOAT_EQ (cab->getCompensationGain(), std::sqrt (2.0f));

    auto fade = stereoNoise ((int) rate / 10, 4); // past both 0.05 s cross-fades
    runBlocks (*cab, fade);
    runBlocks (vexa, fade);
    EXPECT_TRUE (vexa.bypassParameter->get());

    const auto input = stereoNoise (2048, 5);
    auto output = input;
    runBlocks (*cab, output);
    runBlocks (vexa, output);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < input.getNumSamples(); ++i)
            ASSERT_EQ (output.getSample (ch, i), input.getSample (ch, i));

    // and back: the first cabinet sounds again, the stage follows
    cab->setSelectedIR (0, false);
    EXPECT_FALSE (cab->bypassParameter->get());
    auto again = stereoNoise ((int) rate / 10, 6);
    runBlocks (*cab, again);
    runBlocks (vexa, again);
    EXPECT_FALSE (vexa.bypassParameter->get());
}

TEST (CabProcessor, AUserResponseIsConvolvedOnBothChannelsWithItsFirstChannelOnly)
{
    const CabFixtureData data;
    auto cab = data.make();
    constexpr double rate = 48000.0;
    cab->prepareToPlay (rate, blockSize);

    const auto userFirst = cabtest::cabinetLike (1200, 7);
    juce::AudioBuffer<float> user (2, 1200);
    user.copyFrom (0, 0, userFirst.data(), 1200);
    user.copyFrom (1, 0, cabtest::noise (1200, 8).data(), 1200);
    const juce::AudioBuffer<float> before (user);

    cab->setExternalImpulseResponse (user, rate);
    cab->setSelectedIR (2, false);
    cab->applyPendingSelection(); // what the timer does on the message thread
    EXPECT_EQ (cab->getCustomIR().sampleRate, rate);
    ASSERT_TRUE (settle (*cab, rate, 1200));

    const auto x = cabtest::noise (3000, 9);
    juce::AudioBuffer<float> buffer (2, 3000);
    buffer.copyFrom (0, 0, x.data(), 3000);
    buffer.copyFrom (1, 0, x.data(), 3000);
    runBlocks (*cab, buffer);

    const auto expected = reference (cabtest::makeIR ({ userFirst }, rate), x, rate);
    const auto gain = cab->getTrimGain() * cab->getCompensationGain();
    expectScaled (buffer, 0, expected, gain);
    expectScaled (buffer, 1, expected, gain);

    // the caller's buffer is left as it was
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 1200; ++i)
            ASSERT_EQ (user.getSample (ch, i), before.getSample (ch, i));
}

TEST (CabProcessor, ManualPreparationTrimsAndNormalisesACopyOfTheUserResponse)
{
    const CabFixtureData data;
    auto cab = data.make (true);

    struct Case { const char* name; int firstLoud, lastLoud; int expectedLength; };
    const Case cases[] = { { "loud from 1000 to 1999", 1000, 1999, 1000 }, { "all below the threshold", -1, -1, 1 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        juce::AudioBuffer<float> user (1, 4000);
        user.clear();
        for (int i = 0; i < 4000; ++i)
            user.setSample (0, i, (i >= c.firstLoud && i <= c.lastLoud) ? 0.5f * ((i % 7) - 3) / 3.0f + 0.2f : 5.0e-5f);
        const juce::AudioBuffer<float> copy (user);

        cab->setExternalImpulseResponse (user, 48000.0);
        EXPECT_EQ (cab->getCustomIR().buffer.getNumSamples(), c.expectedLength);
        EXPECT_EQ (user.getNumSamples(), 4000);
        EXPECT_EQ (user.getSample (0, 1500), copy.getSample (0, 1500));
    }

    cab->setSelectedIR (2, true);
    EXPECT_FLOAT_EQ (cab->getCompensationGain(), 1.0f);
}

TEST (CabProcessor, UnreadableOrMissingResponsesLeaveTheModuleSafe)
{
    const CabFixtureData data;
    const char garbage[] = "RIFF but not a wave file at all";
    const auto wavWithNaN = cabtest::makeWav ({ { 0.5f, std::numeric_limits<float>::quiet_NaN(), 0.1f } }, 96000.0);

    struct Case { const char* name; const void* bytes; int size; };
    const Case cases[] = {
        { "missing resource", nullptr, 0 },
        { "bytes no format reads", garbage, (int) sizeof (garbage) },
        { "samples that are not numbers", wavWithNaN.getData(), (int) wavWithNaN.getSize() },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        CabProcessor cab (c.bytes, c.size, c.bytes, c.size, false, 96000.0, 96000.0, false);
        EXPECT_FALSE (cab.getFirstIR().isPresent());
        cab.prepareToPlay (48000.0, blockSize);

        for (int choice : { 0, 2, 3 }) // nothing to select: the input passes, scaled by the gains
        {
            cab.setSelectedIR (choice, true);
            auto buffer = stereoNoise (1024, 10);
            const auto input = buffer;
            runBlocks (cab, buffer);
            const auto gain = cab.getTrimGain() * cab.getCompensationGain();
            for (int i = 0; i < 1024; ++i)
                ASSERT_NEAR (buffer.getSample (0, i), input.getSample (0, i) * gain, 1.0e-5f);
        }
    }

    // a damaged user response keeps the previous one
    auto cab = data.make();
    juce::AudioBuffer<float> good (1, 100);
    good.clear();
    good.setSample (0, 0, 1.0f);
    cab->setExternalImpulseResponse (good, 48000.0);
    juce::AudioBuffer<float> empty;
    cab->setExternalImpulseResponse (empty, 48000.0);
    cab->setExternalImpulseResponse (good, 0.0);
    EXPECT_EQ (cab->getCustomIR().buffer.getNumSamples(), 100);
    EXPECT_EQ (cab->getCustomIR().sampleRate, 48000.0);
}

TEST (CabProcessor, ChoosingACabinetOnTheAudioThreadOnlyFlagsTheChoice)
{
    const CabFixtureData data;
    auto cab = data.make();
    cab->prepareToPlay (48000.0, blockSize);
    ASSERT_EQ (cab->getLeftConvolver().getStoredImpulseResponse().buffer.getNumSamples(), 3000);

    int violations = -1;
    std::string first;
    std::thread audio ([&]
    {
        kd::test::RealtimeGuard guard;
        cab->setSelectedIR (3, false);
        guard.disarm();
        violations = guard.violations();
        first = guard.firstViolation();
    });
    audio.join();

    EXPECT_EQ (violations, 0) << first;
    EXPECT_EQ (cab->getLeftConvolver().getStoredImpulseResponse().buffer.getNumSamples(), 3000); // nothing copied there

    // the module's timer hands the second cabinet over on the message thread
    EXPECT_TRUE (kd::test::pumpMessagesUntil ([&] { return cab->getLeftConvolver().getStoredImpulseResponse().buffer.getNumSamples() == 2000; }, 5000));
    EXPECT_EQ (cab->getRightConvolver().getStoredImpulseResponse().buffer.getNumSamples(), 2000);
    EXPECT_TRUE (settle (*cab, 48000.0, 1000)); // 2000 samples at 96 kHz
}

TEST (CabProcessor, DamagedTrimValuesNeverMakeTheOutputInfinite)
{
    CabProcessor cab (nullptr, 0, nullptr, 0, false, 96000.0, 96000.0, false);
    // Never louder than the trim's control allows (+12 dB); -100 dB and below
    // is silence; a value that is not a number keeps +5 dB, and the tree is set
    // back to what plays.
    struct Case { double dB; float playedDb; };
    const Case cases[] = { { std::numeric_limits<double>::quiet_NaN(), 5.0f },
                           { 1.0e6, 12.0f },
                           { 12.5, 12.0f },
                           { std::numeric_limits<double>::infinity(), 12.0f },
                           { -std::numeric_limits<double>::infinity(), -200.0f },
                           { -100.0, -100.0f },
                           { -7.5, -7.5f } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.dB);
        cab.getModuleTree().setProperty (kd::ids::convolutionOut, 5.0, nullptr);
        cab.getModuleTree().setProperty (kd::ids::convolutionOut, c.dB, nullptr);
        const auto gain = c.playedDb > -100.0f ? std::pow (10.0f, c.playedDb / 20.0f) : 0.0f;
        EXPECT_NEAR (cab.getTrimGain(), gain, gain * 1.0e-6f);
        EXPECT_EQ ((double) cab.getModuleTree()[kd::ids::convolutionOut], (double) c.playedDb);
    }
}

TEST (CabProcessor, ChoosingTheUserResponseBeforeOneExistsKeepsThePreviousCabinet)
{
    const CabFixtureData data;
    auto cab = data.make();
    cab->setSelectedIR (2, true);
    EXPECT_EQ (cab->getSelectedIR(), 2);
    EXPECT_FALSE (cab->bypassParameter->get());
    EXPECT_EQ (cab->getLeftConvolver().getStoredImpulseResponse().buffer.getNumSamples(), 3000);

    cab->setSelectedIR (7, true); // not a choice: nothing selected, no bypass
    EXPECT_FALSE (cab->bypassParameter->get());
    EXPECT_EQ (cab->getLeftConvolver().getStoredImpulseResponse().buffer.getNumSamples(), 3000);
}

TEST (IrShapingEq, NormalisationGainFollowsEnergyAndRate)
{
    struct Case { const char* name; std::vector<float> samples; double rate; bool weighted; float expectedGain; };
    const Case cases[] = {
        { "two halves at 48 kHz", { 0.5f, 0.5f }, 48000.0, false, 0.125f / std::sqrt (0.5f) * std::sqrt (2.0f) },
        { "unit impulse at 96 kHz", { 1.0f, 0.0f, 0.0f }, 96000.0, false, 0.125f },
        { "silence: only the rate factor", { 0.0f, 0.0f }, 24000.0, false, 2.0f },
        { "no rate: no rate factor", { 1.0f }, 0.0, false, 0.125f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        IrShapingEq eq;
        juce::AudioBuffer<float> ir (1, (int) c.samples.size());
        ir.copyFrom (0, 0, c.samples.data(), (int) c.samples.size());
        const auto gain = eq.normaliseIR (ir, c.weighted, c.rate);
        EXPECT_NEAR (gain, c.expectedGain, 1.0e-6f);
        EXPECT_NEAR (ir.getSample (0, 0), c.samples[0] * c.expectedGain, 1.0e-6f);
    }

    // weighting changes the measurement, never the response's shape
    IrShapingEq eq;
    auto samples = cabtest::cabinetLike (2000, 11);
    juce::AudioBuffer<float> ir (1, 2000);
    ir.copyFrom (0, 0, samples.data(), 2000);
    eq.prepare (48000.0, 2000, 1);
    const auto gain = eq.normaliseIR (ir, true, 48000.0);
    for (int i = 0; i < 2000; i += 97)
        ASSERT_NEAR (ir.getSample (0, i), samples[(size_t) i] * gain, 1.0e-6f);
}
