#!/usr/bin/python3
"""Trains the twelve amp models, resumably, with the single-threaded trainer lstm_train.cpp.

    /usr/bin/python3 resources/ModelData/training/prepare.py 4        # data (cache/, from seeds)
    /usr/bin/python3 resources/ModelData/training/train.py worker --until 15:50 &   # one per free core
    /usr/bin/python3 resources/ModelData/training/train.py status

Each worker repeatedly takes the model furthest behind its update plan (a lock
file keeps workers apart), trains it for a slice of updates and leaves its
checkpoint in checkpoints/<model>.ckpt (weights, Adam state, update count;
about 120 kB) with its loss history beside it. Checkpoints are committed, so
training resumes from them on any machine: run prepare.py, then start workers.

Recipe (lstm_train.cpp): batches of 32 random segments, each at a random
training position (knob inside the channel); 4096 warm-up samples without
gradient, then 8 truncated-backpropagation chunks of 1024 samples with an update
after each. Loss: ESR of the pre-emphasised (1 - 0.85 z^-1) signals plus a DC
term plus the error above about 24 kHz weighted 100 times (what the amp DSP's
resampler would fold back as aliasing; the targets carry nothing there). Adam, learning rate 1e-2 (light models 3e-3) with cosine decay over the
model's plan (PLAN), gradient norm clipped at 1. Half of the units start with
"chrono" forget-gate biases (log-uniform over 1 to 3000 samples), the other half
open, so the fast response is learnt from the first updates. A light model
(40 units) starts from its full model (48 units) once that is 60 % through its
plan, keeping the 40 units that carry most of the output (deviation of the unit times its output weight), then is
fine-tuned.
"""
import argparse
import datetime
import json
import os
import shutil
import subprocess
import sys
import time

sys.dont_write_bytecode = True

import numpy as np  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import engines as E  # noqa: E402
import prepare as P  # noqa: E402

CHECKPOINTS = os.path.join(HERE, "checkpoints")
RAW = os.path.join(P.CACHE, "raw")
BINARY = os.path.join(P.CACHE, "lstm_train")
# Updates per model: the cosine learning-rate decay runs over the plan. Models
# furthest from their quality goal get the longest plans, and workers share the
# cores in proportion to the plans (the model least far through its plan goes next).
PLAN = {"full": 7500, "perf": 2500}
# First round (old reference amp): every plan ended with a short cool-down at a low learning rate.
PLAN_OF = {"ZEV_Tamb_100_Ch1_NoPed_json": 7680, "ZEV_Tamb_100_Ch1_NoPed_perf_json": 1824,
           "ZEV_Tamb_100_Ch1_Van_json": 7872, "ZEV_Tamb_100_Ch1_Van_perf_json": 1824,
           "ZEV_Tamb_100_Ch2_NoPed_json": 5088, "ZEV_Tamb_100_Ch2_NoPed_perf_json": 1920,
           "ZEV_Tamb_100_Ch2_TS_json": 9120, "ZEV_Tamb_100_Ch2_TS_perf_json": 1920,
           "ZEV_Tamb_100_Ch3_NoPed_json": 4128, "ZEV_Tamb_100_Ch3_NoPed_perf_json": 1920,
           "ZEV_Tamb_100_Ch3_VIZ_json": 5088, "ZEV_Tamb_100_Ch3_VIZ_perf_json": 1920}
