#pragma once

#include "processor/OrvixProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstddef>
#include <cstdint>

/*  Shared by the libFuzzer harnesses: JUCE set up once with this thread as the
    message thread and the log silenced, one live product processor reused by
    every input (building one loads all twelve amp models), and the check that
    whatever an input did, the sound that follows stays finite.

    Everything here runs on the fuzzer's one thread, which plays both the
    message thread and the audio thread, as a host does between callbacks. */
namespace kd::fuzz
{
// Call first from every harness; cheap after the first call.
void initialise();

// The processor shared by the harnesses of this executable: stereo, prepared
// at 48 kHz for 64-sample blocks, with the module set-up that prepare posts
// already run.
OrvixProcessor& liveProcessor();

// Runs the message thread's pending work (posted set-up, timers that are due).
void pumpMessages();

// Renders `numBlocks` blocks of a guitar-like signal through the processor and
// traps when any output sample or meter value is NaN, infinite or denormal.
void renderAndCheck (juce::AudioProcessor& processor, int numBlocks = 2, int blockSize = 32);

// A folder for the harnesses' scratch files, in memory where the system has one.
juce::File scratchFolder();

// Traps when the buffer holds a sample that is NaN, infinite or subnormal.
void checkFinite (const juce::AudioBuffer<float>& buffer, const char* what);

// Stops the fuzzer with a message (a finding).
[[noreturn]] void fail (const char* what);
} // namespace kd::fuzz
