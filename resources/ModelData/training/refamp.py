"""Reference amplifier: the sound the twelve models are trained to.

Three channel voicings at 96 kHz, each with and without a pedal in front. Stages:

  pedal (pedal-on engines only) -> triode stage(s) with grid conduction and the
  bias shift of the coupling and cathode networks -> tone stack (the classic
  passive three-knob network, its published transfer function) -> push-pull
  power stage with supply sag -> output transformer band limits, presence peak,
  output low-pass.

The triode is Koren's 12AX7 model solved on its load line (a table per stage).
Grid conduction limits the grid's swings above the cathode through the source
resistance: it starts only where the signal overcomes the bias (and the bias
shifts below), so soft playing stays clean and digging in distorts; the
grid current charges the coupling capacitor and shifts the bias negative
(22 ms), and the cathode bypass network shifts the bias with the average plate
current: loud picking compresses, softer playing and a lower input (guitar
volume) clean up. Both shifts act on the grid voltage that causes them, so the
stage runs sample by sample (triode_loop.c), and the clipping stages run 4x
oversampled so the targets carry no aliasing. The power stage's transfer is
a static push-pull curve (two class-AB halves, tanh-limited plate current)
whose headroom follows the supply sag.

Model inputs are what the engines feed: u = input gain(knob) x clipper(x),
plus the conditioning value c (knob position in the channel, 0 to 1) for
channels 1 and 2, whose gain pot follows c. Channel 3 gets its gain only from
the input level.
"""
import numpy as np
from scipy import signal

RATE = 96000
OVERSAMPLE = 4
ORATE = RATE * OVERSAMPLE

# ---------------------------------------------------------------------------
# Koren 12AX7 and the triode stage table
KOREN_12AX7 = dict(mu=100.0, ex=1.4, kg1=1060.0, kp=600.0, kvb=300.0)


def koren_ip(eg, ep, t=KOREN_12AX7):
    ep = np.maximum(ep, 1e-3)
    e1 = ep / t["kp"] * np.logaddexp(0.0, t["kp"] * (1.0 / t["mu"] + eg / np.sqrt(t["kvb"] + ep * ep)))
    return 2.0 * np.power(np.maximum(e1, 0.0), t["ex"]) / t["kg1"]


class TriodeTable:
    """Plate voltage and current against grid-cathode voltage on a resistive load line."""

    def __init__(self, supply, plate_r, bias):
        self.eg = np.linspace(-40.0, 3.0, 4301)
        lo = np.zeros_like(self.eg)
        hi = np.full_like(self.eg, supply)
        for _ in range(60):     # Ep = supply - Ip(eg, Ep) * Ra, monotone in Ep
            mid = 0.5 * (lo + hi)
            f = mid - (supply - koren_ip(self.eg, mid) * plate_r)
            lo = np.where(f < 0, mid, lo)
            hi = np.where(f >= 0, mid, hi)
        self.ep = 0.5 * (lo + hi)
        self.ip = (supply - self.ep) / plate_r
        self.bias = bias
        self.ep0 = np.interp(bias, self.eg, self.ep)
        self.ip0 = np.interp(bias, self.eg, self.ip)


class GridTable:
    """Grid voltage and grid current against source voltage (grid conduction through Rs)."""

    def __init__(self, source_r, k=2e-4):
        self.vs = np.linspace(-60.0, 120.0, 9001)
        vg = np.minimum(self.vs, 0.0).copy()
        pos = self.vs > 0
        lo, hi = np.zeros(pos.sum()), self.vs[pos].copy()
        for _ in range(60):     # vg + Rs k vg^1.5 = vs
            mid = 0.5 * (lo + hi)
            f = mid + source_r * k * mid ** 1.5 - self.vs[pos]
            lo = np.where(f < 0, mid, lo)
            hi = np.where(f >= 0, mid, hi)
        vg[pos] = 0.5 * (lo + hi)
        self.vg = vg
        self.ig = (self.vs - vg) / source_r


