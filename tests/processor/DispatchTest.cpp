/*
 * Checks that a value written to a parameter, to the GUI state or to the cabinet choice arrives in
 * the DSP module that uses it. The tests write through the processor's own routes, such as
 * setPlain, setProperty and setCabIrValue, then read the result back from the module. LogCapture
 * counts log lines where the number of calls matters. Two routes finish only when the test drives
 * them: posted calls run in pumpMessages, and the channel configuration timer is ticked by calling
 * timerCallback by hand.
 */
#include <gtest/gtest.h>

#include "ProcessorTestHelpers.h"

using namespace kd::test;

TEST (Dispatch, AmpGainTimesATenthReachesBothAmpDsps)
{
    auto p = makeProcessor();
    auto* amp = p->getAmpProcessor();
    ASSERT_NE (amp, nullptr);
    EXPECT_FLOAT_EQ (amp->leftDSP.getKnob(), 0.4f); // default gain 4

    // The loop ends on 6.5, which leaves the knob at 0.65. The check after the gate threshold
    // change relies on that number, so reordering the list would break it.
    for (float gain : { 10.0f, 0.0f, 6.5f })
    {
        SCOPED_TRACE (gain);
        setPlain (*p, kd::params::ampGain, gain);
        EXPECT_NEAR (amp->leftDSP.getKnob(), gain * 0.1f, 1.0e-5f);
        EXPECT_NEAR (amp->rightDSP.getKnob(), gain * 0.1f, 1.0e-5f);
    }

    // Other parameters do not move the knob.
    setPlain (*p, kd::params::gateThreshold, -30.0f);
    EXPECT_NEAR (amp->leftDSP.getKnob(), 0.65f, 1.0e-5f);
}

TEST (Dispatch, PedalAndQualityReachTheAmp)
{
    auto p = makeProcessor();
    auto* amp = p->getAmpProcessor();
    EXPECT_EQ (amp->leftDSP.getPedal(), 1);

    setPlain (*p, kd::params::pedal, 0.0f);
    EXPECT_EQ (amp->leftDSP.getPedal(), 0);
    EXPECT_EQ (amp->rightDSP.getPedal(), 0);
    setPlain (*p, kd::params::pedal, 1.0f);
    EXPECT_EQ (amp->rightDSP.getPedal(), 1);

    EXPECT_FALSE (amp->leftDSP.isPerformanceMode()); // "High"
    // dspQuality sits in kd::ids but is a parameter, so it is set with setPlain and not as a GUI
    // state property.
    setPlain (*p, kd::ids::dspQuality, 0.0f);        // "Normal": lighter models
    EXPECT_TRUE (amp->leftDSP.isPerformanceMode());
    // Offline mode overrides the quality choice without changing it: performance mode goes off
    // here and comes back with real-time processing, with no new write to the parameter.
    p->setNonRealtime (true);                        // offline rendering uses the full models
    EXPECT_FALSE (amp->rightDSP.isPerformanceMode());
    p->setNonRealtime (false);
    EXPECT_TRUE (amp->rightDSP.isPerformanceMode());
}

