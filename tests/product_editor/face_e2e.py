#!/usr/bin/env python3
"""End-to-end test of the amplifier face in the standalone application.

Starts its own Xvfb (1920x1080, so the window keeps its stored size) and a JACK
server with the dummy backend, runs the application with a temporary HOME,
compares a capture of the window with the reference picture the editor renders
in-process, then clicks the power and pedal switches and drags the gain knob
with xdotool. Checks that the output changes with the power switch and that the
saved state holds the new "Bypass", "Pedal" and "Amp-Gain". Uses the helpers of
the application's own end-to-end test; stops everything it starts.

usage: face_e2e.py APP FACE_STATE_TOOL REFERENCE_PNG
"""

import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "app"))
import standalone_e2e as e2e  # noqa: E402
from standalone_e2e import Failure, log  # noqa: E402

DESIGN_W, DESIGN_H = 2430.0, 1733.0
POWER_SWITCH = (626, 779, 312, 360)
SWITCH1 = (1374, 741, 166, 234)
GAIN_KNOB = (1653, 635, 600, 600)
ASPECT = 0.713
START = ("1", "0", "2")  # power on, pedal off, gain 2: the reference picture's state


def editor_point(window, rect, fx=0.5, fy=0.5):
    """Screen point at (fx, fy) of a design rectangle, for the editor filling the
    window's width at its bottom."""
    _, wx, wy, ww, wh = window
    eh = int(ww * ASPECT)
    top = wy + wh - eh
    sx, sy = ww / DESIGN_W, eh / DESIGN_H
    x, y, w, h = rect
    return int(wx + (x + fx * w) * sx), int(top + (y + fy * h) * sy)


def xdotool(env, *args):
    r = subprocess.run(["xdotool"] + [str(a) for a in args], env=env, capture_output=True, text=True, timeout=30)
    if r.returncode != 0:
        raise Failure("xdotool %s failed: %s" % (" ".join(map(str, args)), r.stderr))


def click(env, point):
    xdotool(env, "mousemove", point[0], point[1])
    time.sleep(0.2)
    xdotool(env, "click", 1)
    time.sleep(0.5)


def capture_editor(env, window, path):
    _, wx, wy, ww, wh = window
    eh = int(ww * ASPECT)
    geometry = "%dx%d+%d+%d" % (ww, eh, wx, wy + wh - eh)
    r = subprocess.run(["/usr/bin/import", "-window", "root", "-crop", geometry, "png:" + path], env=env,
                       capture_output=True, timeout=60)
    if r.returncode != 0 or not os.path.exists(path):
        raise Failure("the window capture failed")


def compare_with_reference(captured, reference, work):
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
    total = int(size[0]) * int(size[1])
    share = 1.0 - different / total
    log("window capture: %.4f of the pixels match the in-process reference" % share)
    if share < 0.995:
        raise Failure("the window capture differs from the reference (%.4f match); see %s" % (share, work))


def play_and_record(run, tag, input_wav):
    """The shared player sometimes starts before its ports are connected and the
    test signal never arrives; such a take is tried again."""
    for attempt in range(3):
        out, ref = run.play_and_record("%s_%d" % (tag, attempt), input_wav)
        if e2e.onset(ref) is not None:
            return out, ref
        log("%s: the test signal did not arrive, trying again" % tag)
    raise Failure("%s: the test signal was never played" % tag)


def check_dry(out, ref):
    """With the power off the output is the input, delayed."""
    r0, o0 = e2e.onset(ref), e2e.onset(out)
    if r0 is None or o0 is None:
        raise Failure("power off: the input or the output is silent")
    n = min(len(ref) - r0, len(out) - o0)
    error = e2e.rms([out[o0 + i] - ref[r0 + i] for i in range(n)]) / max(1e-9, e2e.rms(ref[r0:r0 + n]))
    log("power switched off: relative difference of the output to the input %.4f" % error)
    if error > 0.05:
        raise Failure("clicking the power switch did not turn the amplifier off")


