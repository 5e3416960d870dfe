#!/usr/bin/env python3
"""Start-up time, memory and idle load of the standalone application.

usage: bench/startup.py APP [OTHER_APP ...] [--runs N] [--idle SECONDS]

Starts its own Xvfb and a JACK server with the dummy backend (tests/common's
app_driver, the end-to-end tests' session), then launches the application
--runs times (5 by default) with a HOME holding a JACK set-up, so audio
runs (on silence) from the start. For each launch it prints:

  mapped     seconds from launch to the window being mapped (an X MapNotify
             for the first top-level window of the size of the face);
  drawn      seconds from launch to the face as it stays: a few pixels of the
             window (knob, switch, lamp, background) are read every 5 ms, and
             this is the first read after which they no longer change;
  cpu@map    CPU seconds the process had used when its window was mapped (all
             threads; scatters less than wall time on a busy machine);
  main@map   of those, the main (message) thread's: the part of the start that
             nothing runs beside, and the steadiest figure on a loaded machine;
  rss        resident memory (MB) with audio running, two seconds after the face
             was drawn; the same without the JACK server's shared segment
             (about 100 MB, mapped whole into every JACK client: the server's,
             not the program's); and the peak resident memory up to then;
  idle cpu   the share of one core the process uses over --idle seconds (10 by
             default) with the window open and nothing happening;
  wakes/s    context switches per second over the same time, all threads, and
             the three busiest threads by name.

and then the median of each figure. Given several builds, they take turns
launch by launch and the medians are printed for each, so that two builds are
compared under the same load. Every process it starts, it stops.
"""

import argparse
import ctypes
import os
import select
import statistics
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "common"))
import app_driver as drv  # noqa: E402
from app_driver import Failure, log  # noqa: E402

CLOCK_TICKS = os.sysconf("SC_CLK_TCK")
MAP_NOTIFY = 19
SUBSTRUCTURE_NOTIFY_MASK = 1 << 19
Z_PIXMAP = 2
ALL_PLANES = 0xFFFFFFFF


class XAnyEvent(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("event", ctypes.c_ulong), ("window", ctypes.c_ulong)]


class XEvent(ctypes.Union):
    _fields_ = [("any", XAnyEvent), ("pad", ctypes.c_long * 24)]


def x11_library():
    x11 = ctypes.CDLL("libX11.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XDefaultRootWindow.restype = ctypes.c_ulong
    x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    x11.XSelectInput.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_long]
    x11.XConnectionNumber.argtypes = [ctypes.c_void_p]
    x11.XPending.argtypes = [ctypes.c_void_p]
    x11.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.POINTER(XEvent)]
    x11.XFlush.argtypes = [ctypes.c_void_p]
    x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    x11.XGetGeometry.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong)] \
        + [ctypes.POINTER(ctypes.c_int)] * 2 + [ctypes.POINTER(ctypes.c_uint)] * 4
    x11.XGetImage.restype = ctypes.c_void_p
    x11.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                              ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
    x11.XGetPixel.restype = ctypes.c_ulong
    x11.XGetPixel.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int]
    x11.XDestroyImage.argtypes = [ctypes.c_void_p]
    # A request on a window that went away reports an error; the bench goes on.
    handler_type = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)
    x11.keep_handler = handler_type(lambda d, e: 0)
    x11.XSetErrorHandler.argtypes = [handler_type]
    x11.XSetErrorHandler(x11.keep_handler)
    return x11


def window_size(x11, dpy, window):
    root = ctypes.c_ulong()
    x, y = ctypes.c_int(), ctypes.c_int()
    w, h, border, depth = ctypes.c_uint(), ctypes.c_uint(), ctypes.c_uint(), ctypes.c_uint()
    if not x11.XGetGeometry(dpy, window, ctypes.byref(root), ctypes.byref(x), ctypes.byref(y), ctypes.byref(w),
                            ctypes.byref(h), ctypes.byref(border), ctypes.byref(depth)):
        return None
    return w.value, h.value


# Where the face is read, as fractions of the window: the gain knob (centre,
# pointer ring), the power switch, the channel lamp, plain background. The
# meters and the bottom row are left out: they may move with the sound.
SAMPLE_POINTS = [(0.78, 0.54), (0.72, 0.47), (0.84, 0.61), (0.32, 0.55), (0.47, 0.57), (0.1, 0.3), (0.5, 0.12)]