# Rounds: when the targets change (the reference amp was mended), training goes on from the
# checkpoints with a warm restart: the learning rate starts again at its full value at the
# round's start and decays over the round's updates. ROUND_START holds each model's update
# count at the round's start; ROUND the round's length by kind (or per model in ROUND_OF).
# Third round (grid conduction against the bias, band-limited targets, crossovers joined for
# held notes, the contrast performance, the alias-band loss): every model, light ones too,
# trains on from its own checkpoint, so the light models need no new cut.
ROUND_START = {"ZEV_Tamb_100_Ch1_NoPed_json": 16736, "ZEV_Tamb_100_Ch1_NoPed_perf_json": 3072,
               "ZEV_Tamb_100_Ch1_Van_json": 16928, "ZEV_Tamb_100_Ch1_Van_perf_json": 3072,
               "ZEV_Tamb_100_Ch2_NoPed_json": 14144, "ZEV_Tamb_100_Ch2_NoPed_perf_json": 3072,
               "ZEV_Tamb_100_Ch2_TS_json": 18176, "ZEV_Tamb_100_Ch2_TS_perf_json": 3072,
               "ZEV_Tamb_100_Ch3_NoPed_json": 13208, "ZEV_Tamb_100_Ch3_NoPed_perf_json": 3072,
               "ZEV_Tamb_100_Ch3_VIZ_json": 14200, "ZEV_Tamb_100_Ch3_VIZ_perf_json": 5472}
# Before, the light models were cut again from the full models of the second round (the cut
# keeps the 40 units that carry most of the output) and fine-tuned on a schedule of their own.
RECUT_PLAN = {"perf": 3000}
ROUND = {"full": 1536, "perf": 576}
ROUND_OF = {"ZEV_Tamb_100_Ch3_VIZ_json": 2304, "ZEV_Tamb_100_Ch3_VIZ_perf_json": 864}   # furthest from their goals
# Fourth round: the channel 3 pedal pair of round three rested on its offset in double
# precision but wandered by up to 3e-5 at silence on the single-precision engine. That
# wander is the engine's rounding amplified by the network's small-signal gain at rest
# (about 70 dB, the high-gain channel's own gain), so it is judged referred to the input
# (export.py, tests/assets): there it is below one step of 24-bit audio. The pair trained on
# without silent streams: the full model 3072 updates at 2e-3, the light one 4608 at 3e-3 and
# then 512 of a run of 1280 at 1e-3 (checkpoints every 64 updates, the one chosen whose
# wander on the engine was smallest). Silent streams (SILENT_OF: how many of the 32 streams
# play silence, the deviation of the noise on their gate sums, the weight of their error)
# lowered the full model's wander four- to tenfold but cost its fit (validation ESR 0.02 ->
# 0.03 to 0.06 at weights 40 to 400), and the light model's wander moved erratically between
# checkpoints with or without them, so none is used now. The light models below 1.5 times
# their full model trained on 1536 updates (the channel 2 pedal one twice).
ROUND_START.update({"ZEV_Tamb_100_Ch3_VIZ_json": 16504, "ZEV_Tamb_100_Ch3_VIZ_perf_json": 10944,
                    "ZEV_Tamb_100_Ch1_Van_perf_json": 3648, "ZEV_Tamb_100_Ch2_TS_perf_json": 5184,
                    "ZEV_Tamb_100_Ch3_NoPed_perf_json": 3648, "ZEV_Tamb_100_Ch1_NoPed_perf_json": 3648,
                    "ZEV_Tamb_100_Ch2_NoPed_perf_json": 3648})
ROUND_OF.update({"ZEV_Tamb_100_Ch3_VIZ_json": 3072, "ZEV_Tamb_100_Ch3_VIZ_perf_json": 1280,
                 "ZEV_Tamb_100_Ch1_Van_perf_json": 1536, "ZEV_Tamb_100_Ch2_TS_perf_json": 1536,
                 "ZEV_Tamb_100_Ch3_NoPed_perf_json": 1536, "ZEV_Tamb_100_Ch1_NoPed_perf_json": 1536,
                 "ZEV_Tamb_100_Ch2_NoPed_perf_json": 1536})
