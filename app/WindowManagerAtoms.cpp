#include "app/WindowManagerAtoms.h"

#include <X11/Xlib.h>

namespace kd
{
namespace
{
Display* atomsConnection = nullptr; // open from createWindowManagerAtoms to the release
} // namespace

void createWindowManagerAtoms()
{
    if (atomsConnection != nullptr)
        return;

    auto* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return;

    // The names JUCE 7.0.5 asks for with "only if it exists" when it opens its
    // display and builds a top-level window; _NET_WORKAREA is left to the window
    // manager, whose absence JUCE reads from that atom's absence.
    static const char* const names[] = {
        "WM_PROTOCOLS", "WM_DELETE_WINDOW", "WM_TAKE_FOCUS", "_NET_WM_PING", "WM_CHANGE_STATE", "WM_STATE",
        "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_NORMAL", "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN",
        "_NET_FRAME_EXTENTS", "_MOTIF_WM_HINTS", "_NET_WM_ALLOWED_ACTIONS", "_NET_WM_ACTION_RESIZE",
        "_NET_WM_ACTION_MINIMIZE", "_NET_WM_ACTION_CLOSE",
    };
    for (const auto* name : names)
        XInternAtom (display, name, False);

    XSync (display, False);
    atomsConnection = display;
}

void releaseWindowManagerAtomsConnection()
{
    if (atomsConnection == nullptr)
        return;

    XCloseDisplay (atomsConnection);
    atomsConnection = nullptr;
}
} // namespace kd