def read_pixels(x11, dpy, window, size):
    values = []
    for fx, fy in SAMPLE_POINTS:
        image = x11.XGetImage(dpy, window, int(fx * size[0]), int(fy * size[1]), 1, 1, ALL_PLANES, Z_PIXMAP)
        if not image:
            return None
        values.append(x11.XGetPixel(image, 0, 0))
        x11.XDestroyImage(image)
    return tuple(values)


def process_cpu_seconds(pid, tid=None):
    """CPU seconds of the process, or of one of its threads when tid is given."""
    path = "/proc/%d/stat" % pid if tid is None else "/proc/%d/task/%d/stat" % (pid, tid)
    with open(path) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / CLOCK_TICKS  # utime, stime


def status_kb(pid, key):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith(key + ":"):
                return int(line.split()[1])
    return 0


def shared_segment_kb(pid):
    """Resident kB of the JACK server's shared segments mapped into pid: the
    server's port buffers and graph, the same for every JACK client."""
    total, inside = 0, False
    with open("/proc/%d/smaps" % pid) as f:
        for line in f:
            if line[:1] in "0123456789abcdef" and "-" in line.split()[0]:
                inside = "/dev/shm/jack" in line
            elif inside and line.startswith("Rss:"):
                total += int(line.split()[1])
    return total


def thread_switches(pid):
    """{thread id: (name, context switches so far)}"""
    result = {}
    for tid in os.listdir("/proc/%d/task" % pid):
        try:
            with open("/proc/%d/task/%s/status" % (pid, tid)) as f:
                name, switches = "?", 0
                for line in f:
                    if line.startswith("Name:"):
                        name = line.split(":", 1)[1].strip()
                    elif line.startswith(("voluntary_ctxt_switches:", "nonvoluntary_ctxt_switches:")):
                        switches += int(line.split()[1])
            result[tid] = (name, switches)
        except OSError:
            pass  # the thread ended
    return result


