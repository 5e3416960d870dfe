#!/usr/bin/env python3
"""End-to-end test of what the standalone application does with the user's files.

In one session (its own Xvfb and a JACK server with the dummy backend, a
temporary HOME) the application is started three times:
1. with a stored state it cannot take and a damaged "Settings.xml": the window
   appears and shows both messages, one after the other; after a quit both of the
   user's files are still there beside the fresh ones;
2. with a good state: the power switch is clicked, the change reaches the
   properties file on disk within seconds, and SIGKILL then loses nothing;
3. with the settings folder mounted read-only (a private mount namespace): the
   window tells the user, and the files stay as they were;
4. with a temporary file a killed save left and a Settings.xml beginning with a
   byte-order mark: the first goes, the second is read;
5. with the settings folder on a small filesystem that fills while it runs
   (a private mount namespace, as root): a quit is told before the window goes
   (the first close shows it in front of the failed automatic save's message),
   a quit by SIGTERM says it on stderr, and the next start tells the user;
6. with the settings folder turning read-only while it runs (a read-only mount
   stacked on it in a private mount namespace, as root): the same, and both
   say that the next start cannot tell of it either;
7. with the settings folder, where takes are recorded, on a small filesystem
   that fills during a take: the window says so at once, the recorder stops,
   and the take up to then is kept, a playable WAV, in the recordings folder;
8. with the settings folder deleted while it runs: the quit makes it again
   and writes both settings files.
Messages are dismissed by clicking their OK button where the picture of the
window shows it (a long path makes a card taller).
Drives the application with tests/common/app_driver.py; stops everything it starts.

usage: userdata_e2e.py APP STATE_TOOL
"""

import glob
import os
import shutil
import signal
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "common"))
sys.path.insert(0, os.path.join(HERE, "..", "product_editor"))
import app_driver as drv  # noqa: E402
import face_e2e as face  # noqa: E402
from app_driver import Failure, log, send_close_request  # noqa: E402

SHOWN = "Shown to the user: "
SAVE_TIMEOUT = 30.0  # seconds for a change to reach the disk on a busy machine


def product_folder(home):
    return os.path.dirname(drv.properties_path(home))


def shown_notices(run):
    return [line.split(SHOWN, 1)[1].strip() for line in run.log_lines() if SHOWN in line]


def wait_for_notice(run, count, words):
    """Waits until count messages were shown, one of them holding every one of words."""
    def shown():
        run.check_running()
        notices = shown_notices(run)
        return len(notices) >= count and any(all(w in n for w in words) for n in notices)

    drv.wait_for("message %d naming %s" % (count, ", ".join(words)), shown, drv.STARTUP_TIMEOUT,
                 describe=lambda: "shown: %s" % shown_notices(run))
    log("shown: " + " | ".join(shown_notices(run)))


def click_ok(session, run):
    """Clicks OK on the message on screen, where the picture of the window
    shows it: the card grows with its message (a long path makes it taller
    and moves its button down)."""
    run.oks = getattr(run, "oks", 0) + 1
    name = "ok-%s-%d" % (run.tag, run.oks)
    drv.click(session.env, drv.find_message_button(session.env, session.work, run.window, name))


def dismiss_notice(session, run):
    """Clicks OK on the message on screen and waits until the face under it shows
    again (the power switch's part of the window changes)."""
    area = face.editor_rect(run.window, face.POWER_SWITCH)
    covered = drv.steady_picture(session.env, session.work, "covered-" + run.tag, area)
    click_ok(session, run)
    drv.steady_picture(session.env, session.work, "uncovered-" + run.tag, area, differs_from=covered)


def power_saved_in(path, tool):
    """Whether the processor state in the properties file at path has the power on."""
    import xml.etree.ElementTree as ET
    state = {v.get("name"): v.get("val") for v in ET.parse(path).getroot().findall("VALUE")}.get("filterState", "")
    return float(drv.state_tool(tool, "read", state, "Bypass")[0]) > 0.5


