"""Synthetic electric-guitar DI at 96 kHz (training and validation input).

Plucked strings by modal synthesis: each note is a sum of slightly inharmonic
partials whose amplitudes follow the pluck position (comb), the pickup position
(comb) and a 1/k velocity spectrum, each partial decaying faster the higher it
is; a short pick transient; palm mutes damp the partials strongly. The sum goes
through the pickup's resonance (second-order low-pass, 2.5 to 5 kHz, Q 1.5 to 3,
with the cable load) so the spectrum falls steeply above a few kHz as a real
DI does. The performance is a seeded sequence of phrases: single-note lines,
strummed chords, palm-muted chugs, sustained notes, quiet passages (volume knob
down) and silences, with peaks normalised to -1 dBFS. Everything is
deterministic for a given seed.
"""
import numpy as np
from scipy import signal

RATE = 96000
OPEN_STRINGS = np.array([82.41, 110.0, 146.83, 196.0, 246.94, 329.63])   # E2 A2 D3 G3 B3 E4
CHORD_SHAPES = [  # frets per string (-1: not played)
    [0, 2, 2, 1, 0, 0], [-1, 0, 2, 2, 2, 0], [-1, 3, 2, 0, 1, 0], [3, 2, 0, 0, 0, 3],
    [-1, -1, 0, 2, 3, 2], [0, 2, 2, 0, 0, 0], [1, 3, 3, 2, 1, 1], [-1, 0, 2, 2, 1, 0],
    [3, 5, 5, -1, -1, -1], [5, 7, 7, -1, -1, -1], [0, 2, 2, -1, -1, -1], [-1, 5, 7, 7, -1, -1],
]


class Pickup:
    def __init__(self, rng):
        self.position = rng.uniform(0.08, 0.25)          # fraction of the scale from the bridge
        f0 = rng.uniform(2500.0, 5000.0)
        q = rng.uniform(1.5, 3.0)
        w = 2 * np.pi * f0
        self.sos = signal.cont2discrete(([w * w], [1.0, w / q, w * w]), 1.0 / RATE, method="bilinear")
        b, a = self.sos[0].ravel(), self.sos[1]
        self.b, self.a = b, a


def note(freq, duration, level, rng, pickup, muted=False, string_index=0):
    """One plucked note, `duration` seconds until it is damped."""
    n = int(duration * RATE)
    out = np.zeros(n)
    pluck = rng.uniform(0.1, 0.3)
    inharm = (0.6e-4 if string_index < 3 else 1.2e-4) * rng.uniform(0.7, 1.3)
    t60_base = rng.uniform(2.5, 6.0) * (110.0 / freq) ** 0.5
    if muted:
        t60_base = rng.uniform(0.12, 0.3)
    k = 1
    while True:
        fk = freq * k * np.sqrt(1 + inharm * k * k)
        if fk > 12000.0:
            break
        amp = np.sin(np.pi * k * pluck) * np.sin(np.pi * k * pickup.position) / k
        t60 = t60_base / (1.0 + (fk / (900.0 if muted else 2500.0)) ** 1.3)
        length = min(n, int(t60 * 1.4 * RATE) + 1)
        t = np.arange(length) / RATE
        out[:length] += amp * np.exp(-6.91 * t / t60) * np.sin(2 * np.pi * fk * t + rng.uniform(0, 2 * np.pi))
        k += 1
    # pick transient: a few ms of band-limited noise
    click = int(rng.uniform(0.002, 0.005) * RATE)
    noise = rng.normal(0, 1, click) * np.hanning(click) * rng.uniform(0.05, 0.2)
    out[:click] += signal.lfilter([0.3], [1, -0.7], noise)
    # damping at the end of the note
    fade = min(n, int(0.015 * RATE))
    out[n - fade:] *= np.linspace(1, 0, fade) ** 2
    peak = np.max(np.abs(out)) + 1e-12
    return out / peak * level


