#pragma once

#include "fuzz/FuzzSupport.h"

#include <cstddef>
#include <cstdint>

/*  The application's start from a settings folder, as the properties-file and
    start-up harnesses drive it: "Settings.xml" through the settings store,
    the properties file through its checks and JUCE's reader, the state saved
    in it restored into the processor, the device set-up read, then the save
    JUCE makes at quit (which parses every value as XML again), and the check
    that the next start can read what this one wrote.

    One input holds the folder's files, separated by partSeparator:
    "Settings.xml", the properties file, and a state that is saved into the
    properties file as "filterState" (each part may be empty; a missing part
    is no file). Fuzzer thread only. */
namespace kd::fuzz
{
inline constexpr char partSeparator[] = "\n@@next-file@@\n";

// Runs the start over the folder the input describes. With a processor the
// state is restored into it and played; without one, only decoded.
void runStartup (const uint8_t* data, size_t size, OrvixProcessor* processor);
} // namespace kd::fuzz
