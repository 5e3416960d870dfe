#pragma once

namespace kd
{
/*  Creates, on the X display named by DISPLAY, the window-manager atoms that
    JUCE only looks up when it opens its windows (the close, focus and ping
    protocols, the window state and type, the frame extents and the Motif hints).
    A window manager creates them when it starts; a program started before any
    window manager would otherwise announce no close protocol, and a window
    manager started later could then only kill it. Call once, before JUCE opens
    the display. Does nothing without a display. Main thread. */
void createWindowManagerAtoms();
} // namespace kd