def one_pole(x, tau, gain=1.0, rate=ORATE):
    a = np.exp(-1.0 / (tau * rate))
    return signal.lfilter([gain * (1 - a)], [1, -a], x)


_LOOP = None


def _triode_loop():
    """The compiled per-sample stage loop (triode_loop.c), built on first use into cache/."""
    global _LOOP
    if _LOOP is None:
        import ctypes
        import os
        import subprocess
        here = os.path.dirname(os.path.abspath(__file__))
        src = os.path.join(here, "triode_loop.c")
        lib = os.path.join(here, "cache", "triode_loop.so")
        if not os.path.exists(lib) or os.path.getmtime(lib) < os.path.getmtime(src):
            os.makedirs(os.path.dirname(lib), exist_ok=True)
            tmp = "%s.%d" % (lib, os.getpid())     # workers may build at once: replace atomically
            subprocess.run(["gcc", "-O2", "-shared", "-fPIC", "-o", tmp, src], check=True)
            os.replace(tmp, lib)
        _LOOP = ctypes.CDLL(lib).triode_loop
        d, l, ptr = ctypes.c_double, ctypes.c_long, ctypes.POINTER(ctypes.c_double)
        _LOOP.argtypes = [ptr, ptr, l, d, d, l, ptr, ptr, d, d, l, ptr, ptr, d, d, d, d, d, d, d]
        _LOOP.restype = None
    return _LOOP


def triode_stage(v, p, rate=ORATE):
    """One gain stage on an oversampled signal in volts; returns plate swing in volts.

    Grid current charges the coupling capacitor and the plate current moves the cathode,
    and both shifts act on the very grid voltage that causes them: solved sample by sample,
    so loud playing compresses the stage rather than driving it into cutoff."""
    import ctypes
    tri, grid = p["_tri"], p["_grid"]
    v = np.ascontiguousarray(v, dtype=np.float64)
    out = np.empty_like(v)
    coupling = np.exp(-1.0 / (p["coupling_tau"] * rate))
    cathode = np.exp(-1.0 / (p["cathode_tau"] * rate))
    ptr = lambda a: a.ctypes.data_as(ctypes.POINTER(ctypes.c_double))
    _triode_loop()(ptr(v), ptr(out), len(v),
                   grid.vs[0], grid.vs[1] - grid.vs[0], len(grid.vs), ptr(grid.vg), ptr(grid.ig),
                   tri.eg[0], tri.eg[1] - tri.eg[0], len(tri.eg), ptr(tri.ep), ptr(tri.ip),
                   tri.bias, tri.ep0, tri.ip0,
                   coupling, (1 - coupling) * p["grid_leak"], cathode, (1 - cathode) * p["cathode_r"])
    return out