def performance(seconds, seed):
    """A seeded DI performance of the given length, peaks at -1 dBFS."""
    rng = np.random.default_rng(seed)
    total = int(seconds * RATE)
    buf = np.zeros(total + 8 * RATE)
    pos = 0
    pickups = [Pickup(rng) for _ in range(3)]
    while pos < total:
        pickup = pickups[rng.integers(len(pickups))]
        kind = rng.choice(["single", "chords", "chug", "sustain", "quiet", "silence"],
                          p=[0.28, 0.24, 0.16, 0.14, 0.1, 0.08])
        phrase_level = 10 ** (rng.uniform(-14, 0) / 20)
        if kind == "quiet":
            phrase_level *= 10 ** (rng.uniform(-20, -8) / 20)
            kind = rng.choice(["single", "chords"])
        if kind == "silence":
            pos += int(rng.uniform(0.2, 1.0) * RATE)
            continue
        beat = 60.0 / rng.uniform(80, 170)
        if kind == "single":
            s = rng.integers(0, 6)
            fret0 = rng.integers(0, 12)
            for _ in range(rng.integers(4, 12)):
                s = int(np.clip(s + rng.integers(-1, 2), 0, 5))
                fret = int(np.clip(fret0 + rng.integers(-3, 4), 0, 17))
                dur = beat * rng.choice([0.5, 0.5, 1.0, 0.25])
                lvl = phrase_level * 10 ** (rng.uniform(-8, 0) / 20)
                x = note(OPEN_STRINGS[s] * 2 ** (fret / 12), dur + 0.01, lvl, rng, pickup, string_index=s)
                buf[pos:pos + x.size] += x
                pos += int(dur * RATE)
        elif kind in ("chords", "sustain"):
            for _ in range(rng.integers(2, 6) if kind == "chords" else 1):
                shape = CHORD_SHAPES[rng.integers(len(CHORD_SHAPES))]
                dur = beat * rng.choice([1.0, 2.0, 2.0, 4.0]) if kind == "chords" else rng.uniform(2.0, 4.5)
                down = rng.random() < 0.7
                strings = [i for i in range(6) if shape[i] >= 0]
                order = strings if down else strings[::-1]
                spread = rng.uniform(0.004, 0.012)
                for j, s in enumerate(order):
                    lvl = phrase_level * 10 ** (rng.uniform(-6, 0) / 20) / np.sqrt(len(strings)) * 1.5
                    start = pos + int(j * spread * RATE)
                    x = note(OPEN_STRINGS[s] * 2 ** (shape[s] / 12), dur, lvl, rng, pickup, string_index=s)
                    buf[start:start + x.size] += x
                pos += int(dur * RATE)
        elif kind == "chug":
            fret = rng.choice([0, 0, 2, 3, 5])
            power = rng.random() < 0.6
            for _ in range(rng.integers(6, 16)):
                dur = beat * rng.choice([0.25, 0.5, 0.5])
                lvl = phrase_level * 10 ** (rng.uniform(-6, 0) / 20)
                for s in ([0, 1] if power else [0]):
                    f = OPEN_STRINGS[s] * 2 ** ((fret + (2 if s == 1 else 0)) / 12)
                    x = note(f, dur + 0.01, lvl * (0.8 if power else 1.0), rng, pickup, muted=True, string_index=s)
                    buf[pos:pos + x.size] += x
                pos += int(dur * RATE)
    out = np.zeros(total)
    pickup = pickups[0]
    out[:] = buf[:total]
    # each phrase was summed before the pickup: apply one pickup response overall
    out = signal.lfilter(pickup.b, pickup.a, out)
    # slow DC and rumble out (the interface's coupling)
    out = signal.sosfilt(signal.butter(1, 10.0, "highpass", fs=RATE, output="sos"), out)
    return out / np.max(np.abs(out)) * 10 ** (-1 / 20)


