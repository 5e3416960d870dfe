#pragma once

#include <juce_core/juce_core.h>

// The face's small rules, kept apart from the widgets so that they are easy to
// follow and to test: lamp fades, the channel lamp, meter ballistics, stepping
// through a folder of impulse responses and the error messages. Message thread.

namespace kd::face
{
// The width a new editor opens at for a stored width: the nearest width the
// window accepts (a damaged or missing value never opens a window of no size).
int openingWidthFor (int storedWidth) noexcept;

// The amp channel (0, 1, 2) that plays for a gain knob value (0..10), by the
// amp's own rule in its own single precision, so the lamp never disagrees with
// the sound at a cross-over point.
int channelForGain (float gain) noexcept;

// The channel lamp's fade after a power change: waits delayTicks, then steps
// 1/32 of full brightness per tick.
struct ChannelLampFade
{
    bool fading = false;
    bool fadeUp = false;
    int step = 0; // 0..32
    int delayTicks = 5;
    int delayCount = 0;

    static constexpr int fullStep = 32;

    // One timer tick; returns true when the alpha may have changed.
    bool tick() noexcept;
    float alpha() const noexcept;
};

// The LED band's fade: 47 steps, dark during the first half of a fade-in.
struct LedBandFade
{
    bool fading = false;
    bool fadeUp = false;
    int step = 0; // 0..47

    static constexpr int fullStep = 47;

    void tick() noexcept;
    float alpha() const noexcept;
};

// One bar meter's displayed state. update() takes a new linear peak: rises at
// once, falls by 5 % per changing update; a peak at or above full scale lights
// the clip mark for the next 59 changing updates. Values that are not finite
// are ignored, so one bad value cannot pin the meter at full.
struct MeterBallistics
{
    float level = 0.0f;
    bool clip = false;
    int clipHold = 0;

    static constexpr int clipHoldUpdates = 60;

    // Returns false when nothing changed (the value equals the shown level).
    bool update (float value) noexcept;
};

// The index of the file a step goes to, or -1 for an empty list. current is
// the index of the file the step starts from (-1 when it is not in the list).
int steppedIndex (int current, int numFiles, bool forward) noexcept;

// The message for the first set error flag by priority (load, read, length),
// or an empty string when none is set. failedFileName names the file whose
// load failed; each message names it when it is known, and is followed by
// the reason when it is known (the processor's, which names the file first:
// after the name it reads "It could not be opened: ...").
juce::String irErrorMessage (bool loadFailed, bool readFailed, bool tooLong, const juce::String& failedFileName,
                             const juce::String& reason = {});

// The message when the chosen file is of no type the program reads (not
// audio, a damaged header): "Unsupported file type", the file's name and the
// reason.
juce::String unsupportedFileMessage (const juce::String& fileName, const juce::String& reason);

// The name a message gives an impulse-response path: its file name, or the
// path as it is when it is not a usable absolute path (an old state's).
juce::String irFileName (const juce::String& path);

// The file chooser's patterns for WAV files in any case of the extension
// ("*.wav;*.waV;...;*.WAV"): the chooser matches names case-sensitively here.
juce::String wavFilePatterns();
} // namespace kd::face
