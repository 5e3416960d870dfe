#!/usr/bin/env python3
"""End-to-end test of the application's window under a real window manager.

Runs Openbox (and, for the drag past the minimum and the late start, Fluxbox
too) on a private Xvfb beside a JACK server with the dummy backend, and the
application with a temporary HOME (tests/common/app_driver.py). Checks, as a
desktop user meets them: a drag of the face's resize corner from the minimum size
grows the window and the program goes quiet soon after the release; a drag of
the corner past the minimum leaves the window at its minimum showing the whole
face, the same picture as the minimum the window manager gives, and the corner
still grows it; maximising shows the face scaled to fit with a plain background
around it, and restoring brings the old size back; a picture taken 2 s after a
resize equals one taken much later; the window keeps its place over restarts;
closing through the window manager saves and ends with code 0, also when the
program started before the window manager on a server that resets (a turned
knob is kept); minimise and restore under Openbox, Fluxbox and IceWM, with no
overlay, the settings overlay or the menu open, leave the window where it
was, also under Openbox when the program reads its position during the
frame's slide back from the bottom of the screen; positions saved on a
1920x1080 screen, started on 1280x720 and 1024x600 under Openbox, Fluxbox and
IceWM, bring the whole window, its frame included, onto the screen's work
area, and in a window nobody clicked Tab shows the focus mark and "r" starts
the recorder; the X server going away under the program still saves the session, and
going away at moments of the start-up (0.05 to 0.8 s after launch) ends the
program by itself with code 0 or 1 and a line on its terminal, never by a
signal; and on a display of scale 2 the face opens at twice its size, sharp,
and resizes. Everything it starts, it stops, also on failure.

What the runs share (the window managers and the messages sent to them, the
measurements of the window and its pictures) is in desktop_driver.py beside it.

usage: window_manager_e2e.py APP STATE_TOOL [GROUP]
GROUP "window" runs the resizing, position and scale-2 runs, "desktop" the
minimise and restore, the saved positions on smaller screens, the drag past the minimum, the late window managers and
the lost display; both without.
"""

import os
import signal
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "common"))
import app_driver as drv  # noqa: E402
from app_driver import Failure, log  # noqa: E402
from desktop_driver import (  # noqa: E402
    ASPECT, CORNER, MIN_WIDTH, WINDOW_MANAGERS, brightest, capture, check_saved_and_exited,
    close_through_window_manager, differing_share, fitted_face, frame_extents, geometry, is_viewable, magick,
    message_thread_share, prepare, prepare_with_gain, saved_gain, send_configure_notice, set_maximised,
    settled_capture, sharpness, start, start_openbox, start_window_manager, turn_gain_up, wait_for_size,
    wait_until_placed, work_area)

SETTLE = 2.0              # seconds after a resize by which the picture must be final
QUIET_SHARE = 0.25        # most of a core the message thread may use once a resize is over


#==============================================================================
# The runs

