/*
 * Polls the manager's input level on a timer and repaints when it has moved far enough. Gaining or
 * losing visibility drives it all: showingChanged takes or drops the level getter and starts or
 * stops the timer.
 */
#include "app/SimpleDeviceManagerInputLevelMeter.h"

#include <cmath>

SimpleDeviceManagerInputLevelMeter::SimpleDeviceManagerInputLevelMeter (juce::AudioDeviceManager& managerToUse)
    : manager (managerToUse)
{
    showingChanged (isShowing());
}

SimpleDeviceManagerInputLevelMeter::~SimpleDeviceManagerInputLevelMeter()
{
    stopTimer();
}

float SimpleDeviceManagerInputLevelMeter::displayValue (float measuredLevel) noexcept
{
    if (! (measuredLevel > 0.0f)) // also NaN
        return 0.0f;

    // The cube root by logarithms: 0.008 gives 0.2.
    return std::exp (std::log (measuredLevel) / 3.0f);
}

void SimpleDeviceManagerInputLevelMeter::showingChanged (bool showing)
{
    if (showing)
    {
        if (inputLevelGetter == nullptr)
            inputLevelGetter = manager.getInputLevelGetter();
        startTimerHz (refreshRateHz);
        timerCallback();
    }
    else
    {
        stopTimer();
        inputLevelGetter = nullptr;
        level = 0.0f;
    }
}

void SimpleDeviceManagerInputLevelMeter::timerCallback()
{
    if (isShowing() && inputLevelGetter != nullptr)
    {
        const auto newLevel = (float) inputLevelGetter->getCurrentLevel();

        // The level is stored only when it repaints, so slow drift adds up: from 0.500, a reading
        // of 0.503 is skipped and 0.506 repaints.
        if (std::abs (level - newLevel) > repaintThreshold)
        {
            level = newLevel;
            repaint();
        }
    }
    else
    {
        level = 0.0f;
    }
}

void SimpleDeviceManagerInputLevelMeter::paint (juce::Graphics& g)
{
    getLookAndFeel().drawLevelMeter (g, getWidth(), getHeight(), displayValue (level));
}
