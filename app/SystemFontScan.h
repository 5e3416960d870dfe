#pragma once

namespace kd
{
/*  JUCE's list of the system's fonts is built the first time any typeface is
    made, also one from embedded font data: FreeType opens every font file
    under the folders fonts.conf names (hundreds on a desktop system, about a
    third of a second). The program starts that scan on a thread of its own
    before JUCE starts, while the message thread opens the audio device and
    prepares the processor, and waits for it before the first font is used.

    JUCE's font list is a single-threaded singleton: between the start and the
    wait, the message thread must not make, measure or draw any font. The wait
    also comes before JUCE shuts down, which deletes the list.

    Both calls on the main (message) thread only. Without a start, the wait
    returns at once. */
void startSystemFontScan();
void waitForSystemFontScan();
} // namespace kd