# ---------------------------------------------------------------------------
# Tone stack: passive bass/mid/treble network (Yeh and Smith's transfer function)
def tone_stack(x, bass, mid, treble, c1, c2, c3, r1, r2, r3, r4):
    l, m, t = bass, mid, treble
    b1 = t * c1 * r1 + m * c3 * r3 + l * (c1 * r2 + c2 * r2) + (c1 * r3 + c2 * r3)
    b2 = (t * (c1 * c2 * r1 * r4 + c1 * c3 * r1 * r4) - m * m * (c1 * c3 * r3 ** 2 + c2 * c3 * r3 ** 2)
          + m * (c1 * c3 * r1 * r3 + c1 * c3 * r3 ** 2 + c2 * c3 * r3 ** 2)
          + l * (c1 * c2 * r1 * r2 + c1 * c2 * r2 * r4 + c1 * c3 * r2 * r4)
          + l * m * (c1 * c3 * r2 * r3 + c2 * c3 * r2 * r3)
          + (c1 * c2 * r1 * r3 + c1 * c2 * r3 * r4 + c1 * c3 * r3 * r4))
    b3 = (l * m * (c1 * c2 * c3 * r1 * r2 * r3 + c1 * c2 * c3 * r2 * r3 * r4)
          - m * m * (c1 * c2 * c3 * r1 * r3 ** 2 + c1 * c2 * c3 * r3 ** 2 * r4)
          + m * (c1 * c2 * c3 * r1 * r3 ** 2 + c1 * c2 * c3 * r3 ** 2 * r4)
          + t * c1 * c2 * c3 * r1 * r3 * r4 - t * m * c1 * c2 * c3 * r1 * r3 * r4
          + t * l * c1 * c2 * c3 * r1 * r2 * r4)
    a1 = (c1 * r1 + c1 * r3 + c2 * r3 + c2 * r4 + c3 * r4) + m * c3 * r3 + l * (c1 * r2 + c2 * r2)
    a2 = (m * (c1 * c3 * r1 * r3 - c2 * c3 * r3 * r4 + c1 * c3 * r3 ** 2 + c2 * c3 * r3 ** 2)
          + l * m * (c1 * c3 * r2 * r3 + c2 * c3 * r2 * r3)
          - m * m * (c1 * c3 * r3 ** 2 + c2 * c3 * r3 ** 2)
          + l * (c1 * c2 * r2 * r4 + c1 * c2 * r1 * r2 + c1 * c3 * r2 * r4 + c2 * c3 * r2 * r4)
          + (c1 * c2 * r1 * r4 + c1 * c3 * r1 * r4 + c1 * c2 * r3 * r4 + c1 * c2 * r1 * r3
             + c1 * c3 * r3 * r4 + c2 * c3 * r3 * r4))
    a3 = (l * m * (c1 * c2 * c3 * r1 * r2 * r3 + c1 * c2 * c3 * r2 * r3 * r4)
          - m * m * (c1 * c2 * c3 * r1 * r3 ** 2 + c1 * c2 * c3 * r3 ** 2 * r4)
          + m * (c1 * c2 * c3 * r3 ** 2 * r4 + c1 * c2 * c3 * r1 * r3 ** 2 - c1 * c2 * c3 * r1 * r3 * r4)
          + l * c1 * c2 * c3 * r1 * r2 * r4 + c1 * c2 * c3 * r1 * r3 * r4)
    b, a = signal.bilinear([b3, b2, b1, 0.0], [a3, a2, a1, 1.0], RATE)
    return signal.lfilter(b, a, x)


FENDER_STACK = dict(c1=250e-12, c2=100e-9, c3=47e-9, r1=250e3, r2=250e3, r3=10e3, r4=100e3)
MARSHALL_STACK = dict(c1=470e-12, c2=22e-9, c3=22e-9, r1=220e3, r2=1e6, r3=25e3, r4=33e3)


# ---------------------------------------------------------------------------
# Small linear helpers at 96 kHz (or the oversampled rate)
def highpass1(x, fc, rate=RATE):
    return signal.lfilter(*signal.butter(1, fc, "highpass", fs=rate), x)


def lowpass1(x, fc, rate=RATE):
    return signal.lfilter(*signal.butter(1, fc, "lowpass", fs=rate), x)


def sos(x, kind, fc, order, rate=RATE):
    return signal.sosfilt(signal.butter(order, fc, kind, fs=rate, output="sos"), x)


def peaking(x, f0, q, gain_db, rate=RATE):
    a = 10 ** (gain_db / 40)
    w0 = 2 * np.pi * f0 / rate
    alpha = np.sin(w0) / (2 * q)
    b = [1 + alpha * a, -2 * np.cos(w0), 1 - alpha * a]
    den = [1 + alpha / a, -2 * np.cos(w0), 1 - alpha / a]
    return signal.lfilter(b, den, x)


def up(x):
    return signal.resample_poly(x, OVERSAMPLE, 1)


def down(x):
    return signal.resample_poly(x, 1, OVERSAMPLE)


