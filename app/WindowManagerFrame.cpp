// JUCE's X declarations (its display singleton and locking helper) come with
// its Xlib headers; this is JUCE's documented switch for code that needs them.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include "app/WindowManagerFrame.h"

#include <X11/Xatom.h>

#include <algorithm>
#include <vector>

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

namespace
{
struct FrameLook
{
    bool held = true;
    std::optional<juce::Rectangle<int>> window; // on the root, physical pixels
    std::optional<juce::Rectangle<int>> frame;  // the outermost window, the same
};

// withBorder: the window's X border counted in (a frame's border is part of
// the frame: Fluxbox draws one of a pixel), else the inside alone.
std::optional<juce::Rectangle<int>> rectangleOnRoot (::Display* display, ::Window w, bool withBorder)
{
    ::Window root = 0, child = 0;
    int x = 0, y = 0, rootX = 0, rootY = 0;
    unsigned int width = 0, height = 0, border = 0, depth = 0;
    if (XGetGeometry (display, w, &root, &x, &y, &width, &height, &border, &depth) == 0
        || XTranslateCoordinates (display, w, root, 0, 0, &rootX, &rootY, &child) == 0)
        return std::nullopt;
    const juce::Rectangle<int> inside { rootX, rootY, (int) width, (int) height };
    return withBorder ? inside.expanded ((int) border) : inside;
}

FrameLook lookAtFrame (::Display* display, ::Window window)
{
    auto outermost = window;

    // Up to the child of the root: the frame, or the window itself.
    for (;;)
    {
        ::Window root = 0, parent = 0, *children = nullptr;
        unsigned int count = 0;
        if (XQueryTree (display, outermost, &root, &parent, &children, &count) == 0)
            return {};
        if (children != nullptr)
            XFree (children);
        if (parent == 0 || parent == root)
            break;
        outermost = parent;
    }

    const auto own = rectangleOnRoot (display, window, false);
    if (outermost == window)
        return { true, own, own };

    // The window's middle: a frame being resized with the window may lag it
    // by a step of the pointer, never by half the window.
    const auto frame = rectangleOnRoot (display, outermost, true);
    if (! frame || ! own || frame->contains (own->getCentre()))
        return { true, own, frame };

    // A shaded window is folded into its title bar: its frame is meant to be
    // smaller, and the window keeps its place in it.
    return { isShaded (display, window), own, frame };
}

::Display* getJuceDisplay()
{
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    return windowSystem != nullptr ? windowSystem->getDisplay() : nullptr;
}
} // namespace

bool isHeldByWindowManagerFrame (juce::ComponentPeer& peer)
{
    auto* display = getJuceDisplay();
    if (display == nullptr)
        return true;

    juce::XWindowSystemUtilities::ScopedXLock lock;
    return lookAtFrame (display, (::Window) peer.getNativeHandle()).held;
}

std::optional<juce::Point<int>> getPositionHeldByWindowManagerFrame (juce::ComponentPeer& peer)
{
    const auto known = peer.getBounds().getPosition();
    auto* display = getJuceDisplay();
    if (display == nullptr)
        return known;

    juce::XWindowSystemUtilities::ScopedXLock lock;
    const auto look = lookAtFrame (display, (::Window) peer.getNativeHandle());
    if (! look.held)
        return std::nullopt;
    if (! look.window)
        return known;
    return juce::Desktop::getInstance().getDisplays().physicalToLogical (look.window->getPosition());
}

juce::BorderSize<int> WindowInFrame::getFrameSize() const
{
    return { window.getY() - frame.getY(), window.getX() - frame.getX(),
             frame.getBottom() - window.getBottom(), frame.getRight() - window.getRight() };
}

std::optional<WindowInFrame> getWindowInFrameOnScreen (juce::ComponentPeer& peer)
{
    auto* display = getJuceDisplay();
    if (display == nullptr)
        return std::nullopt;

    juce::XWindowSystemUtilities::ScopedXLock lock;
    const auto look = lookAtFrame (display, (::Window) peer.getNativeHandle());
    if (! look.held || ! look.window || ! look.frame)
        return std::nullopt;

    const auto& displays = juce::Desktop::getInstance().getDisplays();
    return WindowInFrame { displays.physicalToLogical (*look.window), displays.physicalToLogical (*look.frame) };
}

std::optional<juce::Rectangle<int>> getWindowManagerWorkArea()
{
    auto* display = getJuceDisplay();
    if (display == nullptr)
        return std::nullopt;

    juce::XWindowSystemUtilities::ScopedXLock lock;
    const auto root = DefaultRootWindow (display);

    auto readCardinals = [&] (const char* name, long count) -> std::vector<long>
    {
        const auto atom = XInternAtom (display, name, True);
        if (atom == None)
            return {};
        Atom type = None;
        int format = 0;
        unsigned long items = 0, remaining = 0;
        unsigned char* data = nullptr;
        std::vector<long> values;
        if (XGetWindowProperty (display, root, atom, 0, count, False, XA_CARDINAL, &type, &format, &items, &remaining, &data) == Success
            && data != nullptr && type == XA_CARDINAL && format == 32)
        {
            const auto* longs = reinterpret_cast<const long*> (data);
            values.assign (longs, longs + items);
        }
        if (data != nullptr)
            XFree (data);
        return values;
    };

    // Four numbers per desktop; the current desktop's, or the first's.
    const auto current = readCardinals ("_NET_CURRENT_DESKTOP", 1);
    const auto desktop = current.empty() ? 0L : juce::jlimit (0L, 63L, current.front());
    const auto areas = readCardinals ("_NET_WORKAREA", 4 * (desktop + 1));
    const auto first = (size_t) (4 * (areas.size() >= (size_t) (4 * (desktop + 1)) ? desktop : 0));
    if (areas.size() < first + 4 || areas[first + 2] <= 0 || areas[first + 3] <= 0)
        return std::nullopt;

    const juce::Rectangle<int> physical { (int) areas[first], (int) areas[first + 1], (int) areas[first + 2], (int) areas[first + 3] };
    return juce::Desktop::getInstance().getDisplays().physicalToLogical (physical);
}
} // namespace kd