SILENT_OF = {}
# Rounds five to eight: the reference amp re-voiced as one amplifier along the dial (refamp.py:
# the engines on either side of a crossover learn the same sound there; channel 3 spans
# from crunch to full saturation) and a fourth training performance of high tones
# (guitar_di.tones) for the alias-band term. Every model, light ones too, trained on from its
# own checkpoint, each round a warm restart: five 3072 updates (light 2304) at the full
# rate; six 3072 (the clean pair 4096) at 2e-3, light 1.5e-3, the channel 1 and 2 pedal light
# models cut again from their full models (the cut starts at 0 updates) and fine-tuned at
# the full rate; seven 3072 (light 4096) at 1e-3; eight, after the level corrections changed
# (every held note rises by at least prepare.MIN_RISE_DB from one training position to the
# next, on a loud-note curve 2 dB lower: a gain that moves smoothly with the knob), 3072 at
# 1.5e-3. To train on, start a new round from the counts `train.py status` prints.
ROUND_START = {"ZEV_Tamb_100_Ch1_NoPed_json": 28544,
               "ZEV_Tamb_100_Ch1_NoPed_perf_json": 14688,
               "ZEV_Tamb_100_Ch1_Van_json": 28736,
               "ZEV_Tamb_100_Ch1_Van_perf_json": 7200,
               "ZEV_Tamb_100_Ch2_NoPed_json": 24896,
               "ZEV_Tamb_100_Ch2_NoPed_perf_json": 14688,
               "ZEV_Tamb_100_Ch2_TS_json": 28928,
               "ZEV_Tamb_100_Ch2_TS_perf_json": 7200,
               "ZEV_Tamb_100_Ch3_NoPed_json": 23960,
               "ZEV_Tamb_100_Ch3_NoPed_perf_json": 14688,
               "ZEV_Tamb_100_Ch3_VIZ_json": 28792,
               "ZEV_Tamb_100_Ch3_VIZ_perf_json": 20960}
ROUND = {"full": 3072, "perf": 3072}
ROUND_OF = {}
LR_OF = {name: 1.5e-3 for name in ROUND_START}
PERF_START = 0.5
RECUT_BELOW = 1000
LR = {"full": 5e-3, "perf": 3e-3}
HIDDEN = {"full": 48, "perf": 40}
MAGIC = 0x4D54534C


def build():
    src = os.path.join(HERE, "lstm_train.cpp")
    parts = [src] + [os.path.join(HERE, name) for name in ("lstm_checkpoint.h", "lstm_passes.h")]
    if not os.path.exists(BINARY) or os.path.getmtime(BINARY) < max(os.path.getmtime(p) for p in parts):
        os.makedirs(P.CACHE, exist_ok=True)
        tmp = "%s.%d" % (BINARY, os.getpid())      # workers may build at once: replace atomically
        subprocess.run(["g++", "-O3", "-march=native", "-std=c++17", "-o", tmp, src], check=True)
        os.replace(tmp, BINARY)
    return BINARY


def round_start(engine, kind):
    return ROUND_START.get(E.resource_name(engine, kind == "perf"), 0)


def plan_of(engine, kind):
    name = E.resource_name(engine, kind == "perf")
    if name in ROUND_START:
        return ROUND_START[name] + ROUND_OF.get(name, ROUND[kind])
    if kind in RECUT_PLAN:
        return RECUT_PLAN[kind]
    return PLAN_OF.get(name, PLAN[kind])


def progress(engine, kind):
    """How far through its current schedule (plan or round) a model is, 0 to 1."""
    start = round_start(engine, kind)
    return (updates_of(engine, kind) - start) / max(1, plan_of(engine, kind) - start)


# --- checkpoints ----------------------------------------------------------------
def checkpoint_path(engine, kind, folder=None):
    return os.path.join(folder or CHECKPOINTS, E.resource_name(engine, kind == "perf") + ".ckpt")


def param_count(n, h):
    return 4 * h * n + 4 * h * h + 8 * h + h + 1


