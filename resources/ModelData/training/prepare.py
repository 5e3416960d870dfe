#!/usr/bin/python3
"""Makes the training and validation data in cache/ (not committed; about 1 GB):

    /usr/bin/python3 resources/ModelData/training/prepare.py [workers]

DI performances (seeded), recorded notes, and for each engine the network input
and the reference amp's output at the training positions (six per channel,
0 to 1) and the validation positions (between them). Writes cache/levels.json,
the level correction that puts every position on the loudness curve.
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
SOURCES = {"train": (24.0, 1), "val": (10.0, 2), "notes": (10.0, 3), "train2": (24.0, 4)}
# train2: a second training performance (another seed: other phrases, more loud sustained
# passages), used by the trainer beside train when its files exist.


def source(split):
    path = os.path.join(CACHE, "source_%s.npy" % split)
    if not os.path.exists(path):
        seconds, seed = SOURCES[split]
        if split == "notes":
            import recorded_notes
            audio = recorded_notes.render(seconds, seed)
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
    c = p if engine["inputs"] == 2 else 0.0
    y = refamp.amp(u, c, refamp.CHANNEL_VOICING[engine["channel"]], refamp.PEDALS.get(engine["pedal"]))
    np.savez(out + ".tmp.npz", u=u.astype(np.float32), y=y.astype(np.float32))
    os.replace(out + ".tmp.npz", out)
    print("made", os.path.basename(out), flush=True)
    return out


def levels():
    """Level correction in dB per engine and training position."""
    table = {}
    for engine in E.ENGINES:
        if not all(os.path.exists(os.path.join(CACHE, "%s_train_%.2f.npz" % (engine["name"], p))) for p in TRAIN_POSITIONS):
            continue
        corr = []
        for p in TRAIN_POSITIONS:
            y = np.load(os.path.join(CACHE, "%s_train_%.2f.npz" % (engine["name"], p)))["y"].astype(np.float64)
            rms = 10 * np.log10(np.mean(y ** 2))
            corr.append(E.target_rms_db(E.global_knob(engine, p)) - rms)
        if engine["inputs"] == 1:
            corr = [corr[0]] * len(corr)   # one input: the level follows the input alone
        table[engine["name"]] = dict(positions=TRAIN_POSITIONS, correction_db=corr)
    if len(table) == len(E.ENGINES):
        with open(os.path.join(CACHE, "levels.json"), "w") as f:
            json.dump(table, f, indent=1)
    return table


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
                             ("train2", TRAIN_POSITIONS)):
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
