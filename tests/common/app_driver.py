"""Drives the standalone application for the end-to-end tests.

A test runs in a Session (e2e_session.py: a scratch folder with an empty HOME,
a private Xvfb and a JACK server with the dummy backend, every process stopped
when the test ends). AppRun starts the application there, waits for its window
and its JACK ports, plays a test signal through it (jack-play into its input,
jack-record of its output beside the signal itself) and closes it the way a
window manager or the system would. The pointer is moved with xdotool and the
screen read with ImageMagick. The session's names are given here too, so a test
needs this module only.

Import it with tests/common on sys.path:
    sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "common"))
"""

import math
import os
import re
import shutil
import signal
import struct
import subprocess
import tempfile
import time
import wave
import xml.etree.ElementTree as ET

# The session's plumbing, used here and given to the tests that import this module.
from e2e_session import (  # noqa: F401
    RATE, PERIOD, STARTUP_TIMEOUT, SERVER_TIMEOUT, EXIT_TIMEOUT, REPEAT_CLOSE_AFTER,
    TOOL_TIMEOUT, Failure, log, wait_for, run_tool, Processes, XClientMessageEvent, XEvent,
    open_x11, intern_window_manager_atoms, send_close_request, start_display,
    JACK_NO_START_SERVER, JACK_SERVER_NAME, JACK_PORT_IS_OUTPUT, EEXIST, JackClient,
    jack_clients, jack_client, jack_ports, jack_connect, jack_transport, start_jack,
    restart_jack, Session)

PRODUCT = "Orvix - ZEV T_Amber 100"
JACK_CLIENT = "Orvix"


def jack_setup(period=None):
    """The device set-up that makes the application open the session's JACK
    server, asking for blocks of period samples (the server's, PERIOD unless told)."""
    return ('<DEVICESETUP deviceType="JACK" audioOutputDeviceName="system" audioInputDeviceName="system" '
            'audioDeviceRate="%.1f" audioDeviceBufferSize="%d" audioDeviceInChans="1" '
            'audioDeviceOutChans="11"/>' % (RATE, PERIOD if period is None else period))


JACK_SETUP = jack_setup()


#==============================================================================
# The product window and pictures of the screen

def find_window(env):
    """(id, x, y, width, height) of the mapped product window, or None."""
    tree = run_tool(["xwininfo", "-root", "-tree"], env)
    if tree is None:
        return None
    for line in tree.stdout.splitlines():
        if '"' + PRODUCT + '"' in line:
            m = re.search(r"^\s*(0x[0-9a-f]+) .*?(\d+)x(\d+)\+(-?\d+)\+(-?\d+)\s+\+(-?\d+)\+(-?\d+)\s*$", line)
            if m:
                wid = int(m.group(1), 16)
                width, height = int(m.group(2)), int(m.group(3))
                if width <= 1 or height <= 1:
                    continue  # mapped, but not yet given its size (seen once on a loaded machine)
                info = run_tool(["xwininfo", "-id", hex(wid)], env)
                if info is not None and "IsViewable" in info.stdout:
                    return wid, int(m.group(6)), int(m.group(7)), width, height
    return None


def screenshot(env, path, crop=None):
    """The screen, or the part crop = (x, y, width, height) of it, as a PNG file.
    Returns whether the file was written."""
    args = ["/usr/bin/import", "-window", "root"]
    if crop is not None:
        args += ["-crop", "%dx%d+%d+%d" % (crop[2], crop[3], crop[0], crop[1])]
    r = subprocess.run(args + ["png:" + path], env=env, capture_output=True, timeout=60)
    return r.returncode == 0 and os.path.exists(path)


def differing_pixels(a, b):
    """How many pixels of two same-sized pictures differ by more than 3%, with
    ImageMagick's compare."""
    r = subprocess.run(["/usr/bin/compare", "-metric", "AE", "-fuzz", "3%", a, b, "null:"],
                       capture_output=True, text=True, timeout=120)
    try:
        return float(r.stderr.strip().split()[0])
    except (ValueError, IndexError):
        raise Failure("compare failed: " + r.stderr)


