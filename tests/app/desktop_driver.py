"""What the window-manager end-to-end tests (window_manager_e2e.py) share:
the face's geometry, the window managers and the messages a pager or a title
bar sends them, and the measurements of the program's window on the screen
(its place and size, steady pictures, where the face lies in it), with the
starts, set-ups and checks every run makes. Drives the application with
tests/common/app_driver.py.
"""

import ctypes
import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "common"))
import app_driver as drv  # noqa: E402
from app_driver import Failure, log  # noqa: E402

ASPECT = 0.713            # the face's height / width
MIN_WIDTH = 500           # the face's smallest width
CORNER = 18               # the face's resize corner, a square at its bottom right (pixels)
DESIGN_W, DESIGN_H = 2430, 1733  # the face's design size, in which its parts are placed
GAIN_KNOB = (1653, 635, 600, 600)  # the gain knob's design rectangle; 600 px of drag are its whole range


#==============================================================================
# The window manager and the messages a pager or a title bar sends it

WINDOW_MANAGERS = {
    "openbox": ["openbox", "--sm-disable"],
    "fluxbox": ["fluxbox"],
    "icewm": ["icewm"],
}


def start_window_manager(session, name="openbox"):
    with open(os.path.join(session.work, name + ".log"), "a") as out:
        proc = session.procs.start(name, WINDOW_MANAGERS[name], env=session.env, stdout=out,
                                   stderr=subprocess.STDOUT)

    def running():
        if proc.poll() is not None:
            raise Failure("%s ended at start-up with code %s" % (name, proc.returncode))
        r = drv.run_tool(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], session.env)
        return r is not None and "window id" in r.stdout

    drv.wait_for(name + " to manage the display", running, drv.SERVER_TIMEOUT)
    return proc


def start_openbox(session):
    return start_window_manager(session, "openbox")


def send_to_root(display, window_id, message, data):
    """A client message about window_id to the root window, as a pager sends it."""
    x11 = drv.open_x11()
    x11.XDefaultRootWindow.restype = ctypes.c_ulong
    x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    dpy = x11.XOpenDisplay(display.encode())
    if not dpy:
        raise Failure("cannot open display " + display)
    try:
        event = drv.XEvent()
        event.xclient.type = 33  # ClientMessage
        event.xclient.send_event = 1
        event.xclient.display = dpy
        event.xclient.window = window_id
        event.xclient.message_type = x11.XInternAtom(dpy, message.encode(), 0)
        event.xclient.format = 32
        for i, value in enumerate(data):
            event.xclient.data[i] = x11.XInternAtom(dpy, value.encode(), 0) if isinstance(value, str) else value
        mask = (1 << 19) | (1 << 20)  # SubstructureNotify, SubstructureRedirect
        if not x11.XSendEvent(dpy, x11.XDefaultRootWindow(dpy), 0, mask, ctypes.byref(event)):
            raise Failure("XSendEvent failed")
        x11.XFlush(dpy)
    finally:
        x11.XCloseDisplay(dpy)


class XConfigureEvent(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("event", ctypes.c_ulong), ("window", ctypes.c_ulong),
                ("x", ctypes.c_int), ("y", ctypes.c_int), ("width", ctypes.c_int), ("height", ctypes.c_int),
                ("border_width", ctypes.c_int), ("above", ctypes.c_ulong), ("override_redirect", ctypes.c_int)]


def send_configure_notice(display, window_id, geometry):
    """The synthetic ConfigureNotify a window manager sends a window it has
    configured (its answer to every configure request), saying geometry."""
    x11 = drv.open_x11()
    x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.c_void_p]
    dpy = x11.XOpenDisplay(display.encode())
    if not dpy:
        raise Failure("cannot open display " + display)
    try:
        event = drv.XEvent()
        notice = ctypes.cast(ctypes.byref(event), ctypes.POINTER(XConfigureEvent)).contents
        notice.type = 22  # ConfigureNotify
        notice.send_event = 1
        notice.display = dpy
        notice.event = notice.window = window_id
        notice.x, notice.y, notice.width, notice.height = geometry
        if not x11.XSendEvent(dpy, window_id, 0, 1 << 17, ctypes.byref(event)):  # StructureNotify
            raise Failure("XSendEvent failed")
        x11.XFlush(dpy)
    finally:
        x11.XCloseDisplay(dpy)


def set_maximised(env, window_id, on):
    send_to_root(env["DISPLAY"], window_id, "_NET_WM_STATE",
                 [1 if on else 0, "_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ", 1])


