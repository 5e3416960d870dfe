#!/usr/bin/python3
"""Writes the twelve model files and their reference pairs from the checkpoints.

    /usr/bin/python3 resources/ModelData/training/export.py [--from cache/live] [--workers 3] [--force] [--build build]

For each model: the weights of its checkpoint (in --from, the workers' folder,
or checkpoints/), with the output layer adjusted so the network's output at
silence (its steady state for a zero input) equals the engine's offset at every
knob position (see silence_fix); then measured on the validation sequences
(report.validate), and played at silence on the real engine (engine_silence: the
asset tests' probe, so a build of the project is needed). The model replaces the
committed one only when the engine's output stays still at silence and its mean
validation ESR is lower than the committed model's (or with --force); its
checkpoint is then copied into checkpoints/, so the committed checkpoints are
always the ones the committed models came from.

resources/ModelData/ZEV_Tamb_100_<engine>[_perf].json: one line, ", " and ": "
separators, every weight as the shortest decimal that reads back as the same
single-precision float. A light model without a checkpoint of its own is cut
from its full model (the same unit selection as in training, no fine-tuning).

resources/ModelData/reference/<resource name>.ref.json: a short input (1024
samples of network input at knob position 0.5 inside the channel) and the
output of the model's network for it, computed in float64 with exact
activations from a zero state (README.md describes the format).
"""
import json
import os
import shutil
import subprocess
import sys

sys.dont_write_bytecode = True

import numpy as np  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import engines as E  # noqa: E402
import train as T  # noqa: E402

MODEL_DIR = os.path.dirname(HERE)
REFERENCE_DIR = os.path.join(MODEL_DIR, "reference")
RATE = 96000
KEYS = ("rec.weight_ih_l0", "rec.weight_hh_l0", "rec.bias_ih_l0", "rec.bias_hh_l0", "lin.weight", "lin.bias")


def number(v):
    """Shortest decimal text that reads back as the same float32."""
    text = str(np.float32(v))
    assert np.float32(float(text)) == np.float32(v) and "n" not in text
    return text


def array_text(a):
    if a.ndim == 1:
        return "[" + ", ".join(number(v) for v in a) + "]"
    return "[" + ", ".join(array_text(row) for row in a) + "]"


def model_text(weights, inputs, hidden):
    data = ('{"model": "SimpleRNN", "input_size": %d, "skip": 0, "output_size": 1, "unit_type": "LSTM", '
            '"num_layers": 1, "hidden_size": %d, "bias_fl": true, "sample_rate": 96000}' % (inputs, hidden))
    state = ", ".join('"%s": %s' % (k, array_text(weights[k])) for k in KEYS)
    return '{"model_data": %s, "state_dict": {%s}}' % (data, state)


def run_exact(weights, u, conditioning):
    """The network in float64 with exact activations, from a zero state."""
    w = {k: v.astype(np.float32).astype(np.float64) for k, v in weights.items()}
    h4 = w["rec.bias_ih_l0"].size
    h = h4 // 4
    hid = np.zeros(h)
    cell = np.zeros(h)
    out = []
    for x in u:
        inp = np.array([x, conditioning]) if w["rec.weight_ih_l0"].shape[1] == 2 else np.array([x])
        z = w["rec.weight_ih_l0"] @ inp + w["rec.weight_hh_l0"] @ hid + w["rec.bias_ih_l0"] + w["rec.bias_hh_l0"]
        i = 1 / (1 + np.exp(-z[:h]))
        f = 1 / (1 + np.exp(-z[h:2 * h]))
        g = np.tanh(z[2 * h:3 * h])
        o = 1 / (1 + np.exp(-z[3 * h:]))
        cell = f * cell + i * g
        hid = o * np.tanh(cell)
        out.append(float(w["lin.weight"][0] @ hid + w["lin.bias"][0]))
    return out


def scaled(weights, engine):
    """Folds the trainer's input scale into the audio column of the input weights."""
    w = dict(weights)
    w["rec.weight_ih_l0"] = weights["rec.weight_ih_l0"].copy()
    w["rec.weight_ih_l0"][:, 0] *= engine.get("input_scale", 1.0)
    return w


def weights_of(engine, kind, folder=None):
    path = T.checkpoint_path(engine, kind, folder)
    if os.path.exists(path):
        ck = T.read_checkpoint(path)
        return scaled(T.unpack(ck["params"], ck["n"], ck["h"]), engine), ck
    if kind == "perf" and os.path.exists(T.checkpoint_path(engine, "full", folder)):
        saved = T.CHECKPOINTS
        T.CHECKPOINTS = folder or saved
        try:
            tmp = T.checkpoint_path(engine, "perf")
            T.start_perf(engine)                       # cut from the full model, not fine-tuned
            ck = T.read_checkpoint(tmp)
            os.remove(tmp)
            os.remove(T.history_path(engine, "perf"))
        finally:
            T.CHECKPOINTS = saved
        return scaled(T.unpack(ck["params"], ck["n"], ck["h"]), engine), ck
    return None, None


