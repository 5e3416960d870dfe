#!/usr/bin/env python3
"""End-to-end test of the standalone application through a real audio server.

Starts its own Xvfb and a JACK server with the dummy backend, runs the
application with a temporary HOME, plays a test signal into its input with
jack-play, records its output with jack-record, and closes it through the
window manager's close request (first run) and SIGTERM (second run). Checks
the processed signal and the properties file the application keeps.
Everything it starts, it stops, also on failure.

usage: standalone_e2e.py APP STATE_TOOL
"""

import ctypes
import math
import os
import re
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time
import wave
import xml.etree.ElementTree as ET

RATE = 48000
PERIOD = 2048
PRODUCT = "Orvix - ZEV T_Amber 100"
JACK_CLIENT = "Orvix"

STARTUP_TIMEOUT = 90.0   # seconds: CI machines are slow and busy
EXIT_TIMEOUT = 60.0


class Failure(Exception):
    pass


def log(text):
    print(text, flush=True)


def wait_for(what, predicate, timeout, interval=0.25):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        result = predicate()
        if result:
            return result
        time.sleep(interval)
    raise Failure("timed out waiting for " + what)


class Processes:
    """Every process the test starts, each in its own process group."""

    def __init__(self):
        self.started = []

    def start(self, name, args, **kwargs):
        log("starting " + name + ": " + " ".join(args))
        proc = subprocess.Popen(args, start_new_session=True, **kwargs)
        self.started.append((name, proc))
        return proc

    def stop(self, proc, sig=signal.SIGTERM, timeout=15.0):
        if proc.poll() is None:
            try:
                os.killpg(proc.pid, sig)
            except ProcessLookupError:
                pass
            try:
                proc.wait(timeout)
            except subprocess.TimeoutExpired:
                try:
                    os.killpg(proc.pid, signal.SIGKILL)
                except ProcessLookupError:
                    pass
                proc.wait(10)

    def stop_all(self):
        for name, proc in reversed(self.started):
            self.stop(proc)


#==============================================================================
# Test signal and WAV files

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


#==============================================================================
# X11: find the window and ask it to close as a window manager would

class XClientMessageEvent(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]


class XEvent(ctypes.Union):
    _fields_ = [("xclient", XClientMessageEvent), ("pad", ctypes.c_long * 24)]


def open_x11():
    x11 = ctypes.CDLL("libX11.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XInternAtom.restype = ctypes.c_ulong
    x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.POINTER(XEvent)]
    x11.XFlush.argtypes = [ctypes.c_void_p]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    return x11


def intern_window_manager_atoms(display):
    """JUCE looks the window-manager protocol atoms up without creating them. On a
    bare Xvfb nothing has made them yet (a window manager would have), and the
    window would then announce no close protocol. Create them before the app starts."""
    x11 = open_x11()
    dpy = x11.XOpenDisplay(display.encode())
    if not dpy:
        raise Failure("cannot open display " + display)
    try:
        for name in (b"WM_PROTOCOLS", b"WM_DELETE_WINDOW", b"WM_TAKE_FOCUS", b"_NET_WM_PING"):
            x11.XInternAtom(dpy, name, 0)
        x11.XFlush(dpy)
    finally:
        x11.XCloseDisplay(dpy)


def send_close_request(display, window_id):
    x11 = open_x11()
    dpy = x11.XOpenDisplay(display.encode())
    if not dpy:
        raise Failure("cannot open display " + display)
    try:
        event = XEvent()
        event.xclient.type = 33  # ClientMessage
        event.xclient.send_event = 1
        event.xclient.display = dpy
        event.xclient.window = window_id
        event.xclient.message_type = x11.XInternAtom(dpy, b"WM_PROTOCOLS", 0)
        event.xclient.format = 32
        event.xclient.data[0] = x11.XInternAtom(dpy, b"WM_DELETE_WINDOW", 0)
        event.xclient.data[1] = 0  # CurrentTime
        if not x11.XSendEvent(dpy, window_id, 0, 0, ctypes.byref(event)):
            raise Failure("XSendEvent failed")
        x11.XFlush(dpy)
    finally:
        x11.XCloseDisplay(dpy)


def find_window(env):
    """(id, x, y, width, height) of the mapped product window, or None."""
    out = subprocess.run(["xwininfo", "-root", "-tree"], env=env, capture_output=True, text=True, timeout=20).stdout
    for line in out.splitlines():
        if '"' + PRODUCT + '"' in line:
            m = re.search(r"^\s*(0x[0-9a-f]+) .*?(\d+)x(\d+)\+(-?\d+)\+(-?\d+)\s+\+(-?\d+)\+(-?\d+)\s*$", line)
            if m:
                wid = int(m.group(1), 16)
                info = subprocess.run(["xwininfo", "-id", hex(wid)], env=env, capture_output=True, text=True,
                                      timeout=20).stdout
                if "IsViewable" in info:
                    return wid, int(m.group(6)), int(m.group(7)), int(m.group(2)), int(m.group(3))
    return None


#==============================================================================
# JACK helpers

