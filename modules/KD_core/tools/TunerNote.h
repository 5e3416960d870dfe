#pragma once

#include <cmath>

// How the tuner display names a detected pitch: the nearest equal-tempered note
// to the reference A and the deviation from it. Shared by the tuner window and
// the tuner bench, so that both judge a detector result the same way.
struct TunerNote
{
    // Display ticks (30 Hz) without a pitch after which the shown note clears:
    // half a second.
    static constexpr int noPitchTicksToClear = 15;

    int index = -1;             // 0 = E, 1 = F, ... 5 = A, ... 11 = D#; -1: no note
    float centsFraction = 0.0f; // deviation from the note in semitones, -0.5 to 0.5

    bool isNote() const noexcept { return index >= 0; }

    // pitch in Hz; anything not finite and above 0 gives no note.
    static TunerNote fromPitch (float pitch, float referencePitch) noexcept
    {
        TunerNote note;

        if (! (std::isfinite (pitch) && pitch > 0.0f && referencePitch > 0.0f))
            return note;

        const float s = 12.0f * std::log2 (pitch / referencePitch);
        const float r = std::round (s);
        note.centsFraction = s - r;

        // index 0 is the E five semitones below the reference A; the remainder
        // is taken non-negative so that results far below the reference still
        // name their note
        note.index = (((int) r + 41) % 12 + 12) % 12;
        return note;
    }
};