def read_checkpoint(path):
    with open(path, "rb") as f:
        head = np.frombuffer(f.read(16), dtype="<i4")
        assert head[0] == MAGIC and head[1] == 1
        n, h = int(head[2]), int(head[3])
        updates, segments = np.frombuffer(f.read(16), dtype="<i8")
        seconds = float(np.frombuffer(f.read(8), dtype="<f8")[0])
        count = param_count(n, h)
        params = np.frombuffer(f.read(4 * count), dtype="<f4").copy()
    return dict(n=n, h=h, updates=int(updates), segments=int(segments), seconds=seconds, params=params)


def write_checkpoint(path, n, h, params):
    count = param_count(n, h)
    with open(path, "wb") as f:
        f.write(np.array([MAGIC, 1, n, h], dtype="<i4").tobytes())
        f.write(np.array([0, 0], dtype="<i8").tobytes())
        f.write(np.array([0.0], dtype="<f8").tobytes())
        f.write(params.astype("<f4").tobytes())
        f.write(np.zeros(2 * count, dtype="<f4").tobytes())


def unpack(params, n, h):
    """Weights by their file names (state_dict of the model file)."""
    out, at = {}, 0
    for key, shape in (("rec.weight_ih_l0", (4 * h, n)), ("rec.weight_hh_l0", (4 * h, h)), ("rec.bias_ih_l0", (4 * h,)),
                       ("rec.bias_hh_l0", (4 * h,)), ("lin.weight", (1, h)), ("lin.bias", (1,))):
        size = int(np.prod(shape))
        out[key] = params[at:at + size].reshape(shape)
        at += size
    return out


def pack(weights):
    return np.concatenate([weights[k].ravel() for k in ("rec.weight_ih_l0", "rec.weight_hh_l0", "rec.bias_ih_l0",
                                                         "rec.bias_hh_l0", "lin.weight", "lin.bias")])


def updates_of(engine, kind):
    path = checkpoint_path(engine, kind)
    return read_checkpoint(path)["updates"] if os.path.exists(path) else 0


def history_path(engine, kind, folder=None):
    return checkpoint_path(engine, kind, folder).replace(".ckpt", ".history.json")


def use_folder(folder):
    """Trains in another folder (e.g. cache/live), seeded from the committed checkpoints;
    export.py copies a model's checkpoint back when its exported model is kept."""
    global CHECKPOINTS
    committed = CHECKPOINTS
    CHECKPOINTS = os.path.abspath(folder)
    os.makedirs(CHECKPOINTS, exist_ok=True)
    for engine in E.ENGINES:
        for kind in ("full", "perf"):
            for src, dst in ((checkpoint_path(engine, kind, committed), checkpoint_path(engine, kind)),
                             (history_path(engine, kind, committed), history_path(engine, kind))):
                if os.path.exists(src) and not os.path.exists(dst):
                    shutil.copyfile(src, dst + ".tmp")
                    os.replace(dst + ".tmp", dst)


# --- data -------------------------------------------------------------------------
def level_table():
    path = os.path.join(P.CACHE, "levels.json")
    return json.load(open(path)) if os.path.exists(path) else P.levels()


def target(engine, y, p, table):
    """The model's target: amp output levelled, output gain taken out, offset added."""
    row = table[engine["name"]]
    corr = float(np.interp(p, row["positions"], row["correction_db"]))
    return y.astype(np.float64) * 10 ** ((corr - engine["out_db"]) / 20) + engine["offset"]


def raw_files(engine, split, p):
    """Raw float32 input and target of one position (made on first use)."""
    os.makedirs(RAW, exist_ok=True)
    stem = os.path.join(RAW, "%s_%s_%.2f" % (engine["name"], split, p))
    if not os.path.exists(stem + ".y.f32"):
        z = np.load(os.path.join(P.CACHE, "%s_%s_%.2f.npz" % (engine["name"], split, p)))
        tmp = "%s.%d.tmp" % (stem, os.getpid())     # workers may make them at once
        (z["u"] * engine.get("input_scale", 1.0)).astype("<f4").tofile(tmp)
        os.replace(tmp, stem + ".u.f32")
        target(engine, z["y"], p, level_table()).astype("<f4").tofile(tmp)
        os.replace(tmp, stem + ".y.f32")
    return stem + ".u.f32", stem + ".y.f32"


