#pragma once

#include "MetronomeEngine.h"

#include <juce_events/juce_events.h>

#include <functional>

// The editor's side of the metronome, on the message thread: a 60 Hz timer that
// turns the engine's notification flags into callbacks and closes a tap-tempo
// sequence 2 s after its last tap, plus the actions the metronome controls
// perform. Without an engine (plug-in build) the ticks and actions do nothing.
// The owner starts the ticks (startTicking); while the metronome neither
// plays nor counts taps the timer rests (nothing can happen then that a tick
// would report), and start and tap bring it back at once.
class MetronomeManager : public juce::Timer
{
public:
    MetronomeManager() = default;
    ~MetronomeManager() override;

    void setEngine (MetronomeEngine* newEngine) noexcept
    {
        engine = newEngine;
        followActivity(); // an engine that already plays (an editor opened again) ticks at once
    }
    MetronomeEngine* getEngine() const noexcept { return engine; }

    void timerCallback() override;

    // The owner's switch for the ticks (message thread). Without it the timer
    // never runs: checks tick by hand.
    void startTicking();
    void stopTicking();

    // Actions (message thread). Those that report a value return the engine's
    // new value, or the shown default when there is no engine.
    void start();
    void stop();
    void tap();
    bool toggleAccent (int beat);
    int nextNoteValue();
    int nextSound();
    int setBeats (int numBeats);
    void setTempo (int newBpm);
    void setVolume (float newGainDb);
    bool setTrainerOn (bool shouldBeOn);
    int setTrainerJump (int bpmPerStep);
    int setTrainerInterval (int barsPerStep);

    std::function<void (int)> onMetronomeClick = [] (int) {};       // unaccented main beat, with its index
    std::function<void (int)> onMetronomeClickAccent = [] (int) {}; // accented main beat, with its index
    std::function<void (int)> onBpmUpdate = [] (int) {};            // tempo changed by tap tempo or the trainer

    static constexpr int timerHz = 60;
    static constexpr int tapTimeoutTicks = 120; // 2 s at 60 Hz

private:
    void followActivity();

    MetronomeEngine* engine = nullptr; // the processor's engine, not owned
    bool ticking = false;              // the owner wants ticks while there is something to report
    int tapIdleTicks = 0;

    JUCE_DECLARE_NON_COPYABLE (MetronomeManager)
};
