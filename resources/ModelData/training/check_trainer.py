#!/usr/bin/python3
"""Checks the trainer's hand-written gradients against torch's autograd on a tiny case.

    /usr/bin/python3 resources/ModelData/training/check_trainer.py

Runs `lstm_train gradcheck` (16 steps, a batch of 8, fixed inputs, targets and
starting state, layouts [step][row][batch item]) for one- and two-input models
and compares its loss and every gradient with nn.LSTM + autograd in float64.
Prints the worst relative difference and fails above 1e-3.
"""
import os
import subprocess
import sys

sys.dont_write_bytecode = True

import numpy as np  # noqa: E402
import torch  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import train as T  # noqa: E402

STEPS, BATCH, PRE = 16, 8, 0.85
ALIAS_FIR = [0.00095081, -0.00319994, -0.0133199, 0.04051895, 0.04349313, -0.287396, 0.43759794, -0.287396,
             0.04349313, 0.04051895, -0.0133199, -0.00319994, 0.00095081]
ALIAS_WEIGHT = 100.0


def reference(params, n, h):
    w = {k: torch.tensor(v, dtype=torch.float64, requires_grad=True) for k, v in T.unpack(params, n, h).items()}
    i = np.arange(STEPS * n * BATCH)
    x = torch.tensor(np.sin(np.float32(0.37) * i.astype(np.float32)).reshape(STEPS, n, BATCH).transpose(0, 2, 1),
                     dtype=torch.float64)
    tgt = torch.tensor(np.float32(0.3) * np.cos(np.float32(0.23) * np.arange(STEPS * BATCH).astype(np.float32)),
                       dtype=torch.float64).reshape(STEPS, BATCH)
    k = np.arange(h * BATCH).astype(np.float32)
    h0 = torch.tensor((np.float32(0.1) * np.sin(k)).reshape(h, BATCH).T, dtype=torch.float64)[None]
    c0 = torch.tensor((np.float32(0.2) * np.cos(k)).reshape(h, BATCH).T, dtype=torch.float64)[None]
    lstm = torch.nn.LSTM(n, h).double()
    for key in ("weight_ih_l0", "weight_hh_l0", "bias_ih_l0", "bias_hh_l0"):
        setattr(lstm, key, torch.nn.Parameter(w["rec." + key]))
    out, _ = lstm(x, (h0, c0))
    w.update({"rec." + key: getattr(lstm, key) for key in ("weight_ih_l0", "weight_hh_l0", "bias_ih_l0", "bias_hh_l0")})
    y = out @ w["lin.weight"][0] + w["lin.bias"][0]
    pe, te = y[1:] - PRE * y[:-1], tgt[1:] - PRE * tgt[:-1]
    mean_err = (y - tgt).mean()
    # the alias band's error (13-tap high-pass over the error, where its history is whole)
    fir = torch.tensor(ALIAS_FIR, dtype=torch.float64)
    err = y - tgt
    ea = sum(fir[k] * err[len(ALIAS_FIR) - 1 - k:STEPS - k] for k in range(len(ALIAS_FIR)))
    loss = ((((pe - te) ** 2).sum() + ALIAS_WEIGHT * (ea ** 2).sum()) / (1e-10 + (te ** 2).sum())
            + mean_err ** 2 / ((tgt ** 2).mean() + 1e-10))
    loss.backward()
    return float(loss), np.concatenate([w[k].grad.numpy().ravel() for k in T.unpack(params, n, h)])


def main():
    worst = 0.0
    for n in (1, 2):
        h = 8
        text = subprocess.run([T.build(), "gradcheck", str(n), str(h)], check=True, capture_output=True, text=True).stdout
        lines = text.strip().split("\n")
        loss = float(lines[0])
        params = np.array(lines[1].split(), dtype=np.float32)
        grad = np.array(lines[2].split(), dtype=np.float64)
        ref_loss, ref_grad = reference(params, n, h)
        rel = np.max(np.abs(grad - ref_grad)) / np.max(np.abs(ref_grad))
        print("inputs %d: loss %.7g (torch %.7g), worst gradient difference %.2e of the largest" % (n, loss, ref_loss, rel))
        worst = max(worst, rel, abs(loss - ref_loss) / ref_loss)
    if worst > 1e-3:
        raise SystemExit("trainer gradients disagree with autograd")


if __name__ == "__main__":
    main()