def settle_saves(session, run, tool, path):
    """Turns the power switch and waits until the properties file at path holds
    the change. That save carries whatever the start still had to save (a
    start saves a few seconds in, later on a busy machine, and only when
    something differs from the file); after it nothing is due until the next
    change, so the folder can be made full or read-only under a quiet program."""
    was = power_saved_in(path, tool)
    face.click_switch(session, run.window, face.POWER_SWITCH, "power-switch-settle-" + run.tag)
    drv.wait_for("the power switch's change in %s" % os.path.basename(path),
                 lambda: run.check_running() and power_saved_in(path, tool) != was, drv.STARTUP_TIMEOUT)


def damaged_files(session, app):
    home = session.home
    folder = product_folder(home)
    os.makedirs(folder, exist_ok=True)
    stored = "not base64 at all"
    drv.write_properties(home, {"audioSetup": drv.JACK_SETUP, "shouldMuteInput": "0", "filterState": stored})
    damaged_xml = b'<?xml version="1.0"?>\n<OrvixT_Amber100 rec-ogg-format="1'
    with open(os.path.join(folder, "Settings.xml"), "wb") as f:
        f.write(damaged_xml)

    run = drv.AppRun(session, app)
    run.start("damaged")
    # Both messages, one after the other: "OK" on the first shows the second.
    wait_for_notice(run, 1, [])
    drv.screenshot(session.env, os.path.join(session.work, "damaged-1.png"))
    click_ok(session, run)
    wait_for_notice(run, 2, ["Settings.xml", "Settings.unreadable.xml"])
    wait_for_notice(run, 2, ["saved state", drv.PRODUCT + ".unreadable.settings"])
    drv.screenshot(session.env, os.path.join(session.work, "damaged-2.png"))
    run.close_with_request()

    kept = drv.read_properties(home).get("filterState")
    copy = os.path.join(folder, drv.PRODUCT + ".unreadable.settings")
    if not os.path.exists(copy):
        raise Failure("the refused state was not kept: " + ", ".join(sorted(os.listdir(folder))))
    import xml.etree.ElementTree as ET
    values = {v.get("name"): v.get("val") for v in ET.parse(copy).getroot().findall("VALUE")}
    if values.get("filterState") != stored:
        raise Failure("the kept copy does not hold the stored state as it was")
    if kept == stored:
        raise Failure("the running state was not saved after the refused one was kept")
    with open(os.path.join(folder, "Settings.unreadable.xml"), "rb") as f:
        if f.read() != damaged_xml:
            raise Failure("the damaged Settings.xml was not kept byte for byte")
    log("damaged files kept: " + ", ".join(sorted(n for n in os.listdir(folder) if ".unreadable" in n)))


def killed_after_a_change(session, app, tool):
    home = session.home
    shutil.rmtree(product_folder(home), ignore_errors=True)
    drv.write_properties(home, {"audioSetup": drv.JACK_SETUP, "shouldMuteInput": "0",
                                "filterState": drv.state_tool(tool, "make", "Bypass=1")[0]})

    def power_on_disk():
        try:
            state = drv.read_properties(home).get("filterState", "")
        except Exception:  # a half-written file would fail here; it must never be seen
            raise Failure("the properties file on disk is not readable XML")
        return float(drv.state_tool(tool, "read", state, "Bypass")[0]) > 0.5

    run = drv.AppRun(session, app)
    run.start("kill")
    time.sleep(2.0)  # the window paints after it is mapped
    clicked = time.monotonic()
    drv.click(session.env, face.editor_point(run.window, face.POWER_SWITCH, 0.5, 0.3))
    drv.wait_for("the power change on disk", lambda: not power_on_disk(), SAVE_TIMEOUT, 0.5)
    log("the change reached the disk %.1f s after the click" % (time.monotonic() - clicked))

    run.proc.send_signal(signal.SIGKILL)
    run.proc.wait(drv.EXIT_TIMEOUT)
    run.app_log.close()
    if power_on_disk():
        raise Failure("the change was lost with SIGKILL")
    leftovers = glob.glob(os.path.join(product_folder(home), "*_temp*"))
    if leftovers:
        raise Failure("temporary files left behind: " + ", ".join(leftovers))
    drv.restart_jack(session.procs, session.work, session.env)


