"""Validation audio from recorded guitar notes: FluidR3 (Debian's fluid-soundfont-gm,
MIT licence) electric guitar programs 26 to 28 (jazz, clean, muted; zero-based GM
numbers) rendered by fluidsynth at 96 kHz, mono, reverb and chorus off.

Notes and chords come in separate groups with gaps; every group is faded out
over 40 ms after its notes end (a sample cut short clicks, and the click would
dominate the error). Used for validation only.
"""
import os
import struct
import subprocess
import tempfile

import numpy as np

RATE = 96000
SOUNDFONT = "/usr/share/sounds/sf2/FluidR3_GM.sf2"


def _varlen(v):
    out = [v & 0x7F]
    v >>= 7
    while v:
        out.append((v & 0x7F) | 0x80)
        v >>= 7
    return bytes(reversed(out))


def _midi(events, ticks_per_beat=480):
    """events: (time in seconds, bytes); tempo 120 bpm, so 960 ticks per second."""
    track = b""
    last = 0
    for t, data in sorted(events, key=lambda e: e[0]):
        tick = int(round(t * 960))
        track += _varlen(tick - last) + data
        last = tick
    track += b"\x00\xff\x2f\x00"
    head = b"MThd" + struct.pack(">IHHH", 6, 0, 1, ticks_per_beat)
    return head + b"MTrk" + struct.pack(">I", len(track)) + track


def groups(seconds, seed):
    """(start, length, program, notes, velocity) groups filling `seconds`."""
    rng = np.random.default_rng(seed)
    out = []
    t = 0.3
    while t < seconds - 2.5:
        program = int(rng.choice([26, 27, 28]))
        length = rng.uniform(0.3, 1.8) if program != 28 else rng.uniform(0.15, 0.5)
        root = int(rng.integers(40, 70))
        if rng.random() < 0.35:
            notes = [root, root + 7, root + 12] if rng.random() < 0.5 else [root, root + 4, root + 7, root + 12]
        else:
            notes = [root]
        out.append((t, length, program, notes, int(rng.integers(45, 127))))
        t += length + 0.45 + rng.uniform(0.0, 0.4)
    return out


def render(seconds, seed):
    plan = groups(seconds, seed)
    events = []
    for start, length, program, notes, vel in plan:
        events.append((start - 0.05, bytes([0xC0, program])))
        for n in notes:
            events.append((start, bytes([0x90, n, vel])))
            events.append((start + length, bytes([0x80, n, 0])))
    with tempfile.TemporaryDirectory() as tmp:
        mid = os.path.join(tmp, "notes.mid")
        wav = os.path.join(tmp, "notes.raw")
        with open(mid, "wb") as f:
            f.write(_midi(events))
        subprocess.run(["fluidsynth", "-n", "-i", "-q", "-R", "0", "-C", "0", "-g", "0.8", "-r", str(RATE),
                        "-O", "float", "-T", "raw", "-F", wav, SOUNDFONT, mid], check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        audio = np.fromfile(wav, dtype="<f4").reshape(-1, 2).mean(axis=1).astype(np.float64)
    total = int(seconds * RATE)
    audio = np.pad(audio, (0, max(0, total - audio.size)))[:total]
    env = np.zeros(total)
    fade = int(0.04 * RATE)
    for start, length, *_ in plan:
        a = int(start * RATE)
        b = min(total, int((start + length) * RATE))
        env[a:b] = 1.0
        tail = np.cos(np.linspace(0, np.pi / 2, fade)) ** 2
        env[b:b + fade] = tail[:max(0, min(fade, total - b))]
    audio *= env
    return audio / (np.max(np.abs(audio)) + 1e-12) * 10 ** (-1 / 20)
