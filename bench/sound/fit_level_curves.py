#!/usr/bin/env python3
"""Fits the amp's level curves (UnidialAmpDSP::levelCurves) to measurements.

The curves are gains along the knob after the models, so the output's level
and peak move with them dB for dB (the saturation stage after the cabinet
makes that a little less at the loud end: measure again after a fit and fit
once more). From bench_level_curves' lines, measured with the curves now in
dsp/UnidialAmpDSP.cpp, a linear programme finds the smallest change to them
(and the smoothest along each channel) that keeps
  - every riff's sample peak at or below --peak dBFS at every knob measured,
  - the level of every riff and held note across 3 and 6 within --step dB,
  - the level of every riff and held note from falling more than --fall dB
    below the loudest it reached as the knob rises,
and prints the new table for dsp/UnidialAmpDSP.cpp with what it predicts.
Where no curve meets a bound, it says by how much the bound is missed.

  for q in high normal; do for p in off on; do
      build/bench/bench_level_curves $q $p 0 0.5 0.75 1 1.5 2 2.25 2.5 2.99 3.01 3.5 3.75 4 4.5 5 5.25 5.5 \\
          5.99 6.01 6.5 7 7.5 8 8.5 9 9.5 10 > curves_$q_$p.txt &
  done; done; wait
  bench/sound/fit_level_curves.py curves_*.txt

Needs numpy and scipy (Debian: python3-numpy, python3-scipy).
"""
import argparse
import collections
import pathlib
import re

import numpy as np
from scipy.optimize import linprog

POINTS = 5  # per channel, at the engine's knob 0, 1/4, 1/2, 3/4, 1
SOURCE = pathlib.Path(__file__).resolve().parents[2] / "dsp" / "UnidialAmpDSP.cpp"


def channel(knob):
    return 0 if knob < 3 else (1 if knob < 6 else 2)


def engine_position(c, knob):
    x = knob / 10.0
    if c == 0:
        return min(max(x, 0.0), 0.3) / 0.3
    if c == 1:
        return (min(max(x, 0.3), 0.6) - 0.3) / 0.3
    return (min(max(x, 0.6), 1.0) - 0.6) / 0.4


def curve_row(knob):
    """Weights over the 15 points (3 channels x 5) that give the curve at a knob."""
    row = np.zeros(3 * POINTS)
    c = channel(knob)
    x = engine_position(c, knob) * (POINTS - 1)
    i = min(int(x), POINTS - 2)
    row[c * POINTS + i] += 1 - (x - i)
    row[c * POINTS + i + 1] += x - i
    return row


def load(paths):
    riffs = collections.defaultdict(dict)  # (high, pedal, riff, di) -> knob -> (level, peak)
    held = collections.defaultdict(dict)  # (high, pedal, input) -> knob -> level
    for path in paths:
        for line in open(path):
            t = line.split()
            if len(t) == 9 and t[0] == "R":
                riffs[(int(t[1]), int(t[2]), t[3], float(t[4]))][float(t[5])] = (float(t[6]), float(t[7]))
            elif len(t) == 7 and t[0] == "H":
                held[(int(t[1]), int(t[2]), float(t[4]))][float(t[5])] = float(t[6])
    return riffs, held


def current_table():
    text = SOURCE.read_text()
    body = text[text.index("levelCurves { {"):]
    body = body[body.index("\n"):]
    body = body[: body.index("} };")]
    rows = re.findall(r"\{ \{([^}]*)\}, \{([^}]*)\} \}", body)
    assert len(rows) == 6, "six engines expected in " + str(SOURCE)
    values = lambda s: [float(v.strip().rstrip("f")) for v in s.split(",")]
    return [(values(full), values(lighter)) for full, lighter in rows]


def series_of(riffs, held, high, pedal):
    out = [(k, {knob: v[0] for knob, v in d.items()}) for k, d in riffs.items() if k[:2] == (high, pedal)]
    out += [(k, d) for k, d in held.items() if k[:2] == (high, pedal)]
    return out


