#include <gtest/gtest.h>

#include "ProcessorTestHelpers.h"
#include "common/StandaloneProcessor.h"

using namespace kd::test;

namespace
{
// Drives a processor with one continuous signal, block by block, and keeps
// every output sample so that checks can index by absolute position.
struct Player
{
    Player (OrvixProcessor& processor, int block, int channels) : p (processor), blockSize (block), inputChannels (channels) {}

    OrvixProcessor& p;
    int blockSize;
    int inputChannels;
    int position = 0;
    std::vector<std::vector<float>> out { {}, {} };
    juce::MidiBuffer midi;

    void run (int numSamples, float amplitude = 0.5f, int channelsWithSignal = -1)
    {
        juce::AudioBuffer<float> b (2, blockSize);
        for (int done = 0; done < numSamples; done += blockSize)
        {
            b.clear();
            const auto live = channelsWithSignal < 0 ? inputChannels : channelsWithSignal;
            for (int ch = 0; ch < live; ++ch)
                for (int i = 0; i < blockSize; ++i)
                    b.setSample (ch, i, signalAt (position + i, ch, amplitude));
            p.processBlock (b, midi);
            for (int ch = 0; ch < 2; ++ch)
                out[(size_t) ch].insert (out[(size_t) ch].end(), b.getReadPointer (ch), b.getReadPointer (ch) + blockSize);
            position += blockSize;
        }
    }
};

// A processor made as the standalone application makes it.
std::unique_ptr<OrvixProcessor> makeStandaloneProcessor (int ins, int outs)
{
    return asStandalone ([&] { return makeProcessor (ins, outs, true); });
}
} // namespace

TEST (BlockProcessing, ReportedLatencyFollowsTheSampleRate)
{
    struct Case { double rate; int latency; } cases[] = {
        { 44100.0, 11 }, { 48000.0, 11 }, { 88200.0, 12 }, { 96000.0, 12 }, { 176400.0, 26 }, { 192000.0, 26 }, { 22050.0, 0 },
    };
    auto p = makeProcessor();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.rate);
        p->prepareToPlay (c.rate, 256);
        EXPECT_EQ (p->getLatencySamples(), c.latency);
    }
}

TEST (BlockProcessing, PowerOffFadesThenPlaysTheSameDelayedDrySignal)
{
    struct Case { int ins, outs; bool mono; } cases[] = { { 2, 2, false }, { 1, 2, false }, { 1, 1, true } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.ins) + " in, " + juce::String (c.outs) + " out");
        auto p = makeProcessor (c.ins, c.outs, c.mono);
        setPlain (*p, kd::params::gateEnable, 0.0f);
        setPlain (*p, kd::params::outputVolume, -12.0f); // the processed signal is quieter than the dry one
        makeChainTransparent (*p);
        p->prepareToPlay (48000.0, 512);

        Player player { *p, 512, c.ins };
        player.run (512 * 40); // powered: the delay line has been fed all along
        const auto switchAt = player.position;
        setPlain (*p, kd::params::bypass, 0.0f);
        player.run (512 * 30);

        const auto wet = juce::Decibels::decibelsToGain (-12.0f);
        for (int ch = 0; ch < c.outs; ++ch)
        {
            SCOPED_TRACE (ch);
            const auto& o = player.out[(size_t) ch];
            // Dry side of the mix: the input delayed by 11 samples; a mono
            // input feeds both outputs.
            auto dry = [&] (int i) { return signalAt (i - 11, c.ins == 1 ? 0 : ch); };
            // Halfway through the 9600-sample fade: equal parts of both.
            const auto mid = switchAt + 4800;
            const auto expectedMid = 0.5f * dry (mid - 1) + 0.5f * wet * signalAt (mid - 1, c.ins == 1 ? 0 : ch);
            EXPECT_NEAR (o[(size_t) mid - 1], expectedMid, 1.0e-3f);
            // The fade ends after 9600 samples; from then on only the dry signal.
            EXPECT_GT (std::abs (o[(size_t) switchAt + 9590] - dry (switchAt + 9590)), 1.0e-6f);
            for (int i = switchAt + 9600; i < player.position; ++i)
                ASSERT_EQ (o[(size_t) i], dry (i)) << "sample " << i - switchAt << " after the switch";
        }
    }
}