# --- output at silence ------------------------------------------------------------------
SILENCE_STEPS = 100000         # about 1 s: the slowest units settle within about 0.5 s
SILENCE_GRID = np.linspace(0.0, 1.0, 21)


def silence_run(weights, inputs, conditionings, steps=SILENCE_STEPS, record=()):
    """Hidden state and output after `steps` samples of zero input from a zero state, for
    several conditioning values (float64, exact activations: lstm_train silence); outputs at `record`."""
    import prepare as P
    w = {k: np.asarray(v, dtype=np.float32) for k, v in weights.items()}
    h = w["rec.bias_ih_l0"].size // 4
    tmp = os.path.join(P.CACHE, "silence_%d.ckpt" % os.getpid())
    T.write_checkpoint(tmp, inputs, h, T.pack(w))
    record = sorted(set(record))
    cmd = [T.build(), "silence", tmp, str(steps), ",".join(str(t) for t in record)] + [repr(float(p)) for p in conditionings]
    rows = np.array([line.split() for line in subprocess.run(cmd, check=True, capture_output=True, text=True).stdout.strip().split("\n")],
                    dtype=np.float64).reshape(len(conditionings), -1)
    os.remove(tmp)
    return rows[:, len(record):], {t: rows[:, i] for i, t in enumerate(record)}


def silence_fix(weights, engine, moments):
    """Adjusts lin.weight and lin.bias so that the output at silence equals the engine's
    offset for every knob position. One-input models: a bias shift. Two-input models: the
    steady hidden state moves with the conditioning value, so the change of the output
    weights that puts the steady output on the offset at 21 knob positions and adds the
    least pre-emphasised energy to the played output (moments: second moments of the
    pre-emphasised hidden state while playing), with the bias taking the common part."""
    w = {k: np.array(v, dtype=np.float64) for k, v in weights.items()}
    for _ in range(2):     # the weights are rounded to float32: once more on the rounded result
        ps = SILENCE_GRID if engine["inputs"] == 2 else np.array([0.0])
        hid, seen = silence_run(w, engine["inputs"], ps, record=(SILENCE_STEPS,))
        r = engine["offset"] - seen[SILENCE_STEPS]
        if engine["inputs"] == 1:
            dw, db = np.zeros(hid.shape[1]), float(r[0])
        else:
            h = hid.shape[1]
            cost = np.zeros((h + 1, h + 1))
            cost[:h, :h] = moments + 1e-4 * np.mean(np.diag(moments)) * np.eye(h)   # and no huge weights
            cost[h, h] = (1 - 0.85) ** 2          # a bias change: pre-emphasised, a constant keeps 0.15
            a = np.hstack([hid, np.ones((len(ps), 1))])
            ci = np.linalg.inv(cost)
            theta = ci @ a.T @ np.linalg.pinv(a @ ci @ a.T, rcond=1e-13) @ r
            dw, db = theta[:h], theta[h]
        w["lin.weight"] = (w["lin.weight"] + dw[None, :]).astype(np.float32).astype(np.float64)
        w["lin.bias"] = (w["lin.bias"] + db).astype(np.float32).astype(np.float64)
    return {k: v.astype(np.float32) for k, v in w.items()}


def silence_error(weights, engine, positions=(SILENCE_GRID[1:] + SILENCE_GRID[:-1]) / 2):
    """Steady output at silence minus the offset between the knob positions of the fix (and the
    output just after the engine's 0.1 s warm-up, 9728 samples at 96 kHz in 512-sample blocks)."""
    ps = positions if engine["inputs"] == 2 else np.array([0.0])
    _, seen = silence_run(weights, engine["inputs"], ps, record=(9728, SILENCE_STEPS))
    return seen[SILENCE_STEPS] - engine["offset"], seen[9728] - engine["offset"]


# The asset tests measure every engine at silence (tests/assets/EngineAtSilence.h): its
# resting level within 3e-5 of 0, its creep (mean of one quarter second against the one
# before) within 2e-6, and its wander (RMS) below 1e-6 or, referred to the input, below
# 2^-23. A candidate must stay within two thirds of each (the engine's rounding differs a little
# between processors and builds).
ENGINE_BOUNDS = dict(rest=3.0e-5, creep=2.0e-6, wander=1.0e-6, input_wander=1.1920929e-7)
ENGINE_MARGIN = 2.0 / 3.0
REPO = os.path.dirname(os.path.dirname(os.path.dirname(HERE)))


