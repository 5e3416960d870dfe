#!/usr/bin/env python3
"""End-to-end test of the start of the application with an unsaved take of an
earlier session beside its marker, and with no audio device at all.

One session (its own Xvfb and a JACK server with the dummy backend, a
temporary HOME); each row of CASES starts the application once, from a
settings folder prepared for it, and checks what the window said and where the
take is afterwards. Where a row needs a small filesystem for the take folder
(~/Documents) or a read-only one, the application runs in a private mount
namespace that mounts it; a report of that folder is written there when the
application has ended. Rows that need a mount are skipped where no private
mount namespace can be made.

usage: startup_rescue_e2e.py APP
"""

import os
import shutil
import signal
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "common"))
import app_driver as drv  # noqa: E402
from app_driver import Failure, log  # noqa: E402

SHOWN = "Shown to the user: "
MB = 1024 * 1024
GB = 1024 * MB


def maker_folder(home):
    """Where the scratch take and its marker live: the settings folder."""
    return os.path.dirname(drv.properties_path(home))


def documents(home):
    return os.path.join(home, "Documents")


def take_folder(home):
    return os.path.join(documents(home), "Kalder Digital", "_Riff ideas")


def scratch(home):
    return os.path.join(maker_folder(home), "TmpRec.wav")


def marker(home):
    return os.path.join(maker_folder(home), "TmpRec.unsaved")


def write_take(path, size):
    """A WAV header and then nothing (a sparse file of size bytes)."""
    with open(path, "wb") as f:
        f.write(b"RIFF" + (36).to_bytes(4, "little") + b"WAVEfmt ")
        f.truncate(size)


#==============================================================================
# What each row puts where the take should be

def fifo_take(home):
    os.mkfifo(scratch(home))


def dev_zero_take(home):
    os.symlink("/dev/zero", scratch(home))


def sized_take(size):
    return lambda home: write_take(scratch(home), size)


STALE_SAID, STALE_HELD = 193440, 209760  # frames: 4.03 s in the header, 4.37 s on disk


def stale_samples():
    return bytes((i * 7 + (i >> 8)) & 255 for i in range(2 * STALE_HELD + 1))


def stale_header_take(home):
    """A take as the recorder leaves it when killed between two header
    refreshes (its writer's layout: RIFF, JUNK, fmt, data; mono 16-bit at
    48 kHz): the header says 4.03 s, the file holds 4.37 s and half a frame."""
    le = lambda v, n: v.to_bytes(n, "little")
    header = (b"RIFF" + le(96 + 2 * STALE_SAID, 4) + b"WAVE" + b"JUNK" + le(52, 4) + bytes(52)
              + b"fmt " + le(16, 4) + le(1, 2) + le(1, 2) + le(48000, 4) + le(96000, 4) + le(2, 2) + le(16, 2)
              + b"data" + le(2 * STALE_SAID, 4))
    with open(scratch(home), "wb") as f:
        f.write(header + stale_samples())


def after_header_mended(session, report):
    files = listing(take_folder(session.home))
    if len(files) != 1:
        raise Failure("the take folder holds %s, expected one take" % files)
    path = os.path.join(take_folder(session.home), files[0][0])
    import wave
    with wave.open(path, "rb") as w:
        frames = w.getnframes()
    with open(path, "rb") as f:
        data = f.read()
    if frames != STALE_HELD or len(data) != 104 + 2 * STALE_HELD or data[104:] != stale_samples()[:2 * STALE_HELD]:
        raise Failure("the kept take's header says %d frames in %d bytes; the take held %d whole frames"
                      % (frames, len(data), STALE_HELD))
    log("the kept take's header says %.2f s, every whole frame" % (frames / 48000.0))


def read_only_take_folder(home):
    os.makedirs(take_folder(home), exist_ok=True)
    write_take(scratch(home), 1 * MB)


# name, prepare(home), mount of ~/Documents (None, ("tmpfs", MiB) or "read-only"),
# words the window shows, the check afterwards.
def after_not_a_take(kind):
    def check(session, report):
        path = scratch(session.home)
        if kind == "fifo" and not os.path.exists(path):
            raise Failure("the named pipe was removed")
        if kind == "link" and os.readlink(path) != "/dev/zero":
            raise Failure("the link to /dev/zero was changed")
        if report["used_kib"] > 1024:
            raise Failure("the take folder's disk was filled: %d KiB used" % report["used_kib"])
        if report["files"]:
            raise Failure("files were written into the take folder: %s" % report["files"])
    return check