def close_through_window_manager(run):
    """The window manager's close (its title-bar button): _NET_CLOSE_WINDOW. A
    window without the polite-close protocol is killed instead."""
    run.ask_to_close(lambda: send_to_root(run.env["DISPLAY"], run.window[0], "_NET_CLOSE_WINDOW", [0, 2]))


def frame_extents(env, window_id):
    """(left, right, top, bottom) of the frame the window manager drew, or None."""
    r = drv.run_tool(["xprop", "-id", hex(window_id), "_NET_FRAME_EXTENTS"], env)
    if r is None or "=" not in r.stdout:
        return None
    return tuple(int(v) for v in r.stdout.split("=")[1].split(","))


def is_viewable(env, window_id):
    info = drv.run_tool(["xwininfo", "-id", hex(window_id)], env)
    return info is not None and "IsViewable" in info.stdout


def work_area(env, screen):
    """(x, y, width, height) the window manager leaves to windows (the screen
    less its panels), or the whole screen when it does not say."""
    r = drv.run_tool(["xprop", "-root", "_NET_WORKAREA"], env)
    if r is not None and "=" in r.stdout:
        values = [int(v) for v in r.stdout.split("=")[1].split(",")[:4]]
        if len(values) == 4 and values[2] > 0 and values[3] > 0:
            return tuple(values)
    w, h = (int(v) for v in screen.split("x"))
    return 0, 0, w, h


#==============================================================================
# Measurements

def geometry(run):
    """(x, y, width, height) of the window's content on the screen."""
    found = drv.find_window(run.env)
    if found is None:
        raise Failure("the window is gone")
    run.window = found
    return found[1:]


def wait_for_size(run, predicate, what, timeout=drv.STARTUP_TIMEOUT):
    return drv.wait_for(what, lambda: predicate(geometry(run)) and geometry(run), timeout,
                        describe=lambda: "the window is %d,%d %dx%d" % geometry(run))


def wait_until_placed(run, quiet=1.5, timeout=drv.STARTUP_TIMEOUT):
    """Waits until the window has stayed where it is for quiet seconds. A new
    window moves its content inside the frame once the window manager has
    framed it; a resize asked for before that move is undone by it (the move
    carries the size the program knew), as it would be for a user who drags
    within the first moments."""
    last, since = geometry(run), time.monotonic()
    deadline = time.monotonic() + timeout
    while time.monotonic() - since < quiet:
        if time.monotonic() > deadline:
            raise Failure("the window kept moving for %.0f s after it appeared" % timeout)
        time.sleep(0.1)
        now = geometry(run)
        if now != last:
            last, since = now, time.monotonic()
    return last


def main_thread_seconds(pid):
    """CPU seconds the message thread (the main thread) has used."""
    with open("/proc/%d/task/%d/stat" % (pid, pid)) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def message_thread_share(pid, seconds):
    start = main_thread_seconds(pid)
    time.sleep(seconds)
    return (main_thread_seconds(pid) - start) / seconds


def capture(env, work, name, area):
    path = os.path.join(work, name + ".png")
    if not drv.screenshot(env, path, area):
        raise Failure("could not capture the screen for " + name)
    return path


def magick(*args):
    r = subprocess.run(["/usr/bin/convert"] + list(args), capture_output=True, text=True, timeout=120)
    if r.returncode != 0:
        raise Failure("convert failed: " + r.stderr)
    return r.stdout.strip()


def differing_share(a, b, work, fuzz="2%"):
    """Share of pixels of two same-sized pictures that differ by more than fuzz."""
    r = subprocess.run(["/usr/bin/compare", "-metric", "AE", "-fuzz", fuzz, a, b, os.path.join(work, "diff.png")],
                       capture_output=True, text=True, timeout=120)
    try:
        different = float(r.stderr.strip().split()[0])
    except (ValueError, IndexError):
        raise Failure("compare failed: " + r.stderr)
    w, h = (int(v) for v in magick(a, "-format", "%w %h", "info:").split())
    return different / (w * h)


def brightest(path, crop):
    """The largest channel value (0-1) inside crop = (x, y, w, h) of a picture."""
    return float(magick(path, "+repage", "-crop", "%dx%d+%d+%d" % (crop[2], crop[3], crop[0], crop[1]), "+repage",
                        "-format", "%[fx:maxima]", "info:"))


def sharpness(path, width):
    """Standard deviation of the Laplacian of the picture scaled to width: finer
    detail gives more."""
    return float(magick(path, "-resize", "%dx" % width, "-colorspace", "Gray", "-define", "convolve:scale=!",
                        "-morphology", "Convolve", "Laplacian:0", "-format", "%[fx:standard_deviation]", "info:"))


