#!/usr/bin/python3
"""Builds the two built-in cabinet impulse responses.

    /usr/bin/python3 resources/BinaryData/make_cabinets.py

Writes ZEV_T100Orx_IR_Modern_v7.wav and ZEV_T100Orx_IR_Vintage_v7.wav beside this
script: 32-bit float, mono, 96000 Hz, 22140 frames, minimum phase.

Each cabinet is drawn as a magnitude response (a closed-back 4x12 with a close
microphone: the box resonance above a second-order high-pass, low-mid body, cone
presence, a steep top roll-off with a comb notch from the microphone's distance
to the cone's edge, a little seeded cone-breakup ripple), turned into its
minimum-phase impulse response with the real cepstrum and faded so that the tail
is below -80 dB by 200 ms. Deterministic: same files on every run.
"""
import os
import struct
import sys

import numpy as np

RATE = 96000
FRAMES = 22140
FILE_BYTES = 90516          # size of the delivered files; a JUNK chunk pads to it
FFT_SIZE = 1 << 18          # fine grid: the cepstrum's time aliasing stays far below -120 dB

HERE = os.path.dirname(os.path.abspath(__file__))

# One row per cabinet. Frequencies in Hz, gains in dB.
#   hp, hp_q        second-order high-pass: speaker in a closed box
#   bump            resonance of the box and the cone's free-air resonance
#   body            low-mid weight (Vintage: warmer, more 200-300 Hz)
#   scoop           mid dip (Modern: tight 400-600 Hz dip)
#   presence        cone presence peak
#   lp, lp_order    top roll-off: Butterworth-like slope (Vintage: earlier)
#   comb            notches of the comb filter (microphone against cone edge)
#   modes           narrow box and panel resonances (f, Q, dB): they carry the tail
#   ripple          peak-to-peak of the seeded breakup ripple between 800 Hz and 6 kHz
CABINETS = {
    "ZEV_T100Orx_IR_Modern_v7.wav": dict(
        hp=78.0, hp_q=0.9, bump=(112.0, 1.6, 4.0), body=(250.0, 1.0, 0.5),
        scoop=(500.0, 1.3, -4.5), presence=(3000.0, 1.3, 5.0),
        lp=5800.0, lp_order=6, comb=[(7400.0, 6.0, -14.0), (11800.0, 5.0, -12.0)],
        modes=[(185.0, 8.0, 1.5), (340.0, 10.0, 1.0), (820.0, 12.0, 1.0)],
        ripple=2.0, seed=7),
    "ZEV_T100Orx_IR_Vintage_v7.wav": dict(
        hp=72.0, hp_q=0.8, bump=(104.0, 1.4, 3.0), body=(260.0, 0.9, 2.5),
        scoop=(650.0, 1.0, -1.5), presence=(2400.0, 1.1, 3.5),
        lp=4700.0, lp_order=6, comb=[(6300.0, 5.0, -12.0), (10100.0, 5.0, -12.0)],
        modes=[(170.0, 7.0, 2.0), (310.0, 9.0, 1.5), (760.0, 10.0, 1.0)],
        ripple=2.5, seed=11),
}


def peak_db(f, f0, q, gain_db):
    """Bell of an analogue peaking filter (RBJ shape), in dB."""
    s = 1j * f / f0
    a = 10.0 ** (gain_db / 40.0)
    h = (s * s + s * (a / q) + 1.0) / (s * s + s / (a * q) + 1.0)
    return 20.0 * np.log10(np.abs(h))


def cabinet_magnitude(f, c):
    """Magnitude response (linear) of one cabinet on the frequency grid f."""
    fs = np.maximum(f, 1e-3)
    s = 1j * fs / c["hp"]
    hp = s * s / (s * s + s / c["hp_q"] + 1.0)
    db = 20.0 * np.log10(np.abs(hp))
    for band in (c["bump"], c["body"], c["scoop"], c["presence"]):
        db += peak_db(fs, *band)
    # top roll-off: Butterworth of the given order, then a steeper slope above 2 lp
    db += -10.0 * np.log10(1.0 + (fs / c["lp"]) ** (2 * c["lp_order"]))
    for mode in c["modes"]:
        db += peak_db(fs, *mode)
    for notch in c["comb"]:
        db += peak_db(fs, *notch)
    # cone breakup: smooth seeded ripple on a log-frequency axis
    rng = np.random.default_rng(c["seed"])
    knots = np.linspace(np.log(800.0), np.log(6000.0), 24)
    values = rng.uniform(-0.5, 0.5, knots.size) * c["ripple"]
    lf = np.log(fs)
    inside = (lf > knots[0]) & (lf < knots[-1])
    ripple = np.zeros_like(db)
    ripple[inside] = np.interp(lf[inside], knots, values)
    window = np.sin(np.pi * np.clip((lf - knots[0]) / (knots[-1] - knots[0]), 0.0, 1.0)) ** 2
    db += ripple * window
    return 10.0 ** (np.maximum(db, -140.0) / 20.0)