def dynamics(seconds, seed):
    """A seeded performance of contrasts: loud strums and chugs (peaks -6 to -1 dBFS) for
    0.4 to 2 s, each followed by quiet held notes (peaks -60 to -34 dBFS) for 1 to 3 s.
    The amp forgets a loud passage within a fraction of a second; a model trained only
    on the main performances, whose quietest notes sit near -42 dBFS, could learn to
    carry a slow state across it and play the quiet note after it too soft."""
    rng = np.random.default_rng(seed)
    total = int(seconds * RATE)
    buf = np.zeros(total + 8 * RATE)
    pos = 0
    pickup = Pickup(rng)
    while pos < total:
        loud = 10 ** (rng.uniform(-6, -1) / 20)
        end = pos + int(rng.uniform(0.4, 2.0) * RATE)
        while pos < end:
            shape = CHORD_SHAPES[rng.integers(len(CHORD_SHAPES))]
            muted = rng.random() < 0.4
            dur = rng.uniform(0.12, 0.5)
            strings = [i for i in range(6) if shape[i] >= 0]
            for j, s in enumerate(strings):
                x = note(OPEN_STRINGS[s] * 2 ** (shape[s] / 12), dur + 0.01, loud / np.sqrt(len(strings)) * 1.5,
                         rng, pickup, muted=muted, string_index=s)
                start = pos + int(j * 0.006 * RATE)
                buf[start:start + x.size] += x
            pos += int(dur * RATE)
        pos += int(rng.uniform(0.0, 0.3) * RATE)
        quiet = 10 ** (rng.uniform(-60, -34) / 20)
        for _ in range(rng.integers(1, 3)):
            s = rng.integers(0, 6)
            dur = rng.uniform(1.0, 3.0)
            x = note(OPEN_STRINGS[s] * 2 ** (rng.integers(0, 12) / 12), dur, quiet, rng, pickup, string_index=s)
            buf[pos:pos + x.size] += x
            pos += int(dur * RATE)
    out = signal.lfilter(pickup.b, pickup.a, buf[:total])
    out = signal.sosfilt(signal.butter(1, 10.0, "highpass", fs=RATE, output="sos"), out)
    # the loud passages' peaks set the scale: the quiet notes keep their levels below them
    return out / np.max(np.abs(out)) * 10 ** (-1 / 20)


def tones(seconds, seed):
    """A seeded sequence of high tones (sines and slow sweeps from 1.5 to 11 kHz, peaks -24
    to -4 dBFS, some over a low held note) with short gaps. A guitar DI has little energy up
    there, so the models would otherwise never learn what a loud high tone makes: a high-gain
    network meeting one makes partials above the audio band, which the amp DSP's resampler
    folds back into it. With these the alias-band term of the loss sees such tones."""
    rng = np.random.default_rng(seed)
    total = int(seconds * RATE)
    out = np.zeros(total)
    pos = 0
    pickup = Pickup(rng)
    while pos < total:
        dur = rng.uniform(0.3, 1.0)
        n = min(int(dur * RATE), total - pos)
        t = np.arange(n) / RATE
        f0 = np.exp(rng.uniform(np.log(1500.0), np.log(11000.0)))
        f1 = f0 * np.exp(rng.uniform(-0.3, 0.3)) if rng.random() < 0.5 else f0
        phase = 2 * np.pi * np.cumsum(np.linspace(f0, f1, n)) / RATE
        level = 10 ** (rng.uniform(-24, -4) / 20)
        ramp = np.minimum(1.0, np.minimum(t, t[::-1]) / 0.005)
        x = level * np.sin(phase) * ramp
        if rng.random() < 0.3:
            low = note(OPEN_STRINGS[rng.integers(0, 3)], dur, level * rng.uniform(0.3, 1.0), rng, pickup)
            x = x + signal.lfilter(pickup.b, pickup.a, low[:n])
        out[pos:pos + n] = x
        pos += n + int(rng.uniform(0.05, 0.2) * RATE)
    return np.clip(out, -0.95, 0.95)
