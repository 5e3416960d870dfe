#pragma once

namespace kd
{
/*  Creates, on the X display named by DISPLAY, the window-manager atoms that
    JUCE only looks up (it never creates them) when it opens its display: the
    close, focus and ping protocols, the window state and type, the frame
    extents and the Motif hints. A window manager creates them when it starts;
    a program started before any window manager would otherwise announce no
    close protocol, and a window manager started later could then only kill it.

    The atoms live as long as the X server keeps its clients: when the last
    client leaves, a server that resets forgets them. So the connection that
    made them stays open until JUCE's own connection is up and has read them
    (releaseWindowManagerAtomsConnection); JUCE's connection then holds the
    server for the window's whole life.

    Call createWindowManagerAtoms once, before JUCE opens the display. Does
    nothing without a display. Main thread. */
void createWindowManagerAtoms();

// Closes the connection createWindowManagerAtoms kept open. Call once JUCE's
// display connection is open (after the main window is made); also safe when
// nothing was opened, and more than once. Main thread.
void releaseWindowManagerAtomsConnection();
} // namespace kd
