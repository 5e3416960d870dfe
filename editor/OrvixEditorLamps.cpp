// The editor's frames and timer, the power switch with its lamps and fades, and the level meters.
#include "editor/OrvixEditorBaseDefinitions.h"

#include "identifiers/Identifiers.h"
#include "identifiers/ParameterIds.h"

namespace
{
// Copies a meter's shown state through the ballistics and back; true when it changed.
template <typename Meter>
bool updateMeter (Meter& meter, float value)
{
    kd::face::MeterBallistics b { meter.level, meter.clip, meter.clipHold };
    if (! b.update (value))
        return false;
    meter.level = b.level;
    meter.clip = b.clip;
    meter.clipHold = b.clipHold;
    meter.repaint();
    return true;
}
} // namespace

//==============================================================================
// Timer, power and lamps

KD_EDITOR_TEMPLATE
void KD_EDITOR::timerCallback()
{
    // An editor off the desktop (driven by hand) counts as shown.
    faceHidden = getPeer() != nullptr && ! isShowing();
    displayFrame (false);
}

KD_EDITOR_TEMPLATE
void KD_EDITOR::displayFrame (bool fromDisplay)
{
    const auto now = juce::Time::getMillisecondCounterHiRes();
    if (fromDisplay)
    {
        lastDisplayFrameMs = now;
        if (faceHidden)
            return; // nothing is seen: the watching timer does the work, slowly
    }

    // The display's refreshes and the stand-in timer may both call: the work
    // is paced by time, so an extra call does nothing.
    orvixProcessor.runEditorFrame();

    constexpr double tickPeriodMs = 1000.0 / tickRateHz;
    if (now + 0.5 * tickPeriodMs >= nextTickMs)
    {
        nextTickMs = juce::jmax (nextTickMs + tickPeriodMs, now);
        tick();
    }

    // Only a running timer changes its rate: tests that stop it drive the face by hand.
    const auto displayRuns = lastDisplayFrameMs > 0.0 && now - lastDisplayFrameMs < displayQuietMs;
    if (isTimerRunning())
        if (const auto wantedMs = 1000 / (displayRuns ? watchRateHz : standInRateHz); getTimerInterval() != wantedMs)
            startTimer (wantedMs);
}

KD_EDITOR_TEMPLATE
void KD_EDITOR::tick()
{
    updateTuner();

    if (lampFade.tick())
        setChannelLampAlpha (lampFade.alpha());

    if (config.hasBackgroundLed && ledFade.fading)
    {
        ledFade.tick();
        backgroundLed.setAlpha (ledFade.alpha());
    }

    checkIrLoadErrors();
    displayScaleTimerTick();

    // A menu closed by a choice in it (or by the program) ends the listening here.
    followOpenMenus();

    // Once the size has rested, also with the button still held.
    if (rescaleDueMs > 0.0 && juce::Time::getMillisecondCounterHiRes() >= rescaleDueMs)
    {
        if (hiDpi || resamplingThread == nullptr)
            rescaleDueMs = 0.0; // a display scale above 1 draws the sources themselves
        else
            rescaleImagesNow();
    }

    if (isStandalone && ! audioSettingsCreated)
    {
        createAudioDeviceSettings();
        audioSettingsCreated = true;
        if (isShowing())
            grabKeyboardFocus();
    }
}

KD_EDITOR_TEMPLATE
bool KD_EDITOR::isPowerOn() const
{
    // The parameter's own value: the tree's copy of it is updated by one of the
    // parameter's listeners, possibly after the switch's own click handler ran.
    auto* power = orvixProcessor.apvts.getParameter (kd::params::bypass.getParamID());
    return power != nullptr && power->getValue() > 0.5f;
}

KD_EDITOR_TEMPLATE
void KD_EDITOR::syncPowerState()
{
    updateChannelLamp ((float) gainKnob.getValue());
    const bool on = isPowerOn();
    setChannelLampAlpha (on ? 1.0f : 0.0f);
    if (config.hasBackgroundLed)
        backgroundLed.setAlpha (on ? 1.0f : 0.0f);
    updatePedalLamps();
    ledFade.fading = false;
    lampFade.fading = false;
    lampFade.step = on ? kd::face::ChannelLampFade::fullStep : 0;
    ledFade.step = on ? kd::face::LedBandFade::fullStep : 0;
}