def engine_silence(candidates, build_dir):
    """For each resource name, the largest share of the asset tests' bounds at silence on the
    real engines (four knob positions; tests/assets' probe: the single-precision engine with
    approximated activations, the model files not embedded)."""
    import tempfile
    probe = os.path.join(build_dir, "tests", "assets", "asset_tests")
    if not os.path.exists(probe):
        sys.exit("%s is missing: build the project first (or pass --build)" % probe)
    share = {}
    with tempfile.TemporaryDirectory() as folder:
        for name, (engine, kind, weights) in candidates.items():
            with open(os.path.join(folder, name[:-5] + ".json"), "w") as f:
                f.write(model_text(weights, engine["inputs"], T.HIDDEN[kind]))
        out = subprocess.run([probe, "--gtest_also_run_disabled_tests", "--gtest_filter=*ProbeSilenceOfModelFiles*"],
                             env=dict(os.environ, KD_PROBE_MODELS=folder), check=True, capture_output=True, text=True).stdout
        for line in out.split("\n"):
            parts = line.split()
            if len(parts) == 10 and parts[0] == "probe":
                rest, creep, wander, _, _, _, input_wander = (float(v) for v in parts[3:])
                b = ENGINE_BOUNDS
                worst = max(abs(rest) / b["rest"], abs(creep) / b["creep"],
                            min(wander / b["wander"], input_wander / b["input_wander"]))
                share[parts[1]] = max(share.get(parts[1], 0.0), worst)
    return share


def reference_input():
    """1024 samples of the validation performance around its loudest passage."""
    import prepare as P
    src = P.source("val")
    start = max(0, int(np.argmax(np.abs(src))) - 300)
    return src, start


def hidden_moments(weights, engine):
    """Second moments of the pre-emphasised hidden state while playing (training DI at
    knob positions 0.2, 0.6 and 1, 2 s each)."""
    import prepare as P
    w = {k: np.array(v, dtype=np.float32) for k, v in weights.items()}
    w["rec.weight_ih_l0"][:, 0] /= engine.get("input_scale", 1.0)
    tmp = os.path.join(P.CACHE, "moments_%d" % os.getpid())
    h = w["rec.bias_ih_l0"].size // 4
    T.write_checkpoint(tmp + ".ckpt", engine["inputs"], h, T.pack(w))
    total = np.zeros((h, h))
    for p in (0.2, 0.6, 1.0):
        u, _ = T.raw_files(engine, "train", p)
        np.fromfile(u, dtype="<f4")[:192000].tofile(tmp + ".u")
        subprocess.run([T.build(), "eval", tmp + ".ckpt", str(engine["inputs"]), str(h), repr(p if engine["inputs"] == 2 else 0.0),
                        tmp + ".u", tmp + ".y", tmp + ".s", tmp + ".c"], check=True)
        total += np.loadtxt(tmp + ".c") / 3
    for ext in (".ckpt", ".u", ".y", ".s", ".c"):
        os.remove(tmp + ext)
    return total


def candidate(job):
    """Weights of one model from its checkpoint, silence-fixed and measured."""
    import report as R
    engine_name, kind, folder = job
    engine = E.BY_NAME[engine_name]
    weights, ck = weights_of(engine, kind, folder)
    if weights is None:
        return None
    fixed = silence_fix(weights, engine, hidden_moments(weights, engine))
    steady, warm = silence_error(fixed, engine)
    result = R.validate(engine, fixed)
    result.update(silence_steady=float(np.max(np.abs(steady))), silence_warmup=float(np.max(np.abs(warm))))
    return engine_name, kind, fixed, ck, result


def committed_score(name, exported):
    """Mean validation ESR of the committed model (from the last export or the last report)."""
    if "score" in exported.get(name, {}):
        return exported[name]["score"]
    measured = json.load(open(os.path.join(HERE, "measured.json")))
    rs = [r["esr"] for r in measured if E.resource_name(E.BY_NAME[r["engine"]], r["kind"] == "perf") == name]
    return float(np.mean(rs)) if rs else float("inf")