# ---------------------------------------------------------------------------
# Power stage
def power_stage(x, p):
    """Push-pull pair with supply sag, on an oversampled signal (volts at the phase inverter)."""
    drive = p["power_drive"]

    def half(u):   # plate current of one side: class AB, soft cutoff, saturating
        return np.tanh(np.logaddexp(0.0, 3.0 * (u + p["power_bias"])) ** 1.5 / 3.0)

    headroom = np.ones_like(x)
    for _ in range(2):
        u = drive * x / headroom
        y = (half(u) - half(-u)) * headroom
        # supply sag: the rectifier and filter caps droop with the average current
        env = one_pole(np.abs(y), p["sag_tau"])
        headroom = 1.0 - p["sag_depth"] * env / (env + 0.3)
    return y


# ---------------------------------------------------------------------------
# Pedals (pedal-on engines carry their own input voicing)
def pedal_clean_boost(x):
    """Clean boost: +9 dB, low cut at 70 Hz, a touch of top, op-amp rails."""
    y = highpass1(x, 70.0) * 10 ** (9 / 20)
    y = peaking(y, 3500.0, 0.6, 2.0)
    return 2.5 * np.tanh(y / 2.5)


def pedal_mid_hump(x):
    """Mid-hump overdrive: high-passed drive path into soft-clipping diodes in the
    feedback loop, summed with the dry path, tone low-pass, level."""
    drive = sos(x, "highpass", 720.0, 1) * 40.0
    drive = up(lowpass1(drive, 6000.0))
    clipped = down(np.arcsinh(drive * 2.0) / 2.0 - 0.02 * np.tanh(3.0 * drive) ** 2)
    y = x + 0.45 * clipped
    y = lowpass1(y, 2600.0)
    return y * 10 ** (-5 / 20)


def pedal_tight_boost(x):
    """Tight boost: low cut at 450 Hz, +20 dB, mild mid emphasis, clean."""
    y = sos(x, "highpass", 450.0, 1) * 10 ** (20 / 20)
    return peaking(y, 1200.0, 0.7, 2.0)


