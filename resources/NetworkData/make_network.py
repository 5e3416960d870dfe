#!/usr/bin/python3
"""Fits the saturation stage's network and writes Ved1960Edevera_best_data_2x16.json.

    /usr/bin/python3 resources/NetworkData/make_network.py

The stage runs, per sample x with state s (k = 96000 / sample rate):
    u = net(x, s);  v = u * k + s;  s = lowpass(v);  out = (s - x) * amount + x
so net(x, s) is the state's increment per 96 kHz sample. It is fitted to
    u(x, s) = ALPHA * (G(x) - s)
where G is a smooth, slightly asymmetric saturation (the state settles on G(x),
a soft-clipped copy of the input, with a pole near 4 kHz that is the same at
every rate). With ALPHA = 0.25 the loop k * ALPHA stays below 1.1 at 22.05 kHz,
so the stage is stable from 22.05 to 192 kHz. The output bias is corrected so
that net(0, 0) is exactly 0 (no DC from silence), and the fit penalises
pre-activations beyond 3, so that every tanh works within |z| < 5 over the
fitted range, where the stage's polynomial tanh is accurate to 1e-5.

Layout (read by the saturation stage): "in_shape" [null, 2], then three dense
layers 2->16 tanh, 16->16 tanh, 16->1 linear; "weights" are [kernel, bias]
with kernel[i][j] weighing input i into output j. Deterministic (fixed seed).
"""
import json
import os
import sys

# one thread: the fit is small and BLAS threads only contend with other work
os.environ.setdefault("OMP_NUM_THREADS", "1")
os.environ.setdefault("OPENBLAS_NUM_THREADS", "1")

import numpy as np  # noqa: E402
import torch  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "Ved1960Edevera_best_data_2x16.json")

ALPHA = 0.25        # increment per 96 kHz sample towards the target
ASYM = 0.15         # bias of the saturation: a little even-order colour
X_RANGE = 5.0       # fitted input range (the stage is driven by +1.5 dB after a normalised cabinet)
S_RANGE = 2.0       # fitted state range
PREACT_LIMIT = 3.0  # pre-activations beyond this are penalised
STEPS = 3000        # full-batch Adam steps


def target_level(x):
    """G(x): where the state settles for a steady input x."""
    return np.tanh(x + ASYM) - np.tanh(ASYM)


def increment(x, s):
    return ALPHA * (target_level(x) - s)


class Net(torch.nn.Module):
    def __init__(self):
        super().__init__()
        self.l1 = torch.nn.Linear(2, 16)
        self.l2 = torch.nn.Linear(16, 16)
        self.l3 = torch.nn.Linear(16, 1)

    def forward(self, xs):
        z1 = self.l1(xs)
        h1 = torch.tanh(z1)
        z2 = self.l2(h1)
        h2 = torch.tanh(z2)
        return self.l3(h2), z1, z2


