#!/usr/bin/python3
"""The reference amplifier across the dial on music, by hand (no models involved):

    /usr/bin/python3 resources/ModelData/training/measure_reference.py [workers]

Plays a synthetic DI performance, the recorded notes (FluidR3 through fluidsynth) and a
struck chord left to ring through each engine's input chain and the reference amp, with
the level correction the targets get (cache/levels.json, made by prepare.py), at DI
peaks of -6, -12 and -18 dBFS, pedal off and on, and prints per knob position (0 to 10):
level (RMS dBFS), crest factor, share of the energy above 5 kHz, the chord's sustain
(its level 1.0-1.4 s after the strike against 0-0.1 s), and the hiss (noise at -90 dBFS
RMS in); then held 110 Hz notes at -30, -18 and -6 dBFS and the largest fall of their
level as the knob rises; and the step at each crossover, where both engines must give
the same sound.
"""
import json
import os
import sys
from multiprocessing import Pool

os.environ.setdefault("OMP_NUM_THREADS", "1")
sys.dont_write_bytecode = True

import numpy as np  # noqa: E402
from scipy import signal  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import engines as E  # noqa: E402
import guitar_di  # noqa: E402
import prepare as P  # noqa: E402
import refamp  # noqa: E402

RATE = E.RATE
KNOBS = [i / 10 for i in range(11)]
PEAKS = (-6.0, -12.0, -18.0)


def engine_at(knob, pedal_on, side=None):
    """The engine and position inside its channel for dial position knob (0 to 1); at a
    crossover side picks the channel below ("below") or above (default)."""
    lo = 0 if knob < E.CROSSOVERS[0] or (side == "below" and knob == E.CROSSOVERS[0]) else \
        (1 if knob < E.CROSSOVERS[1] or (side == "below" and knob == E.CROSSOVERS[1]) else 2)
    engine = [e for e in E.ENGINES if e["channel"] == lo + 1 and (e["pedal"] is not None) == pedal_on][0]
    a = (0.0, E.CROSSOVERS[0], E.CROSSOVERS[1])[lo]
    b = (E.CROSSOVERS[0], E.CROSSOVERS[1], 1.0)[lo]
    return engine, (knob - a) / (b - a)


def levelled(engine, di, p, table):
    y = refamp.engine_output(engine, E.model_input(engine, di, p), p)
    row = table[engine["name"]]
    return y * 10 ** (float(np.interp(p, row["positions"], row["correction_db"])) / 20)


def chord():
    rng = np.random.default_rng(5)
    pickup = guitar_di.Pickup(rng)
    out = np.zeros(int(1.6 * RATE))
    shape = guitar_di.CHORD_SHAPES[0]
    for j, s in enumerate(i for i in range(6) if shape[i] >= 0):
        x = guitar_di.note(guitar_di.OPEN_STRINGS[s] * 2 ** (shape[s] / 12), 1.6, 0.4, rng, pickup, string_index=s)
        start = int(0.1 * RATE) + int(j * 0.008 * RATE)
        n = min(x.size, out.size - start)
        out[start:start + n] += x[:n]
    return signal.lfilter(pickup.b, pickup.a, out)


def riffs():
    perf = guitar_di.performance(8.0, 11)
    notes = P.source("notes")[:8 * RATE]
    return {"performance": perf, "notes": notes, "chord": chord()}


def db(x):
    return 10 * np.log10(max(float(np.mean(np.square(x))), 1e-30))


def hf_share(x):
    f, pxx = signal.welch(x, RATE, nperseg=4096)
    return 10 * np.log10(pxx[f > 5000].sum() / pxx.sum())


def measures(y, name):
    body = y[int(0.05 * RATE):]
    out = dict(level=db(body), crest=20 * np.log10(np.max(np.abs(body)) / np.sqrt(np.mean(body ** 2))),
               hf=hf_share(body))
    if name == "chord":
        s = int(0.1 * RATE)
        out["sustain"] = db(y[s + RATE:s + int(1.4 * RATE)]) - db(y[s:s + int(0.1 * RATE)])
    return out


def job(args):
    knob, pedal_on, peak, name, side = args
    table = json.load(open(os.path.join(P.CACHE, "levels.json")))
    src = RIFFS[name] if name != "hiss" else np.random.default_rng(9).standard_normal(2 * RATE) * 10 ** (-90 / 20)
    if name != "hiss":
        src = src / np.max(np.abs(src)) * 10 ** (peak / 20)
    engine, p = engine_at(knob, pedal_on, side)
    y = levelled(engine, src, p, table)
    return args, (dict(level=db(y[RATE // 2:])) if name == "hiss" else measures(y, name))


def held_job(args):
    knob, pedal_on, level = args
    table = json.load(open(os.path.join(P.CACHE, "levels.json")))
    t = np.arange(int(0.4 * RATE)) / RATE
    engine, p = engine_at(knob, pedal_on)
    y = levelled(engine, 10 ** (level / 20) * np.sin(2 * np.pi * 110.0 * t), p, table)
    return args, db(y[y.size // 2:])


RIFFS = riffs()


def main():
    workers = int(sys.argv[1]) if len(sys.argv) > 1 else 4
    jobs = [(k, ped, pk, name, None) for ped in (False, True) for pk in PEAKS for name in ("performance", "notes", "chord")
            for k in KNOBS]
    jobs += [(b, ped, pk, name, "below") for ped in (False, True) for pk in PEAKS for name in ("performance",)
             for b in E.CROSSOVERS]
    jobs += [(k, ped, 0.0, "hiss", None) for ped in (False, True) for k in (0.45, 1.0)]
    held = [(k / 20, ped, lv) for ped in (False, True) for lv in (-30.0, -18.0, -6.0) for k in range(21)]
    with Pool(workers) as pool:
        res = dict(pool.map(job, jobs))
        hres = dict(pool.map(held_job, held))
    for ped in (False, True):
        print("\n== pedal %s" % ("on" if ped else "off"))
        for pk in PEAKS:
            print("DI peak %g dBFS: knob  level(perf/notes)  crest(perf/notes)  HF>5k(perf/notes)  sustain" % pk)
            for k in KNOBS:
                a, b, c = (res[(k, ped, pk, n, None)] for n in ("performance", "notes", "chord"))
                print("  %4.1f  %6.1f %6.1f   %5.1f %5.1f   %6.1f %6.1f   %5.1f" % (
                    k * 10, a["level"], b["level"], a["crest"], b["crest"], a["hf"], b["hf"], c["sustain"]))
            for bx in E.CROSSOVERS:
                lo, hi = res[(bx, ped, pk, "performance", "below")], res[(bx, ped, pk, "performance", None)]
                print("  step at %g: level %+.2f dB, HF %+.2f dB" % (bx * 10, hi["level"] - lo["level"], hi["hf"] - lo["hf"]))
        print("hiss (-90 dBFS RMS in): knob 4.5 %.1f dBFS, knob 10 %.1f dBFS" % (
            res[(0.45, ped, 0.0, "hiss", None)]["level"], res[(1.0, ped, 0.0, "hiss", None)]["level"]))
        for lv in (-30.0, -18.0, -6.0):
            curve = [hres[(k / 20, ped, lv)] for k in range(21)]
            fall = max(max(curve[:i + 1]) - curve[i] for i in range(21))
            print("held %g dBFS: %s  largest fall %.2f dB" % (lv, " ".join("%.1f" % c for c in curve[::2]), fall))


if __name__ == "__main__":
    main()