KD_EDITOR_TEMPLATE
void KD_EDITOR::startPowerFade()
{
    const bool on = isPowerOn();
    if (on || config.fadeOnPowerOff)
    {
        lampFade.fadeUp = ledFade.fadeUp = on;
        lampFade.fading = ledFade.fading = true;
        return;
    }

    lampFade.fading = ledFade.fading = false;
    lampFade.step = ledFade.step = 0;
    setChannelLampAlpha (0.0f);
    if (config.hasBackgroundLed)
        backgroundLed.setAlpha (0.0f);
}

KD_EDITOR_TEMPLATE
void KD_EDITOR::updatePedalLamps()
{
    const bool on = isPowerOn();
    if (switch1 != nullptr && pedalLamp != nullptr)
    {
        pedalLamp->isOn = on && switch1->getToggleState();
        pedalLamp->repaint();
    }
    if (switch2 != nullptr && pedal2Lamp != nullptr)
    {
        pedal2Lamp->isOn = on && switch2->getToggleState();
        pedal2Lamp->repaint();
    }
}

KD_EDITOR_TEMPLATE
void KD_EDITOR::setChannelLampAlpha (float alpha)
{
    if (config.hasChannelLamp)
        channelLamp->setAlpha (juce::jlimit (0.0f, 1.0f, alpha));
}

KD_EDITOR_TEMPLATE
void KD_EDITOR::updateChannelLamp (float gain)
{
    if (! config.hasChannelLamp)
        return;
    channelLamp->frameIndex = kd::face::channelForGain (gain);
    channelLamp->repaint();
}

KD_EDITOR_TEMPLATE
void KD_EDITOR::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property)
{
    using namespace kd::ids;
    if (property == inputPeakL || property == inputPeakR || property == outputPeakL || property == outputPeakR || property == postGatePeakL)
    {
        updateLevelMeters ((float) tree.getProperty (inputPeakL), (float) tree.getProperty (inputPeakR), (float) tree.getProperty (outputPeakL),
                           (float) tree.getProperty (outputPeakR), (float) tree.getProperty (postGatePeakL));
        return;
    }

    if (property == monoInputMode || property == numInputChannels || property == numOutputChannels)
    {
        inputStereo = ! (bool) tree.getProperty (monoInputMode, true) && (int) tree.getProperty (numInputChannels, 0) >= 2;
        outputStereo = (int) tree.getProperty (numOutputChannels, 0) >= 2;
        inputMeterR.setVisible (inputStereo);
        outputMeterR.setVisible (outputStereo);
        layoutComponents();
    }
}

KD_EDITOR_TEMPLATE
void KD_EDITOR::updateLevelMeters (float inL, float inR, float outL, float outR, float postGate)
{
    const std::pair<LevelMeter<Colors>*, float> meters[] = { { &inputMeterL, inL }, { &inputMeterR, inR }, { &outputMeterL, outL },
                                                             { &outputMeterR, outR } };
    for (auto [meter, value] : meters)
        if (meter->active)
            updateMeter (*meter, value);

    updateGateMeter (postGate);
}

// This file's members for the one face the program builds.
template void OrvixEditorFace::timerCallback();
template void OrvixEditorFace::displayFrame (bool fromDisplay);
template void OrvixEditorFace::tick();
template bool OrvixEditorFace::isPowerOn() const;
template void OrvixEditorFace::syncPowerState();
template void OrvixEditorFace::startPowerFade();
template void OrvixEditorFace::updatePedalLamps();
template void OrvixEditorFace::setChannelLampAlpha (float alpha);
template void OrvixEditorFace::updateChannelLamp (float gain);
template void OrvixEditorFace::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property);
template void OrvixEditorFace::updateLevelMeters (float inL, float inR, float outL, float outR, float postGate);