def jack_ports(env):
    r = subprocess.run(["jack_lsp"], env=env, capture_output=True, text=True, timeout=20)
    return r.stdout.split("\n") if r.returncode == 0 else None


def jack_connect(env, src, dst):
    for _ in range(20):
        r = subprocess.run(["jack_connect", src, dst], env=env, capture_output=True, text=True, timeout=20)
        if r.returncode == 0 or "already" in (r.stdout + r.stderr):
            return
        time.sleep(0.5)
    raise Failure("cannot connect %s to %s" % (src, dst))


def jack_transport(env, *commands):
    subprocess.run(["jack_transport"], input="\n".join(commands) + "\nquit\n", env=env,
                   capture_output=True, text=True, timeout=30)


#==============================================================================
# Properties file

def properties_path(home):
    return os.path.join(home, ".config", "Kalder Digital", PRODUCT, PRODUCT + ".settings")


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


JACK_SETUP = ('<DEVICESETUP deviceType="JACK" audioOutputDeviceName="system" audioInputDeviceName="system" '
              'audioDeviceRate="48000.0" audioDeviceBufferSize="2048" audioDeviceInChans="1" '
              'audioDeviceOutChans="11"/>')


#==============================================================================

class Run:
    def __init__(self, procs, work, app, env):
        self.procs, self.work, self.app, self.env = procs, work, app, env

    def start_app(self, tag):
        self.app_log = open(os.path.join(self.work, "app-%s.log" % tag), "w")
        self.proc = self.procs.start("application", [self.app], env=self.env,
                                     stdout=self.app_log, stderr=subprocess.STDOUT)

        def ready():
            if self.proc.poll() is not None:
                raise Failure("the application ended at start-up with code %s" % self.proc.returncode)
            ports = jack_ports(self.env) or []
            return JACK_CLIENT + ":in_1" in ports and JACK_CLIENT + ":out_1" in ports

        wait_for("the application's JACK ports", ready, STARTUP_TIMEOUT)
        self.window = wait_for("the application's window", lambda: find_window(self.env), STARTUP_TIMEOUT)
        log("window 0x%x at %d,%d size %dx%d" % self.window)

    def play_and_record(self, tag, input_wav):
        jack_transport(self.env, "stop", "locate 0")
        rec_path = os.path.join(self.work, "rec-%s.wav" % tag)
        player = self.procs.start("jack-play", ["jack-play", "-t", "-c", "3", input_wav], env=self.env,
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        recorder = self.procs.start("jack-record", ["jack-record", "-n", "2", "-t", "12", rec_path], env=self.env,
                                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

        def client_port(prefix, suffix):
            for p in jack_ports(self.env) or []:
                if p.startswith(prefix + "-") and p.endswith(suffix):
                    return p
            return None

        play_out = wait_for("jack-play's port", lambda: client_port("jack-play", ":out_1"), 30)
        rec_in1 = wait_for("jack-record's ports", lambda: client_port("jack-record", ":in_1"), 30)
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
        self.procs.stop(player)
        jack_transport(self.env, "stop")

        out, ref = read_float_wav(rec_path)[:2]
        return out, ref

    def close_with_request(self):
        send_close_request(self.env["DISPLAY"], self.window[0])
        self.wait_exit()

    def close_with_sigterm(self):
        os.kill(self.proc.pid, signal.SIGTERM)
        self.wait_exit()

    def wait_exit(self):
        try:
            code = self.proc.wait(EXIT_TIMEOUT)
        except subprocess.TimeoutExpired:
            raise Failure("the application did not quit")
        self.app_log.close()
        if code != 0:
            raise Failure("the application quit with code %d" % code)


def check_dry(out, ref, latency):
    if not all(math.isfinite(s) for s in out):
        raise Failure("power off: output holds non-finite samples")
    r0, o0 = onset(ref), onset(out)
    if r0 is None:
        raise Failure("the reference channel is silent: the test signal was not played")
    if o0 is None:
        raise Failure("power off: the output is silent")
    delay = o0 - r0
    log("power off: output delayed by %d samples, reported latency %d" % (delay, latency))
    # The application runs in the same JACK cycle as the player unless the graph
    # order puts it one period later.
    if delay not in (latency, latency + PERIOD):
        raise Failure("power off: delay %d does not match the reported latency %d" % (delay, latency))
    n = min(len(ref) - r0, len(out) - o0)
    diff = [out[o0 + i] - ref[r0 + i] for i in range(n)]
    error = rms(diff) / max(1e-9, rms(ref[r0:r0 + n]))
    log("power off: relative difference to the delayed input %.5f" % error)
    if error > 0.05:
        raise Failure("power off: the output is not the delayed input (relative error %.3f)" % error)


def check_processed(out, ref):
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


def main():
    app, tool = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    procs = Processes()
    work = tempfile.mkdtemp(prefix="kd-e2e-")
    ok = False
    try:
        home = os.path.join(work, "home")
        os.makedirs(home)

        # Display
        read_fd, write_fd = os.pipe()
        xvfb = procs.start("Xvfb", ["Xvfb", "-displayfd", str(write_fd), "-screen", "0", "1280x800x24", "-noreset",
                                    "-nolisten", "tcp"], pass_fds=(write_fd,),
                           stdout=subprocess.DEVNULL, stderr=open(os.path.join(work, "xvfb.log"), "w"))
        os.close(write_fd)
        with os.fdopen(read_fd) as f:
            display_number = f.readline().strip()
        if not display_number:
            raise Failure("Xvfb did not start (code %s)" % xvfb.poll())
        display = ":" + display_number
        intern_window_manager_atoms(display)

        # Audio server
        server = "kd_e2e_%d" % os.getpid()
        env = dict(os.environ, HOME=home, DISPLAY=display, JACK_DEFAULT_SERVER=server,
                   JACK_NO_START_SERVER="1", XDG_CONFIG_HOME=os.path.join(home, ".config"))
        env.pop("XDG_RUNTIME_DIR", None)
        procs.start("jackd", ["jackd", "-n", server, "--no-realtime", "-d", "dummy", "-r", str(RATE),
                              "-p", str(PERIOD)], env=env, stdout=open(os.path.join(work, "jackd.log"), "w"),
                    stderr=subprocess.STDOUT)
        wait_for("the JACK server", lambda: jack_ports(env) is not None, 60, 0.5)

        # States made by the product processor itself
        def make_state(power):
            r = subprocess.run([tool, "make", power], capture_output=True, text=True, timeout=120)
            if r.returncode != 0:
                raise Failure("state tool failed: " + r.stderr)
            state, latency = r.stdout.split()
            return state, int(latency)

        def power_of(state):
            r = subprocess.run([tool, "power", state], capture_output=True, text=True, timeout=120)
            if r.returncode != 0:
                raise Failure("state tool failed: " + r.stderr)
            return r.stdout.strip() == "1"

        state_off, latency_off = make_state("off")
        state_on, _ = make_state("on")

        input_wav = os.path.join(work, "input.wav")
        write_wav16(input_wav, make_signal())

        # First start: JACK, feedback protection off, power off
        write_properties(home, {"audioSetup": JACK_SETUP, "shouldMuteInput": "0", "filterState": state_off})
        run = Run(procs, work, app, env)
        run.start_app("first")
        out, ref = run.play_and_record("off", input_wav)
        check_dry(out, ref, latency_off)
        run.close_with_request()

        props = read_properties(home)
        for key in ("filterState", "audioSetup", "shouldMuteInput", "windowX", "windowY"):
            if key not in props:
                raise Failure("the properties file lacks " + key)
        if 'deviceType="JACK"' not in props["audioSetup"]:
            raise Failure("audioSetup no longer selects JACK: " + props["audioSetup"])
        if props["shouldMuteInput"] != "0":
            raise Failure("shouldMuteInput was not kept off")
        if power_of(props["filterState"]):
            raise Failure("filterState does not hold the power-off state")
        log("first run saved " + ", ".join(sorted(props)))

        # Second start: the saved set-up and choice, power on, a new position
        props["filterState"] = state_on
        props["windowX"], props["windowY"] = "140", "90"
        write_properties(home, props)
        run = Run(procs, work, app, env)
        run.start_app("second")
        if run.window[1:3] != (140, 90):
            raise Failure("the window opened at %d,%d instead of the stored 140,90" % run.window[1:3])
        time.sleep(2.0)  # the window paints after it is mapped; the picture is for a look by hand
        subprocess.run(["/usr/bin/import", "-window", "root", os.path.join(work, "screen.png")], env=env,
                       capture_output=True, timeout=60)

        # A second launch for the same user ends and leaves the running one alone.
        second = procs.start("second instance", [app], env=env, stdout=subprocess.DEVNULL,
                             stderr=subprocess.DEVNULL)
        try:
            code = second.wait(STARTUP_TIMEOUT)
        except subprocess.TimeoutExpired:
            raise Failure("a second instance kept running")
        if code != 0 or run.proc.poll() is not None:
            raise Failure("the second launch ended with code %d or stopped the first" % code)
        out, ref = run.play_and_record("on", input_wav)
        check_processed(out, ref)
        run.close_with_sigterm()

        props = read_properties(home)
        if not power_of(props.get("filterState", "")):
            raise Failure("SIGTERM did not save the processor state")
        if (props.get("windowX"), props.get("windowY")) != ("140", "90"):
            raise Failure("the window position was not stored at SIGTERM")
        ok = True
        log("end-to-end test passed")
    except Exception as e:  # any failure, also of the tools, shows the logs
        log("FAILED: %s: %s" % (type(e).__name__, e))
        for name in os.listdir(work):
            if name.endswith(".log"):
                with open(os.path.join(work, name), errors="replace") as f:
                    log("---- %s (last lines)\n%s" % (name, "".join(f.readlines()[-30:])))
    finally:
        procs.stop_all()
        if os.environ.get("KD_KEEP_E2E") is None:
            shutil.rmtree(work, ignore_errors=True)
        else:
            log("kept " + work)  # logs, recordings and a screenshot, for a look by hand
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