def steady_picture(env, work, name, area, differs_from=None, timeout=STARTUP_TIMEOUT):
    """A picture of area = (x, y, width, height) of the screen once two captures
    a quarter of a second apart are the same (and, given differs_from, a
    picture's path, not that picture): what the program shows after it has
    dealt with what it was sent (a busy machine paints late). Returns its path."""
    last = {"path": None, "count": 0}

    def steady():
        last["count"] += 1
        path = os.path.join(work, "%s-%d.png" % (name, last["count"]))
        if not screenshot(env, path, area):
            raise Failure("could not capture the screen for " + name)
        same = last["path"] is not None and differing_pixels(last["path"], path) == 0
        last["path"] = path
        return same and (differs_from is None or differing_pixels(differs_from, path) > 0) and path

    what = "a steady picture of %s%s" % (name, "" if differs_from is None else " other than before")
    return wait_for(what, steady, timeout)


def light_grey_boxes(path, min_run, lo=200, hi=245):
    """The boxes (x, y, width, height) in a picture that are filled with a
    light, even grey (every channel from lo to hi): rows that hold a run of at
    least min_run such pixels, grouped where they touch from row to row.
    Text is never such a box (its strokes are a few pixels wide, and the
    messages' white is above hi). Largest first."""
    r = subprocess.run(["/usr/bin/convert", path, "-depth", "8", "ppm:-"], capture_output=True, timeout=120)
    if r.returncode != 0:
        raise Failure("convert could not read %s: %s" % (path, r.stderr.decode(errors="replace")))
    m = re.match(rb"P6\s+(\d+)\s+(\d+)\s+(\d+)\s", r.stdout)
    if not m:
        raise Failure("convert gave no picture for " + path)
    width, height = int(m.group(1)), int(m.group(2))
    pixels = r.stdout[m.end():m.end() + 3 * width * height]
    # One byte per channel: 1 where it lies in [lo, hi]; a pixel counts where all three do.
    inside = bytes(1 if lo <= v <= hi else 0 for v in range(256))
    marks = pixels.translate(inside)
    run = re.compile(b"\x01{%d,}" % max(1, min_run))
    boxes = []  # [x0, y0, x1, y1], the last row's runs merged into one span
    for y in range(height):
        row = marks[3 * width * y:3 * width * (y + 1)]
        mask = (int.from_bytes(row[0::3], "big") & int.from_bytes(row[1::3], "big")
                & int.from_bytes(row[2::3], "big")).to_bytes(width, "big")
        for found in run.finditer(mask):
            x0, x1 = found.start(), found.end()
            for box in boxes:
                # Touches the box's last row, or lies in it (a row that a
                # button's text splits in two).
                if box[3] >= y and box[0] < x1 and x0 < box[2]:
                    box[0], box[2], box[3] = min(box[0], x0), max(box[2], x1), y + 1
                    break
            else:
                boxes.append([x0, y, x1, y + 1])
    return sorted(((x0, y0, x1 - x0, y1 - y0) for x0, y0, x1, y1 in boxes), key=lambda b: -b[2] * b[3])


