#pragma once

#include <functional>

namespace kd
{
/*  What the program does when its connection to the X server breaks (the
    server ended, the desktop session closed under it), from its first call to
    the display in main to its last as JUCE shuts down.

    Xlib then calls its I/O error handler and ends the process as soon as the
    handler returns: its default handler calls exit, which runs the static
    destructors while other threads still run (a std::thread still joinable
    there ends the process by std::terminate). JUCE's handler only asks the
    message loop to stop, which it never reaches. The handler set here says
    so on stderr (and in the program's log once there is one), runs
    saveSession once, synchronously, and ends the process at once with _exit:
    code 0 when saveSession returned true, 1 otherwise, or 1 at once when no
    saveSession is given (nothing to keep yet). Nothing of the orderly
    shut-down runs, since every part of it would talk to the lost display
    again.

    saveSession runs on the message thread: a loss met there (where JUCE makes
    all its X calls) is handled in place; one met on another thread is handed
    to the message thread, and the process ends with code 1 if that does not
    finish within lossHandoverMs. It must not call Xlib or JUCE's windowing.

    Install before the first display call, and again as soon as JUCE has
    opened its display (it sets its own handler then); each call sets the
    handler and replaces saveSession. A loss while JUCE opens its display
    meets JUCE's handler, and Xlib ends the program with exit(1): the first
    call also has that end say so on stderr. Main thread. */
void installDisplayLossHandler (std::function<bool()> saveSession);

inline constexpr int lossHandoverMs = 10000;
} // namespace kd