def main():
    app, tool, reference = (os.path.abspath(a) for a in sys.argv[1:4])
    procs = e2e.Processes()
    work = tempfile.mkdtemp(prefix="kd-face-e2e-")
    ok = False
    try:
        home = os.path.join(work, "home")
        os.makedirs(home)

        read_fd, write_fd = os.pipe()
        xvfb = procs.start("Xvfb", ["Xvfb", "-displayfd", str(write_fd), "-screen", "0", "1920x1080x24", "-noreset",
                                    "-nolisten", "tcp"], pass_fds=(write_fd,),
                           stdout=subprocess.DEVNULL, stderr=open(os.path.join(work, "xvfb.log"), "w"))
        os.close(write_fd)
        with os.fdopen(read_fd) as f:
            display_number = f.readline().strip()
        if not display_number:
            raise Failure("Xvfb did not start (code %s)" % xvfb.poll())
        display = ":" + display_number
        e2e.intern_window_manager_atoms(display)

        server = "kd_face_e2e_%d" % os.getpid()
        env = dict(os.environ, HOME=home, DISPLAY=display, JACK_DEFAULT_SERVER=server,
                   JACK_NO_START_SERVER="1", XDG_CONFIG_HOME=os.path.join(home, ".config"))
        env.pop("XDG_RUNTIME_DIR", None)
        procs.start("jackd", ["jackd", "-n", server, "--no-realtime", "-d", "dummy", "-r", str(e2e.RATE),
                              "-p", str(e2e.PERIOD)], env=env, stdout=open(os.path.join(work, "jackd.log"), "w"),
                    stderr=subprocess.STDOUT)
        e2e.wait_for("the JACK server", lambda: e2e.jack_ports(env) is not None, 60, 0.5)

        def state_tool(*args):
            r = subprocess.run([tool] + list(args), capture_output=True, text=True, timeout=120)
            if r.returncode != 0:
                raise Failure("state tool failed: " + r.stderr)
            return r.stdout.strip()

        input_wav = os.path.join(work, "input.wav")
        e2e.write_wav16(input_wav, e2e.make_signal())
        e2e.write_properties(home, {"audioSetup": e2e.JACK_SETUP, "shouldMuteInput": "0",
                                    "filterState": state_tool("make", *START)})

        run = e2e.Run(procs, work, app, env)
        run.start_app("face")
        window = run.window
        log("window %s at %d,%d, %dx%d" % ((hex(window[0]),) + window[1:]))
        if window[3] != 1000:
            raise Failure("the face opened %d px wide instead of 1000" % window[3])

        # The face as the editor draws it in-process, with the pointer away.
        xdotool(env, "mousemove", 1919, 1079)
        time.sleep(2.5)
        captured = os.path.join(work, "window.png")
        capture_editor(env, window, captured)
        compare_with_reference(captured, reference, work)

        out_on, ref = play_and_record(run, "power_on", input_wav)
        e2e.check_processed(out_on, ref)

        click(env, editor_point(window, POWER_SWITCH, 0.5, 0.3))
        out_off, ref = play_and_record(run, "power_off", input_wav)
        check_dry(out_off, ref)

        click(env, editor_point(window, SWITCH1, 0.5, 0.3))

        # Drag the knob up by 180 px: 600 px are the whole range, so +3.
        start = editor_point(window, GAIN_KNOB)
        xdotool(env, "mousemove", start[0], start[1])
        time.sleep(0.2)
        xdotool(env, "mousedown", 1)
        for step in range(1, 10):
            xdotool(env, "mousemove", start[0], start[1] - 20 * step)
            time.sleep(0.05)
        xdotool(env, "mouseup", 1)
        time.sleep(0.5)

        run.close_with_request()
        props = e2e.read_properties(home)
        power, pedal, gain = (float(v) for v in state_tool("read", props["filterState"]).split())
        log("saved state: power %g, pedal %g, gain %.2f" % (power, pedal, gain))
        if power != 0.0:
            raise Failure("the saved state still has the power on")
        if pedal != 1.0:
            raise Failure("the saved state does not have the pedal on")
        if not gain > 2.5:
            raise Failure("the knob drag did not raise the gain (%.2f)" % gain)
        ok = True
        log("face end-to-end test passed")
    except Exception as e:  # any failure, also of the tools, shows the logs
        log("FAILED: %s: %s" % (type(e).__name__, e))
        for name in os.listdir(work):
            if name.endswith(".log"):
                with open(os.path.join(work, name), errors="replace") as f:
                    log("---- %s (last lines)\n%s" % (name, "".join(f.readlines()[-30:])))
    finally:
        procs.stop_all()
        if os.environ.get("KD_KEEP_E2E") is None and ok:
            shutil.rmtree(work, ignore_errors=True)
        else:
            log("kept " + work)  # logs, recordings and the captures, for a look by hand
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