def after_moved(size, across):
    def check(session, report):
        if os.path.lexists(scratch(session.home)):
            raise Failure("the original take is still in the settings folder")
        if os.path.exists(marker(session.home)):
            raise Failure("the marker stayed")
        files = report["files"] if across else listing(take_folder(session.home))
        takes = [(n, s) for n, s in files if n.startswith("riff_") and n.endswith(".wav")]
        if len(files) != 1 or len(takes) != 1 or takes[0][1] != size:
            raise Failure("the take folder holds %s, expected one take of %d bytes" % (files, size))
    return check


def after_kept_aside(size):
    def check(session, report):
        aside = [(n, s) for n, s in listing(maker_folder(session.home)) if n.startswith("TmpRec unsaved ")]
        if len(aside) != 1 or aside[0][1] != size:
            raise Failure("the settings folder holds %s, expected the take of %d bytes kept aside"
                          % (listing(maker_folder(session.home)), size))
        if os.path.lexists(scratch(session.home)):
            raise Failure("the take is still the scratch file")
        if report is not None and report["files"]:
            raise Failure("files were left in the take folder: %s" % report["files"])
    return check


CASES = [
    ("named pipe as the take", fifo_take, ("tmpfs", 16), ["TmpRec.wav", "not an ordinary file"], after_not_a_take("fifo")),
    ("link to /dev/zero as the take", dev_zero_take, ("tmpfs", 16), ["TmpRec.wav", "not an ordinary file"],
     after_not_a_take("link")),
    ("2 GiB take on the same filesystem", sized_take(2 * GB + 4096), None, ["was kept as", "_Riff ideas"],
     after_moved(2 * GB + 4096, False)),
    ("40 MiB take across filesystems", sized_take(40 * MB), ("tmpfs", 64), ["was kept as", "_Riff ideas"],
     after_moved(40 * MB, True)),
    ("100 MiB take larger than the take folder's disk", sized_take(100 * MB), ("tmpfs", 64),
     ["larger than the free space", "TmpRec unsaved"], after_kept_aside(100 * MB)),
    ("take whose header is behind its samples", stale_header_take, None, ["was kept as", "_Riff ideas"],
     after_header_mended),
    ("read-only take folder", read_only_take_folder, "read-only", ["cannot be written to", "It is kept as", "TmpRec unsaved"],
     after_kept_aside(1 * MB)),
    # Under a file-size limit (prlimit --fsize) the copy's growth past it is a
    # refused write, as on a full disk, not the end of the program by SIGXFSZ.
    ("40 MiB take across filesystems under a 20 MiB file-size limit", sized_take(40 * MB), ("tmpfs", 64, 20 * MB),
     ["File too large", "It is kept as", "TmpRec unsaved"], after_kept_aside(40 * MB)),
]


def listing(folder):
    """(name, size) of every file under folder, hidden ones too."""
    found = []
    for root, _, names in os.walk(folder):
        for n in names:
            found.append((n, os.lstat(os.path.join(root, n)).st_size))
    return sorted(found)


#==============================================================================
# Running the application with a private take folder

def private_mounts_work():
    as_root = os.geteuid() == 0
    probe = subprocess.run(["unshare", "-m" if as_root else "-rm", "true"], capture_output=True)
    return probe.returncode == 0


def launcher_for(session, app, mount, tag):
    """A script that runs the application in a private mount namespace with
    ~/Documents mounted as asked (a tmpfs of mount[1] MiB, with a file-size
    limit of mount[2] bytes on the application when given, or read-only),
    passes SIGTERM on, and writes what the take folder holds and how full its
    disk is once the application has ended."""
    docs = documents(session.home)
    os.makedirs(docs, exist_ok=True)
    report = os.path.join(session.work, "report-%s.txt" % tag)
    if mount[0] == "tmpfs":
        setup = 'mount -t tmpfs -o size=%dm tmpfs "%s"\n' % (mount[1], docs)
    else:
        setup = 'mount --bind "%s" "%s"\nmount -o remount,bind,ro "%s"\n' % (docs, docs, docs)
    limited = 'prlimit --fsize=%d ' % mount[2] if isinstance(mount, tuple) and len(mount) > 2 else ""
    inner = os.path.join(session.work, "inner-%s.sh" % tag)
    with open(inner, "w") as f:
        f.write('#!/bin/sh\nset -e\n%sset +e\n%s"%s" &\npid=$!\ntrap \'kill -TERM $pid\' TERM INT\n'
                'wait $pid; code=$?\nwhile kill -0 $pid 2>/dev/null; do wait $pid; code=$?; done\n'
                'df -k "%s" | tail -1 > "%s"\nfind "%s" -type f -printf "%%s %%f\\n" >> "%s"\nexit $code\n'
                % (setup, limited, app, docs, report, docs, report))
    os.chmod(inner, 0o755)
    outer = os.path.join(session.work, "launch-%s.sh" % tag)
    with open(outer, "w") as f:
        f.write('#!/bin/sh\nexec unshare %s "%s"\n' % ("-m" if os.geteuid() == 0 else "-rm", inner))
    os.chmod(outer, 0o755)
    return outer, report


