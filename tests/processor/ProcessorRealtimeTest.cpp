#include <gtest/gtest.h>

#include "ProcessorTestHelpers.h"
#include "common/RealtimeGuard.h"

using namespace kd::test;

// processBlock never allocates or waits on a lock, whatever the power state,
// channel configuration or block length (changing every block). The cabinet
// is left out (no cabinet, which also bypasses the saturation stage): this
// checks the processor's own path and the amp.
TEST (ProcessorRealtime, ProcessBlockNeverAllocatesOrLocks)
{
    struct Case { const char* name; int ins, outs; bool mono; } cases[] = {
        { "stereo", 2, 2, false }, { "mono to stereo", 2, 2, true }, { "mono", 1, 1, true }, { "one in, two out", 1, 2, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto p = makeProcessor (c.ins, c.outs, c.mono);
        p->getGuiState().setProperty (kd::ids::vexaBypass, true, nullptr);
        p->setCabIrValue (1);
        p->prepareToPlay (48000.0, 256);

        juce::AudioBuffer<float> b (2, 4096);
        juce::MidiBuffer midi;
        auto block = [&] (int n, int offset)
        {
            juce::AudioBuffer<float> view (b.getArrayOfWritePointers(), 2, 0, n);
            fillSignal (view, offset);
            p->processBlock (view, midi);
        };

        block (256, 0); // warm-up
        const int lengths[] = { 1, 17, 64, 256, 1024, 4096 };
        int offset = 0;

        for (int round = 0; round < 40; ++round)
        {
            if (round == 10)
                setPlain (*p, kd::params::bypass, 0.0f);    // power off: fade, then the dry path
            if (round == 25)
                setPlain (*p, kd::params::bypass, 1.0f);    // and on again
            if (round == 15)
                setPlain (*p, kd::params::inputVolume, -6.0f);
            if (round == 22)
                p->getGuiState().setProperty (kd::ids::ampDspBypass, true, nullptr);
            if (round == 35)
                p->getGuiState().setProperty (kd::ids::ampDspBypass, false, nullptr);
            if (round == 30)
                setPlain (*p, kd::params::gateThreshold, -20.0f);

            const auto n = lengths[(size_t) round % std::size (lengths)];
            RealtimeGuard guard;
            block (n, offset);
            guard.disarm();
            offset += n;
            EXPECT_EQ (guard.violations(), 0) << "round " << round << ": " << guard.firstViolation();
        }
    }
}

// The module base's bypass crossfade, bypass link and mute ramp run without
// allocating or locking.
TEST (ProcessorRealtime, ModuleBypassFadesAndMuteRampNeverAllocateOrLock)
{
    VEXA1Processor leader, module;
    std::atomic<bool> silent { false };
    module.muteFlag = &silent;
    module.muteRampSeconds = 0.1;
    module.linkedBypassParameter = leader.bypassParameter;
    module.prepareToPlay (48000.0, 256);
    auto& leaderBypass = static_cast<juce::AudioProcessorParameter&> (*leader.bypassParameter);

    juce::AudioBuffer<float> b (2, 256);
    juce::MidiBuffer midi;
    fillSignal (b, 0);
    module.processBlock (b, midi);

    RealtimeGuard guard;
    for (int round = 0; round < 200; ++round)
    {
        if (round == 20)
            leaderBypass.setValue (1.0f); // the link starts a crossfade on this thread
        if (round == 40)
            leaderBypass.setValue (0.0f);
        if (round == 60)
            silent = true;                                         // mute ramp, then idle
        if (round == 120)
            silent = false;

        fillSignal (b, round * 256);
        module.processBlock (b, midi);
    }
    guard.disarm();
    EXPECT_EQ (guard.violations(), 0) << guard.firstViolation();
}
