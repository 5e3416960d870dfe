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

import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "common"))
import app_driver as drv  # noqa: E402
from app_driver import Failure, log  # noqa: E402


def test(session, app, tool):
    home, env = session.home, session.env

    # States made by the product processor itself
    def make_state(power):
        state, latency = drv.state_tool(tool, "make", "Bypass=" + power)
        return state, int(latency)

    def power_of(state):
        return float(drv.state_tool(tool, "read", state, "Bypass")[0]) > 0.5

    state_off, latency_off = make_state("0")
    state_on, _ = make_state("1")

    input_wav = os.path.join(session.work, "input.wav")
    drv.write_wav16(input_wav, drv.make_signal())

    # First start: JACK, feedback protection off, power off
    drv.write_properties(home, {"audioSetup": drv.JACK_SETUP, "shouldMuteInput": "0", "filterState": state_off})
    run = drv.AppRun(session, app)
    run.start("first")
    out, ref = run.play_and_record("off", input_wav)
    drv.check_dry(out, ref, latency_off)
    run.close_with_request()

    props = drv.read_properties(home)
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

    # A release build keeps the terminal quiet: its diagnostics go to its log.
    with open(run.app_log.name, errors="replace") as f:
        terminal = [line.rstrip() for line in f if line.strip()]
    if terminal:
        raise Failure("the application wrote to the terminal: " + " / ".join(terminal[:5]))
    if not any("entering prepareToPlay" in line for line in drv.read_log_lines(home)):
        raise Failure("the application's log at %s holds none of its diagnostics" % drv.log_path(home))

    # Second start: the saved set-up and choice, power on, a new position
    # where all of the window (1000 x 713) shows on the 1280 x 800 screen (a
    # position that leaves part of it off the screen is brought on it)
    props["filterState"] = state_on
    props["windowX"], props["windowY"] = "140", "60"
    drv.write_properties(home, props)
    run = drv.AppRun(session, app)
    run.start("second")
    if run.window[1:3] != (140, 60):
        raise Failure("the window opened at %d,%d instead of the stored 140,60" % run.window[1:3])
    time.sleep(2.0)  # the window paints after it is mapped; the picture is for a look by hand
    drv.screenshot(env, os.path.join(session.work, "screen.png"))

    # A second launch for the same user ends and leaves the running one alone.
    second = session.procs.start("second instance", [app], env=env, stdout=subprocess.DEVNULL,
                                 stderr=subprocess.DEVNULL)
    try:
        code = second.wait(drv.STARTUP_TIMEOUT)
    except subprocess.TimeoutExpired:
        raise Failure("a second instance kept running")
    if code != 0 or run.proc.poll() is not None:
        raise Failure("the second launch ended with code %d or stopped the first" % code)
    out, ref = run.play_and_record("on", input_wav)
    drv.check_processed(out, ref)
    run.close_with_sigterm()

    props = drv.read_properties(home)
    if not power_of(props.get("filterState", "")):
        raise Failure("SIGTERM did not save the processor state")
    if (props.get("windowX"), props.get("windowY")) != ("140", "60"):
        raise Failure("the window position was not stored at SIGTERM")
    log("end-to-end test passed")


def main():
    app, tool = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    return drv.run_test("kd-e2e", "1280x800", lambda session: test(session, app, tool))


if __name__ == "__main__":
    sys.exit(main())
