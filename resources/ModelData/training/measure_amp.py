#!/usr/bin/python3
"""Measures the amp DSP with the embedded models (the whole channel: pre-filters, clipper,
engines at 96 kHz, resampling, 48 kHz in and out) on test signals, by hand:

    /usr/bin/python3 resources/ModelData/training/measure_amp.py build/tests/assets/asset_tests /tmp/measure

Renders one 48 kHz test file through AmpModelRender at fixed knob positions, pedal off
and on, both model sizes, and prints:
  - THD of a 110 Hz sine at -30, -18 and -6 dBFS at knob 0 and across the dial;
  - the level of held 110 Hz notes at -30, -18 and -6 dBFS on both sides of each channel
    crossover (knob 0.299 and 0.301, 0.599 and 0.601) and the largest fall as the knob rises;
  - aliasing at knob 1: the strongest component that is not a harmonic, in dB below the
    fundamental, for -12 dBFS sines at 3011, 5003, 7001 and 9001 Hz;
  - memory: a -50 dBFS 220 Hz tone 0.5 to 1.5 s after a loud passage (2 s of -6 dBFS
    110 Hz) against the same tone from a fresh start.
"""
import os
import subprocess
import sys

import numpy as np
from scipy import signal
from scipy.io import wavfile

RATE = 48000
KNOBS = [0.0, 0.05, 0.1, 0.15, 0.2, 0.25, 0.299, 0.301, 0.35, 0.4, 0.45, 0.5, 0.55, 0.599, 0.601,
         0.65, 0.7, 0.75, 0.8, 0.85, 0.9, 0.95, 1.0]
HELD = (-30.0, -18.0, -6.0)
ALIAS_HZ = (3011.0, 5003.0, 7001.0, 9001.0)


def tone(hz, db, seconds):
    t = np.arange(int(seconds * RATE)) / RATE
    return 10 ** (db / 20) * np.sin(2 * np.pi * hz * t)