def read_only_folder(session, app):
    folder = product_folder(session.home)
    as_root = os.geteuid() == 0
    probe = subprocess.run(["unshare", "-m" if as_root else "-rm", "true"], capture_output=True)
    if probe.returncode != 0:
        log("read-only folder: skipped, no private mount namespace here: " + probe.stderr.decode().strip())
        return

    before = {n: open(os.path.join(folder, n), "rb").read() for n in os.listdir(folder)
              if os.path.isfile(os.path.join(folder, n))}
    wrapper = os.path.join(session.work, "read-only-folder.sh")
    with open(wrapper, "w") as f:
        f.write('#!/bin/sh\nset -e\nmount --bind "%s" "%s"\nmount -o remount,bind,ro "%s"\nexec "%s"\n'
                % (folder, folder, folder, app))
    os.chmod(wrapper, 0o755)
    launcher = os.path.join(session.work, "read-only-launch.sh")
    with open(launcher, "w") as f:
        f.write('#!/bin/sh\nexec unshare %s "%s"\n' % ("-m" if as_root else "-rm", wrapper))
    os.chmod(launcher, 0o755)

    run = drv.AppRun(session, launcher)
    run.start("read-only")
    wait_for_notice(run, 1, ["cannot be written to"])
    time.sleep(1.0)  # the window paints after it is mapped; the picture is for a look by hand
    drv.screenshot(session.env, os.path.join(session.work, "read-only.png"))
    run.close_with_request()

    after = {n: open(os.path.join(folder, n), "rb").read() for n in os.listdir(folder)
             if os.path.isfile(os.path.join(folder, n))}
    if after != before:
        raise Failure("the read-only folder changed: " + ", ".join(sorted(set(after) ^ set(before))))


