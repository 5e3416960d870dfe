#!/usr/bin/env python3
"""Writes the metronome's six click sounds next to this script.

Three sound sets, each a click and an accent: mono, 16-bit PCM, 44100 Hz,
9974 frames (about 226 ms). Only the Python standard library is used, and the
noise comes from a fixed-seed generator, so running the script again gives
byte-identical files.

    python3 resources/BinaryData/make_clicks.py
"""

import math
import os
import random
import struct
import wave

RATE = 44100
FRAMES = 9974
HERE = os.path.dirname(os.path.abspath(__file__))


def decaying_modes(modes):
    """Sum of exponentially decaying sine partials: (Hz, amplitude, decay ms)."""
    out = []
    for n in range(FRAMES):
        t = n / RATE
        s = 0.0
        for hz, amp, decay_ms in modes:
            s += amp * math.exp(-t / (decay_ms * 1e-3)) * math.sin(2 * math.pi * hz * t)
        out.append(s)
    return out


def fade_in(signal, ms):
    """A short linear attack from exactly zero, so no sound starts with a step."""
    length = max(1, int(ms * 1e-3 * RATE))
    return [v * min(1.0, n / length) for n, v in enumerate(signal)]


def noise_burst(seed, decay_ms, brightness):
    """A short burst of noise through a one-pole low-pass (brightness 0..1)."""
    rng = random.Random(seed)
    out, state = [], 0.0
    for n in range(FRAMES):
        state += brightness * (rng.uniform(-1.0, 1.0) - state)
        out.append(state * math.exp(-(n / RATE) / (decay_ms * 1e-3)))
    return out


def mix(*signals):
    return [sum(values) for values in zip(*signals)]


def fade_out(signal, ms=8.0):
    """Fades the last few milliseconds so every sound ends at exactly zero."""
    length = int(ms * 1e-3 * RATE)
    result = list(signal)
    for i in range(length):
        result[FRAMES - length + i] *= 1.0 - (i + 1) / length
    return result


def normalised(signal, peak):
    top = max(abs(v) for v in signal)
    return [v * peak / top for v in signal]


def write(name, signal):
    assert len(signal) == FRAMES
    frames = b"".join(struct.pack("<h", max(-32767, min(32767, round(v * 32767)))) for v in signal)
    with wave.open(os.path.join(HERE, name), "wb") as f:
        f.setnchannels(1)
        f.setsampwidth(2)
        f.setframerate(RATE)
        f.writeframes(frames)


def wood_block(pitch, seed, peak):
    """Set 1: a dry wood block, short knock with two body modes."""
    body = decaying_modes([(pitch, 1.0, 18.0), (pitch * 2.76, 0.45, 9.0), (pitch * 5.4, 0.15, 4.0)])
    knock = noise_burst(seed, 2.5, 0.6)
    return normalised(fade_out(fade_in(mix(body, [0.35 * v for v in knock]), 0.6)), peak)


def soft_beep(pitch, peak):
    """Set 2: a rounded electronic beep with a gentle ring-out."""
    tone = decaying_modes([(pitch, 1.0, 45.0), (pitch * 2.0, 0.18, 25.0), (pitch * 3.0, 0.06, 15.0)])
    return normalised(fade_out(fade_in(tone, 1.5)), peak)


def rim_bell(pitch, seed, peak):
    """Set 3: a small bell struck with a stick: inharmonic partials and a tick."""
    bell = decaying_modes([(pitch, 1.0, 60.0), (pitch * 1.48, 0.6, 40.0), (pitch * 2.32, 0.35, 25.0), (pitch * 3.9, 0.2, 12.0)])
    tick = noise_burst(seed, 1.5, 0.9)
    return normalised(fade_out(fade_in(mix(bell, [0.3 * v for v in tick]), 0.4)), peak)


def main():
    # Each accent is higher in pitch and louder than its click.
    write("Metronome1_click.wav", wood_block(820.0, 11, 0.55))
    write("Metronome1_accent.wav", wood_block(1240.0, 12, 0.85))
    write("Metronome2_click.wav", soft_beep(880.0, 0.5))
    write("Metronome2_accent.wav", soft_beep(1760.0, 0.8))
    write("Metronome3_click.wav", rim_bell(660.0, 31, 0.5))
    write("Metronome3_accent.wav", rim_bell(990.0, 32, 0.8))


if __name__ == "__main__":
    main()
