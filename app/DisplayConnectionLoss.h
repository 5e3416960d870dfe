#pragma once

#include <functional>

namespace kd
{
/*  What the program does when its connection to the X server breaks (the
    server ended, the desktop session closed under it).

    Xlib then calls its I/O error handler and ends the process as soon as the
    handler returns. JUCE's handler only asks the message loop to stop, which
    it never reaches: the program ended with code 1 and without the session's
    last changes. The handler set here runs saveSession once, synchronously,
    and ends the process at once with _exit: code 0 when saveSession returned
    true, 1 otherwise. Nothing of the orderly shut-down runs, since every part
    of it would talk to the lost display again.

    saveSession runs on the message thread: a loss met there (where JUCE makes
    all its X calls) is handled in place; one met on another thread is handed
    to the message thread, and the process ends with code 1 if that does not
    finish within lossHandoverMs. It must not call Xlib or JUCE's windowing.

    Install after JUCE has opened its display (it sets its own handler then),
    remove before the orderly shut-down; removing restores the handler that
    was there before. Message thread. */
void installDisplayLossHandler (std::function<bool()> saveSession);
void removeDisplayLossHandler();

inline constexpr int lossHandoverMs = 10000;
} // namespace kd
