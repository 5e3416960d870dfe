/*
 * Polls the engine's flags from a timer and hands them to the editor as callbacks, while the
 * user's actions travel the other way as writes into the same engine. Only followActivity starts
 * the timer, and it does nothing until startTicking has set the switch, so the owner must call
 * that first. stop leaves the timer running: the next tick finds the engine idle and rests it.
 */
#include "MetronomeManager.h"

MetronomeManager::~MetronomeManager()
{
    // Stopped here because the juce::Timer base is destroyed only after the callbacks that a tick
    // would use.
    stopTimer();
}

void MetronomeManager::timerCallback()
{
    if (engine == nullptr)
        return;

    if (engine->playing.load())
    {
        // flags coalesce: several clicks between two ticks give one callback
        if (engine->clickFlag.exchange (false) && onMetronomeClick)
            onMetronomeClick (engine->clickedBeat.load());

        // The exchange comes before the callback test, so the flag is cleared even when no
        // callback is set.
        if (engine->accentFlag.exchange (false) && onMetronomeClickAccent)
            onMetronomeClickAccent (engine->clickedBeat.load());
    }

    if (engine->tapActive.load())
    {
        // The old count is compared: the 120th tick in a row without a tap sees 119 and ends the
        // sequence.
        if (tapIdleTicks++ >= tapTimeoutTicks - 1)
        {
            engine->tapCount = 0;

            for (auto& interval : engine->tapIntervals)
                interval = 0;

            engine->tapAveragingCount = 1;
            engine->samplesSinceTap = 0;
            engine->tapPending = false;
            engine->tapActive = false;
            engine->tapCounting = false;
            tapIdleTicks = 0;
        }
    }

    if (engine->bpmChanged.exchange (false) && onBpmUpdate)
        onBpmUpdate (engine->bpm.load());

    // Last, so the tick that ends a tap sequence still reports a pending tempo before the timer
    // rests.
    followActivity();
}

void MetronomeManager::startTicking()
{
    ticking = true;
    followActivity();
}

void MetronomeManager::stopTicking()
{
    ticking = false;
    stopTimer();
}

void MetronomeManager::followActivity()
{
    if (! ticking)
        return;

    const auto busy = engine != nullptr && (engine->playing.load() || engine->tapActive.load());
    // A running timer is left alone: starting it again would restart its countdown, and quick taps
    // could keep delaying the tick.
    if (! busy)
        stopTimer();
    else if (! isTimerRunning())
        startTimerHz (timerHz);
}

void MetronomeManager::start()
{
    if (engine == nullptr)
        return;

    engine->trainerBarCount = 0;
    engine->trainerClickCount = 0;
    engine->startRequested = true; // before playing: the first render must see it
    engine->playing = true;
    followActivity();
}

void MetronomeManager::stop()
{
    if (engine == nullptr)
        return;

    engine->playing = false;
    engine->trainerBarCount = 0;
    engine->trainerClickCount = 0;
}

void MetronomeManager::tap()
{
    if (engine == nullptr)
        return;

    tapIdleTicks = 0;
    engine->tapActive = true;

    if (engine->tapCount.load() < MetronomeEngine::tapHistory)
        ++engine->tapCount;

    engine->tapPending = true;
    followActivity();
}

bool MetronomeManager::toggleAccent (int beat)
{
    return engine != nullptr && engine->toggleAccent (beat);
}

int MetronomeManager::nextNoteValue()
{
    if (engine == nullptr)
        return 0;

    // Cycles through 0 to 3: after 3, (3 + 1) % 4 gives 0.
    const int value = (engine->noteValue.load() + 1) % 4;
    engine->noteValue = value;
    return value;
}

int MetronomeManager::nextSound()
{
    if (engine == nullptr)
        return 0;

    const int value = (engine->soundIndex.load() + 1) % MetronomeEngine::numSoundSets;
    engine->soundIndex = value;
    return value;
}

int MetronomeManager::setBeats (int numBeats)
{
    if (engine == nullptr)
        return 4;

    // A new count is clamped, so a request for 1 stores 2, and the caller gets the stored value
    // back.
    if (numBeats != engine->beats.load())
        engine->beats = juce::jlimit (2, MetronomeEngine::maxBeats, numBeats);

    return engine->beats.load();
}

void MetronomeManager::setTempo (int newBpm)
{
    if (engine != nullptr && newBpm != engine->bpm.load())
        engine->bpm = juce::jlimit (MetronomeEngine::minBpm, MetronomeEngine::maxBpm, newBpm);
}

void MetronomeManager::setVolume (float newGainDb)
{
    if (engine != nullptr)
        engine->gainDb = newGainDb;
}

bool MetronomeManager::setTrainerOn (bool shouldBeOn)
{
    if (engine == nullptr)
        return false;

    engine->trainerBarCount = 0;
    engine->trainerClickCount = 0;
    engine->trainerOn = shouldBeOn;
    return engine->trainerOn.load();
}

int MetronomeManager::setTrainerJump (int bpmPerStep)
{
    if (engine == nullptr)
        return 2;

    engine->trainerJump = bpmPerStep;
    return engine->trainerJump.load();
}

int MetronomeManager::setTrainerInterval (int barsPerStep)
{
    if (engine == nullptr)
        return 2;

    engine->trainerInterval = juce::jmax (1, barsPerStep);
    return engine->trainerInterval.load();
}
