#!/usr/bin/env python3
"""Start-up time, memory and idle load of the standalone application.

usage: bench/startup.py APP [OTHER_APP ...] [--runs N] [--idle SECONDS] [--period SAMPLES]

Starts its own Xvfb and a JACK server with the dummy backend at 48 kHz in
blocks of --period samples (256 by default; tests/common's app_driver, the
end-to-end tests' session), then launches the application --runs times (5 by
default) with a HOME holding that JACK set-up, so audio runs (on silence) from
the start. For each launch it prints:

  mapped     seconds from launch to the window being mapped (an X MapNotify
             for the first top-level window of the size of the face);
  drawn      seconds from launch to the face as it stays: a few pixels of the
             window (knob, switch, lamp, background) are read every 5 ms, and
             this is the first read after which they no longer change;
  cpu@map    CPU seconds the process had used when its window was mapped (all
             threads; scatters less than wall time on a busy machine);
  main@map   of those, the main (message) thread's: the part of the start that
             nothing runs beside, and the steadiest figure on a loaded machine;
  rss        resident memory (MB) ten seconds after launch with audio running;
             of it, the JACK server's shared segment (about 100 MB, which
             libjack maps and locks whole into every JACK client: the server's
             port buffers, the same pages in every client, not the program's
             own), the program's own part (rss without that segment), the part
             only this process maps (private: heap, stacks, written data; the
             rest is the executable's and libraries' pages, shared with the page
             cache), and the peak resident memory up to then;
  idle cpu   the share of one core the process uses over --idle seconds (10 by
             default) with the window open and nothing happening;
  wakes/s    context switches per second over the same time, all threads, and
             by thread (the message thread, JUCE's timer thread, the JACK
             client's threads, which take the program's name, and the rest);
  minimised  the same two figures over another --idle seconds with the window
             minimised (iconified as a window manager does it: unmapped and its
             WM_STATE set to iconic), measured from two seconds after that.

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
PROP_MODE_REPLACE = 0
NORMAL_STATE, ICONIC_STATE = 1, 3
MEMORY_AFTER = 10.0  # seconds from launch to the memory figures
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
    x11.XInternAtom.restype = ctypes.c_ulong
    x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x11.XChangeProperty.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_int,
                                    ctypes.c_int, ctypes.c_void_p, ctypes.c_int]
    x11.XMapWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
    x11.XUnmapWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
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


def memory_kb(pid):
    """{figure: kB} of pid's mappings: rss (all resident pages), jack (resident
    pages of the JACK server's shared segments: its port buffers and graph, the
    same for every JACK client), private (pages no other process maps) and
    anon (anonymous pages: heap and stacks)."""
    totals = {"rss": 0, "jack": 0, "private": 0, "anon": 0}
    inside = False
    with open("/proc/%d/smaps" % pid) as f:
        for line in f:
            if line[:1] in "0123456789abcdef" and "-" in line.split()[0]:
                inside = "/dev/shm/jack" in line
                continue
            key, _, rest = line.partition(":")
            if key == "Rss":
                kb = int(rest.split()[0])
                totals["rss"] += kb
                if inside:
                    totals["jack"] += kb
            elif key in ("Private_Clean", "Private_Dirty"):
                totals["private"] += int(rest.split()[0])
            elif key == "Anonymous":
                totals["anon"] += int(rest.split()[0])
    return totals


def thread_switches(pid):
    """{thread id: (name, context switches so far, CPU seconds so far)}; the
    main thread is named "message", whatever the process is called."""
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
            result[tid] = ("message" if int(tid) == pid else name, switches, process_cpu_seconds(pid, int(tid)))
        except OSError:
            pass  # the thread ended
    return result


def idle_load(pid, seconds):
    """(share of one core in %, wake-ups per second, {thread name: wake-ups per
    second}, {thread name: share of one core in %}) over the next seconds;
    threads of one name are summed."""
    before_cpu, before_threads, t0 = process_cpu_seconds(pid), thread_switches(pid), time.monotonic()
    time.sleep(seconds)
    after_cpu, after_threads, t1 = process_cpu_seconds(pid), thread_switches(pid), time.monotonic()
    elapsed = t1 - t0
    per_thread, cpu_per_thread = {}, {}
    for tid, (name, switches, cpu) in after_threads.items():
        _, switches_before, cpu_before = before_threads.get(tid, (name, 0, 0.0))
        per_thread[name] = per_thread.get(name, 0.0) + (switches - switches_before) / elapsed
        cpu_per_thread[name] = cpu_per_thread.get(name, 0.0) + 100.0 * (cpu - cpu_before) / elapsed
    return 100.0 * (after_cpu - before_cpu) / elapsed, sum(per_thread.values()), per_thread, cpu_per_thread


def set_iconic(x11, dpy, window, iconic):
    """Minimises or restores window as a window manager does (ICCCM): the
    client window is unmapped and its WM_STATE says iconic, or mapped again
    with WM_STATE normal."""
    wm_state = x11.XInternAtom(dpy, b"WM_STATE", 0)
    data = (ctypes.c_long * 2)(ICONIC_STATE if iconic else NORMAL_STATE, 0)
    x11.XChangeProperty(dpy, window, wm_state, wm_state, 32, PROP_MODE_REPLACE, data, 2)
    (x11.XUnmapWindow if iconic else x11.XMapWindow)(dpy, window)
    x11.XSync(dpy, 0)


def by_thread(per_thread, form="%.0f"):
    """The figures per thread, largest first, leaving out those below 0.5 (or
    below 0.005 with form "%.2f")."""
    least = 0.5 if form == "%.0f" else 0.005
    return ", ".join(("%s " + form) % kv for kv in sorted(per_thread.items(), key=lambda kv: -kv[1]) if kv[1] >= least)


def one_run(session, app, index, idle_seconds):
    env = session.env
    home = session.home
    drv.write_properties(home, {"audioSetup": drv.jack_setup(session.period), "shouldMuteInput": "0"})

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
        time.sleep(max(0.0, start + MEMORY_AFTER - time.monotonic()))
        memory = memory_kb(proc.pid)
        peak = status_kb(proc.pid, "VmHWM") / 1024.0

        idle, wakes, per_thread, cpu_per_thread = idle_load(proc.pid, idle_seconds)

        set_iconic(x11, dpy, window, True)
        time.sleep(2.0)
        idle_min, wakes_min, per_thread_min, cpu_per_thread_min = idle_load(proc.pid, idle_seconds)
        set_iconic(x11, dpy, window, False)
        time.sleep(0.5)

        drv.send_close_request(env["DISPLAY"], window)
        try:
            proc.wait(drv.EXIT_TIMEOUT)
        except subprocess.TimeoutExpired:
            session.procs.stop(proc)
    finally:
        x11.XCloseDisplay(dpy)
        app_log.close()

    rss, jack = memory["rss"] / 1024.0, memory["jack"] / 1024.0
    figures = dict(mapped=mapped, drawn=drawn, cpu=cpu_at_map, main=main_at_map, rss=rss, jack=jack, own=rss - jack,
                   private=memory["private"] / 1024.0, anon=memory["anon"] / 1024.0, peak=peak, idle=idle, wakes=wakes,
                   idle_min=idle_min, wakes_min=wakes_min)
    figures.update({"wakes " + k: v for k, v in per_thread.items()})
    figures.update({"minimised wakes " + k: v for k, v in per_thread_min.items()})
    figures.update({"cpu " + k: v for k, v in cpu_per_thread.items()})
    figures.update({"minimised cpu " + k: v for k, v in cpu_per_thread_min.items()})
    log("run %d: mapped %.3f s, drawn %.3f s, cpu@map %.2f s, main@map %.2f s, rss %.0f MB (JACK's segment %.0f MB, "
        "own %.0f MB, private %.0f MB, anonymous %.0f MB, peak %.0f MB), idle cpu %.2f %% (%s), wakes/s %.0f (%s); "
        "minimised: idle cpu %.2f %% (%s), wakes/s %.0f (%s)"
        % (index, mapped, drawn, cpu_at_map, main_at_map, rss, jack, rss - jack, figures["private"], figures["anon"], peak,
           idle, by_thread(cpu_per_thread, "%.2f"), wakes, by_thread(per_thread), idle_min,
           by_thread(cpu_per_thread_min, "%.2f"), wakes_min, by_thread(per_thread_min)))
    return figures


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("app", nargs="+", help="one build, or several to compare (their runs alternate)")
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--idle", type=float, default=10.0)
    parser.add_argument("--period", type=int, default=256, help="the JACK server's block size in samples")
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
            keys = set().union(*(r.keys() for r in runs[app]))
            median = {k: statistics.median(r.get(k, 0.0) for r in runs[app]) for k in keys}
            def threads(prefix, form="%.0f"):
                return by_thread({k[len(prefix):]: v for k, v in median.items() if k.startswith(prefix)}, form)
            log("%smedian of %d: mapped %.3f s, drawn %.3f s, cpu@map %.2f s, main@map %.2f s, rss %.0f MB (JACK's "
                "segment %.0f MB, own %.0f MB, private %.0f MB, anonymous %.0f MB, peak %.0f MB), idle cpu %.2f %% "
                "(%s), wakes/s %.0f (%s); minimised: idle cpu %.2f %% (%s), wakes/s %.0f (%s)"
                % (app + ": " if len(apps) > 1 else "", args.runs, median["mapped"], median["drawn"], median["cpu"],
                   median["main"], median["rss"], median["jack"], median["own"], median["private"], median["anon"],
                   median["peak"], median["idle"], threads("cpu ", "%.2f"), median["wakes"], threads("wakes "),
                   median["idle_min"], threads("minimised cpu ", "%.2f"), median["wakes_min"],
                   threads("minimised wakes ")))

    return drv.run_test("kd-startup-bench", "1920x1080", bench, period=args.period)


if __name__ == "__main__":
    sys.exit(main())