def write_model(engine, kind, weights, ck, src, start):
    name = E.resource_name(engine, kind == "perf")
    hidden = T.HIDDEN[kind]
    text = model_text(weights, engine["inputs"], hidden)
    with open(os.path.join(MODEL_DIR, name[:-5] + ".json"), "w") as f:
        f.write(text)
    cond = 0.5 if engine["inputs"] == 2 else None
    lead = min(start, RATE // 2)          # filters settle over the half second before
    u = E.model_input(engine, src[start - lead:start + 1024], 0.5)[lead:].astype(np.float32)
    out = run_exact(weights, u, cond or 0.0)
    ref = '{"model": "%s", "input_size": %d, "hidden_size": %d, "conditioning": %s, "input": [%s], "output": [%s]}' % (
        name, engine["inputs"], hidden, "null" if cond is None else repr(cond),
        ", ".join(number(v) for v in u), ", ".join(repr(v) for v in out))
    with open(os.path.join(REFERENCE_DIR, name + ".ref.json"), "w") as f:
        f.write(ref)
    return len(text)


def main():
    import argparse
    from multiprocessing import Pool
    parser = argparse.ArgumentParser()
    parser.add_argument("--from", dest="folder", help="checkpoint folder of the workers (default checkpoints/)")
    parser.add_argument("--workers", type=int, default=3)
    parser.add_argument("--only", nargs="*", help="resource names to export (default all twelve)")
    parser.add_argument("--force", action="store_true", help="replace every model, better or not")
    parser.add_argument("--build", default=os.path.join(REPO, "build"), help="build folder with tests/assets/asset_tests")
    args = parser.parse_args()
    folder = os.path.abspath(args.folder) if args.folder else None
    if folder == os.path.abspath(T.CHECKPOINTS):
        folder = None
    os.makedirs(REFERENCE_DIR, exist_ok=True)
    src, start = reference_input()
    path = os.path.join(HERE, "exported.json")
    exported = json.load(open(path)) if os.path.exists(path) else {}
    names = [(engine["name"], kind) for engine in E.ENGINES for kind in ("full", "perf")
             if not args.only or E.resource_name(engine, kind == "perf") in args.only]
    # the committed model is measured again (silence-fixed) when its file predates the fix
    jobs = [(n, k, folder) for n, k in names]
    jobs += [(n, k, None) for n, k in names if folder and "silence_steady" not in exported.get(E.resource_name(E.BY_NAME[n], k == "perf"), {})]
    with Pool(args.workers) as pool:
        results = [r for r in pool.map(candidate, jobs) if r is not None]
    # every candidate on the real engine at silence: one still moving there is never exported
    for group in (lambda job: job[2] is not None, lambda job: job[2] is None):
        chosen = {E.resource_name(E.BY_NAME[r[0]], r[1] == "perf"): r for r, job in zip(results, jobs) if group(job)}
        shares = engine_silence({name: (E.BY_NAME[r[0]], r[1], r[2]) for name, r in chosen.items()}, args.build) if chosen else {}
        for name, r in chosen.items():
            r[4]["engine_share"] = shares.get(name, float("inf"))
    for engine_name, kind in names:
        engine = E.BY_NAME[engine_name]
        name = E.resource_name(engine, kind == "perf")
        mine = [r for r, job in zip(results, jobs) if job[:2] == (engine_name, kind)]
        if not mine:
            continue
        new = mine[0]
        committed = mine[1] if len(mine) > 1 else None
        before = committed[4]["score"] if committed else committed_score(name, exported)
        still = new[4]["engine_share"] <= ENGINE_MARGIN
        if still and (args.force or folder is None or new[4]["score"] < before):
            chosen, source = new, folder
        elif committed is not None and committed[4]["engine_share"] <= ENGINE_MARGIN:
            chosen, source = committed, None      # the committed checkpoint, now silence-fixed
        else:
            chosen, source = None, None
        _, _, weights, ck, result = new
        print("%-34s %5d updates  ESR %.4f (committed %.4f)  silence %.1e / after warm-up %.1e  engine %.2f of its bounds  %s" % (
            name, ck["updates"], result["score"], before, result["silence_steady"], result["silence_warmup"],
            result["engine_share"], "exported" if chosen is new else ("committed model silence-fixed" if chosen else
                                                                    "kept the committed model")), flush=True)
        if chosen is None:
            continue
        _, _, weights, ck, result = chosen
        size = write_model(engine, kind, weights, ck, src, start)
        if source:
            for a, b in ((T.checkpoint_path(engine, kind, source), T.checkpoint_path(engine, kind)),
                         (T.history_path(engine, kind, source), T.history_path(engine, kind))):
                if os.path.exists(a):
                    shutil.copyfile(a, b)
        exported[name] = dict(updates=ck["updates"], segments=ck["segments"], seconds=round(ck["seconds"]), bytes=size,
                              score=result["score"], esr=result["esr"], silence_steady=result["silence_steady"],
                              silence_warmup=result["silence_warmup"], engine_share=result["engine_share"])
        with open(path, "w") as f:
            json.dump(exported, f, indent=1)


if __name__ == "__main__":
    main()