def fitted_face(width, height):
    """Where the face lies in a content area of that size (no notification strip):
    the widest face of its shape that fits, centred."""
    w = min(width, int(height / ASPECT) + 1)
    while int(ASPECT * w) > height:
        w -= 1
    h = int(ASPECT * w)
    return (width - w) // 2, (height - h) // 2, w, h


def settled_capture(run, work, name, timeout=drv.STARTUP_TIMEOUT):
    """A picture of the window's content once the window has kept its place and
    size and two pictures a second apart are the same (a busy machine paints
    late). The pointer is moved off the window first, so nothing shows hover."""
    drv.move_pointer(run.env, (1, 1))
    last = {"path": None, "geometry": None}

    def steady():
        g = geometry(run)
        path = capture(run.env, work, "%s-%d" % (name, int(time.monotonic() * 1000)), g)
        same = (last["geometry"] == g and last["path"] is not None
                and differing_share(last["path"], path, work) < 0.0005)
        last["path"], last["geometry"] = path, g
        return same and path

    path = drv.wait_for("a steady picture of the window (%s)" % name, steady, timeout, 1.0,
                        describe=lambda: "the window is %d,%d %dx%d" % last["geometry"])
    final = os.path.join(work, name + ".png")
    os.replace(path, final)
    return final, last["geometry"]


def shrink_to_minimum(run, height):
    """Asks the window manager for a window far below the minimum until it gives
    the minimum (MIN_WIDTH x height). JUCE rewrites the window's size hints on
    each of its own moves and the next configure puts the limits back, so a
    request that falls in between is asked again once the limits are there."""
    deadline = time.monotonic() + drv.SERVER_TIMEOUT
    while True:
        drv.xdotool(run.env, "windowsize", run.window[0], 200, 150)
        wait_for_size(run, lambda g: g[2] < 520, "the window at its minimum size")
        time.sleep(1.0)
        x, y, w, h = geometry(run)
        if (w == MIN_WIDTH and abs(h - height) <= 1) or time.monotonic() > deadline:
            break
        log("the window manager gave %dx%d before the window's limits reached it; asking again" % (w, h))
    log("minimum size %dx%d" % (w, h))
    if w != MIN_WIDTH or abs(h - height) > 1:
        raise Failure("the minimum size %dx%d is not the face's %dx%d" % (w, h, MIN_WIDTH, height))
    return x, y, w, h


def turn_gain_up(run):
    """Drags the gain knob of a face without the strip up by 180 px (+3). A
    click on the face's name plate first gives the window the focus (a window
    manager may take the first press on an unfocused window for itself)."""
    x, y, w, h = geometry(run)
    fx, fy, fw, fh = fitted_face(w, h)
    drv.click(run.env, (x + fx + fw // 2, y + fy + int(0.12 * fh)))
    knob = (x + fx + int((GAIN_KNOB[0] + GAIN_KNOB[2] / 2) * fw / DESIGN_W),
            y + fy + int((GAIN_KNOB[1] + GAIN_KNOB[3] / 2) * fh / DESIGN_H))
    # The knob's picture turns once the program has taken the drag (on a busy
    # machine it reads its input late); the pointer is on it before and after.
    r = int(GAIN_KNOB[2] / 2 * fw / DESIGN_W)
    area, work = (knob[0] - r, knob[1] - r, 2 * r, 2 * r), run.session.work
    drv.move_pointer(run.env, knob)
    before = drv.steady_picture(run.env, work, "knob-before-" + run.tag, area)
    drv.drag(run.env, knob, 0, -180)
    drv.move_pointer(run.env, knob)
    drv.steady_picture(run.env, work, "knob-turned-" + run.tag, area, differs_from=before)


def saved_gain(session, tool):
    props = drv.read_properties(session.home)
    if "filterState" not in props:
        raise Failure("the properties file holds no processor state")
    return float(drv.state_tool(tool, "read", props["filterState"], "Amp-Gain")[0])


def prepare_with_gain(session, tool, gain):
    drv.write_properties(session.home, {"audioSetup": drv.JACK_SETUP, "shouldMuteInput": "0",
                                        "filterState": drv.state_tool(tool, "make", "Amp-Gain=%g" % gain)[0]})


def start(session, app, tag):
    run = drv.AppRun(session, app)
    run.start(tag)
    return run


def check_saved_and_exited(session, what):
    props = drv.read_properties(session.home)
    for key in ("filterState", "windowX", "windowY"):
        if key not in props:
            raise Failure("%s: the properties file lacks %s" % (what, key))
    log("%s: exit code 0, saved at %s,%s" % (what, props["windowX"], props["windowY"]))
    return props


def prepare(session):
    drv.write_properties(session.home, {"audioSetup": drv.JACK_SETUP, "shouldMuteInput": "0"})
