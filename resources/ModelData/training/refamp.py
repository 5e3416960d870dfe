"""Reference amplifier: the sound the twelve models are trained to.

One amplifier at 96 kHz whose settings follow the knob over the whole dial (the
three channels are stretches of it: clean, crunch, lead), with and without a
pedal in front (see "The dial" below). Stages:

  pedal (pedal-on engines only) -> two triode stages with grid conduction and the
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
channels 1 and 2. Channel 3 gets its gain only from the input level.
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
# Pedals (pedal-on engines). Each is a shape of about unity gain: the boost a pedal
# gives is part of the dial's drive (drive_db), so two pedals blended across a
# crossover meet at one level.
def pedal_clean_boost(x):
    """Clean boost: low cut at 70 Hz, a touch of top, op-amp rails."""
    y = highpass1(x, 70.0)
    y = peaking(y, 3500.0, 0.6, 2.0)
    return 0.9 * np.tanh(y / 0.9)


def pedal_mid_hump(x):
    """Mid-hump overdrive: high-passed drive path into soft-clipping diodes in the
    feedback loop, summed with the dry path (its lows trimmed below 200 Hz), tone low-pass."""
    drive = sos(x, "highpass", 720.0, 1) * 40.0
    drive = up(lowpass1(drive, 6000.0))
    clipped = down(np.arcsinh(drive * 2.0) / 2.0 - 0.02 * np.tanh(3.0 * drive) ** 2)
    y = highpass1(x, 200.0) + 0.45 * clipped
    return lowpass1(y, 2600.0) * 10 ** (-17 / 20)


def pedal_tight_boost(x):
    """Tight boost: low cut at 250 Hz, mild mid emphasis, clean (linear, so the
    high-gain channel, whose network sees the signal after the knob's gain, can
    carry it in front of the knob as well as behind)."""
    y = sos(x, "highpass", 250.0, 1)
    return peaking(y, 1200.0, 0.7, 2.0)


PEDALS = {"Van": pedal_clean_boost, "TS": pedal_mid_hump, "VIZ": pedal_tight_boost}


# ---------------------------------------------------------------------------
# The dial: one amplifier whose settings follow the knob.
#
# The knob sweeps clean, crunch and lead as one control, and the engines on either
# side of a crossover learn the same amplifier there: at the top of a channel and
# at the bottom of the next the reference is one and the same function of the
# guitar signal, so the two sides match on any playing, soft or hot, in level and
# in spectrum, not just on one probe tone.
#
# The engines feed u = g(p) x, where x is the conditioned guitar signal (pre-filters
# and clipper) and g the engine's input gain at position p inside its channel. The
# clean and crunch engines also get p, so the reference can take x back out of u and
# set the whole amplifier from the knob. The lead engine gets no p: its gain comes
# from the input level alone. So from the second crossover up every setting is fixed
# but the drive, and the drive there is exactly the lead engine's input gain (28 dB,
# 29.5 with the pedal, over the channel); its pedal is linear for the same reason.
# Below it the drive falls on at DRIVE_SLOPE_DB per unit of the dial, and the stage
# couplings, tone stack, power stage and output filters move from a clean voicing at
# knob 0 through a crunch voicing at the first crossover to the lead voicing.
#
# The two triode stages carry grid-stopper low-passes (with the Miller capacitance),
# which soften the clipping of high notes: less for the models to make above the
# audio band, where the resampler would fold it back.
CORE_STAGES = [
    dict(supply=250.0, plate_r=100e3, bias=-1.4, source_r=68e3,
         coupling_tau=0.015, cathode_tau=0.01, cathode_r=1.5e3, grid_leak=1e6, stopper=12000.0),
    dict(supply=250.0, plate_r=220e3, bias=-1.8, source_r=220e3,
         coupling_tau=0.01, cathode_tau=0.005, cathode_r=3.3e3, grid_leak=470e3, stopper=7000.0),
]
for _stage in CORE_STAGES:
    _stage["_tri"] = TriodeTable(_stage["supply"], _stage["plate_r"], _stage["bias"])
    _stage["_grid"] = GridTable(_stage["source_r"])
INTERSTAGE_DB = -12.0
MASTER_DB = -30.0

# Volts at the first grid per unit of the lead engine's input u (pedal off, on); the
# lead engines' input-gain ranges (engines.py) set the drive over the top of the dial.
LEAD_VOLTS = {False: 20.0, True: 20.0}
LEAD_GAIN_DB = {False: (-28.0, 0.0), True: (-31.0, -1.5)}
DRIVE_SLOPE_DB = {False: 60.0, True: 60.0}
CROSSOVER_2 = 0.6

# Settings at knob 0, at the first crossover and from the second crossover up
# (between them they move smoothly; frequencies and stack parts geometrically).
CLEAN = dict(hp=(20.0, 30.0), stack=dict(FENDER_STACK, bass=0.6, mid=0.35, treble=0.6),
             power=dict(power_drive=1.0, power_bias=0.25, sag_depth=0.12, sag_tau=0.06),
             transformer=(60.0, 9500.0), presence=(3200.0, 0.9, 2.5), lp=11000.0)
CRUNCH = dict(hp=(50.0, 110.0), stack=dict(MARSHALL_STACK, bass=0.5, mid=0.5, treble=0.7),
              power=dict(power_drive=1.4, power_bias=0.2, sag_depth=0.2, sag_tau=0.05),
              transformer=(70.0, 8500.0), presence=(3000.0, 0.8, 3.0), lp=10000.0)
LEAD = dict(hp=(120.0, 250.0), stack=dict(MARSHALL_STACK, bass=0.6, mid=0.25, treble=0.65),
            power=dict(power_drive=1.6, power_bias=0.2, sag_depth=0.18, sag_tau=0.04),
            transformer=(80.0, 8000.0), presence=(2800.0, 0.8, 3.0), lp=9500.0)
GEOMETRIC = {"c1", "c2", "c3", "r1", "r2", "r3", "r4"}


def _blend(a, b, t, key=None):
    if isinstance(a, dict):
        return {k: _blend(a[k], b[k], t, k) for k in a}
    if isinstance(a, tuple):
        return tuple(_blend(p, q, t, key if key in ("hp", "transformer") else ("f" if i == 0 else None))
                     for i, (p, q) in enumerate(zip(a, b)))
    if key in GEOMETRIC or key in ("hp", "transformer", "lp", "f"):
        return float(a * (b / a) ** t)
    return float(a + (b - a) * t)


def _smooth(t):
    t = min(max(t, 0.0), 1.0)
    return t * t * (3.0 - 2.0 * t)


def drive_db(k, pedal_on):
    """Volts (dB re 1 V) at the first grid per unit of the conditioned guitar signal x."""
    lo, hi = LEAD_GAIN_DB[pedal_on]
    lead = 20 * np.log10(LEAD_VOLTS[pedal_on])
    if k >= CROSSOVER_2:
        return lead + lo + (hi - lo) * (k - CROSSOVER_2) / (1.0 - CROSSOVER_2)
    return lead + lo - DRIVE_SLOPE_DB[pedal_on] * (CROSSOVER_2 - k)


def settings(k):
    """The voicing at knob k (0 to 1 over the whole dial)."""
    if k >= CROSSOVER_2:
        return LEAD
    if k >= E_CROSSOVER_1:
        return _blend(CRUNCH, LEAD, _smooth((k - E_CROSSOVER_1) / (CROSSOVER_2 - E_CROSSOVER_1)))
    return _blend(CLEAN, CRUNCH, _smooth(k / E_CROSSOVER_1))


E_CROSSOVER_1 = 0.3


def pedal(x, k):
    """The pedal in front at knob k: the clean boost through channel 1, the mid hump through
    channel 2, the tight boost through channel 3, each blended into the next across its
    channel, so both sides of a crossover hear the same pedal. The blends are slow: the mid
    hump compresses loud low notes and the tight boost cuts them, and only a gradual change
    lets the level correction between the training positions follow it."""
    if k >= CROSSOVER_2:
        return pedal_tight_boost(x)
    if k >= E_CROSSOVER_1:
        w = _smooth((k - E_CROSSOVER_1) / (CROSSOVER_2 - E_CROSSOVER_1))
        a, b = pedal_mid_hump, pedal_tight_boost
    else:
        w = _smooth(k / E_CROSSOVER_1)
        a, b = pedal_clean_boost, pedal_mid_hump
    if w <= 0.0:
        return a(x)
    if w >= 1.0:
        return b(x)
    return (1.0 - w) * a(x) + w * b(x)


def dial_amp(x, k, pedal_on):
    """Reference amp output (96 kHz, unscaled) for the conditioned guitar signal x at knob k."""
    s = settings(k)
    x = np.asarray(x, dtype=np.float64)
    if pedal_on:
        x = pedal(x, k)
    v = up(x) * 10 ** (drive_db(k, pedal_on) / 20)
    for i, st in enumerate(CORE_STAGES):
        v = highpass1(v, s["hp"][i], ORATE)
        v = lowpass1(v, st["stopper"], ORATE)
        v = triode_stage(v, st)
        if i == 0:
            v = v * 10 ** (INTERSTAGE_DB / 20)
    v = lowpass1(v, 20000.0, ORATE)
    v = down(v)
    v = tone_stack(v, **s["stack"]) * 10 ** (MASTER_DB / 20)
    v = up(v)
    v = power_stage(v, s["power"])
    v = down(v)
    hp, lp = s["transformer"]
    v = sos(v, "highpass", hp, 2)
    v = sos(v, "lowpass", lp, 2)
    v = peaking(v, *s["presence"])
    v = lowpass1(v, s["lp"])
    # band limit: the engines run at 96 kHz and the amp DSP's resampler folds whatever
    # a model makes between 24 and 48 kHz back into the audio band, so the targets
    # carry nothing there for the models to learn
    return sos(v, "lowpass", BAND_LIMIT, 10)


BAND_LIMIT = 19500.0


def engine_output(engine, u, p):
    """The reference for one engine: its network input u at position p in its channel."""
    import engines as E
    lo, hi = engine["gain_db"]
    x = np.asarray(u, dtype=np.float64) / 10 ** ((lo + (hi - lo) * p) / 20)
    return dial_amp(x, E.global_knob(engine, p), engine["pedal"] is not None)