def test_resizing(session, app):
    """Minimum size, corner drag, quiet, settled picture, maximise and restore;
    then three restarts that keep the position, each closed by the window manager."""
    env, work = session.env, session.work
    prepare(session)
    start_openbox(session)
    run = start(session, app, "resize")
    wait_until_placed(run)

    # To the smallest size the window manager allows; the face fills it. JUCE
    # rewrites the window's size hints on each of its own moves and the next
    # configure puts the limits back, so a request that falls in between is
    # asked again once the limits are there.
    deadline = time.monotonic() + drv.SERVER_TIMEOUT
    while True:
        drv.xdotool(env, "windowsize", run.window[0], 200, 150)
        x, y, w, h = wait_for_size(run, lambda g: g[2] < 520, "the window at its minimum size")
        time.sleep(1.0)
        x, y, w, h = geometry(run)
        if (w == MIN_WIDTH and abs(h - int(ASPECT * MIN_WIDTH)) <= 1) or time.monotonic() > deadline:
            break
        log("the window manager gave %dx%d before the window's limits reached it; asking again" % (w, h))
    log("minimum size %dx%d" % (w, h))
    if w != MIN_WIDTH or abs(h - int(ASPECT * MIN_WIDTH)) > 1:
        raise Failure("the minimum size %dx%d is not the face's %dx%d" % (w, h, MIN_WIDTH, int(ASPECT * MIN_WIDTH)))

    # The face's own corner, dragged out by 300 x 200 pixels, once the program
    # has laid the face out at the minimum (its picture is steady).
    _, (x, y, w, h) = settled_capture(run, work, "minimum")
    drv.drag(env, (x + w - CORNER // 2, y + h - CORNER // 2), 300, 200, steps=12)
    released = time.monotonic()
    x, y, w, h = wait_for_size(run, lambda g: g[2] >= MIN_WIDTH + 200, "the window to grow from the corner drag")
    log("after the corner drag %dx%d" % (w, h))
    time.sleep(max(0.0, released + 3.0 - time.monotonic()))
    share = message_thread_share(run.proc.pid, 2.0)
    log("message thread from 3 s to 5 s after the release: %.0f%% of a core" % (100 * share))
    if share > QUIET_SHARE:
        raise Failure("the program keeps working after the resize (%.0f%% of a core)" % (100 * share))
    if geometry(run)[2:] != (w, h):
        raise Failure("the window kept changing size after the drag")

    # A picture 2 s after a resize equals one taken much later.
    drv.xdotool(env, "windowsize", run.window[0], 900, int(ASPECT * 900))
    time.sleep(SETTLE)
    x, y, w, h = geometry(run)
    early = capture(env, work, "settle-early", (x, y, w, h))
    time.sleep(4.0)
    late = capture(env, work, "settle-late", geometry(run))
    changed = differing_share(early, late, work)
    log("%dx%d: %.3f%% of the pixels changed between 2 s and 6 s after the resize" % (w, h, 100 * changed))
    if changed > 0.002:
        raise Failure("the picture 2 s after a resize is not the final one (%.2f%% differ)" % (100 * changed))

    # Maximise: the face fills the window as far as its shape allows, centred,
    # on a plain background; restore brings the old size back.
    normal = (w, h)
    set_maximised(env, run.window[0], True)
    x, y, mw, mh = wait_for_size(run, lambda g: g[2] > normal[0] + 300, "the window to be maximised")
    time.sleep(SETTLE)
    x, y, mw, mh = geometry(run)
    maxed = capture(env, work, "maximised", (x, y, mw, mh))
    fx, fy, fw, fh = fitted_face(mw, mh)
    log("maximised %dx%d, face %dx%d at %d,%d" % (mw, mh, fw, fh, fx, fy))
    bars = [(0, 0, fx, mh), (fx + fw, 0, mw - fx - fw, mh), (0, 0, mw, fy), (0, fy + fh, mw, mh - fy - fh)]
    for bar in bars:
        if bar[2] > 2 and bar[3] > 2 and brightest(maxed, bar) > 0.02:
            raise Failure("leftover pixels beside the face at %s" % (bar,))
    face = os.path.join(work, "maximised-face.png")
    magick(maxed, "+repage", "-crop", "%dx%d+%d+%d" % (fw, fh, fx, fy), "+repage", "-resize", "%dx%d!" % normal, face)
    share = differing_share(face, late, work, "12%")
    log("maximised face against the normal one: %.1f%% of the pixels differ" % (100 * share))
    if share > 0.05:
        raise Failure("the maximised window does not show the face scaled to fit (%.1f%% differ)" % (100 * share))
    set_maximised(env, run.window[0], False)
    wait_for_size(run, lambda g: abs(g[2] - normal[0]) <= 1 and abs(g[3] - normal[1]) <= 1,
                  "the window to return to %dx%d" % normal)
    close_through_window_manager(run)
    check_saved_and_exited(session, "closed after the resizes")

    # The window keeps its place: the content's position over three restarts.
    positions = []
    for i in range(3):
        run = start(session, app, "restart-%d" % i)
        drv.wait_for("openbox to frame the window", lambda: frame_extents(env, run.window[0]), drv.STARTUP_TIMEOUT)
        positions.append(wait_until_placed(run)[:2])
        log("restart %d: window at %d,%d, frame %s" % (i + 1, positions[-1][0], positions[-1][1],
                                                       frame_extents(env, run.window[0])))
        close_through_window_manager(run)
        check_saved_and_exited(session, "restart %d" % (i + 1))
    for p in positions[1:]:
        if abs(p[0] - positions[0][0]) > 2 or abs(p[1] - positions[0][1]) > 2:
            raise Failure("the window moved over restarts: %s" % positions)


def test_drag_past_minimum(session, app, wm):
    """The face's corner dragged far below the minimum: the window stays at its
    minimum and shows the same picture as the minimum the window manager gives
    (the whole face under the strip, its bottom row and the corner included);
    the corner then grows the window again. With feedback protection on, so
    the strip shows above the face."""
    env, work = session.env, session.work
    drv.write_properties(session.home, {"audioSetup": drv.JACK_SETUP, "shouldMuteInput": "1"})
    start_window_manager(session, wm)
    run = start(session, app, "drag-" + wm)
    wait_until_placed(run)

    # The picture of the smallest window, sized by the window manager (at the
    # minimum exactly: not every window manager holds a request below it).
    face_height = int(ASPECT * MIN_WIDTH)
    strip = int(face_height * 0.04)
    drv.xdotool(env, "windowsize", run.window[0], MIN_WIDTH, face_height + strip)
    wait_for_size(run, lambda g: g[2:] == (MIN_WIDTH, face_height + strip), "the window at its minimum size")
    reference, g = settled_capture(run, work, "minimum-by-wm")

    # From a larger window, the corner pulled past the minimum in one drag.
    drv.xdotool(env, "windowsize", run.window[0], 800, int(ASPECT * 800) + int(int(ASPECT * 800) * 0.04))
    wait_for_size(run, lambda g: g[2] >= 700, "the window to grow to about 800 wide")
    _, (x, y, w, h) = settled_capture(run, work, "about-800")
    drv.drag(env, (x + w - CORNER // 2, y + h - CORNER // 2), -(w - 150), -(h - 120), steps=12)
    x, y, w, h = wait_for_size(run, lambda g: g[2] < 520, "the window at its minimum after the drag")
    dragged, g = settled_capture(run, work, "minimum-by-drag")
    log("%s: after the drag past the minimum %dx%d" % (wm, g[2], g[3]))
    if g[2:] != (MIN_WIDTH, face_height + strip):
        raise Failure("the drag past the minimum left the window %dx%d, not %dx%d"
                      % (g[2], g[3], MIN_WIDTH, face_height + strip))
    share = differing_share(reference, dragged, work)
    log("%s: %.3f%% of the pixels differ from the minimum the window manager gave" % (wm, 100 * share))
    if share > 0.01:
        raise Failure("the window at its minimum after the drag does not show the whole face (%.1f%% differ; see %s)"
                      % (100 * share, dragged))

    # The corner is still there to grab.
    x, y, w, h = g
    drv.drag(env, (x + w - CORNER // 2, y + h - CORNER // 2), 300, 200, steps=12)
    x, y, w, h = wait_for_size(run, lambda g: g[2] >= MIN_WIDTH + 200, "the corner to grow the window again")
    log("%s: the corner grew the window to %dx%d" % (wm, w, h))
    close_through_window_manager(run)
    check_saved_and_exited(session, "dragged past the minimum under " + wm)


def test_started_before_window_manager(session, app, tool, wm):
    """Started on a bare display that resets when its last client leaves, then
    a window manager takes over: its close is a clean quit that keeps a turned
    knob, and the next start has it."""
    prepare_with_gain(session, tool, 2.0)
    run = start(session, app, "before-" + wm)
    start_window_manager(session, wm)
    drv.wait_for(wm + " to frame the window", lambda: frame_extents(session.env, run.window[0]), drv.STARTUP_TIMEOUT)
    wait_until_placed(run)
    turn_gain_up(run)
    close_through_window_manager(run)
    check_saved_and_exited(session, "started before " + wm)
    gain = saved_gain(session, tool)
    log("%s: gain %.2f saved" % (wm, gain))
    if not gain > 2.5:
        raise Failure("the turned knob was not saved (gain %.2f)" % gain)

    run = start(session, app, "before-%s-again" % wm)
    wait_until_placed(run)
    close_through_window_manager(run)
    again = saved_gain(session, tool)
    if abs(again - gain) > 0.01:
        raise Failure("the next start did not keep the knob (%.2f, then %.2f)" % (gain, again))


def open_settings_overlay(run):
    """The Settings button of the strip above the face (the input is muted):
    the settings overlay opens over the face."""
    x, y, w, h = geometry(run)
    strip = h - int(ASPECT * w) if h > int(ASPECT * w) else int(0.04 * h)
    drv.click(run.env, (x + w - int(1.65 * strip) - 2, y + strip // 2))


def open_menu_overlay(run):
    """The menu button at the face's bottom right: the menu opens over the face."""
    x, y, w, h = geometry(run)
    fx, fy, fw, fh = fitted_face(w, h - int(0.04 * int(ASPECT * w)))
    top = h - fh
    drv.click(run.env, (x + fx + int(0.957 * fw), y + top + int(0.965 * fh)))


def minimise_and_restore(run, what, times=2):
    """Minimises the window as a title bar's button does (WM_CHANGE_STATE to
    iconic) and restores it as a task bar does (_NET_ACTIVE_WINDOW), times
    times; the window must come back where it was, within 20 px."""
    env = run.env
    home = geometry(run)
    for i in range(times):
        wid = run.window[0]
        drv.xdotool(env, "windowminimize", wid)
        drv.wait_for("the window to be minimised (%s)" % what, lambda: not is_viewable(env, wid), drv.SERVER_TIMEOUT)
        time.sleep(0.3)  # past Openbox's slide to the bottom (0.15 s)
        drv.xdotool(env, "windowactivate", wid)
        drv.wait_for("the window to be restored (%s)" % what, lambda: is_viewable(env, wid), drv.SERVER_TIMEOUT)
        now = wait_until_placed(run, quiet=1.0)
        log("%s: restore %d: window at %d,%d %dx%d (was %d,%d)" % ((what, i + 1) + now + home[:2]))
        if abs(now[0] - home[0]) > 20 or abs(now[1] - home[1]) > 20 or now[2:] != home[2:]:
            raise Failure("%s: minimise and restore moved the window from %d,%d %dx%d to %d,%d %dx%d"
                          % ((what,) + home + now))


def restore_while_busy(run, what):
    """Openbox restores a window by sliding its frame in from the bottom of the
    screen; a position the program reads meanwhile is not the window's. The
    window stays minimised longer than JUCE keeps its paint buffer (3 s; its
    first paint after that sends the window's bounds to the display again),
    and is restored while the program is busy (stopped): 20 ms into the slide
    it gets the configure notice a window manager sends, and reads its
    position when it goes on, before that first paint. The window must come
    back where it was, within 20 px."""
    env, wid = run.env, run.window[0]
    home = geometry(run)
    drv.xdotool(env, "windowminimize", wid)
    drv.wait_for("the window to be minimised (%s)" % what, lambda: not is_viewable(env, wid), drv.SERVER_TIMEOUT)
    time.sleep(3.5)
    os.kill(run.proc.pid, signal.SIGSTOP)
    try:
        drv.xdotool(env, "windowactivate", wid)
        time.sleep(0.02)
        send_configure_notice(env["DISPLAY"], wid, home)
    finally:
        os.kill(run.proc.pid, signal.SIGCONT)
    drv.wait_for("the window to be restored (%s)" % what, lambda: is_viewable(env, wid), drv.SERVER_TIMEOUT)
    now = wait_until_placed(run, quiet=1.0)
    log("%s: restore while busy: window at %d,%d %dx%d (was %d,%d)" % ((what,) + now + home[:2]))
    if abs(now[0] - home[0]) > 20 or abs(now[1] - home[1]) > 20 or now[2:] != home[2:]:
        raise Failure("%s: a restore while busy moved the window from %d,%d %dx%d to %d,%d %dx%d"
                      % ((what,) + home + now))


def toggle_overlay(run, name, how, closed_picture=None):
    """Opens (or, given the picture of the window without it, closes) an
    overlay by how(run) and checks that it did. Returns the picture before."""
    work = run.session.work
    before = capture(run.env, work, "before-" + name, geometry(run))
    how(run)
    last = {"count": 0, "share": None}

    def done():
        # The program paints the overlay when it gets to it; a busy machine is late.
        last["count"] += 1
        after = capture(run.env, work, "%s-%d" % (name, last["count"]), geometry(run))
        if closed_picture is None:
            last["share"] = differing_share(before, after, work)
            return last["share"] >= 0.02
        last["share"] = differing_share(closed_picture, after, work)
        return last["share"] <= 0.01

    drv.wait_for("the %s to %s" % (name, "open" if closed_picture is None else "close"), done,
                 drv.STARTUP_TIMEOUT, 0.5,
                 describe=lambda: "%.1f%% of the pixels differ from the picture %s" % (
                     100 * last["share"], "before" if closed_picture is None else "without it"))
    return before


def test_minimise_restore(session, app, wm):
    """Minimise and restore leave the window where it was, with no overlay,
    with the settings overlay and with the menu open, under wm; and again
    with none after those."""
    drv.write_properties(session.home, {"audioSetup": drv.JACK_SETUP, "shouldMuteInput": "1"})
    start_window_manager(session, wm)
    run = start(session, app, "minimise-" + wm)
    wait_until_placed(run)
    minimise_and_restore(run, wm + ", no overlay", 1)
    plain = toggle_overlay(run, "settings overlay", open_settings_overlay)
    if wm == "openbox":
        # The second restore reads its position during Openbox's slide.
        minimise_and_restore(run, wm + ", settings overlay open", 1)
        restore_while_busy(run, wm + ", settings overlay open")
    else:
        minimise_and_restore(run, wm + ", settings overlay open")
    # A click beside the overlay's card closes it; the next opens the menu.
    toggle_overlay(run, "settings overlay closed", open_menu_overlay, plain)
    toggle_overlay(run, "menu", open_menu_overlay)
    minimise_and_restore(run, wm + ", menu open", 1)
    toggle_overlay(run, "menu closed", open_menu_overlay, plain)
    minimise_and_restore(run, wm + ", after the overlays")
    close_through_window_manager(run)
    check_saved_and_exited(session, "minimised and restored under " + wm)


PLACEMENT_SCREENS = ("1280x720", "1024x600")
SAVED_POSITIONS = ((1500, 800), (100, 100), (-400, -300))  # saved on a 1920x1080 screen
ACCENT = (63, 175, 108)  # the focus mark's colour
MARK_PIXELS = 100        # at least this many more pixels of it show the mark


def accent_pixels(path):
    """How many pixels of a picture are within a few steps of the mark's colour."""
    return int(round(float(magick(path, "-fuzz", "6%", "-fill", "black", "+opaque", "rgb(%d,%d,%d)" % ACCENT,
                                  "-fill", "white", "-opaque", "rgb(%d,%d,%d)" % ACCENT, "-format", "%[fx:mean*w*h]",
                                  "info:"))))


def check_keyboard_without_click(run):
    """The window as the window manager activates it, never clicked: Tab shows
    the focus mark and "r" starts the recorder (its scratch take appears)."""
    env, work, tag = run.env, run.session.work, run.tag
    scratch = os.path.join(os.path.dirname(drv.properties_path(run.session.home)), "TmpRec.wav")
    if os.path.exists(scratch):
        raise Failure("a scratch take is there before any key was pressed")
    drv.xdotool(env, "windowactivate", "--sync", run.window[0])
    area = geometry(run)
    before = drv.steady_picture(env, work, "keys-before-" + tag, area)
    marked_before = accent_pixels(before)
    drv.xdotool(env, "key", "Tab")
    last = {"count": 0, "pixels": marked_before}

    def marked():
        last["count"] += 1
        path = capture(env, work, "keys-tab-%s-%d" % (tag, last["count"]), area)
        last["pixels"] = accent_pixels(path)
        return last["pixels"] >= marked_before + MARK_PIXELS

    drv.wait_for("Tab to show the focus mark with no click first (%s)" % tag, marked, drv.STARTUP_TIMEOUT, 0.5,
                 describe=lambda: "%d pixels of the mark's colour, %d before" % (last["pixels"], marked_before))
    drv.xdotool(env, "key", "r")
    drv.wait_for("\"r\" to start the recorder with no click first (%s)" % tag, lambda: os.path.exists(scratch),
                 drv.STARTUP_TIMEOUT)
    log("%s: with no click, Tab showed the mark (%d pixels) and \"r\" started the recorder"
        % (tag, last["pixels"] - marked_before))


def test_saved_position_on_smaller_screen(session, app, wm, screen):
    """Positions saved on a 1920x1080 screen, started on a smaller one under
    wm: all of the window, its frame with the title bar included, lies on the
    screen's part the window manager leaves to windows. The last start on the
    larger of the two screens also checks the keyboard of a window nobody has
    clicked yet."""
    env = session.env
    start_window_manager(session, wm)
    for i, saved in enumerate(SAVED_POSITIONS):
        # Feedback protection on, as at a first start: the strip makes the
        # window taller than IceWM's work area at 1024x600.
        drv.write_properties(session.home, {"audioSetup": drv.JACK_SETUP, "shouldMuteInput": "1",
                                            "windowX": str(saved[0]), "windowY": str(saved[1])})
        run = start(session, app, "place-%s-%s-%d" % (wm, screen, i))
        drv.wait_for(wm + " to frame the window", lambda: frame_extents(env, run.window[0]), drv.STARTUP_TIMEOUT)
        x, y, w, h = wait_until_placed(run)
        left, right, top, bottom = frame_extents(env, run.window[0])
        outer = (x - left, y - top, w + left + right, h + top + bottom)
        ax, ay, aw, ah = work_area(env, screen)
        log("%s %s: saved at %d,%d, the frame at %d,%d %dx%d, the work area %d,%d %dx%d"
            % ((wm, screen) + saved + outer + (ax, ay, aw, ah)))
        if outer[0] < ax or outer[1] < ay or outer[0] + outer[2] > ax + aw or outer[1] + outer[3] > ay + ah:
            raise Failure("%s on %s: saved at %d,%d, the window's frame %d,%d %dx%d is not wholly on the screen's %d,%d %dx%d"
                          % ((wm, screen) + saved + outer + (ax, ay, aw, ah)))
        if i == len(SAVED_POSITIONS) - 1 and screen == PLACEMENT_SCREENS[0]:
            check_keyboard_without_click(run)
        close_through_window_manager(run)
        check_saved_and_exited(session, "saved at %d,%d under %s on %s" % (saved + (wm, screen)))


def test_display_lost(session, app, tool):
    """The X server goes away under the running program, moments after a knob
    was turned: the program saves the session and ends with code 0."""
    prepare_with_gain(session, tool, 2.0)
    start_openbox(session)
    run = start(session, app, "lost")
    wait_until_placed(run)
    turn_gain_up(run)
    for name, proc in session.procs.started:
        if name == "Xvfb":
            session.procs.stop(proc)
    try:
        code = run.proc.wait(drv.EXIT_TIMEOUT)
    except subprocess.TimeoutExpired:
        raise Failure("the program did not end within %.0f s of losing its display" % drv.EXIT_TIMEOUT)
    said = any("connection to the X display was lost" in line for line in run.log_lines())
    run.app_log.close()
    gain = saved_gain(session, tool)
    log("display lost: exit code %d, gain %.2f saved, %s" % (code, gain, "logged" if said else "not logged"))
    if code != 0:
        raise Failure("the program ended with code %d after losing its display" % code)
    if not said:
        raise Failure("the program's log does not tell of the lost display")
    if not gain > 2.5:
        raise Failure("the session was not saved when the display went (gain %.2f)" % gain)


LOSS_DELAYS = (0.05, 0.1, 0.2, 0.3, 0.5, 0.8)  # seconds from launch to the X server's end
LOSS_REPEATS = int(os.environ.get("KD_LOSS_REPEATS", "3"))  # more by hand


def test_display_lost_at_start(session, app, tool):
    """The X server goes away at moments of the start-up (before the program's
    first call to the display, while JUCE opens its own, while the window is
    made, once it shows), several times at each: the program ends by itself
    with code 0 or 1, never by a signal, says so on its terminal, and the
    settings file stays readable with the session that was saved."""
    prepare_with_gain(session, tool, 2.0)
    before = drv.read_properties(session.home)["filterState"]
    codes = {}
    for delay in LOSS_DELAYS:
        for repeat in range(LOSS_REPEATS):
            tag = "%.2f-%d" % (delay, repeat)
            env = dict(session.env, DISPLAY=drv.start_display(session.procs, session.work, "1280x800"))
            xvfb = session.procs.started[-1][1]
            with open(os.path.join(session.work, "app-start-%s.log" % tag), "w+") as out:
                proc = session.procs.start("application", [app], env=env, stdout=out, stderr=subprocess.STDOUT)
                time.sleep(delay)
                session.procs.stop(xvfb)
                try:
                    code = proc.wait(drv.EXIT_TIMEOUT)
                except subprocess.TimeoutExpired:
                    raise Failure("%s s: the program did not end within %.0f s of losing its display"
                                  % (tag, drv.EXIT_TIMEOUT))
                out.seek(0)
                said = out.read()
            codes.setdefault(delay, []).append(code)
            if code not in (0, 1):
                raise Failure("%s s: the program ended with %s after losing its display; it said: %s"
                              % (tag, "signal %d" % -code if code < 0 else "code %d" % code, said.strip()[-400:]))
            if "display" not in said.lower():
                raise Failure("%s s: the program ended with code %d without a word on its terminal" % (tag, code))
            # Readable, and the session it holds is the one saved before (no knob moved).
            state = drv.read_properties(session.home).get("filterState")
            if state is None or abs(saved_gain(session, tool) - 2.0) > 0.01:
                raise Failure("%s s: the settings file lost its state (before: %s...)" % (tag, before[:60]))
    log("display lost at start-up: exit codes %s" % ", ".join(
        "%.2f s: %s" % (d, "/".join(str(c) for c in codes[d])) for d in LOSS_DELAYS))


def set_desktop_scale(session, scale):
    """The desktop's scale as JUCE 7.0.5 reads it on Linux: GNOME's
    "scaling-factor" through gsettings where that is installed (here from a
    key file in the session's HOME), else the screen's dots per inch / 96 (the
    display runs at 192)."""
    folder = os.path.join(session.home, ".config", "glib-2.0", "settings")
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "keyfile"), "w") as f:
        f.write("[org/gnome/desktop/interface]\nscaling-factor=uint32 %d\n" % scale)
    session.env["GSETTINGS_BACKEND"] = "keyfile"


def test_display_scale_2(session, app):
    """A desktop of scale 2: the stored width is in logical pixels, so the
    window is twice as wide on the screen; its pictures are sharp, and it
    resizes."""
    env, work = session.env, session.work
    prepare(session)
    set_desktop_scale(session, 2)
    start_openbox(session)
    run = start(session, app, "scale2")
    # The scale is known once the window is on the display; the window may open
    # at scale 1 first.
    # Twice the face, or twice the first window of a scale-1 start (1008 x 747,
    # which the window manager's placement sometimes keeps).
    def twice(g):
        return (abs(g[2] - 2000) <= 2 and abs(g[3] - 2 * int(ASPECT * 1000)) <= 3) or (abs(g[2] - 2016) <= 2 and abs(g[3] - 1494) <= 3)
    wait_for_size(run, twice, "the window at twice the face's 1000 x %d" % int(ASPECT * 1000))
    shot, (x, y, w, h) = settled_capture(run, work, "scale2")
    log("scale 2: window %dx%d" % (w, h))
    # The same picture at scale 1 scaled up has the detail of 1000 pixels only.
    soft = os.path.join(work, "scale2-soft.png")
    magick(shot, "-resize", "50%", "-resize", "200%", soft)
    sharp_value, soft_value = sharpness(shot, w), sharpness(soft, w)
    log("scale 2: detail %.4f, the same at half resolution %.4f" % (sharp_value, soft_value))
    if sharp_value < 1.3 * soft_value:
        raise Failure("the face at scale 2 is not sharper than at half its resolution")
    # The face fills the window's width and is centred in its height when the
    # window manager kept a size of another shape; its corner is the face's.
    fx, fy, fw, fh = fitted_face(w, h)
    drv.drag(env, (x + fx + fw - CORNER, y + fy + fh - CORNER), -400, -300, steps=8)
    wait_for_size(run, lambda g: g[2] <= w - 200, "the window to shrink from the corner drag")
    close_through_window_manager(run)
    check_saved_and_exited(session, "scale 2")


def main():
    app, tool = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    failures = 0
    group = sys.argv[3] if len(sys.argv) > 3 else None
    desktop_runs = ("kd-wm-minimise-", "kd-wm-place-", "kd-wm-drag-", "kd-wm-late-", "kd-wm-lost")
    only = os.environ.get("KD_WM_ONLY")  # a run's name, to repeat one run by hand

    def run_test(name, *args, **kwargs):
        in_desktop = name.startswith(desktop_runs)
        if (only and only != name) or (group == "window" and in_desktop) or (group == "desktop" and not in_desktop):
            return 0
        return drv.run_test(name, *args, **kwargs)

    failures += run_test("kd-wm", "1920x1080", lambda s: test_resizing(s, app))
    for wm in WINDOW_MANAGERS:
        failures += run_test("kd-wm-minimise-" + wm, "1920x1080", lambda s: test_minimise_restore(s, app, wm))
    for wm in WINDOW_MANAGERS:
        for screen in PLACEMENT_SCREENS:
            failures += run_test("kd-wm-place-%s-%s" % (wm, screen), screen,
                                 lambda s: test_saved_position_on_smaller_screen(s, app, wm, screen))
    for wm in ("openbox", "fluxbox"):
        failures += run_test("kd-wm-drag-" + wm, "1280x800", lambda s: test_drag_past_minimum(s, app, wm))
        failures += run_test("kd-wm-late-" + wm, "1280x800",
                                 lambda s: test_started_before_window_manager(s, app, tool, wm),
                                 create_atoms=False, resets=True)
    failures += run_test("kd-wm-lost", "1280x800", lambda s: test_display_lost(s, app, tool))
    failures += run_test("kd-wm-lost-start", "1280x800", lambda s: test_display_lost_at_start(s, app, tool))
    failures += run_test("kd-wm-hidpi", "2560x1600", lambda s: test_display_scale_2(s, app), dpi=192)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
