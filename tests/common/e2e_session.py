"""The session an end-to-end test runs in: a scratch folder with an empty HOME,
a private Xvfb and a JACK server with the dummy backend, every process in its
own process group and all of them stopped when the test ends, also on failure.
Also the waits and small tools every test uses, a close request as a window
manager sends it, and the driver's own JACK client (ports, connections,
transport). app_driver.py runs the application in such a session and gives
these names too.

Import it with tests/common on sys.path (as app_driver.py is imported).
"""

import ctypes
import os
import select
import signal
import subprocess
import threading
import time

RATE = 48000
PERIOD = 2048

# Seconds. CI machines have two cores and run other jobs beside ours: a start-up
# there can take minutes. Waits poll, so a generous deadline costs nothing when
# things go well.
STARTUP_TIMEOUT = 180.0
SERVER_TIMEOUT = 60.0
EXIT_TIMEOUT = 60.0
REPEAT_CLOSE_AFTER = 20.0  # seconds without an exit before a close request is sent again
TOOL_TIMEOUT = 30.0      # one call of a small command-line tool (xwininfo, xdotool) or of the JACK server


class Failure(Exception):
    pass


def log(text):
    print(text, flush=True)


def wait_for(what, predicate, timeout, interval=0.25, describe=None):
    """Polls predicate until it returns something true and returns that. At the
    deadline it checks once more, then fails naming what it waited for, how long,
    and describe(), when given, for what it saw last."""
    start = time.monotonic()
    deadline = start + timeout
    checks = 0
    while True:
        result = predicate()
        checks += 1
        if result:
            return result
        now = time.monotonic()
        if now >= deadline:
            break
        time.sleep(min(interval, deadline - now))
    detail = describe() if describe is not None else None
    raise Failure("timed out after %.0f s (%d checks) waiting for %s%s"
                  % (time.monotonic() - start, checks, what, "; " + detail if detail else ""))


def run_tool(args, env=None, **kwargs):
    """A short command-line tool's result, or None when it did not answer in time
    (a busy machine: the caller polls again)."""
    try:
        return subprocess.run(args, env=env, capture_output=True, text=True, timeout=TOOL_TIMEOUT, **kwargs)
    except subprocess.TimeoutExpired:
        return None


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
# X11: the display and a close request as a window manager sends it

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


def start_display(procs, work, screen, create_atoms=True, dpi=None, resets=False):
    """A private Xvfb of the given size ("WIDTHxHEIGHT") on a free display number;
    returns the display name (":N"). create_atoms makes the window-manager atoms
    first, as a window manager would have; dpi sets the screen's resolution (a
    window manager's desktop then reports dpi / 96 as the display scale); resets
    lets the server reset when its last client leaves, as a desktop's server
    does, forgetting every atom made until then."""
    read_fd, write_fd = os.pipe()
    args = ["Xvfb", "-displayfd", str(write_fd), "-screen", "0", screen + "x24", "-nolisten", "tcp"]
    if not resets:
        args.append("-noreset")
    if dpi is not None:
        args += ["-dpi", str(dpi)]
    with open(os.path.join(work, "xvfb.log"), "w") as err:
        xvfb = procs.start("Xvfb", args, pass_fds=(write_fd,), stdout=subprocess.DEVNULL, stderr=err)
    os.close(write_fd)
    with os.fdopen(read_fd) as f:
        # Xvfb writes the number once it listens, and the pipe ends when it exits.
        readable, _, _ = select.select([f], [], [], SERVER_TIMEOUT)
        display_number = f.readline().strip() if readable else ""
    if not display_number:
        raise Failure("Xvfb did not report a display within %.0f s (code %s)" % (SERVER_TIMEOUT, xvfb.poll()))
    display = ":" + display_number
    if create_atoms:
        intern_window_manager_atoms(display)
    return display


#==============================================================================
# JACK

# The driver lists ports, connects them and moves the transport through one
# JACK client of its own per server, open for as long as the server runs. A
# JACK client's close (libjack 1.9.21) cancels its notification thread, and a
# notification that arrives then (another client registering, activating or
# connecting) can leave a lock held by the cancelled thread: the closing
# program waits for it for ever. Short-lived tools (jack_lsp, jack_connect,
# jack_transport) close after every call, so with the application, jack-play
# and jack-record coming and going, one of them now and then never ended. The
# driver's client is never closed; the process's end releases it.

JACK_NO_START_SERVER, JACK_SERVER_NAME = 0x01, 0x04
JACK_PORT_IS_OUTPUT = 0x2
EEXIST = 17


