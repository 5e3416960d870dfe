#!/usr/bin/env python3
"""End-to-end test of the keyboard in the application's popups.

Starts its own Xvfb and a JACK server with the dummy backend and runs the
application with a temporary HOME (tests/common/app_driver.py). Opens the
burger menu with a click, steps into it with Tab and opens the settings overlay
with Return; presses Tab a few times and checks that a focus mark in the
popups' accent colour appears; presses Escape and checks that the overlay is
gone and the face is back. Then opens the tuner and the metronome with their
buttons, steps through them with Tab and closes them with Escape. Every screen it reads is kept in the
work folder (KD_KEEP_E2E=1) for a look by hand.

usage: keys_e2e.py APP
"""

import os
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "common"))
import app_driver as drv  # noqa: E402
from app_driver import Failure, log  # noqa: E402

ASPECT = 0.713
# Centres, as shares of the editor's width and height.
MENU_BUTTON = (0.957, 0.965)
TOOLBAR_Y = 0.965
METRONOME_BUTTON = (0.809, TOOLBAR_Y)
TUNER_BUTTON = (0.854, TOOLBAR_Y)
ACCENT = (63, 175, 108)       # the popups' accent colour, which the focus mark uses
MARK_PIXELS = 100            # at least this many pixels of the mark's colour show it
SETTLE_TIMEOUT = 60.0         # seconds for the window to show what a key or a click did


def editor_area(window):
    _, wx, wy, ww, wh = window
    eh = int(ww * ASPECT)
    return wx, wy + wh - eh, ww, eh


def editor_point(window, fx, fy):
    ex, ey, ew, eh = editor_area(window)
    return int(ex + fx * ew), int(ey + fy * eh)


def key(env, window, *names):
    for name in names:
        drv.xdotool(env, "key", "--window", window[0], name)


class Screen:
    """Numbered captures of the editor in the work folder."""

    def __init__(self, session, window):
        self.session, self.window, self.count = session, window, 0

    def capture(self, label):
        self.count += 1
        path = os.path.join(self.session.work, "%02d_%s.png" % (self.count, label))
        if not drv.screenshot(self.session.env, path, editor_area(self.window)):
            raise Failure("the window capture failed")
        return path


def accent_pixels(path):
    """How many pixels are within a few steps of the accent colour."""
    r = subprocess.run(["/usr/bin/convert", path, "-fuzz", "6%", "-fill", "black", "+opaque",
                        "rgb(%d,%d,%d)" % ACCENT, "-fill", "white", "-opaque", "rgb(%d,%d,%d)" % ACCENT,
                        "-format", "%[fx:mean*w*h]", "info:"], capture_output=True, text=True, timeout=120)
    try:
        return int(round(float(r.stdout.strip())))
    except ValueError:
        raise Failure("convert failed: " + r.stderr)


def matching_share(a, b, work):
    r = subprocess.run(["/usr/bin/compare", "-metric", "AE", "-fuzz", "3.2%", a, b, os.path.join(work, "diff.png")],
                       capture_output=True, text=True, timeout=120)
    try:
        different = float(r.stderr.strip().split()[0])
    except (ValueError, IndexError):
        raise Failure("compare failed: " + r.stderr)
    size = subprocess.run(["/usr/bin/identify", "-format", "%w %h", a], capture_output=True, text=True,
                          timeout=60).stdout.split()
    return 1.0 - different / (int(size[0]) * int(size[1]))


def wait_for_screen(screen, label, what, check):
    """Captures until check(path) holds; returns the last capture."""
    last = {"path": None}

    def done():
        last["path"] = screen.capture(label)
        return check(last["path"])

    drv.wait_for(what, done, SETTLE_TIMEOUT, 0.5, lambda: "see " + str(last["path"]))
    return last["path"]


def test(session, app):
    env = session.env
    drv.write_properties(session.home, {"audioSetup": drv.JACK_SETUP, "shouldMuteInput": "0"})
    run = drv.AppRun(session, app)
    run.start("keys")
    window = run.window
    screen = Screen(session, window)
    drv.move_pointer(env, (1919, 1079))

    # The face, painted and at rest (two captures alike).
    previous = {"path": None}

    def face_at_rest(path):
        ok = previous["path"] is not None and matching_share(previous["path"], path, session.work) > 0.999
        previous["path"] = path
        return ok

    face = wait_for_screen(screen, "face", "the face to be painted", face_at_rest)
    face_accent = accent_pixels(face)

    # Menu by the mouse, then only the keyboard: Tab into the menu, Return on "Settings".
    drv.click(env, editor_point(window, *MENU_BUTTON))
    drv.move_pointer(env, (1919, 1079))
    key(env, window, "Tab")
    wait_for_screen(screen, "menu", "the burger menu with a focus mark",
                    lambda p: matching_share(face, p, session.work) < 0.99 and accent_pixels(p) > face_accent)
    key(env, window, "Return")
    overlay = wait_for_screen(screen, "settings", "the settings overlay",
                              lambda p: matching_share(face, p, session.work) < 0.6)

    # Tab through the overlay: the mark moves to the next control each time.
    previous_step = overlay
    for step in range(1, 4):
        key(env, window, "Tab")
        before = previous_step
        previous_step = wait_for_screen(screen, "settings_tab%d" % step, "the focus mark to move on Tab %d" % step,
                                        lambda p: matching_share(before, p, session.work) < 0.9999
                                        and accent_pixels(p) >= MARK_PIXELS
                                        and matching_share(face, p, session.work) < 0.6)
        log("Tab %d: %d accent pixels" % (step, accent_pixels(previous_step)))

    # Escape: the overlay goes and the face is back (the mark now on a face control).
    key(env, window, "Escape")
    wait_for_screen(screen, "after_escape", "the face after Escape",
                    lambda p: matching_share(face, p, session.work) > 0.97)

    # The practice tools, opened by their buttons: Tab goes round inside them
    # and Escape closes them.
    for name, point in (("tuner", TUNER_BUTTON), ("metronome", METRONOME_BUTTON)):
        drv.click(env, editor_point(window, *point))
        drv.move_pointer(env, (1919, 1079))
        opened = wait_for_screen(screen, name, "the %s popup" % name,
                                 lambda p: matching_share(face, p, session.work) < 0.9)
        key(env, window, "Tab", "Tab")
        wait_for_screen(screen, name + "_tab", "a focus mark in the %s popup" % name,
                        lambda p: matching_share(opened, p, session.work) < 0.9999 and accent_pixels(p) >= MARK_PIXELS)
        key(env, window, "Escape")
        wait_for_screen(screen, name + "_escape", "the face after Escape on the %s popup" % name,
                        lambda p: matching_share(face, p, session.work) > 0.97)

    run.close_with_request()
    log("keys end-to-end test passed")


def main():
    app = os.path.abspath(sys.argv[1])
    return drv.run_test("kd-keys-e2e", "1920x1080", lambda session: test(session, app), keep_failed_work=True)


if __name__ == "__main__":
    sys.exit(main())
