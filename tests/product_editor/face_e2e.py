#!/usr/bin/env python3
"""End-to-end test of the amplifier face in the standalone application.

Starts its own Xvfb (1920x1080, so the window keeps its stored size) and a JACK
server with the dummy backend, runs the application with a temporary HOME,
compares a capture of the window with the reference picture the editor renders
in-process, then clicks the power and pedal switches and drags the gain knob
with xdotool. Checks that the output changes with the power switch and that the
saved state holds the new "Bypass", "Pedal" and "Amp-Gain". Drives the
application with tests/common/app_driver.py; stops everything it starts.

usage: face_e2e.py APP STATE_TOOL REFERENCE_PNG
"""

import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "common"))
import app_driver as drv  # noqa: E402
from app_driver import Failure, log  # noqa: E402

DESIGN_W, DESIGN_H = 2430.0, 1733.0
POWER_SWITCH = (626, 779, 312, 360)
SWITCH1 = (1374, 741, 166, 234)
GAIN_KNOB = (1653, 635, 600, 600)
ASPECT = 0.713
START = ("Bypass=1", "Pedal=0", "Amp-Gain=2")  # power on, pedal off, gain 2: the reference picture's state


def editor_area(window):
    """(x, y, width, height) on the screen of the editor, which fills the window's
    width at its bottom."""
    _, wx, wy, ww, wh = window
    eh = int(ww * ASPECT)
    return wx, wy + wh - eh, ww, eh


def editor_point(window, rect, fx=0.5, fy=0.5):
    """Screen point at (fx, fy) of a design rectangle."""
    ex, ey, ew, eh = editor_area(window)
    sx, sy = ew / DESIGN_W, eh / DESIGN_H
    x, y, w, h = rect
    return int(ex + (x + fx * w) * sx), int(ey + (y + fy * h) * sy)


def editor_rect(window, rect):
    """(x, y, width, height) on the screen of a design rectangle."""
    x0, y0 = editor_point(window, rect, 0.0, 0.0)
    x1, y1 = editor_point(window, rect, 1.0, 1.0)
    return x0, y0, x1 - x0, y1 - y0


def click_switch(session, window, rect, name):
    """Clicks a switch and waits until the window shows it turned: the program
    has taken the click (on a busy machine it reads its input late)."""
    env, area, point = session.env, editor_rect(window, rect), editor_point(window, rect, 0.5, 0.3)
    drv.move_pointer(env, point)
    before = drv.steady_picture(env, session.work, name + "-before", area)
    drv.click(env, point)
    drv.steady_picture(env, session.work, name + "-after", area, differs_from=before)


def matching_share(captured, reference, work):
    """Share of pixels within 8 per channel, with ImageMagick's compare."""
    diff = os.path.join(work, "difference.png")
    r = subprocess.run(["/usr/bin/compare", "-metric", "AE", "-fuzz", "3.2%", captured, reference, diff],
                       capture_output=True, text=True, timeout=120)
    try:
        different = float(r.stderr.strip().split()[0])
    except (ValueError, IndexError):
        raise Failure("compare failed: " + r.stderr)
    size = subprocess.run(["/usr/bin/identify", "-format", "%w %h", reference], capture_output=True, text=True,
                          timeout=60).stdout.split()
    return 1.0 - different / (int(size[0]) * int(size[1]))


def wait_for_reference_picture(session, window, reference):
    """Captures the editor until it matches the in-process reference (the window
    paints some time after it is mapped, later on a busy machine)."""
    captured = os.path.join(session.work, "window.png")
    last = {"share": None}

    def matches():
        if not drv.screenshot(session.env, captured, editor_area(window)):
            raise Failure("the window capture failed")
        last["share"] = matching_share(captured, reference, session.work)
        return last["share"] >= 0.995

    def describe():
        return "the last capture matched %.4f of the pixels; see %s" % (last["share"], session.work)

    drv.wait_for("the window capture to match the reference picture", matches, drv.STARTUP_TIMEOUT, 1.0, describe)
    log("window capture: %.4f of the pixels match the in-process reference" % last["share"])


def test(session, app, tool, reference):
    env = session.env
    input_wav = os.path.join(session.work, "input.wav")
    drv.write_wav16(input_wav, drv.make_signal())
    drv.write_properties(session.home, {"audioSetup": drv.JACK_SETUP, "shouldMuteInput": "0",
                                        "filterState": drv.state_tool(tool, "make", *START)[0]})

    run = drv.AppRun(session, app)
    run.start("face")
    window = run.window
    if window[3] != 1000:
        raise Failure("the face opened %d px wide instead of 1000" % window[3])

    # The face as the editor draws it in-process, with the pointer away.
    drv.move_pointer(env, (1919, 1079))
    wait_for_reference_picture(session, window, reference)

    out_on, ref = run.play_and_record("power_on", input_wav)
    drv.check_processed(out_on, ref)

    click_switch(session, window, POWER_SWITCH, "power-switch")
    out_off, ref = run.play_and_record("power_off", input_wav)
    drv.check_dry(out_off, ref, what="power switched off by its switch")

    click_switch(session, window, SWITCH1, "pedal-switch")

    # Drag the knob up by 180 px: 600 px are the whole range, so +3.
    drv.drag(env, editor_point(window, GAIN_KNOB), 0, -180)

    run.close_with_request()
    props = drv.read_properties(session.home)
    power, pedal, gain = (float(v) for v in drv.state_tool(tool, "read", props["filterState"],
                                                           "Bypass", "Pedal", "Amp-Gain"))
    log("saved state: power %g, pedal %g, gain %.2f" % (power, pedal, gain))
    if power != 0.0:
        raise Failure("the saved state still has the power on")
    if pedal != 1.0:
        raise Failure("the saved state does not have the pedal on")
    if not gain > 2.5:
        raise Failure("the knob drag did not raise the gain (%.2f)" % gain)
    log("face end-to-end test passed")


def main():
    app, tool, reference = (os.path.abspath(a) for a in sys.argv[1:4])
    return drv.run_test("kd-face-e2e", "1920x1080", lambda session: test(session, app, tool, reference),
                        keep_failed_work=True)


if __name__ == "__main__":
    sys.exit(main())
