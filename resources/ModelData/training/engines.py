"""The six amp engines as the amp DSP runs them: calibration, model names,
the input chain in front of the network, and the loudness each engine aims at."""
import numpy as np
from scipy import signal

RATE = 96000

# name, channel, pedal, inputs, input-gain range dB, output gain dB, offset
ENGINES = [
    dict(name="Ch1_NoPed", channel=1, pedal=None, inputs=2, gain_db=(-9.0, 1.6), out_db=-0.81, offset=-0.00026747),
    dict(name="Ch1_Van", channel=1, pedal="Van", inputs=2, gain_db=(-7.8, -1.3), out_db=-0.75, offset=-1.32e-5),
    dict(name="Ch2_NoPed", channel=2, pedal=None, inputs=2, gain_db=(-4.0, 1.73), out_db=-0.33, offset=5.91e-5),
    dict(name="Ch2_TS", channel=2, pedal="TS", inputs=2, gain_db=(-4.0, 0.7), out_db=-0.66, offset=-5.5e-6),
    dict(name="Ch3_NoPed", channel=3, pedal=None, inputs=1, gain_db=(-28.0, 0.0), out_db=0.46, offset=0.0035113,
         input_scale=10.0),
    dict(name="Ch3_VIZ", channel=3, pedal="VIZ", inputs=1, gain_db=(-31.0, -1.5), out_db=-0.12, offset=-7.78e-5,
         input_scale=10.0),
]
# input_scale: the trainer sees the audio input multiplied by this (the export folds
# it into the input weights). The high-gain channel's inputs are small (down to
# -28 dB) while its output is saturated: without the scale the input weights would
# need thousands of updates to grow large enough.
BY_NAME = {e["name"]: e for e in ENGINES}
CROSSOVERS = (0.3, 0.6)


def resource_name(engine, perf):
    return "ZEV_Tamb_100_%s%s_json" % (engine["name"], "_perf" if perf else "")


def global_knob(engine, p):
    """Knob position (0 to 1 over the whole dial) for position p inside the engine's channel."""
    lo = (0.0, CROSSOVERS[0], CROSSOVERS[1])[engine["channel"] - 1]
    hi = (CROSSOVERS[0], CROSSOVERS[1], 1.0)[engine["channel"] - 1]
    return lo + (hi - lo) * p


def held_loud_db(knob):
    """Level (RMS dBFS) of a held loud note (110 Hz at -6 dBFS) the amp is levelled to: rises
    1 dB over the whole dial, no jumps, where no softer note would rise too little
    (prepare.levels lifts it there: about 5 dB more over channels 1 and 2). Softer notes come out further below it the cleaner
    the channel: the training performance sits near -29 dBFS RMS at knob 0 and -15 at knob 1,
    its peaks below -5 dBFS everywhere."""
    return -17.5 + 1.0 * knob


def target_rms_db(knob):
    """The performance's loudness where a held loud note is at held_loud_db (report plots)."""
    return -29.0 + 14.0 * knob


# --- the fixed input chain of the amp DSP -----------------------------------
def _svf(kind, fc, q, gain=1.0):
    """Transfer function of the trapezoidal state-variable filter (high-pass or shelves)."""
    g = np.tan(np.pi * fc / RATE)
    k = 1.0 / q
    a = np.sqrt(gain)
    if kind == "lowshelf":
        g /= np.sqrt(a)
    elif kind == "highshelf":
        g *= np.sqrt(a)
    a1 = 1.0 / (1.0 + g * (g + k))
    a2 = g * a1
    a3 = g * a2
    # state (s1, s2); band = a1 s1 - a2 s2 + a2 x; low = a2 s1 + (1 - a3) s2 + a3 x
    band = np.array([a1, -a2, a2])
    low = np.array([a2, 1 - a3, a3])
    high = np.array([0.0, 0.0, 1.0]) - k * band - low
    if kind == "highpass":
        out = high
    elif kind == "lowshelf":
        out = high + k * a * band + a * a * low
    else:
        out = a * a * high + k * a * band + low
    A = np.array([[2 * band[0] - 1, 2 * band[1]], [2 * low[0], 2 * low[1] - 1]])
    B = np.array([[2 * band[2]], [2 * low[2]]])
    C = out[None, :2]
    D = out[None, 2:]
    b, den = signal.ss2tf(A, B, C, D)
    return b[0], den


PRE_FILTERS = [_svf("highpass", 37.0, 0.707), _svf("lowshelf", 117.0, 0.707, 0.7943282),
               _svf("highshelf", 1628.0, 0.707, 1.2589254)]


def clipper(x, in_db=-4.0, out_db=3.0):
    """The amp DSP's clipper with its default settings, in single precision."""
    x = np.asarray(x, dtype=np.float32) * np.float32(10 ** (in_db / 20))
    x = np.clip(x * np.float32(0.93333334), -1, 1)
    x = (x - x ** 15 * np.float32(0.06666667)) * np.float32(1.0714285)
    return (x * np.float32(10 ** (out_db / 20))).astype(np.float64)


def model_input(engine, di, p):
    """What the engine's network receives as audio at position p (its input gain included)."""
    x = np.asarray(di, dtype=np.float64)
    if engine["pedal"] is None:
        for b, a in PRE_FILTERS:
            x = signal.lfilter(b, a, x)
    lo, hi = engine["gain_db"]
    return clipper(x) * 10 ** ((lo + (hi - lo) * p) / 20)


def conditioning(engine, p):
    return p if engine["inputs"] == 2 else None