# ---------------------------------------------------------------------------
# Voicings: one table per channel. Volts per unit of model input at the first grid.
#   input_volts     what a model input of 1.0 is at the first grid
#   pedal           function of the pedal in front (pedal-on engines)
#   stages          per triode stage: supply, plate_r, bias, source_r, coupling high-pass
#                   before the stage (Hz), coupling and cathode time constants
#   gain_db         gain pot between stages as a function of c (dB at c=0, dB at c=1)
#   stack           tone stack network and knob positions (mid scoop)
#   master_db       level into the power stage (master volume)
#   power           power stage drive, bias, sag
#   presence, lp    presence peak (f, Q, dB), output low-pass (Hz)
# The knob runs channel 1, 2, 3 (crossovers at 0.3 and 0.6 of the dial), so the drive at the
# top of one channel is set to meet the drive at the bottom of the next: a held note at -30,
# -18 and -6 dBFS is compressed alike on both sides of a crossover (within about 0.5 dB of
# the same level curve, pedal off and on), and levelling a held loud note (prepare.levels)
# joins them at every input level. That sets channel 2's gain pot range, channel 3's input
# volts and the mid-hump and tight pedals' levels.
VOICINGS = {
    # channel 1: a clean American-style channel (one stage, scooped stack, big headroom)
    "clean": dict(
        input_volts=0.6,
        stages=[dict(supply=250.0, plate_r=100e3, bias=-1.5, source_r=68e3, hp=20.0,
                     coupling_tau=0.022, cathode_tau=0.015, cathode_r=1.5e3, grid_leak=1e6)],
        gain_db=(-32.0, -16.0),
        stack=dict(FENDER_STACK, bass=0.6, mid=0.35, treble=0.6),
        master_db=6.0,
        power=dict(power_drive=1.0, power_bias=0.25, sag_depth=0.12, sag_tau=0.06),
        transformer=(60.0, 9500.0), presence=(3200.0, 0.9, 2.5), lp=11000.0),
    # channel 2: a British-style crunch (two stages, bright coupling, mid-forward stack)
    "crunch": dict(
        input_volts=1.6,
        stages=[dict(supply=250.0, plate_r=100e3, bias=-1.7, source_r=68e3, hp=30.0,
                     coupling_tau=0.022, cathode_tau=0.02, cathode_r=2.7e3, grid_leak=1e6),
                dict(supply=250.0, plate_r=100e3, bias=-1.6, source_r=100e3, hp=90.0,
                     coupling_tau=0.022, cathode_tau=0.01, cathode_r=1.5e3, grid_leak=1e6)],
        gain_db=(-30.0, -20.0),
        stack=dict(MARSHALL_STACK, bass=0.5, mid=0.5, treble=0.7),
        master_db=-28.0,
        power=dict(power_drive=1.4, power_bias=0.2, sag_depth=0.2, sag_tau=0.05),
        transformer=(70.0, 8500.0), presence=(3000.0, 0.8, 3.0), lp=10000.0),
    # channel 3: a modern high-gain channel (two hot stages, tight coupling, scooped)
    "lead": dict(
        input_volts=60.0,
        stages=[dict(supply=250.0, plate_r=100e3, bias=-1.4, source_r=68e3, hp=120.0,
                     coupling_tau=0.015, cathode_tau=0.01, cathode_r=1.5e3, grid_leak=1e6),
                dict(supply=250.0, plate_r=220e3, bias=-1.8, source_r=220e3, hp=250.0,
                     coupling_tau=0.01, cathode_tau=0.005, cathode_r=3.3e3, grid_leak=470e3)],
        gain_db=(-12.0, -12.0),
        stack=dict(MARSHALL_STACK, bass=0.6, mid=0.25, treble=0.65),
        master_db=-30.0,
        power=dict(power_drive=1.6, power_bias=0.2, sag_depth=0.18, sag_tau=0.04),
        transformer=(80.0, 8000.0), presence=(2800.0, 0.8, 3.0), lp=9500.0),
}

for _voicing in VOICINGS.values():
    for _stage in _voicing["stages"]:
        _stage["_tri"] = TriodeTable(_stage["supply"], _stage["plate_r"], _stage["bias"])
        _stage["_grid"] = GridTable(_stage["source_r"])


def amp(u, c, voicing, pedal=None):
    """Reference amp output (96 kHz, DC-free, unscaled) for model input u and conditioning c."""
    v = VOICINGS[voicing]
    x = np.asarray(u, dtype=np.float64)
    if pedal is not None:
        x = pedal(x)
    x = up(x) * v["input_volts"]
    for i, st in enumerate(v["stages"]):
        x = highpass1(x, st["hp"], ORATE)
        x = triode_stage(x, st)
        if i == 0:
            lo, hi = v["gain_db"]
            x = x * 10 ** ((lo + (hi - lo) * c) / 20)
    x = lowpass1(x, 20000.0, ORATE)
    x = down(x)
    x = tone_stack(x, **v["stack"]) * 10 ** (v["master_db"] / 20)
    x = up(x)
    x = power_stage(x, v["power"])
    x = down(x)
    hp, lp = v["transformer"]
    x = sos(x, "highpass", hp, 2)
    x = sos(x, "lowpass", lp, 2)
    x = peaking(x, *v["presence"])
    x = lowpass1(x, v["lp"])
    # band limit: the engines run at 96 kHz and the amp DSP's resampler folds whatever
    # a model makes between 24 and 48 kHz back into the audio band, so the targets
    # carry nothing there for the models to learn
    return sos(x, "lowpass", BAND_LIMIT, 10)


BAND_LIMIT = 19500.0


PEDALS = {"Van": pedal_clean_boost, "TS": pedal_mid_hump, "VIZ": pedal_tight_boost}
CHANNEL_VOICING = {1: "clean", 2: "crunch", 3: "lead"}