def test_signal():
    """Segments (name, start, length) of one test file, with gaps of silence between them."""
    parts, marks, at = [], [], 0

    def add(name, x):
        nonlocal at
        parts.append(x)
        if name:
            marks.append((name, at, x.size))
        at += x.size

    add("fresh", tone(220.0, -50.0, 2.0))
    add(None, np.zeros(RATE // 2))
    for db in HELD:
        add("held%d" % db, tone(110.0, db, 1.0))
    add(None, np.zeros(RATE // 4))
    for hz in ALIAS_HZ:
        add("alias%d" % hz, tone(hz, -12.0, 1.0))
        add(None, np.zeros(RATE // 4))
    add("loud", tone(110.0, -6.0, 2.0))
    add("after", tone(220.0, -50.0, 2.0))
    add(None, np.zeros(RATE // 4))
    return np.concatenate(parts).astype(np.float32), marks


def render(binary, folder, light):
    x, marks = test_signal()
    os.makedirs(folder, exist_ok=True)
    wavfile.write(os.path.join(folder, "in.wav"), RATE, x)
    env = dict(os.environ, KD_RENDER_IN=os.path.join(folder, "in.wav"), KD_RENDER_OUT=folder,
               KD_RENDER_KNOBS=",".join("%.3f" % k for k in KNOBS))
    if light:
        env["KD_RENDER_LIGHT"] = "1"
    subprocess.run([binary, "--gtest_also_run_disabled_tests", "--gtest_filter=*RenderDi*"], env=env, check=True,
                   stdout=subprocess.DEVNULL)
    out = {}
    for pedal in ("nopedal", "pedal"):
        for k in KNOBS:
            rate, y = wavfile.read(os.path.join(folder, "amp_%s_%.3f.wav" % (pedal, k)))
            out[(pedal, k)] = y.astype(np.float64)
    return out, marks


def segment(y, marks, name, skip=0.5, length=None):
    for n, start, size in marks:
        if n == name:
            a = start + int(skip * RATE)
            b = start + size if length is None else a + int(length * RATE)
            return y[a:b]
    raise KeyError(name)


def rms_db(x):
    return 10 * np.log10(np.mean(x ** 2) + 1e-30)


def spectrum(x):
    w = signal.windows.blackmanharris(x.size)
    mag = np.abs(np.fft.rfft(x * w))
    return np.fft.rfftfreq(x.size, 1 / RATE), mag


def thd(x, hz):
    f, mag = spectrum(x)
    band = lambda c: np.sqrt(np.sum(mag[(f > c - 8) & (f < c + 8)] ** 2))
    fund = band(hz)
    harm = [band(k * hz) for k in range(2, 40) if k * hz < RATE / 2 - 100]
    return 100 * np.sqrt(np.sum(np.square(harm))) / fund


def alias_db(x, hz):
    f, mag = spectrum(x)
    fund = np.max(mag[(f > hz - 10) & (f < hz + 10)])
    keep = (f > 20.0) & (f < RATE / 2 - 50)
    for k in range(1, int(RATE / 2 / hz) + 1):
        keep &= np.abs(f - k * hz) > 15.0
    return 20 * np.log10(np.max(mag[keep]) / fund)


def report(out, marks, label):
    print("== %s" % label)
    for pedal in ("nopedal", "pedal"):
        print("-- %s" % pedal)
        print("THD %% of 110 Hz at %s dBFS:" % "/".join("%d" % d for d in HELD))
        for k in (0.0, 0.15, 0.299, 0.301, 0.45, 0.599, 0.601, 0.8, 1.0):
            y = out[(pedal, k)]
            print("  knob %.3f  %s" % (k, "  ".join("%6.2f" % thd(segment(y, marks, "held%d" % d), 110.0) for d in HELD)))
        levels = np.array([[rms_db(segment(out[(pedal, k)], marks, "held%d" % d)) for d in HELD] for k in KNOBS])
        print("held-note level steps across the crossovers (dB at %s dBFS):" % "/".join("%d" % d for d in HELD))
        for lo, hi in ((0.299, 0.301), (0.599, 0.601)):
            i, j = KNOBS.index(lo), KNOBS.index(hi)
            print("  %.1f  %s" % ((lo + hi) / 2, "  ".join("%+6.2f" % v for v in levels[j] - levels[i])))
        falls = [np.min(levels[:i + 1], axis=0) for i in range(len(KNOBS))]
        worst = np.max(np.maximum.accumulate(levels, axis=0) - levels, axis=0)
        print("  largest fall as the knob rises: %s dB" % "  ".join("%.2f" % v for v in worst))
        print("  level by knob: " + "; ".join("%.2f: %s" % (k, "/".join("%.1f" % v for v in row)) for k, row in zip(KNOBS, levels)))
        y = out[(pedal, 1.0)]
        print("aliasing at knob 1 (dB below the fundamental): %s" % "  ".join(
            "%d Hz %.1f" % (hz, alias_db(segment(y, marks, "alias%d" % hz, 0.3, 0.5), hz)) for hz in ALIAS_HZ))
        mem = []
        for k in KNOBS:
            y = out[(pedal, k)]
            mem.append(rms_db(segment(y, marks, "after", 0.5, 1.0)) - rms_db(segment(y, marks, "fresh", 0.5, 1.0)))
        worst = int(np.argmax(np.abs(mem)))
        print("memory (tone after loud minus fresh, 0.5-1.5 s): worst %.2f dB at knob %.3f; %s" % (
            mem[worst], KNOBS[worst], " ".join("%.1f" % m for m in mem)))


def main():
    binary, folder = sys.argv[1], sys.argv[2]
    for light in (False, True):
        out, marks = render(binary, os.path.join(folder, "light" if light else "full"), light)
        report(out, marks, "light models" if light else "full models")


if __name__ == "__main__":
    main()