def minimum_phase(magnitude_half):
    """Minimum-phase impulse response from a magnitude on rfft bins (real cepstrum)."""
    n = (magnitude_half.size - 1) * 2
    log_mag = np.log(np.maximum(magnitude_half, 1e-9))
    cep = np.fft.irfft(log_mag, n)
    fold = np.zeros(n)
    fold[0] = cep[0]
    fold[1:n // 2] = 2.0 * cep[1:n // 2]
    fold[n // 2] = cep[n // 2]
    return np.fft.irfft(np.exp(np.fft.rfft(fold)), n)


def make_ir(c, rate=RATE, frames=FRAMES, fade_start=0.150, fade_end=None):
    f = np.fft.rfftfreq(FFT_SIZE, 1.0 / rate)
    ir = minimum_phase(cabinet_magnitude(f, c))[:frames]
    # fade from fade_start to the last frame (raised cosine)
    t = np.arange(frames) / rate
    end = fade_end if fade_end is not None else (frames - 1) / rate
    ramp = np.clip((t - fade_start) / (end - fade_start), 0.0, 1.0)
    ir = ir * 0.5 * (1.0 + np.cos(np.pi * ramp))
    return ir / np.max(np.abs(ir)) * 0.5


def riff_chunk(tag, payload):
    pad = b"\0" if len(payload) & 1 else b""
    return tag + struct.pack("<I", len(payload)) + payload + pad


def wav_bytes(fmt_payload, extra_chunks, data, total_size):
    """RIFF WAVE with fmt, optional chunks, a JUNK pad to total_size, then data."""
    head = riff_chunk(b"fmt ", fmt_payload) + b"".join(extra_chunks)
    data_chunk = riff_chunk(b"data", data)
    fixed = 12 + len(head) + 8 + len(data_chunk)
    if total_size is not None and total_size >= fixed:
        head += riff_chunk(b"JUNK", b"\0" * (total_size - fixed))
    body = b"WAVE" + head + data_chunk
    return b"RIFF" + struct.pack("<I", len(body)) + body


def float_wav(samples, rate, total_size=None):
    data = np.asarray(samples, dtype="<f4").tobytes()
    fmt = struct.pack("<HHIIHHH", 3, 1, rate, rate * 4, 4, 32, 0)   # IEEE float, cbSize 0
    fact = riff_chunk(b"fact", struct.pack("<I", len(samples)))
    return wav_bytes(fmt, [fact], data, total_size)


def pcm24_wav(samples, rate, total_size=None):
    q = np.clip(np.round(np.asarray(samples) * 8388608.0), -8388608, 8388607).astype("<i4")
    data = b"".join(int(v).to_bytes(3, "little", signed=True) for v in q)
    fmt = struct.pack("<HHIIHH", 1, 1, rate, rate * 3, 3, 24)
    return wav_bytes(fmt, [], data, total_size)


def describe(ir, rate):
    env = 20 * np.log10(np.abs(ir) / np.max(np.abs(ir)) + 1e-30)
    late = int(0.2 * rate)
    return "peak at %d, tail after 200 ms %.1f dB" % (np.argmax(np.abs(ir)), env[late:].max())


def main():
    for name, c in CABINETS.items():
        ir = make_ir(c)
        blob = float_wav(ir, RATE, FILE_BYTES)
        assert len(blob) == FILE_BYTES
        with open(os.path.join(HERE, name), "wb") as out:
            out.write(blob)
        print(name, describe(ir, RATE), file=sys.stderr)


if __name__ == "__main__":
    main()