TEST (Dispatch, GuiStateWritesCallTheRightSetterOnce)
{
    auto p = makeProcessor();
    auto* amp = p->getAmpProcessor();
    auto* cab = p->getCabProcessor();
    auto* vexa = p->getVexaProcessor();
    auto& gui = p->getGuiState();

    struct Case
    {
        const juce::Identifier& id;
        juce::var value;
        // Start of the log line expected from the setter. Null skips the count, and then only the
        // applied check covers the write.
        const char* logStart;
        std::function<bool()> applied;
    };
    // The rows build on each other, as they share one processor. The clipper out row expects the
    // -6 dB clipper in from the row before. Decibels become gains as 10^(dB/20): -12 dB gives
    // 10^-0.6, about 0.251, and a drive of 6 dB gives about 1.995. An out boost of 0 dB is
    // expected to read 10^-0.3, about 0.501, while the 6 dB drive is still set.
    const Case cases[] = {
        { kd::ids::ampClipperIn, -6.0, "Setting clipper in to ", [&] { return juce::approximatelyEqual (amp->leftDSP.getClipperInDB(), -6.0f) && juce::approximatelyEqual (amp->rightDSP.getClipperOutDB(), 3.0f); } },
        { kd::ids::ampClipperOut, 1.0, "Setting clipper out to ", [&] { return juce::approximatelyEqual (amp->rightDSP.getClipperOutDB(), 1.0f) && juce::approximatelyEqual (amp->leftDSP.getClipperInDB(), -6.0f); } },
        { kd::ids::convolutionOut, -12.0, "Setting cab convolution out to ", [&] { return std::abs (cab->getTrimGain() - std::pow (10.0f, -0.6f)) < 1.0e-6f; } },
        { kd::ids::vexaAmount, 0.8, "Setting vexa amount to ", [&] { return juce::approximatelyEqual (vexa->getAmount(), 0.8f); } },
        { kd::ids::vexaDrive, 6.0, "Setting vexa drive to ", [&] { return std::abs (vexa->getInputGain() - std::pow (10.0f, 0.3f)) < 1.0e-5f; } },
        { kd::ids::vexaOutBoost, 0.0, "Setting vexa out boost to ", [&] { return std::abs (vexa->getOutputGain() - std::pow (10.0f, -0.3f)) < 1.0e-5f; } },
        { kd::ids::ampDspBypass, true, nullptr, [&] { return amp->bypassParameter->get(); } },
        { kd::ids::vexaBypass, true, nullptr, [&] { return vexa->bypassParameter->get(); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id.toString());
        LogCapture log;
        // The listeners run inside setProperty, so the modules can be checked on the next line
        // without pumping messages.
        gui.setProperty (c.id, c.value, nullptr);
        EXPECT_TRUE (c.applied());
        if (c.logStart != nullptr)
        {
            EXPECT_EQ (log.count (c.logStart), 1);
        }

        // The same value again changes nothing and calls nothing.
        const auto before = log.lines.size();
        // A ValueTree sends no change message for an equal value, so the write stops before it
        // gets to a setter.
        gui.setProperty (c.id, c.value, nullptr);
        EXPECT_EQ (log.lines.size(), before);
    }

    // A property without an entry reaches no module.
    LogCapture log;
    gui.setProperty (kd::ids::showReferenceImage, true, nullptr);
    EXPECT_TRUE (log.lines.isEmpty());

    // The meter decay reaches the input and output meters, not the post-gate one.
    const auto postGateBefore = p->postGateMeter.getDecayCoefficient();
    gui.setProperty (kd::ids::meterDecayTime, 400.0, nullptr);
    // With a decay time of 400 the coefficient is exp(-0.04), about 0.9608.
    EXPECT_NEAR (p->inputMeter.getDecayCoefficient(), std::exp (-16.0 / 400.0), 1.0e-6);
    EXPECT_NEAR (p->outputMeter.getDecayCoefficient(), std::exp (-16.0 / 400.0), 1.0e-6);
    EXPECT_EQ (p->postGateMeter.getDecayCoefficient(), postGateBefore);
}

TEST (Dispatch, ProductSettingsAreWrittenAndTheTimerLogsAConfigurationChange)
{
    auto p = makeProcessor (2, 2, false);
    auto& gui = p->getGuiState();
    // Nothing has been written by the test yet, so these values were put there while the processor
    // was made. The amp check shows that the clipper value was also handed on, and a void
    // vexaAmount shows that this property was left unset.
    EXPECT_EQ ((double) gui.getProperty (kd::ids::ampClipperIn), -4.0);
    EXPECT_EQ ((double) gui.getProperty (kd::ids::convolutionOut), 5.0);
    EXPECT_EQ ((double) gui.getProperty (kd::ids::vexaDrive), 1.5);
    EXPECT_FLOAT_EQ (p->getAmpProcessor()->leftDSP.getClipperInDB(), -4.0f);
    EXPECT_TRUE (gui.getProperty (kd::ids::vexaAmount).isVoid());

    LogCapture log;
    p->getChannelConfigTimer().timerCallback(); // remembers 0, sees "Stereo"
    p->getChannelConfigTimer().timerCallback(); // nothing new
    // Counted after two ticks: a timer that logged on every tick would give 2.
    EXPECT_EQ (log.count ("Channel config changed to Stereo"), 1);

    gui.setProperty (kd::ids::monoInputMode, true, nullptr);
    p->getChannelConfigTimer().timerCallback();
    EXPECT_EQ (log.count ("Channel config changed to Mono to Stereo"), 1);
}

TEST (Dispatch, PostedModuleSetUpRunsAfterPrepareAndIsSafeAfterDeletion)
{
    {
        LogCapture log;
        auto p = makeProcessor();
        // The entry line is logged during the call itself, while the module set-up is only posted
        // and leaves its line once the message queue is pumped.
        p->prepareToPlay (48000.0, 256);
        EXPECT_EQ (log.count ("entering prepareToPlay (base orvix)"), 1);
        pumpMessages();
        EXPECT_EQ (log.count ("OrvixProcessor::prepareToPlay async"), 1);
    }

    LogCapture log;
    auto p = makeProcessor();
    p->prepareToPlay (48000.0, 256);
    // The processor must go before the queue is pumped. A posted call holding a bare pointer would
    // then touch freed memory.
    p.reset();
    pumpMessages(); // the posted call finds the processor gone
    EXPECT_EQ (log.count ("OrvixProcessor::prepareToPlay async"), 0);
}

TEST (Dispatch, CabinetChoiceIsHandedOverOnTheMessageThread)
{
    auto p = makeProcessor();
    p->prepareToPlay (48000.0, 256);
    auto* cab = p->getCabProcessor();

    // The setter applies the choice at once, with no timer tick. Choice 1 means no cabinet, so the
    // module is bypassed as well.
    p->setCabIrValue (1);
    EXPECT_EQ (cab->getSelectedIR(), 1);
    EXPECT_TRUE (cab->bypassParameter->get());

    // A choice written straight into the atomic is not applied by the audio
    // thread, but by the next timer tick.
    p->cabIrValue = 3;
    juce::AudioBuffer<float> b (2, 256);
    juce::MidiBuffer midi;
    b.clear();
    {
        LogCapture log;
        p->processBlock (b, midi);
        EXPECT_TRUE (log.lines.isEmpty());
    }
    EXPECT_EQ (cab->getSelectedIR(), 1);
    p->getChannelConfigTimer().timerCallback();
    EXPECT_EQ (cab->getSelectedIR(), 3);
    EXPECT_FALSE (cab->bypassParameter->get());

    // Without a cabinet the saturation stage follows the cabinet's bypass.
    p->setCabIrValue (1);
    fillSignal (b, 0);
    p->processBlock (b, midi);
    EXPECT_TRUE (p->getVexaProcessor()->bypassParameter->get());
}