def full_disk_at_quit(session, app, tool):
    """The settings folder on a small filesystem that fills while the program
    runs: a quit from the window says the session could not be saved before
    the window goes (a second request ends it), a quit by SIGTERM says it on
    stderr, both name the file and the error in the log, and the next start,
    with room again, tells the user the last session's changes were lost."""
    if os.geteuid() != 0:
        log("full disk: skipped, mounting a small filesystem needs root")
        return
    home = session.home
    folder = product_folder(home)
    shutil.rmtree(folder, ignore_errors=True)
    # A large value makes every save need more room than is left.
    drv.write_properties(home, {"audioSetup": drv.JACK_SETUP, "shouldMuteInput": "0",
                                "filterState": drv.state_tool(tool, "make", "Bypass=0")[0],
                                "padding": "p" * 1000000})
    stage = os.path.join(session.work, "full-disk-stage")
    shutil.rmtree(stage, ignore_errors=True)
    shutil.copytree(folder, stage)
    script = 'mount -t tmpfs -o size=4m kd-full "$0" && cp -a "$1"/. "$0"/ && echo ready && exec sleep 3600'
    holder = session.procs.start("full-disk namespace", ["unshare", "-m", "--propagation", "private",
                                                         "sh", "-c", script, folder, stage],
                                 stdout=subprocess.PIPE)
    if holder.stdout.readline().strip() != b"ready":
        log("full disk: skipped, no private mount namespace with a small filesystem here")
        return
    inside = "/proc/%d/root%s" % (holder.pid, folder)
    launcher = os.path.join(session.work, "full-disk-launch.sh")
    with open(launcher, "w") as f:
        f.write('#!/bin/sh\nexec nsenter -t %d -m "%s"\n' % (holder.pid, app))
    os.chmod(launcher, 0o755)
    log_file = os.path.join(inside, os.path.basename(drv.log_path(home)))
    properties = os.path.join(inside, os.path.basename(drv.properties_path(home)))
    filler = os.path.join(inside, "filler")

    def fill():
        """Leaves 128 KiB: room for the log, none for a save."""
        st = os.statvfs(inside)
        free = st.f_bavail * st.f_frsize
        with open(filler, "ab") as f:
            f.write(b"\0" * max(0, free - 128 * 1024))
        log("the settings folder's filesystem is full: %d KiB left" % (os.statvfs(inside).f_bavail * st.f_frsize // 1024))

    def change_and_fill(run):
        settle_saves(session, run, tool, properties)
        fill()
        with open(properties, "rb") as f:
            run.before = f.read()
        face.click_switch(session, run.window, face.POWER_SWITCH, "power-switch-" + run.tag)

    def said_in_log(run):
        text = "".join(run.log_lines())
        return os.path.basename(properties) in text and "No space left on device" in text

    # A quit from the window: told before the window goes; the next request ends it.
    run = drv.AppRun(session, launcher, log_file)
    run.start("full-disk-window")
    change_and_fill(run)
    quit_told_in_window(session, run, ["No space left on device", os.path.basename(properties), "Make room on its disk"])
    drv.screenshot(session.env, os.path.join(session.work, "full-disk.png"))
    run.close_with_request()
    if not said_in_log(run):
        raise Failure("the log does not name the file and the error")
    with open(properties, "rb") as f:
        if f.read() != run.before:
            raise Failure("the properties file changed although it could not be written")

    # A quit by signal: said on stderr. With room at the start, which tells of
    # the last session's lost changes first.
    os.remove(filler)
    run = drv.AppRun(session, launcher, log_file)
    run.start("full-disk-signal")
    wait_for_notice(run, 1, ["last session", "No space left on device"])
    dismiss_notice(session, run)
    change_and_fill(run)
    run.close_with_sigterm()
    if "No space left on device" not in run.terminal_output():
        raise Failure("a quit by signal did not say on stderr that the session was not saved: "
                      + run.terminal_output()[-400:])
    if not said_in_log(run):
        raise Failure("the log does not name the file and the error after a quit by signal")

    # Room again: the next start tells of the lost changes, once.
    os.remove(filler)
    run = drv.AppRun(session, launcher, log_file)
    run.start("full-disk-next")
    wait_for_notice(run, 1, ["last session", "No space left on device"])
    run.close_with_request()
    session.procs.stop(holder)
    drv.restart_jack(session.procs, session.work, session.env)


def private_namespace(session, tag, script="true", *args):
    """A process holding a private mount namespace, after script (sh, its
    arguments as $0, $1, ...) ran in it; None where none can be made."""
    holder = session.procs.start(tag + " namespace",
                                 ["unshare", "-m", "--propagation", "private", "sh", "-c",
                                  script + ' && echo ready && exec sleep 3600'] + list(args),
                                 stdout=subprocess.PIPE)
    if holder.stdout.readline().strip() != b"ready":
        session.procs.stop(holder)
        return None
    return holder


def launcher_in(session, holder, name, app):
    launcher = os.path.join(session.work, name + "-launch.sh")
    with open(launcher, "w") as f:
        f.write('#!/bin/sh\nexec nsenter -t %d -m "%s"\n' % (holder.pid, app))
    os.chmod(launcher, 0o755)
    return launcher


def log_elsewhere(session, folder, name):
    """The application's log in the settings folder made a link to a file on
    another disk, so that what the program logs is kept while the folder
    refuses writes. Returns that file."""
    outside = os.path.join(session.work, name + ".log")
    open(outside, "w").close()
    inside = os.path.join(folder, os.path.basename(drv.log_path(session.home)))
    if os.path.lexists(inside):
        os.remove(inside)
    os.symlink(outside, inside)
    return outside


def quit_told_in_window(session, run, words):
    """With the automatic save's failure on screen (the change just made could
    not be written), one close request leaves the window up and shows the
    quit's own message, holding every one of words and "quit again", in
    place of the message on screen: nothing is clicked first."""
    autosave = ["Your settings could not be saved", "will be lost when the program ends"]
    wait_for_notice(run, 1, autosave)
    shown_before = len(shown_notices(run))
    send_close_request(session.env["DISPLAY"], run.window[0])
    words = words + ["quit again"]
    drv.wait_for("the quit's own message, shown at the first close (%s)" % ", ".join(words),
                 lambda: run.check_running() and any(all(w in n for w in words) for n in shown_notices(run)[shown_before:]),
                 drv.STARTUP_TIMEOUT, describe=lambda: "shown: %s" % shown_notices(run))
    log("shown: " + " | ".join(shown_notices(run)))
    run.check_running()  # the window stays while the message is up


def read_only_during_the_session(session, app, tool):
    """The settings folder turns read-only while the program runs: a quit from
    the window says, before the window goes, that the session could not be
    saved and why, and that the next start cannot tell of it either (a second
    request ends it); a quit by SIGTERM says the same on stderr. Both end with
    exit 0, and the files are as they were."""
    if os.geteuid() != 0:
        log("read-only during the session: skipped, mounting needs root")
        return
    home = session.home
    folder = product_folder(home)
    shutil.rmtree(folder, ignore_errors=True)
    drv.write_properties(home, {"audioSetup": drv.JACK_SETUP, "shouldMuteInput": "0",
                                "filterState": drv.state_tool(tool, "make", "Bypass=0")[0]})
    holder = private_namespace(session, "read-only-later")
    if holder is None:
        log("read-only during the session: skipped, no private mount namespace here")
        return
    launcher = launcher_in(session, holder, "read-only-later", app)
    app_log = log_elsewhere(session, folder, "read-only-later")

    def read_only(on):
        # A read-only mount stacked on the folder: the program's open files
        # (its log's link target, its lock) stay as they were.
        script = 'mount --bind "$0" "$0" && mount -o remount,bind,ro "$0"' if on else 'umount "$0"'
        subprocess.run(["nsenter", "-t", str(holder.pid), "-m", "sh", "-c", script, folder], check=True, timeout=30)

    def change_then_read_only(run):
        settle_saves(session, run, tool, drv.properties_path(home))
        read_only(True)
        run.before = open(drv.properties_path(home), "rb").read()
        face.click_switch(session, run.window, face.POWER_SWITCH, "power-switch-" + run.tag)

    words = ["Read-only file system", "next start cannot tell"]

    # A quit from the window: told before the window goes; the next request ends it.
    run = drv.AppRun(session, launcher, app_log)
    run.start("read-only-later-window")
    change_then_read_only(run)
    quit_told_in_window(session, run, words + ["Make its folder writable"])
    drv.screenshot(session.env, os.path.join(session.work, "read-only-later.png"))
    run.close_with_request()
    read_only(False)
    if open(drv.properties_path(home), "rb").read() != run.before:
        raise Failure("the properties file changed although the folder was read-only")

    # A quit by signal: said on stderr, the same words.
    run = drv.AppRun(session, launcher, app_log)
    run.start("read-only-later-signal")
    change_then_read_only(run)
    run.close_with_sigterm()
    read_only(False)
    said = run.terminal_output()
    if not all(w in said for w in words):
        raise Failure("a quit by signal did not say on stderr that the session was not saved, nor that the next start"
                      " cannot tell of it: " + said[-600:])
    session.procs.stop(holder)
    os.remove(os.path.join(folder, os.path.basename(drv.log_path(home))))
    drv.restart_jack(session.procs, session.work, session.env)


def folder_deleted_during_the_session(session, app, tool):
    """The whole settings folder deleted while the program runs (nothing
    changed after it): the quit makes it again and writes both settings
    files into it, the preferences as they were and the session's state, at
    the first close."""
    home = session.home
    folder = product_folder(home)
    shutil.rmtree(folder, ignore_errors=True)
    drv.write_properties(home, {"audioSetup": drv.JACK_SETUP, "shouldMuteInput": "0",
                                "filterState": drv.state_tool(tool, "make", "Bypass=1")[0]})
    with open(os.path.join(folder, "Settings.xml"), "w") as f:
        f.write('<?xml version="1.0" encoding="UTF-8"?>\n<OrvixT_Amber100 rec-ogg-format="1"/>\n')
    app_log = log_elsewhere(session, folder, "folder-deleted")

    run = drv.AppRun(session, app, app_log)
    run.start("folder-deleted")
    settle_saves(session, run, tool, drv.properties_path(home))
    shutil.rmtree(folder)
    log("the settings folder was deleted")
    run.close_with_request()

    settings_xml = os.path.join(folder, "Settings.xml")
    for path in (settings_xml, drv.properties_path(home)):
        if not os.path.isfile(path):
            raise Failure("%s was not written again at quit: the folder holds %s"
                          % (os.path.basename(path), sorted(os.listdir(folder)) if os.path.isdir(folder) else "nothing"))
    import xml.etree.ElementTree as ET
    if ET.parse(settings_xml).getroot().get("rec-ogg-format") != "1":
        raise Failure("Settings.xml written again at quit lost the preferences")
    if power_saved_in(drv.properties_path(home), tool):  # turned off by settle_saves
        raise Failure("the properties file written again at quit lost the session's state")


def record_button(window):
    """The record button on the face's bottom row."""
    ex, ey, ew, eh = face.editor_area(window)
    return int(ex + 0.69 * ew), int(ey + 0.97 * eh)


def disk_fills_during_a_take(session, app, tool):
    """The settings folder, where takes are recorded, on a small filesystem that
    fills during a take: the window says so at once (the log's time of the
    message, against the fill), the recorder stops, and the take up to then
    is kept in the recordings folder (another disk here) as a playable WAV
    whose header says every sample in it."""
    if os.geteuid() != 0:
        log("full disk during a take: skipped, mounting a small filesystem needs root")
        return
    home = session.home
    folder = product_folder(home)
    shutil.rmtree(folder, ignore_errors=True)
    takes = os.path.join(home, "Documents", "Kalder Digital", "_Riff ideas")
    shutil.rmtree(takes, ignore_errors=True)
    drv.write_properties(home, {"audioSetup": drv.JACK_SETUP, "shouldMuteInput": "0",
                                "filterState": drv.state_tool(tool, "make", "Bypass=1")[0]})
    stage = os.path.join(session.work, "take-full-disk-stage")
    shutil.rmtree(stage, ignore_errors=True)
    shutil.copytree(folder, stage)
    holder = private_namespace(session, "take-full-disk", 'mount -t tmpfs -o size=4m kd-take-full "$0" && cp -a "$1"/. "$0"/',
                               folder, stage)
    if holder is None:
        log("full disk during a take: skipped, no private mount namespace with a small filesystem here")
        return
    inside = "/proc/%d/root%s" % (holder.pid, folder)
    launcher = launcher_in(session, holder, "take-full-disk", app)
    app_log = log_elsewhere(session, inside, "take-full-disk")
    scratch = os.path.join(inside, "TmpRec.wav")
    filler = os.path.join(inside, "filler")

    run = drv.AppRun(session, launcher, app_log)
    run.start("take-full-disk")
    # The start's own save out of the way: failing on the full disk, its message
    # would come before the take's.
    settle_saves(session, run, tool, os.path.join(inside, os.path.basename(drv.properties_path(home))))
    drv.click(session.env, record_button(run.window))
    drv.wait_for("the take under way", lambda: os.path.exists(scratch) and os.path.getsize(scratch) > 200000,
                 drv.STARTUP_TIMEOUT)

    # Full: not a byte left for the take.
    st = os.statvfs(inside)
    with open(filler, "wb") as f:
        try:
            f.write(b"\0" * (st.f_bavail * st.f_frsize))
        except OSError:
            pass
    filled = time.monotonic()
    words = ["The recording stopped", "No space left on device"]
    drv.wait_for("the message that the take stopped",
                 lambda: run.check_running() and any(all(w in n for w in words) for n in shown_notices(run)),
                 30.0, interval=0.05, describe=lambda: "shown: %s" % shown_notices(run))
    told = time.monotonic() - filled
    log("the window said the take stopped %.2f s after the disk filled" % told)
    drv.screenshot(session.env, os.path.join(session.work, "take-full-disk.png"))
    if told > 1.5:  # a flush of the take's stream (a third of a second), the check (a tenth), the poll
        raise Failure("the take's failure was told %.2f s after the disk filled" % told)
    if not any("it was stopped" in line for line in run.log_lines()):
        raise Failure("the recorder was not stopped")

    # Kept in the recordings folder, and the next message says where.
    click_ok(session, run)
    wait_for_notice(run, 2, ["The take that stopped was kept as", "_Riff ideas"])
    kept = sorted(os.listdir(takes))
    if len(kept) != 1 or not kept[0].startswith("riff_") or not kept[0].endswith(".wav"):
        raise Failure("the recordings folder holds %s, expected the take" % kept)
    path = os.path.join(takes, kept[0])
    import wave
    with wave.open(path, "rb") as w:
        frames, width, rate = w.getnframes(), w.getsampwidth(), w.getframerate()
    size = os.path.getsize(path)
    log("the take kept: %s, %d frames at %d Hz, %d bytes" % (kept[0], frames, rate, size))
    if frames < rate // 4 or 104 + frames * width != size:
        raise Failure("the kept take's header says %d frames; the file holds %d bytes" % (frames, size))
    if os.path.exists(scratch):
        raise Failure("the take is still the scratch file")

    os.remove(filler)  # room again, so the quit saves
    run.close_with_request()
    session.procs.stop(holder)
    drv.restart_jack(session.procs, session.work, session.env)


def leftovers_and_byte_order_mark(session, app):
    """A temporary file a killed save left beside the properties file goes at
    the next start (a file that only looks like one stays), and a Settings.xml
    with a byte-order mark is read, not set aside."""
    home = session.home
    folder = product_folder(home)
    shutil.rmtree(folder, ignore_errors=True)
    drv.write_properties(home, {"audioSetup": drv.JACK_SETUP, "shouldMuteInput": "0"})
    left = os.path.join(folder, drv.PRODUCT + "_temp5e3a91c0.settings")
    similar = os.path.join(folder, drv.PRODUCT + "_temp-notes.settings")
    for path in (left, similar):
        with open(path, "w") as f:
            f.write("<PROPERTIES/>")
    with open(os.path.join(folder, "Settings.xml"), "wb") as f:
        f.write(b'\xef\xbb\xbf<?xml version="1.0" encoding="UTF-8"?>\n<OrvixT_Amber100 rec-ogg-format="1"/>\n')

    run = drv.AppRun(session, app)
    run.start("leftovers")
    run.close_with_request()
    # All the run told, posted or shown, read once it has ended.
    notices = [line.split(marker, 1)[1].strip() for line in run.log_lines()
               for marker in (SHOWN, "Notice for the user: ") if marker in line]
    if os.path.exists(left):
        raise Failure("the temporary file of an unfinished save is still there")
    if not os.path.exists(similar):
        raise Failure("a file that only looks like a temporary one was removed")
    if os.path.exists(os.path.join(folder, "Settings.unreadable.xml")):
        raise Failure("Settings.xml with a byte-order mark was set aside")
    if any("Settings.xml" in n for n in notices):
        raise Failure("Settings.xml with a byte-order mark was refused: " + " | ".join(notices))


def test(session, app, tool):
    damaged_files(session, app)
    killed_after_a_change(session, app, tool)
    read_only_folder(session, app)
    leftovers_and_byte_order_mark(session, app)
    full_disk_at_quit(session, app, tool)
    read_only_during_the_session(session, app, tool)
    disk_fills_during_a_take(session, app, tool)
    folder_deleted_during_the_session(session, app, tool)
    log("user data end-to-end test passed")


def main():
    app, tool = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    return drv.run_test("kd-userdata", "1920x1080", lambda session: test(session, app, tool))


if __name__ == "__main__":
    sys.exit(main())