def fit(riffs, held, high, pedal, peak, step, fall, smooth):
    n = 3 * POINTS
    nsm = n - 1
    size = 2 * n + 3 + nsm  # change, |change|, three misses, |neighbour differences|
    miss = 2 * n
    rows, bounds_ub = [], []

    def add(row, rhs):
        rows.append(row)
        bounds_ub.append(rhs)

    for j in range(n):
        for sign in (1, -1):
            r = np.zeros(size); r[j] = sign; r[n + j] = -1; add(r, 0)
    for j in range(nsm):
        if (j + 1) % POINTS == 0:
            continue  # no smoothness across a channel boundary
        for sign in (1, -1):
            r = np.zeros(size); r[j] = sign; r[j + 1] = -sign; r[miss + 3 + j] = -1; add(r, 0)
    for key, d in riffs.items():
        if key[:2] != (high, pedal):
            continue
        for knob, (_, p) in d.items():
            r = np.zeros(size); r[:n] = curve_row(knob); r[miss] = -1; add(r, peak - p)
    for key, d in series_of(riffs, held, high, pedal):
        knobs = sorted(d)
        for a, b in ((2.99, 3.01), (5.99, 6.01)):
            if a in d and b in d:
                for sign in (1, -1):
                    r = np.zeros(size); r[:n] = sign * (curve_row(b) - curve_row(a)); r[miss + 1] = -1
                    add(r, step - sign * (d[b] - d[a]))
        for i, k1 in enumerate(knobs):
            for k2 in knobs[i + 1:]:
                r = np.zeros(size); r[:n] = curve_row(k1) - curve_row(k2); r[miss + 2] = -1
                add(r, fall - (d[k1] - d[k2]))
    cost = np.zeros(size)
    cost[n:2 * n] = 1
    cost[miss:miss + 3] = 100
    cost[miss + 3:] = smooth
    bounds = [(-12, 6)] * n + [(0, None)] * (n + 3 + nsm)
    res = linprog(cost, A_ub=np.array(rows), b_ub=np.array(bounds_ub), bounds=bounds, method="highs")
    if not res.success:
        raise SystemExit("no fit: " + res.message)
    return res.x[:n], res.x[miss:miss + 3]


def predicted(riffs, held, high, pedal, change):
    worst_peak = max(p + curve_row(k) @ change for key, d in riffs.items() if key[:2] == (high, pedal) for k, (_, p) in d.items())
    worst_step = worst_fall = 0.0
    for _, d in series_of(riffs, held, high, pedal):
        level = {k: v + curve_row(k) @ change for k, v in d.items()}
        for a, b in ((2.99, 3.01), (5.99, 6.01)):
            if a in level and b in level:
                worst_step = max(worst_step, abs(level[b] - level[a]))
        top = -1e9
        for k in sorted(level):
            top = max(top, level[k])
            worst_fall = max(worst_fall, top - level[k])
    return worst_peak, worst_step, worst_fall


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("data", nargs="+", help="bench_level_curves output files")
    parser.add_argument("--peak", type=float, default=-1.6, help="dBFS, the sample peak to stay under (goal -0.5)")
    parser.add_argument("--step", type=float, default=0.5, help="dB across 3 and 6 (goal 1)")
    parser.add_argument("--fall", type=float, default=0.5, help="dB, largest fall as the knob rises (goal 1)")
    parser.add_argument("--smooth", type=float, default=0.3, help="weight of the curves' smoothness")
    args = parser.parse_args()

    riffs, held = load(args.data)
    table = current_table()
    for high in (1, 0):
        for pedal in (0, 1):
            if not any(k[:2] == (high, pedal) for k in riffs):
                continue
            change, misses = fit(riffs, held, high, pedal, args.peak, args.step, args.fall, args.smooth)
            before = predicted(riffs, held, high, pedal, np.zeros(3 * POINTS))
            after = predicted(riffs, held, high, pedal, change)
            print("%s, pedal %s: peak %+.2f -> %+.2f dBFS, step %.2f -> %.2f dB, fall %.2f -> %.2f dB;"
                  " bounds missed by %.2f / %.2f / %.2f" % ("High" if high else "Normal", "on" if pedal else "off",
                                                             before[0], after[0], before[1], after[1], before[2], after[2], *misses))
            for c in range(3):
                points = table[c * 2 + pedal][0 if high else 1]
                for j in range(POINTS):
                    points[j] = round(points[j] + change[c * POINTS + j], 2) + 0.0
    print("\nlevelCurves (index as engineSetups: channel * 2 + pedal; full model, then lighter):")
    number = lambda v: "%.2ff" % v if v != 0 else "0.0f"
    for full, lighter in table:
        print("    { { %s }, { %s } }," % (", ".join(map(number, full)), ", ".join(map(number, lighter))))


if __name__ == "__main__":
    main()