def read_report(path):
    with open(path) as f:
        lines = f.read().splitlines()
    used = int(lines[0].split()[2])
    files = sorted((line.split(" ", 1)[1], int(line.split(" ", 1)[0])) for line in lines[1:] if line)
    return {"used_kib": used, "files": files}


def shown_notices(run):
    return [line.split(SHOWN, 1)[1].strip() for line in run.log_lines() if SHOWN in line]


def wait_for_notice(run, words):
    def shown():
        run.check_running()
        return any(all(w in n for w in words) for n in shown_notices(run))

    drv.wait_for("a message naming %s" % ", ".join(words), shown, drv.STARTUP_TIMEOUT,
                 describe=lambda: "shown: %s" % shown_notices(run))
    log("shown: " + " | ".join(shown_notices(run)))


def reset_home(session):
    for folder in (os.path.join(session.home, ".config"), documents(session.home)):
        shutil.rmtree(folder, ignore_errors=True)
    drv.write_properties(session.home, {"audioSetup": drv.JACK_SETUP, "shouldMuteInput": "1"})


def take_row(session, app, row, index):
    name, prepare, mount, words, check = row
    log("---- " + name)
    reset_home(session)
    os.makedirs(maker_folder(session.home), exist_ok=True)
    prepare(session.home)
    with open(marker(session.home), "w") as f:
        f.write("A take in TmpRec.wav is not saved yet.\n")

    program, report_path = app, None
    if mount is not None:
        if not private_mounts_work():
            log("%s: skipped, no private mount namespace here" % name)
            return
        program, report_path = launcher_for(session, app, mount, "row%d" % index)

    run = drv.AppRun(session, program)
    started = time.monotonic()
    run.start("row%d" % index)
    log("%s: window after %.1f s" % (name, time.monotonic() - started))
    wait_for_notice(run, words)

    asked = time.monotonic()
    run.close_with_sigterm()
    log("%s: quit %.1f s after SIGTERM" % (name, time.monotonic() - asked))

    check(session, read_report(report_path) if report_path else None)
    log("%s: passed" % name)


def no_audio_device(session, app):
    """No JACK server (the stored set-up names JACK) and ALSA given a configuration
    of nothing: the window says no device could be opened and names Settings."""
    log("---- no audio device")
    reset_home(session)
    empty_alsa = os.path.join(session.work, "alsa-nothing.conf")
    open(empty_alsa, "w").close()
    env = dict(session.env, JACK_DEFAULT_SERVER="kd_no_server_%d" % os.getpid(), ALSA_CONFIG_PATH=empty_alsa)

    run = drv.AppRun(session, app)
    run.env = env
    run.app_log = open(os.path.join(session.work, "app-no-device.log"), "w")
    run.log_start = 0
    run.proc = session.procs.start("application", [app], env=env, stdout=run.app_log, stderr=subprocess.STDOUT)
    run.window = drv.wait_for("the application's window", lambda: run.check_running() and drv.find_window(env),
                              drv.STARTUP_TIMEOUT)
    wait_for_notice(run, ["No audio device could be opened", "Settings"])
    time.sleep(1.0)  # the window paints after it is mapped; the picture is for a look by hand
    drv.screenshot(env, os.path.join(session.work, "no-device.png"))
    run.close_with_request()
    log("no audio device: passed")


def test(session, app):
    for index, row in enumerate(CASES):
        take_row(session, app, row, index)
    no_audio_device(session, app)
    log("start-up rescue end-to-end test passed")


def main():
    app = os.path.abspath(sys.argv[1])
    return drv.run_test("kd-rescue", "1920x1080", lambda session: test(session, app))


if __name__ == "__main__":
    sys.exit(main())