def train_list(engine):
    path = os.path.join(RAW, "%s_train.txt" % engine["name"])
    lines = []
    for split in ("train", "train2", "train3", "train4"):
        if split != "train" and not all(os.path.exists(os.path.join(P.CACHE, "%s_%s_%.2f.npz" % (engine["name"], split, p)))
                                        for p in P.TRAIN_POSITIONS):
            continue
        for p in P.TRAIN_POSITIONS:
            u, y = raw_files(engine, split, p)
            lines.append("%.6f %s %s" % (p if engine["inputs"] == 2 else 0.0, u, y))
    with open(path, "w") as f:
        f.write("\n".join(lines) + "\n")
    return path


def run_model(path, engine, u, p, stats=False):
    """Model output (float32 maths) for input u (as the trainer sees it, see input_scale) at position p,
    from a zero state."""
    tmp = "%s.%d" % (path, os.getpid())
    np.asarray(u, dtype="<f4").tofile(tmp + ".u")
    ck = read_checkpoint(path)
    cmd = [build(), "eval", path, str(ck["n"]), str(ck["h"]), repr(float(p) if engine["inputs"] == 2 else 0.0),
           tmp + ".u", tmp + ".y"] + ([tmp + ".s"] if stats else [])
    subprocess.run(cmd, check=True)
    y = np.fromfile(tmp + ".y", dtype="<f4").astype(np.float64)
    st = np.loadtxt(tmp + ".s") if stats else None
    for ext in (".u", ".y", ".s"):
        if os.path.exists(tmp + ext):
            os.remove(tmp + ext)
    return (y, st) if stats else y


# --- light model from the full one ----------------------------------------------------
def start_perf(engine):
    full = checkpoint_path(engine, "full")
    u, _ = raw_files(engine, "train", 0.6)
    _, st = run_model(full, engine, np.fromfile(u, dtype="<f4")[:288000], 0.6, stats=True)
    ck = read_checkpoint(full)
    w = unpack(ck["params"], ck["n"], 48)
    importance = st[:, 1] * np.abs(w["lin.weight"][0])
    keep = np.sort(np.argsort(-importance)[:40])
    rows = np.concatenate([g * 48 + keep for g in range(4)])
    small = {"rec.weight_ih_l0": w["rec.weight_ih_l0"][rows], "rec.weight_hh_l0": w["rec.weight_hh_l0"][rows][:, keep],
             "rec.bias_ih_l0": w["rec.bias_ih_l0"][rows], "rec.bias_hh_l0": w["rec.bias_hh_l0"][rows],
             "lin.weight": w["lin.weight"][:, keep], "lin.bias": w["lin.bias"]}
    write_checkpoint(checkpoint_path(engine, "perf"), ck["n"], 40, pack(small))
    with open(history_path(engine, "perf"), "w") as f:
        json.dump(dict(started_from_full_updates=ck["updates"], slices=[]), f)


# --- workers ------------------------------------------------------------------------------
def pick_job():
    best = None
    for engine in E.ENGINES:
        for kind in ("full", "perf"):
            done = progress(engine, kind)
            if done >= 1.0 and not (kind == "perf" and needs_new_cut(engine)):
                continue
            if kind == "perf" and updates_of(engine, "full") < PERF_START * PLAN_OF.get(
                    E.resource_name(engine, False), PLAN["full"]):
                continue
            if kind == "perf" and needs_new_cut(engine):
                done = 0.0
            lock = checkpoint_path(engine, kind) + ".lock"
            if os.path.exists(lock) and time.time() - os.path.getmtime(lock) < 3600:
                continue
            if best is None or done < best[0]:
                best = (done, engine, kind)
    return best