TEST (BlockProcessing, BlocksLongerThanPreparedRunInPieces)
{
    auto p = makeProcessor (2, 2, false);
    setPlain (*p, kd::params::bypass, 0.0f);
    p->prepareToPlay (48000.0, 256);
    Player player { *p, 1000, 2 };
    player.run (15000);
    for (int i = 9600; i < player.position; ++i)
        ASSERT_EQ (player.out[1][(size_t) i], signalAt (i - 11, 1)) << i;
}

TEST (BlockProcessing, MonoToStereoDownmixesAtMinusSixDecibels)
{
    auto p = makeProcessor (2, 2, true);
    setPlain (*p, kd::params::gateEnable, 0.0f);
    makeChainTransparent (*p);
    p->prepareToPlay (48000.0, 256);

    juce::AudioBuffer<float> b (2, 256);
    b.clear();
    for (int i = 0; i < 256; ++i)
        b.setSample (1, i, signalAt (i)); // right input only
    juce::MidiBuffer midi;
    p->processBlock (b, midi);

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 256; i += 17)
            EXPECT_NEAR (b.getSample (ch, i), 0.5011872f * signalAt (i), 1.0e-6f) << ch << " " << i;
}

TEST (BlockProcessing, InputGainRampsAcrossOneBlockThenHolds)
{
    auto p = makeProcessor (2, 2, false);
    setPlain (*p, kd::params::gateEnable, 0.0f);
    makeChainTransparent (*p);
    p->prepareToPlay (48000.0, 256);

    juce::MidiBuffer midi;
    auto runConstant = [&]
    {
        juce::AudioBuffer<float> b (2, 256);
        for (int ch = 0; ch < 2; ++ch)
            juce::FloatVectorOperations::fill (b.getWritePointer (ch), 0.5f, 256);
        p->processBlock (b, midi);
        return b;
    };

    runConstant();
    setPlain (*p, kd::params::inputVolume, -6.0f);
    const auto g1 = juce::Decibels::decibelsToGain (-6.0f);
    const auto ramp = runConstant();
    EXPECT_NEAR (ramp.getSample (0, 0), 0.5f, 1.0e-6f);
    EXPECT_NEAR (ramp.getSample (1, 255), 0.5f * (1.0f + (g1 - 1.0f) * 255.0f / 256.0f), 1.0e-5f);
    const auto held = runConstant();
    EXPECT_NEAR (held.getSample (0, 0), 0.5f * g1, 1.0e-6f);
    EXPECT_NEAR (held.getSample (1, 255), 0.5f * g1, 1.0e-6f);
}

TEST (BlockProcessing, GateSilenceFlagAndMeters)
{
    auto p = makeProcessor (2, 2, false);
    makeChainTransparent (*p);
    p->prepareToPlay (48000.0, 1024);
    Player player { *p, 1024, 2 };

    // A -80 dB signal under the -60 dB gate threshold is attenuated...
    player.run (1024 * 20, 1.0e-4f);
    EXPECT_LT (std::abs (player.out[0].back()), 3.0e-5f);
    EXPECT_FALSE (p->inputSilent.load());

    // ...and passes once the gate is off.
    setPlain (*p, kd::params::gateEnable, 0.0f);
    player.run (1024, 1.0e-4f);
    EXPECT_NEAR (player.out[0].back(), signalAt (player.position - 1, 0, 1.0e-4f), 1.0e-7f);

    // Silence raises the flag that mutes the cabinet and saturation stage.
    player.run (1024 * 5, 0.0f); // the envelope's 10 ms release has let go
    EXPECT_TRUE (p->inputSilent.load());
    EXPECT_EQ (p->getCabProcessor()->muteFlag.load(), &p->inputSilent);
    EXPECT_EQ (p->getVexaProcessor()->muteFlag.load(), &p->inputSilent);

    // Meters publish the block peak, then decay by 0.9231163 per tick.
    player.run (1024, 0.5f);
    p->outputMeter.publishTick();
    p->inputMeter.publishTick();
    const auto published = (float) p->getGuiState().getProperty (kd::ids::outputPeakL);
    EXPECT_NEAR (published, 0.5f, 0.01f);
    EXPECT_NEAR ((float) p->getGuiState().getProperty (kd::ids::inputPeakR), 0.5f, 0.01f);
    p->outputMeter.publishTick();
    EXPECT_NEAR ((float) p->getGuiState().getProperty (kd::ids::outputPeakL), published * 0.9231163f, 1.0e-5f);
}