class JackClient:
    """A JACK client on the server named server, for the driver's calls. Each
    call runs on a helper thread and gives up after TOOL_TIMEOUT (returning
    None), as a tool that did not answer in time."""

    library = None
    silent = None  # libjack's error and info callback: keeps the logs clean

    def __init__(self, server):
        self.server = server
        self.lock = threading.Lock()
        self.handle = None
        self.alive = False
        if JackClient.library is None:
            jack = ctypes.CDLL("libjack.so.0")
            jack.jack_client_open.restype = ctypes.c_void_p
            jack.jack_get_ports.restype = ctypes.POINTER(ctypes.c_char_p)
            jack.jack_get_ports.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_char_p, ctypes.c_ulong]
            jack.jack_free.argtypes = [ctypes.c_void_p]
            jack.jack_connect.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_char_p]
            jack.jack_transport_start.argtypes = [ctypes.c_void_p]
            jack.jack_transport_stop.argtypes = [ctypes.c_void_p]
            jack.jack_transport_locate.argtypes = [ctypes.c_void_p, ctypes.c_uint32]
            message_type = ctypes.CFUNCTYPE(None, ctypes.c_char_p)
            JackClient.silent = message_type(lambda text: None)
            jack.jack_set_error_function.argtypes = [message_type]
            jack.jack_set_info_function.argtypes = [message_type]
            jack.jack_set_error_function(JackClient.silent)
            jack.jack_set_info_function(JackClient.silent)
            shutdown_type = ctypes.CFUNCTYPE(None, ctypes.c_void_p)
            jack.jack_on_shutdown.argtypes = [ctypes.c_void_p, shutdown_type, ctypes.c_void_p]
            JackClient.shutdown_type = shutdown_type
            JackClient.library = jack
        self.on_shutdown = JackClient.shutdown_type(lambda arg: self.server_ended())

    def server_ended(self):
        self.alive = False  # libjack's thread: the next call opens a new client

    def call(self, what):
        """what(jack, handle)'s result, or None when the server does not answer
        (not running, or not within TOOL_TIMEOUT)."""
        result = {}

        def run():
            with self.lock:
                jack = JackClient.library
                if not self.alive:
                    status = ctypes.c_int(0)
                    handle = jack.jack_client_open(b"kd-driver", JACK_NO_START_SERVER | JACK_SERVER_NAME,
                                                   ctypes.byref(status), ctypes.c_char_p(self.server.encode()))
                    if not handle:
                        return
                    jack.jack_on_shutdown(handle, self.on_shutdown, None)
                    self.handle, self.alive = handle, True
                result["value"] = what(jack, self.handle)

        worker = threading.Thread(target=run, daemon=True)
        worker.start()
        worker.join(TOOL_TIMEOUT)
        if worker.is_alive():
            log("the JACK server %s did not answer the driver within %.0f s" % (self.server, TOOL_TIMEOUT))
            return None
        return result.get("value")


jack_clients = {}


def jack_client(env):
    server = env["JACK_DEFAULT_SERVER"]
    if server not in jack_clients:
        jack_clients[server] = JackClient(server)
    return jack_clients[server]


def jack_ports(env):
    """The server's port names, or None while it does not answer."""
    def ports(jack, handle):
        names = jack.jack_get_ports(handle, None, None, 0)
        if not names:
            return []
        found, i = [], 0
        while names[i] is not None:
            found.append(names[i].decode("utf-8", "replace"))
            i += 1
        jack.jack_free(names)
        return found

    return jack_client(env).call(ports)


def jack_connect(env, src, dst):
    def connected():
        code = jack_client(env).call(lambda jack, handle: jack.jack_connect(handle, src.encode(), dst.encode()))
        return code is not None and code in (0, EEXIST)

    wait_for("the connection of %s to %s" % (src, dst), connected, 10.0, 0.5)


def jack_transport(env, *commands):
    """Runs transport commands in order: "play", "stop", "locate 0"."""
    def run(jack, handle):
        for command in commands:
            if command == "play":
                jack.jack_transport_start(handle)
            elif command == "stop":
                jack.jack_transport_stop(handle)
            elif command.startswith("locate "):
                jack.jack_transport_locate(handle, int(command.split()[1]))
            else:
                raise ValueError("unknown transport command " + command)
        return True

    if jack_client(env).call(run) is None:
        raise Failure("the JACK server did not take the transport commands %s" % ", ".join(commands))


def start_jack(procs, work, env, period=PERIOD):
    """The JACK server env names, with the dummy backend at RATE and period."""
    server = env["JACK_DEFAULT_SERVER"]
    with open(os.path.join(work, "jackd.log"), "w") as out:
        jackd = procs.start("jackd", ["jackd", "-n", server, "--no-realtime", "-d", "dummy", "-r", str(RATE),
                                      "-p", str(period)], env=env, stdout=out, stderr=subprocess.STDOUT)

    def ready():
        if jackd.poll() is not None:
            raise Failure("the JACK server ended at start-up with code %s" % jackd.returncode)
        return jack_ports(env) is not None

    wait_for("the JACK server " + server, ready, SERVER_TIMEOUT, 0.5)


def restart_jack(procs, work, env, period=PERIOD):
    """Stops the session's JACK server and starts a fresh one of the same name.
    A client killed mid-cycle can leave the dummy server unable to take new
    clients; what runs after a kill gets a server of its own."""
    for name, proc in procs.started:
        if name == "jackd":
            procs.stop(proc)
    start_jack(procs, work, env, period)


#==============================================================================
# A test session

class Session:
    """A scratch folder (work) with an empty HOME, a private Xvfb and a JACK
    server with the dummy backend; env runs a program against those three."""

    def __init__(self, procs, work, screen, server, period=PERIOD, **display_options):
        self.procs, self.work, self.period = procs, work, period
        self.home = os.path.join(work, "home")
        os.makedirs(self.home)
        display = start_display(procs, work, screen, **display_options)
        self.env = dict(os.environ, HOME=self.home, DISPLAY=display, JACK_DEFAULT_SERVER=server,
                        JACK_NO_START_SERVER="1", XDG_CONFIG_HOME=os.path.join(self.home, ".config"))
        self.env.pop("XDG_RUNTIME_DIR", None)
        start_jack(procs, work, self.env, period)
