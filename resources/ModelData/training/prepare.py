#!/usr/bin/python3
"""Makes the training and validation data in cache/ (not committed; about 1 GB):

    /usr/bin/python3 resources/ModelData/training/prepare.py [workers]

DI performances (seeded), recorded notes, and for each engine the network input
and the reference amp's output at the training positions (six per channel,
0 to 1) and the validation positions (between them). Writes cache/levels.json,
the level correction that puts a held loud note on the loudness curve.
"""
import json
import os
import sys
from multiprocessing import Pool

os.environ.setdefault("OMP_NUM_THREADS", "1")
os.environ.setdefault("OPENBLAS_NUM_THREADS", "1")
sys.dont_write_bytecode = True

import numpy as np  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import engines as E  # noqa: E402

CACHE = os.path.join(HERE, "cache")
TRAIN_POSITIONS = [0.0, 0.2, 0.4, 0.6, 0.8, 1.0]
VAL_POSITIONS = [0.1, 0.5, 0.9]
NOTES_POSITIONS = [0.3, 0.7]
SOURCES = {"train": (24.0, 1), "val": (10.0, 2), "notes": (10.0, 3), "train2": (24.0, 4), "train3": (16.0, 5),
           "train4": (12.0, 6)}
# train2: a second training performance (another seed: other phrases, more loud sustained
# passages); train3: loud passages each followed by quiet held notes (guitar_di.dynamics),
# so the models learn to forget a loud passage as the amp does; train4: high tones
# (guitar_di.tones), so the alias-band term of the loss meets what a loud high note makes.
# The trainer uses them beside train when their files exist.


def source(split):
    path = os.path.join(CACHE, "source_%s.npy" % split)
    if not os.path.exists(path):
        seconds, seed = SOURCES[split]
        if split == "notes":
            import recorded_notes
            audio = recorded_notes.render(seconds, seed)
        elif split == "train3":
            import guitar_di
            audio = guitar_di.dynamics(seconds, seed)
        elif split == "train4":
            import guitar_di
            audio = guitar_di.tones(seconds, seed)
        else:
            import guitar_di
            audio = guitar_di.performance(seconds, seed)
        np.save(path, audio.astype(np.float32))
    return np.load(path).astype(np.float64)


def job(args):
    engine_name, split, p = args
    out = os.path.join(CACHE, "%s_%s_%.2f.npz" % (engine_name, split, p))
    if os.path.exists(out):
        return out
    import refamp
    engine = E.BY_NAME[engine_name]
    u = E.model_input(engine, source(split), p)
    y = refamp.engine_output(engine, u, p)
    np.savez(out + ".tmp.npz", u=u.astype(np.float32), y=y.astype(np.float32))
    os.replace(out + ".tmp.npz", out)
    print("made", os.path.basename(out), flush=True)
    return out


def levels():
    """Level correction in dB per engine and training position, one curve along the dial
    for each pedal setting: a held loud note (110 Hz at -6 dBFS) comes out at
    E.held_loud_db(knob), except where that would let any held note (-30, -18, -6 dBFS)
    rise by less than MIN_RISE_DB from one training position to the next; there the
    correction rises just enough to keep every held note rising (the mid-hump pedal compresses loud low notes, and the tight boost
    that takes over from it through channel 2 does not). Since the engines on either side of
    a crossover learn the same amplifier there (refamp.py), one curve joins them for notes
    of every level. Channel 3 has no conditioning input: it keeps the correction of its
    knob 0, and more drive only compresses more, so no held note falls there either."""
    table = {}
    for pedal_on in (False, True):
        low = [e for e in E.ENGINES if e["inputs"] == 2 and (e["pedal"] is not None) == pedal_on]
        low.sort(key=lambda e: e["channel"])
        points = [(e, p) for e in low for p in TRAIN_POSITIONS if not (e is not low[0] and p == 0.0)]
        corr, last = [], None
        for engine, p in points:
            held = {db: held_level(engine, p, db) for db in HELD_DB}
            c = E.held_loud_db(E.global_knob(engine, p)) - held[LOUD_DB]
            if last is not None:
                c = max(c, last[0] + max(last[1][db] - held[db] for db in HELD_DB) + MIN_RISE_DB)
            corr.append(c)
            last = (c, held)
        for e in low:
            table[e["name"]] = dict(positions=TRAIN_POSITIONS,
                                    correction_db=[c for (en, p), c in zip(points, corr) if en is e]
                                    if e is low[0] else [corr[len(TRAIN_POSITIONS) - 1]] +
                                    [c for (en, p), c in zip(points, corr) if en is e])
        lead = [e for e in E.ENGINES if e["inputs"] == 1 and (e["pedal"] is not None) == pedal_on][0]
        table[lead["name"]] = dict(positions=TRAIN_POSITIONS, correction_db=[corr[-1]] * len(TRAIN_POSITIONS))
    with open(os.path.join(CACHE, "levels.json"), "w") as f:
        json.dump(table, f, indent=1)
    return table


HELD_DB = (-30.0, -18.0, -6.0)
# Each held note rises by at least this much from one training position to the next
# (0.06 of the dial) through channels 1 and 2: a level curve with flat stretches lets
# the models' own small errors show as a fall.
MIN_RISE_DB = 0.5
LOUD_DB = -6.0


def held_level(engine, p, db):
    """Output RMS (dB) of the reference amp for a held 110 Hz note at db dBFS, settled."""
    import refamp
    t = np.arange(int(0.4 * E.RATE)) / E.RATE
    u = E.model_input(engine, 10 ** (db / 20) * np.sin(2 * np.pi * 110.0 * t), p)
    y = refamp.engine_output(engine, u, p)
    return 10 * np.log10(np.mean(y[y.size // 2:] ** 2))


def main():
    """prepare.py [workers [split engine...]]: everything, or one split for some engines."""
    os.makedirs(CACHE, exist_ok=True)
    workers = int(sys.argv[1]) if len(sys.argv) > 1 else 4
    only_split = sys.argv[2] if len(sys.argv) > 2 else None
    only_engines = sys.argv[3:] or [e["name"] for e in E.ENGINES]
    with Pool(min(workers, 3)) as pool:
        pool.map(source, [only_split] if only_split else list(SOURCES))
    jobs = []
    for split, positions in (("train", TRAIN_POSITIONS), ("val", VAL_POSITIONS), ("notes", NOTES_POSITIONS),
                             ("train2", TRAIN_POSITIONS), ("train3", TRAIN_POSITIONS), ("train4", TRAIN_POSITIONS)):
        if only_split and split != only_split:
            continue
        for name in only_engines:
            for p in positions:
                jobs.append((name, split, p))
    with Pool(workers) as pool:
        for _ in pool.imap_unordered(job, jobs):
            pass
    print(json.dumps(levels(), indent=1))


if __name__ == "__main__":
    main()
