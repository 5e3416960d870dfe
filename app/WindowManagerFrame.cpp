// JUCE's X declarations (its display singleton and locking helper) come with
// its Xlib headers; this is JUCE's documented switch for code that needs them.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include "app/WindowManagerFrame.h"

#include <X11/Xatom.h>

#include <algorithm>

namespace kd
{
namespace
{
bool isShaded (::Display* display, ::Window window)
{
    const auto state = XInternAtom (display, "_NET_WM_STATE", True);
    const auto shaded = XInternAtom (display, "_NET_WM_STATE_SHADED", True);
    if (state == None || shaded == None)
        return false;

    Atom type = None;
    int format = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty (display, window, state, 0, 64, False, XA_ATOM, &type, &format, &count, &remaining, &data) != Success)
        return false;

    auto found = false;
    if (data != nullptr && type == XA_ATOM && format == 32)
    {
        const auto* atoms = reinterpret_cast<const long*> (data);
        found = std::find (atoms, atoms + count, (long) shaded) != atoms + count;
    }
    if (data != nullptr)
        XFree (data);
    return found;
}
} // namespace

bool isHeldByWindowManagerFrame (juce::ComponentPeer& peer)
{
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    auto* display = windowSystem != nullptr ? windowSystem->getDisplay() : nullptr;
    if (display == nullptr)
        return true;

    juce::XWindowSystemUtilities::ScopedXLock lock;

    const auto window = (::Window) peer.getNativeHandle();
    auto outermost = window;

    // Up to the child of the root: the frame, or the window itself.
    for (;;)
    {
        ::Window root = 0, parent = 0, *children = nullptr;
        unsigned int count = 0;
        if (XQueryTree (display, outermost, &root, &parent, &children, &count) == 0)
            return true;
        if (children != nullptr)
            XFree (children);
        if (parent == 0 || parent == root)
            break;
        outermost = parent;
    }

    if (outermost == window)
        return true;

    auto rectangleOnRoot = [display] (::Window w) -> std::optional<juce::Rectangle<int>>
    {
        ::Window root = 0, child = 0;
        int x = 0, y = 0, rootX = 0, rootY = 0;
        unsigned int width = 0, height = 0, border = 0, depth = 0;
        if (XGetGeometry (display, w, &root, &x, &y, &width, &height, &border, &depth) == 0
            || XTranslateCoordinates (display, w, root, 0, 0, &rootX, &rootY, &child) == 0)
            return std::nullopt;
        return juce::Rectangle<int> { rootX, rootY, (int) width, (int) height };
    };

    // The window's middle: a frame being resized with the window may lag it
    // by a step of the pointer, never by half the window.
    const auto frame = rectangleOnRoot (outermost);
    const auto own = rectangleOnRoot (window);
    if (! frame || ! own || frame->contains (own->getCentre()))
        return true;

    // A shaded window is folded into its title bar: its frame is meant to be
    // smaller, and the window keeps its place in it.
    return isShaded (display, window);
}
} // namespace kd