def find_message_button(env, work, window, name, timeout=STARTUP_TIMEOUT):
    """The screen point at the middle of the OK button of the message card
    shown in window, found in a steady picture of the window: the card grows
    with its message (and moves its button), so its button is where the
    picture shows it, not where a card of one size would have it. The button
    is the largest box of light grey at least a twentieth of the window's
    height wide (it is a quarter of it); nothing else on a card or under its
    dimming is. Waits until one is
    there (the window paints late on a busy machine)."""
    _, wx, wy, ww, wh = window
    count = {"n": 0}

    def button():
        count["n"] += 1
        path = steady_picture(env, work, "%s-%d" % (name, count["n"]), (wx, wy, ww, wh), timeout=timeout)
        boxes = [b for b in light_grey_boxes(path, max(8, wh // 20)) if b[3] >= max(4, wh // 100)]
        return boxes and (wx + boxes[0][0] + boxes[0][2] // 2, wy + boxes[0][1] + boxes[0][3] // 2)

    return wait_for("the OK button of the message on screen (%s)" % name, button, timeout)


#==============================================================================
# Pointer input with xdotool

def xdotool(env, *args):
    r = subprocess.run(["xdotool"] + [str(a) for a in args], env=env, capture_output=True, text=True, timeout=30)
    if r.returncode != 0:
        raise Failure("xdotool %s failed: %s" % (" ".join(map(str, args)), r.stderr))


def move_pointer(env, point):
    xdotool(env, "mousemove", point[0], point[1])


def click(env, point):
    move_pointer(env, point)
    time.sleep(0.2)
    xdotool(env, "click", 1)
    time.sleep(0.5)


def drag(env, start, dx, dy, steps=9):
    """Presses the left button at start and moves it by (dx, dy) in even steps."""
    move_pointer(env, start)
    time.sleep(0.2)
    xdotool(env, "mousedown", 1)
    for step in range(1, steps + 1):
        move_pointer(env, (start[0] + dx * step // steps, start[1] + dy * step // steps))
        time.sleep(0.05)
    xdotool(env, "mouseup", 1)
    time.sleep(0.5)


#==============================================================================
# The application's properties file and the state tool

def properties_path(home):
    return os.path.join(home, ".config", "Kalder Digital", PRODUCT, PRODUCT + ".settings")


def log_path(home):
    """The application's own log file (its diagnostics go there, not to the terminal)."""
    return os.path.join(home, ".config", "Kalder Digital", PRODUCT, PRODUCT + ".log")


def read_log_lines(home):
    try:
        with open(log_path(home), errors="replace") as f:
            return f.readlines()
    except OSError:
        return []


def read_properties(home):
    root = ET.parse(properties_path(home)).getroot()
    values = {}
    for v in root.findall("VALUE"):
        children = list(v)
        values[v.get("name")] = ET.tostring(children[0], encoding="unicode") if children else v.get("val")
    return values


def write_properties(home, values):
    path = properties_path(home)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    root = ET.Element("PROPERTIES")
    for name, value in values.items():
        el = ET.SubElement(root, "VALUE", {"name": name})
        if value.lstrip().startswith("<"):
            el.append(ET.fromstring(value))
        else:
            el.set("val", value)
    ET.ElementTree(root).write(path, encoding="UTF-8", xml_declaration=True)


def state_tool(tool, *args):
    """The words the state tool (tests/common/StateTool.cpp) prints for args."""
    r = subprocess.run([tool] + list(args), capture_output=True, text=True, timeout=120)
    if r.returncode != 0:
        # The processor logs much on stderr; the tool's own message is last.
        raise Failure("state tool %s failed (code %d): %s"
                      % (args[0] if args else "", r.returncode, " / ".join(r.stderr.strip().splitlines()[-3:])))
    return r.stdout.split()


#==============================================================================
# Test signal, recordings and their checks

def make_signal():
    """0.3 s silence, 1.2 s of a sweep that starts with a sharp edge, 0.5 s silence."""
    lead, body, tail = int(0.3 * RATE), int(1.2 * RATE), int(0.5 * RATE)
    samples = [0.0] * lead
    phase = 0.0
    for i in range(body):
        freq = 110.0 + 1500.0 * i / body
        phase += 2.0 * math.pi * freq / RATE
        samples.append(0.25 * math.cos(phase))
    samples += [0.0] * tail
    return samples


def write_wav16(path, samples):
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(b"".join(struct.pack("<h", int(round(s * 32767))) for s in samples))


def read_float_wav(path):
    """jack-record writes IEEE-float WAV; returns a list of channels."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:4] != b"RIFF" or data[8:12] != b"WAVE":
        raise Failure("recording is not a WAV file")
    pos, channels, bits, fmt, body = 12, 0, 0, 0, None
    while pos + 8 <= len(data):
        cid, size = data[pos:pos + 4], struct.unpack("<I", data[pos + 4:pos + 8])[0]
        chunk = data[pos + 8:pos + 8 + size]
        if cid == b"fmt ":
            fmt, channels = struct.unpack("<HH", chunk[:4])
            bits = struct.unpack("<H", chunk[14:16])[0]
        elif cid == b"data":
            body = chunk
        pos += 8 + size + (size & 1)
    if body is None or channels == 0:
        raise Failure("recording has no audio data")
    if fmt == 0xFFFE:
        fmt = struct.unpack("<H", data[data.index(b"fmt ") + 8 + 24:data.index(b"fmt ") + 8 + 26])[0]
    if fmt == 3 and bits == 32:
        values = struct.unpack("<%df" % (len(body) // 4), body[:len(body) // 4 * 4])
    elif fmt == 1 and bits == 16:
        values = [v / 32768.0 for v in struct.unpack("<%dh" % (len(body) // 2), body[:len(body) // 2 * 2])]
    else:
        raise Failure("unexpected recording format %d/%d bits" % (fmt, bits))
    return [list(values[c::channels]) for c in range(channels)]


def onset(samples, threshold=0.02):
    for i, s in enumerate(samples):
        if abs(s) > threshold:
            return i
    return None


def rms(samples):
    return math.sqrt(sum(s * s for s in samples) / max(1, len(samples)))


def check_dry(out, ref, latency=None, what="power off"):
    """With the power off the output is the input, delayed. Given the latency the
    processor reports, the delay must be that, or one period more when the graph
    order runs the application one cycle after the player."""
    if not all(math.isfinite(s) for s in out):
        raise Failure("%s: output holds non-finite samples" % what)
    r0, o0 = onset(ref), onset(out)
    if r0 is None:
        raise Failure("the reference channel is silent: the test signal was not played")
    if o0 is None:
        raise Failure("%s: the output is silent" % what)
    if latency is not None:
        delay = o0 - r0
        log("%s: output delayed by %d samples, reported latency %d" % (what, delay, latency))
        if delay not in (latency, latency + PERIOD):
            raise Failure("%s: delay %d does not match the reported latency %d" % (what, delay, latency))
    n = min(len(ref) - r0, len(out) - o0)
    diff = [out[o0 + i] - ref[r0 + i] for i in range(n)]
    error = rms(diff) / max(1e-9, rms(ref[r0:r0 + n]))
    log("%s: relative difference to the delayed input %.5f" % (what, error))
    if error > 0.05:
        raise Failure("%s: the output is not the delayed input (relative error %.3f)" % (what, error))


def check_processed(out, ref):
    """With the power on the output is finite, not silent and not the input."""
    if not all(math.isfinite(s) for s in out):
        raise Failure("power on: output holds non-finite samples")
    r0, o0 = onset(ref), onset(out, 1e-4)
    if r0 is None:
        raise Failure("the reference channel is silent: the test signal was not played")
    if o0 is None or rms(out) < 1e-4:
        raise Failure("power on: the output is silent")
    # Compare with the input at the best alignment near the onset difference.
    n = min(len(ref) - r0, len(out) - o0)
    best = min(rms([out[o0 + k + i] - ref[r0 + i] for i in range(0, n - 4096, 4)])
               / max(1e-9, rms(ref[r0:r0 + n]))
               for k in range(-64, 65, 8))
    log("power on: output rms %.4f, smallest relative difference to the input %.3f" % (rms(out), best))
    if best < 0.05:
        raise Failure("power on: the output equals the input")


#==============================================================================
# One run of a test, and of the application in it

def run_test(name, screen, test, keep_failed_work=False, period=PERIOD, **display_options):
    """Runs test(session) in a new Session and returns the exit code. A failure,
    also of a tool, prints the last lines of every log. The work folder goes
    afterwards unless KD_KEEP_E2E is set (or, with keep_failed_work, the test
    failed). period is the JACK server's block size; display_options go to
    start_display."""
    procs = Processes()
    work = tempfile.mkdtemp(prefix=name + "-")
    ok = False
    try:
        test(Session(procs, work, screen, "%s_%d" % (name.replace("-", "_"), os.getpid()), period,
                             **display_options))
        ok = True
    except Exception as e:  # any failure, also of the tools, shows the logs
        log("FAILED: %s: %s" % (type(e).__name__, e))
        for log_name in sorted(os.listdir(work)):
            if log_name.endswith(".log"):
                with open(os.path.join(work, log_name), errors="replace") as f:
                    log("---- %s (last lines)\n%s" % (log_name, "".join(f.readlines()[-30:])))
        app_lines = read_log_lines(os.path.join(work, "home"))
        if app_lines:
            log("---- the application's log (last lines)\n%s" % "".join(app_lines[-30:]))
    finally:
        procs.stop_all()
        if os.environ.get("KD_KEEP_E2E") is None and (ok or not keep_failed_work):
            shutil.rmtree(work, ignore_errors=True)
        else:
            log("kept " + work)  # logs, recordings and screen pictures, for a look by hand
    return 0 if ok else 1


class AppRun:
    """One start of the application in a session, up to its end."""

    def __init__(self, session, app, log_file=None):
        """log_file: where this run's application log is read (the one under the
        session's HOME unless the run sees its settings folder elsewhere)."""
        self.session, self.app = session, app
        self.env = session.env
        self.proc = None
        self.log_file = log_file or log_path(session.home)

    def start(self, tag):
        """Starts the application and waits for its JACK ports and its window."""
        self.tag = tag
        self.app_log = open(os.path.join(self.session.work, "app-%s.log" % tag), "w")
        try:
            self.log_start = os.path.getsize(self.log_file)
        except OSError:
            self.log_start = 0
        self.proc = self.session.procs.start("application", [self.app], env=self.env,
                                             stdout=self.app_log, stderr=subprocess.STDOUT)
        self.wait_for_ports()
        self.window = wait_for("the application's window \"%s\"" % PRODUCT,
                               lambda: self.check_running() and find_window(self.env), STARTUP_TIMEOUT)
        self.window = self.steady_window()
        log("window 0x%x at %d,%d size %dx%d" % self.window)

    def steady_window(self, steady_for=1.0):
        """The window once its place and size have held for steady_for seconds.
        A loaded machine can show the window for a moment at a size it is about
        to leave (JUCE's own frame before the native title bar takes over), and
        clicks placed from that size miss."""
        seen, since = self.window, time.monotonic()
        deadline = since + STARTUP_TIMEOUT
        while time.monotonic() - since < steady_for:
            if time.monotonic() > deadline:
                raise Failure("the window did not keep a place and size for %.1f s; last seen %s" % (steady_for, seen))
            time.sleep(0.1)
            now = self.check_running() and find_window(self.env)
            if now and now != seen:
                log("window 0x%x moved or resized to %d,%d size %dx%d" % now)
                seen, since = now, time.monotonic()
        return seen

    def log_lines(self):
        """What this run wrote: its terminal output, then its part of the
        application's log file (which earlier runs in the same home share)."""
        if not self.app_log.closed:  # also read after the run ended
            self.app_log.flush()
        with open(self.app_log.name, errors="replace") as f:
            lines = f.readlines()
        try:
            with open(self.log_file, "rb") as f:
                data = f.read()
            start = self.log_start if self.log_start <= len(data) else 0
            lines += data[start:].decode("utf-8", "replace").splitlines(True)
        except OSError:
            pass
        return lines

    def terminal_output(self):
        """What this run printed on its terminal (stdout and stderr)."""
        if not self.app_log.closed:
            self.app_log.flush()
        with open(self.app_log.name, errors="replace") as f:
            return f.read()

    def check_running(self):
        if self.proc.poll() is not None:
            raise Failure("the application ended at start-up with code %s" % self.proc.returncode)
        return True

    def wait_for_ports(self):
        wanted = (JACK_CLIENT + ":in_1", JACK_CLIENT + ":out_1")
        last = {"ports": None}

        def ready():
            self.check_running()
            last["ports"] = jack_ports(self.env)
            return last["ports"] is not None and all(p in last["ports"] for p in wanted)

        def describe():
            if last["ports"] is None:
                seen = "the JACK server did not answer"
            else:
                seen = "the server's clients were " + ", ".join(sorted({p.split(":")[0] for p in last["ports"] if p}))
            # The holder logs why it could not open the stored device set-up; the
            # processor's own lines can push that out of the log's tail.
            device_lines = [line.strip() for line in self.log_lines() if line.startswith("Audio device")]
            return "; ".join([seen] + device_lines[-3:])

        wait_for("the application's JACK ports " + " and ".join(wanted), ready, STARTUP_TIMEOUT, describe=describe)

    def record_once(self, tag, input_wav):
        jack_transport(self.env, "stop", "locate 0")
        rec_path = os.path.join(self.session.work, "rec-%s.wav" % tag)
        procs = self.session.procs
        player = procs.start("jack-play", ["jack-play", "-t", "-c", "3", input_wav], env=self.env,
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        recorder = procs.start("jack-record", ["jack-record", "-n", "2", "-t", "12", rec_path], env=self.env,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

        def client_port(prefix, suffix):
            for p in jack_ports(self.env) or []:
                if p.startswith(prefix + "-") and p.endswith(suffix):
                    return p
            return None

        # Long enough to ask again after a call the server did not answer in time.
        play_out = wait_for("jack-play's port", lambda: client_port("jack-play", ":out_1"), 3 * TOOL_TIMEOUT)
        rec_in1 = wait_for("jack-record's ports", lambda: client_port("jack-record", ":in_1"), 3 * TOOL_TIMEOUT)
        rec_in2 = client_port("jack-record", ":in_2")

        jack_connect(self.env, play_out, JACK_CLIENT + ":in_1")
        jack_connect(self.env, play_out, rec_in2)               # reference: the input itself
        jack_connect(self.env, JACK_CLIENT + ":out_1", rec_in1)  # the application's output
        time.sleep(0.5)
        jack_transport(self.env, "play")

        try:
            recorder.wait(60)
        except subprocess.TimeoutExpired:
            raise Failure("jack-record did not finish")
        procs.stop(player)
        jack_transport(self.env, "stop")

        out, ref = read_float_wav(rec_path)[:2]
        return out, ref

    def play_and_record(self, tag, input_wav, attempts=3):
        """Plays input_wav into the application; returns (output, reference). The
        player sometimes starts before its ports are connected and the test
        signal never arrives; such a take is tried again."""
        for attempt in range(attempts):
            out, ref = self.record_once("%s-%d" % (tag, attempt), input_wav)
            if onset(ref) is not None:
                return out, ref
            log("%s: the test signal did not arrive, trying again" % tag)
        raise Failure("%s: the test signal was never played" % tag)

    def close_with_request(self):
        self.ask_to_close(lambda: send_close_request(self.env["DISPLAY"], self.window[0]))

    def ask_to_close(self, ask):
        """Asks the program to close (ask sends the request) and waits for its
        end. On a loaded machine a request sometimes never reaches it (it stays
        idle, its log shows no close), so after REPEAT_CLOSE_AFTER seconds it is
        asked again, as a user clicks again; that it was needed is logged."""
        ask()
        try:
            self.proc.wait(REPEAT_CLOSE_AFTER)
        except subprocess.TimeoutExpired:
            log("no exit %.0f s after the close request; asking again" % REPEAT_CLOSE_AFTER)
            ask()
        self.wait_exit()

    def close_with_sigterm(self):
        os.kill(self.proc.pid, signal.SIGTERM)
        self.wait_exit()

    def wait_exit(self):
        try:
            code = self.proc.wait(EXIT_TIMEOUT)
        except subprocess.TimeoutExpired:
            raise Failure("the application did not quit within %.0f s" % EXIT_TIMEOUT)
        self.app_log.close()
        if code != 0:
            raise Failure("the application quit with code %d" % code)