def needs_new_cut(engine):
    """A light model cut from a full model of fewer than RECUT_BELOW updates (an early cut) is
    cut again from the full model once that is PERF_START through its plan."""
    hist = history_path(engine, "perf")
    if not os.path.exists(checkpoint_path(engine, "perf")) or not os.path.exists(hist):
        return True
    return json.load(open(hist)).get("started_from_full_updates", 0) < RECUT_BELOW


def train_slice(engine, kind, slice_updates, deadline):
    path = checkpoint_path(engine, kind)
    if kind == "perf" and needs_new_cut(engine):
        start_perf(engine)
    seed = 1 + E.ENGINES.index(engine) + (100 if kind == "perf" else 0)
    name = E.resource_name(engine, kind == "perf")
    cmd = [build(), "train", path, train_list(engine), str(engine["inputs"]), str(HIDDEN[kind]), str(slice_updates),
           str(plan_of(engine, kind)), str(LR_OF.get(name, LR[kind])), str(seed), str(deadline), str(round_start(engine, kind))]
    if name in SILENT_OF:
        streams, noise, weight = SILENT_OF[name]
        cmd += [str(streams), repr(engine["offset"]), repr(noise), repr(weight)]
    out = subprocess.run(cmd, check=True, capture_output=True, text=True).stdout.split()
    updates, loss = int(out[1]), float(out[3])
    hist_file = history_path(engine, kind)
    hist = json.load(open(hist_file)) if os.path.exists(hist_file) else dict(slices=[])
    hist["slices"].append([updates, loss])
    with open(hist_file, "w") as f:
        json.dump(hist, f)
    return updates, loss


def worker(args):
    if args.dir:
        use_folder(args.dir)
    build()
    until = datetime.datetime.combine(datetime.date.today(), datetime.time.fromisoformat(args.until))
    deadline = until.timestamp()
    while time.time() < deadline - 20:
        job = pick_job()
        if job is None:
            print("nothing left to train", flush=True)
            return
        _, engine, kind = job
        lock = checkpoint_path(engine, kind) + ".lock"
        try:
            os.makedirs(CHECKPOINTS, exist_ok=True)
            os.close(os.open(lock, os.O_CREAT | os.O_EXCL | os.O_WRONLY))
        except FileExistsError:
            time.sleep(2)
            continue
        try:
            t = time.time()
            updates, loss = train_slice(engine, kind, args.slice, deadline)
            print("%s: %d updates, loss %.4g, %.1f s wall" % (E.resource_name(engine, kind == "perf"), updates, loss,
                                                               time.time() - t), flush=True)
        finally:
            os.remove(lock)


def status(args):
    if args.dir:
        use_folder(args.dir)
    for engine in E.ENGINES:
        for kind in ("full", "perf"):
            path = checkpoint_path(engine, kind)
            name = E.resource_name(engine, kind == "perf")
            if not os.path.exists(path):
                print("%-36s none" % name)
                continue
            ck = read_checkpoint(path)
            hist = json.load(open(history_path(engine, kind))) if os.path.exists(history_path(engine, kind)) else {}
            last = hist.get("slices", [[0, None]])[-1][1] if hist.get("slices") else None
            print("%-36s %5d updates %7d segments %6.0f s  loss %s" % (name, ck["updates"], ck["segments"], ck["seconds"], last))


def main():
    parser = argparse.ArgumentParser()
    sub = parser.add_subparsers(dest="command", required=True)
    w = sub.add_parser("worker")
    w.add_argument("--until", required=True, help="HH:MM (local time) to stop")
    w.add_argument("--slice", type=int, default=96)
    w.add_argument("--dir", help="train in this folder (seeded from checkpoints/) instead of checkpoints/")
    w.set_defaults(func=worker)
    s = sub.add_parser("status")
    s.add_argument("--dir")
    s.set_defaults(func=status)
    args = parser.parse_args()
    args.func(args)


if __name__ == "__main__":
    main()