TEST (BlockProcessing, PracticeToolsKeepWorkingWithThePowerOff)
{
    auto p = makeStandaloneProcessor (1, 2);
    EXPECT_EQ (p->uiWidth, 1000);
    setPlain (*p, kd::params::bypass, 0.0f);
    p->prepareToPlay (48000.0, 512);

    // The tuner is fed.
    p->tuner.tunerActive = true;
    Player player { *p, 512, 1 };
    player.run (512 * 9);
    EXPECT_TRUE (p->tuner.bufferReady.load());

    // It mutes the output when asked.
    p->tuner.muteWhileTuning = true;
    player.run (512);
    EXPECT_EQ (player.out[0].back(), 0.0f);
    EXPECT_EQ (player.out[1].back(), 0.0f);
    p->tuner.muteWhileTuning = false;
    p->tuner.tunerActive = false;

    // The recorder takes the output.
    const juce::TemporaryFile take (".wav");
    ASSERT_TRUE (p->recorder.startRecording (take.getFile()));
    player.run (512 * 8);
    p->recorder.stop();
    EXPECT_GT (take.getFile().getSize(), 512 * 8);

    // Tap tempo keeps counting and the metronome clicks are added.
    p->metronome.tapActive = true;
    p->metronome.tapCounting = true;
    const auto since = p->metronome.samplesSinceTap.load();
    p->metronome.bpm = 120;
    p->metronome.startRequested = true;
    p->metronome.playing = true;
    const auto start = player.position;
    player.run (512 * 4);
    EXPECT_GT (p->metronome.samplesSinceTap.load(), since);

    float largestDifference = 0.0f;
    for (int i = start; i < player.position; ++i)
        largestDifference = juce::jmax (largestDifference, std::abs (player.out[0][(size_t) i] - signalAt (i - 11)));
    EXPECT_GT (largestDifference, 0.01f);
}

// One block of garbage from the host or the driver (not a number, infinite or
// absurdly large samples) must not leave any stage holding it: the amplifier
// plays again, finite, as soon as the input is sound again. Before, a block of
// NaN, Inf or 1e30 on both inputs silenced the processor for good.
TEST (BlockProcessing, ABlockOfGarbageInputLeavesNoStageStuck)
{
    struct Case
    {
        const char* name;
        float value;
        bool everySample;
    };
    const Case cases[] = {
        { "not a number", std::numeric_limits<float>::quiet_NaN(), true },
        { "infinite", std::numeric_limits<float>::infinity(), true },
        { "minus infinite", -std::numeric_limits<float>::infinity(), true },
        { "1e30", 1.0e30f, true },
        { "largest float", std::numeric_limits<float>::max(), true },
        { "one NaN sample", std::numeric_limits<float>::quiet_NaN(), false },
    };

    for (const bool powerOn : { true, false })
        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (c.name) + (powerOn ? ", power on" : ", power off"));
            auto p = makeProcessor (2, 2, false);
            setPlain (*p, kd::params::bypass, powerOn ? 1.0f : 0.0f);
            p->prepareToPlay (48000.0, 256);
            Player player (*p, 256, 2);
            player.run (48000); // a second of playing: every stage has state

            juce::AudioBuffer<float> garbage (2, 256);
            garbage.clear();
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 256; ++i)
                    if (c.everySample || i == 100)
                        garbage.setSample (ch, i, c.value);
            p->processBlock (garbage, player.midi);

            player.out = { {}, {} };
            player.run (48000);
            for (int ch = 0; ch < 2; ++ch)
            {
                const auto& out = player.out[(size_t) ch];
                EXPECT_TRUE (std::all_of (out.begin(), out.end(), [] (float v) { return std::isfinite (v); })) << "channel " << ch;
                // the last half second plays as before
                float peak = 0.0f;
                for (size_t i = out.size() / 2; i < out.size(); ++i)
                    peak = std::max (peak, std::abs (out[i]));
                EXPECT_GT (peak, 0.01f) << "channel " << ch << " stays silent";
            }
        }
}