def one_run(session, app, index, idle_seconds):
    env = session.env
    home = session.home
    drv.write_properties(home, {"audioSetup": drv.JACK_SETUP, "shouldMuteInput": "0"})

    x11 = x11_library()
    dpy = x11.XOpenDisplay(env["DISPLAY"].encode())
    if not dpy:
        raise Failure("cannot open display " + env["DISPLAY"])
    app_log = open(os.path.join(session.work, "app-%d.log" % index), "w")
    try:
        root = x11.XDefaultRootWindow(dpy)
        x11.XSelectInput(dpy, root, SUBSTRUCTURE_NOTIFY_MASK)
        x11.XSync(dpy, 0)

        start = time.monotonic()
        proc = session.procs.start("application", [app], env=env, stdout=app_log, stderr=subprocess.STDOUT)

        # Launch to the product window's MapNotify.
        window, mapped, cpu_at_map, main_at_map = None, None, None, None
        event = XEvent()
        fd = x11.XConnectionNumber(dpy)
        while window is None:
            if time.monotonic() - start > drv.STARTUP_TIMEOUT:
                raise Failure("no window within %.0f s" % drv.STARTUP_TIMEOUT)
            if proc.poll() is not None:
                raise Failure("the application ended at start-up with code %s" % proc.returncode)
            if not x11.XPending(dpy):
                select.select([fd], [], [], 0.05)
                continue
            x11.XNextEvent(dpy, ctypes.byref(event))
            # The first large top-level window: without a window manager the
            # product window is a child of the root and no other is that big.
            if event.any.type == MAP_NOTIFY and (window_size(x11, dpy, event.any.window) or (0, 0))[0] >= 400:
                mapped = time.monotonic() - start
                cpu_at_map = process_cpu_seconds(proc.pid)
                main_at_map = process_cpu_seconds(proc.pid, proc.pid)
                window = event.any.window

        size = window_size(x11, dpy, window)
        if size is None:
            raise Failure("the window went away")

        # The face as it stays: read it until it has not changed for 1.5 s.
        reads = []
        while True:
            pixels = read_pixels(x11, dpy, window, size)
            now = time.monotonic() - start
            reads.append((now, pixels))
            first_of_last = next(i for i in range(len(reads) - 1, -1, -1)
                                 if i == 0 or reads[i - 1][1] != reads[-1][1])
            if pixels is not None and now - reads[first_of_last][0] >= 1.5:
                drawn = reads[first_of_last][0]
                break
            if now > drv.STARTUP_TIMEOUT:
                raise Failure("the face did not settle within %.0f s" % drv.STARTUP_TIMEOUT)
            time.sleep(0.005)

        # Sound running: the app's JACK ports exist by now or soon.
        drv.wait_for("the application's JACK port", lambda: drv.JACK_CLIENT + ":out_1" in (drv.jack_ports(env) or []),
                     drv.STARTUP_TIMEOUT)
        time.sleep(2.0)
        rss = status_kb(proc.pid, "VmRSS") / 1024.0
        own = rss - shared_segment_kb(proc.pid) / 1024.0
        peak = status_kb(proc.pid, "VmHWM") / 1024.0

        before_cpu, before_threads, t0 = process_cpu_seconds(proc.pid), thread_switches(proc.pid), time.monotonic()
        time.sleep(idle_seconds)
        after_cpu, after_threads, t1 = process_cpu_seconds(proc.pid), thread_switches(proc.pid), time.monotonic()
        elapsed = t1 - t0
        idle = 100.0 * (after_cpu - before_cpu) / elapsed
        per_thread = {}
        for tid, (name, switches) in after_threads.items():
            rate = (switches - before_threads.get(tid, (name, 0))[1]) / elapsed
            per_thread[name] = per_thread.get(name, 0.0) + rate
        wakes = sum(per_thread.values())
        busiest = sorted(per_thread.items(), key=lambda kv: -kv[1])[:3]

        drv.send_close_request(env["DISPLAY"], window)
        try:
            proc.wait(drv.EXIT_TIMEOUT)
        except subprocess.TimeoutExpired:
            session.procs.stop(proc)
    finally:
        x11.XCloseDisplay(dpy)
        app_log.close()

    figures = dict(mapped=mapped, drawn=drawn, cpu=cpu_at_map, main=main_at_map, rss=rss, own=own, peak=peak, idle=idle,
                   wakes=wakes)
    log("run %d: mapped %.3f s, drawn %.3f s, cpu@map %.2f s, main@map %.2f s, rss %.0f MB (%.0f MB without JACK's "
        "segment, peak %.0f MB), idle cpu %.2f %%, wakes/s %.0f (%s)"
        % (index, mapped, drawn, cpu_at_map, main_at_map, rss, own, peak, idle, wakes,
           ", ".join("%s %.0f" % kv for kv in busiest)))
    return figures


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("app", nargs="+", help="one build, or several to compare (their runs alternate)")
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--idle", type=float, default=10.0)
    args = parser.parse_args()
    apps = [os.path.abspath(a) for a in args.app]

    def bench(session):
        # Several builds take turns, in alternating order (A B, B A, ...), so a
        # change in the machine's load falls on all of them alike.
        runs = {app: [] for app in apps}
        index = 0
        for r in range(args.runs):
            for app in (apps if r % 2 == 0 else apps[::-1]):
                index += 1
                if len(apps) > 1:
                    with open("/proc/loadavg") as f:
                        log("%s (load %s)" % (app, " ".join(f.read().split()[:3])))
                runs[app].append(one_run(session, app, index, args.idle))
        for app in apps:
            median = {k: statistics.median(r[k] for r in runs[app]) for k in runs[app][0]}
            log("%smedian of %d: mapped %.3f s, drawn %.3f s, cpu@map %.2f s, main@map %.2f s, rss %.0f MB (%.0f MB "
                "without JACK's segment, peak %.0f MB), idle cpu %.2f %%, wakes/s %.0f"
                % (app + ": " if len(apps) > 1 else "", args.runs, median["mapped"], median["drawn"], median["cpu"],
                   median["main"], median["rss"], median["own"], median["peak"], median["idle"], median["wakes"]))

    return drv.run_test("kd-startup-bench", "1920x1080", bench)


if __name__ == "__main__":
    sys.exit(main())