def fit():
    torch.manual_seed(1960)
    rng = np.random.default_rng(1960)
    torch.set_num_threads(1)
    # dense near the origin (most playing), sparser out to the edges
    n = 8000
    x = np.concatenate([rng.uniform(-X_RANGE, X_RANGE, n // 2), rng.normal(0.0, 0.8, n // 2)])
    s = np.concatenate([rng.uniform(-S_RANGE, S_RANGE, n // 2), rng.normal(0.0, 0.6, n // 2)])
    x = np.clip(x, -X_RANGE, X_RANGE)
    s = np.clip(s, -S_RANGE, S_RANGE)
    inputs = torch.tensor(np.stack([x, s], 1), dtype=torch.float64)
    targets = torch.tensor(increment(x, s)[:, None], dtype=torch.float64)

    net = Net().double()
    with torch.no_grad():
        for layer in (net.l1, net.l2, net.l3):
            layer.weight.mul_(0.5)
    opt = torch.optim.Adam(net.parameters(), lr=1e-2)
    sched = torch.optim.lr_scheduler.CosineAnnealingLR(opt, STEPS)
    for step in range(STEPS):
        opt.zero_grad()
        out, z1, z2 = net(inputs)
        err = torch.mean((out - targets) ** 2)
        excess = torch.relu(torch.abs(torch.cat([z1, z2], 1)) - PREACT_LIMIT)
        loss = err + 1e-3 * torch.mean(excess ** 2)
        loss.backward()
        opt.step()
        sched.step()
        if step % 1000 == 0:
            print("step %d rms %.3g" % (step, err.sqrt().item()), file=sys.stderr)
    return net


def to_float32_arrays(net):
    """Weights as float32, with the output bias set so that net(0, 0) = 0 in float32 maths."""
    w1 = net.l1.weight.detach().numpy().astype(np.float32)
    b1 = net.l1.bias.detach().numpy().astype(np.float32)
    w2 = net.l2.weight.detach().numpy().astype(np.float32)
    b2 = net.l2.bias.detach().numpy().astype(np.float32)
    w3 = net.l3.weight.detach().numpy().astype(np.float32)
    b3 = net.l3.bias.detach().numpy().astype(np.float32)
    h2 = np.tanh(w2.astype(np.float64) @ np.tanh(b1.astype(np.float64)) + b2)
    b3 = np.float32(-(w3.astype(np.float64) @ h2)).reshape(1)
    return [(w1, b1), (w2, b2), (w3, b3)]


def evaluate(layers, x, s):
    """The network in float64 with exact tanh; returns the output and the largest |pre-activation|."""
    h = np.stack([x, s], 0).astype(np.float64)
    largest = 0.0
    for index, (w, b) in enumerate(layers):
        z = w.astype(np.float64) @ h + b.astype(np.float64)[:, None]
        if index < 2:
            largest = max(largest, float(np.abs(z).max()))
            h = np.tanh(z)
        else:
            h = z
    return h[0], largest


def run_stage(layers, signal, rate):
    """The stage's state loop at a sample rate (float64); returns the state per sample."""
    k = 96000.0 / rate
    b0, a1 = 0.7956989, 0.5913978
    s = 0.0
    z1 = 0.0
    states = np.empty_like(signal)
    for i, x in enumerate(signal):
        u, _ = evaluate(layers, np.array([x]), np.array([s]))
        v = u[0] * k + s
        y = b0 * v + z1
        z1 = b0 * v - a1 * y
        s = y
        states[i] = s
    return states


def number(v):
    """Shortest decimal that reads back as the same float32."""
    text = np.format_float_positional(np.float32(v), unique=True, trim="-")
    return float(text) if "." in text else int(text)


def write_json(layers):
    doc = {"in_shape": [None, 2], "layers": []}
    for index, (w, b) in enumerate(layers):
        doc["layers"].append({
            "type": "dense",
            "activation": "tanh" if index < 2 else "",
            "shape": [None, int(w.shape[0])],
            "weights": [[[number(v) for v in row] for row in w.T], [number(v) for v in b]],
        })
    text = json.dumps(doc, separators=(", ", ": "))
    with open(OUT, "w") as out:
        out.write(text)
    return text


def main():
    net = fit()
    layers = to_float32_arrays(net)
    gx, gs = np.meshgrid(np.linspace(-X_RANGE, X_RANGE, 201), np.linspace(-S_RANGE, S_RANGE, 81))
    out, largest = evaluate(layers, gx.ravel(), gs.ravel())
    err = out - increment(gx.ravel(), gs.ravel())
    print("fit: rms %.2e, max %.2e, largest pre-activation %.2f, net(0,0) %.1e"
          % (np.sqrt(np.mean(err ** 2)), np.abs(err).max(), largest,
             evaluate(layers, np.zeros(1), np.zeros(1))[0][0]), file=sys.stderr)
    for rate in (22050, 44100, 48000, 96000, 192000):
        t = np.arange(int(0.01 * rate)) / rate
        burst = np.concatenate([4.0 * np.sin(2 * np.pi * 1000 * t), np.zeros(int(0.01 * rate))])
        st = run_stage(layers, burst, rate)
        print("rate %6d: |s| max %.3f, after 10 ms of silence %.1e" % (rate, np.abs(st).max(), abs(st[-1])),
              file=sys.stderr)
    text = write_json(layers)
    print("wrote %s (%d bytes)" % (os.path.basename(OUT), len(text)), file=sys.stderr)


if __name__ == "__main__":
    main()
