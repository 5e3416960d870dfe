#!/usr/bin/python3
"""Writes the twelve model files and their reference pairs from the checkpoints.

    /usr/bin/python3 resources/ModelData/training/export.py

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


def weights_of(engine, kind):
    path = T.checkpoint_path(engine, kind)
    if os.path.exists(path):
        ck = T.read_checkpoint(path)
        return scaled(T.unpack(ck["params"], ck["n"], ck["h"]), engine), ck
    if kind == "perf" and os.path.exists(T.checkpoint_path(engine, "full")):
        tmp = T.checkpoint_path(engine, "perf")
        T.start_perf(engine)                       # cut from the full model, not fine-tuned
        ck = T.read_checkpoint(tmp)
        os.remove(tmp)
        os.remove(T.history_path(engine, "perf"))
        return scaled(T.unpack(ck["params"], ck["n"], ck["h"]), engine), ck
    return None, None


def reference_input():
    """1024 samples of the validation performance around its loudest passage."""
    import prepare as P
    src = P.source("val")
    start = max(0, int(np.argmax(np.abs(src))) - 300)
    return src, start


def main():
    os.makedirs(REFERENCE_DIR, exist_ok=True)
    src, start = reference_input()
    summary = {}
    for engine in E.ENGINES:
        for kind in ("full", "perf"):
            name = E.resource_name(engine, kind == "perf")
            weights, ck = weights_of(engine, kind)
            if weights is None:
                print("no checkpoint for", name)
                continue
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
            summary[name] = dict(updates=ck["updates"], segments=ck["segments"], seconds=round(ck["seconds"]), bytes=len(text))
            print(name, summary[name], flush=True)
    with open(os.path.join(HERE, "exported.json"), "w") as f:
        json.dump(summary, f, indent=1)


if __name__ == "__main__":
    main()
