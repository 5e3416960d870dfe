#!/usr/bin/python3
"""Builds the two built-in cabinet impulse responses from a physical model.

    /usr/bin/python3 resources/BinaryData/make_cabinets.py [--plot DIR]

Writes ZEV_T100Orx_IR_Modern_v7.wav and ZEV_T100Orx_IR_Vintage_v7.wav beside this
script: 32-bit float, mono, 96000 Hz, 22140 frames, the direct sound at the first
sample. --plot also draws their magnitude responses (python3-matplotlib).

Each response is what a dynamic cardioid microphone hears in front of one 12-inch
speaker of a closed cabinet standing on a floor, computed as a sum of paths, each a
causal frequency response evaluated on a fine grid (so the impulse response is
causal and its reflections arrive late, as they would):

  speaker   the closed box's resonance (a second-order high-pass at the system
            resonance fc with total Q qtc), the voice coil's semi-inductance
            (half-order low-pass), the cone's rigid motion giving way above its
            decoupling frequency, and its bending modes: modes (n, m) of a clamped
            disc, at f1 * (j_nm / j_01) ** stiffening, each a resonance of quality
            cone_q whose share at the microphone is the mode shape
            J_n (j_nm r / a) cos (n phi) at the microphone's spot (r off the
            centre); the voice coil drives the round modes (n = 0) fully and the
            others only through rocking (asymmetry). Peaks where they add to the
            rigid motion, notches where they cancel it.
  box       the air inside: standing waves between its walls (c / 2L for each
            inner dimension, and their second order) load the back of the cone,
            each a small resonance of quality box_q (lined walls: lower Q), and
            one panel resonance of the cabinet's wood.
  mic       cardioid: half pressure, half pressure gradient, so a close microphone
            lifts the bass (proximity effect, 1 + c / (j w r) on the gradient
            half, r the distance to the cone's rim, since the near field of a big
            cone is not a point's); at an angle to the cone's axis the cone's
            beaming darkens the top; the capsule's own presence peak and
            roll-offs.
  paths     the direct sound; the other speakers of the cabinet (each a copy of
            the same speaker seen from far off its axis); the baffle's edge (an
            inverted, delayed diffraction); the floor (the speaker's mirror
            image, a little absorbed at the top); a side wall and the wall
            behind the microphone (arriving at the cardioid's sides and back);
            with an open back, the cone's rear sound coming round the box
            inverted (the bass cancels, as a dipole's) and off the wall behind.

Distances in metres, frequencies in Hz. The response is faded from 150 ms to its
end so its tail is below -80 dB by 200 ms; deterministic, same files on every run.
"""
import os
import struct
import sys

import numpy as np
from scipy import special

RATE = 96000
FRAMES = 22140
FILE_BYTES = 90516          # size of the delivered files; a JUNK chunk pads to it
FFT_SIZE = 1 << 18          # 2.7 s: the circular response has decayed long before it wraps
C = 343.0                   # speed of sound at 20 degrees C, m/s

HERE = os.path.dirname(os.path.abspath(__file__))

# One row per cabinet.
#   fc, qtc            closed-box system resonance and its total Q
#   le                 voice-coil semi-inductance corner
#   decouple, dq       where the cone's outer part stops following the coil, and that resonance's Q
#   f1, stiffening     first round bending mode; how the mode series spreads
#   cone_q, rocking    bending modes' quality; share of the asymmetric modes
#   radius             cone's effective radius
#   mic                (distance from the cone, offset from the centre, angle to the axis in
#                       degrees, azimuth of the offset in degrees)
#   capsule            (presence peak f, Q, dB; top roll-off f)
#   box                inner width, height, depth; box_q; coupling (depth, width, height) of its
#                      standing waves on the cone, signed; panel resonance (f, Q, share)
#   surround           the surround's resonance against the cone (f, Q, share; negative: a dip)
#   speakers           other speakers' centres relative to the miked one (x, y), m
#   height             miked speaker's centre above the floor
#   edge               distance from the cone's centre to the nearest baffle edge
#   floor_top          the floor's absorption corner (hard floor: high)
#   walls              (side wall distance, wall behind the microphone distance)
#   open_back          (optional) path round the box from the cone's back to its front;
#                      distance from the back to the wall behind the cabinet
CABINETS = {
    # Closed 4x12 of thick braced ply, a stiff-coned modern speaker, the microphone
    # close at the edge of the dust cap, straight on: tight, bright, scooped mids.
    "ZEV_T100Orx_IR_Modern_v7.wav": dict(
        fc=95.0, qtc=0.9, le=1700.0, decouple=4000.0, dq=2.0,
        f1=1250.0, stiffening=1.25, cone_q=14.0, rocking=0.5, radius=0.118, breakup=3.2,
        mic=(0.025, 0.035, 0.0, 30.0), capsule=(5600.0, 1.8, 4.0, 11000.0),
        box=(0.71, 0.66, 0.33), box_q=5.0, coupling=(-0.45, -0.10, -0.10), panel=(310.0, 3.0, 0.05),
        surround=(1600.0, 3.0, -0.25),
        speakers=[(0.36, 0.0), (0.0, 0.36), (0.36, 0.36)], height=0.30, edge=0.17,
        floor_top=9000.0, walls=(1.6, 2.4)),
    # Closed 2x12 of thinner pine with a livelier panel, a softer paper cone, the
    # microphone close, out on the cone's body and turned 12 degrees: warm, a
    # darker top, looser low mids.
    "ZEV_T100Orx_IR_Vintage_v7.wav": dict(
        fc=86.0, qtc=0.85, le=2600.0, decouple=3300.0, dq=2.8,
        f1=720.0, stiffening=1.3, cone_q=11.0, rocking=0.55, radius=0.120, breakup=3.0,
        mic=(0.02, 0.065, 12.0, 200.0), capsule=(5200.0, 1.6, 3.0, 12000.0),
        box=(0.64, 0.42, 0.26), box_q=4.0, coupling=(-0.15, 0.35, 0.15), panel=(185.0, 2.5, 0.3),
        surround=(1300.0, 2.5, -0.3),
        speakers=[(0.33, 0.0)], height=0.45, edge=0.15,
        floor_top=5000.0, walls=(1.2, 1.9)),
}

# Zeros j_nm of the Bessel functions J_n: the clamped disc's modes (n, m).
BESSEL_ZEROS = [(n, m, z) for n in range(0, 5) for m, z in enumerate(special.jn_zeros(n, 4), start=1)]


def resonance(f, f0, q):
    """Band-pass resonance, 1 at f0 with zero phase there: j (f / f0) / q / (1 - (f/f0)^2 + j (f/f0) / q)."""
    x = f / f0
    return (1j * x / q) / (1.0 - x * x + 1j * x / q)


def lowpass2(f, f0, q):
    x = f / f0
    return 1.0 / (1.0 - x * x + 1j * x / q)


def highpass2(f, f0, q):
    x = f / f0
    return -x * x / (1.0 - x * x + 1j * x / q)


def peaking(f, f0, q, gain_db):
    """Analogue peaking filter (RBJ shape)."""
    s = 1j * f / f0
    a = 10.0 ** (gain_db / 40.0)
    return (s * s + s * (a / q) + 1.0) / (s * s + s / (a * q) + 1.0)


def speaker(f, c):
    """Pressure in front of the cone at the microphone's spot, per volt."""
    h = highpass2(f, c["fc"], c["qtc"])
    h = h / np.sqrt(1.0 + 1j * f / c["le"])            # semi-inductance: -3 dB per octave above le
    rigid = lowpass2(f, c["decouple"], c["dq"])
    distance, offset, _, azimuth = c["mic"]
    spot = min(offset / c["radius"], 1.0)
    modes = np.zeros_like(f, dtype=complex)
    for n, m, z in BESSEL_ZEROS:
        fm = c["f1"] * (z / BESSEL_ZEROS[0][2]) ** c["stiffening"]
        if fm > 20000.0:
            continue
        share = special.jv(n, z * spot) * np.cos(n * np.radians(azimuth))
        drive = 1.0 if n == 0 else c["rocking"]
        # higher modes move smaller areas: their share falls with the mode's order
        weight = drive * share / (1.0 + 0.2 * (n + m - 1))
        modes += weight * resonance(f, fm, c["cone_q"]) * lowpass2(f, 2.0 * c["decouple"], 0.7)
    # the surround moving against the cone near its own resonance: a dip
    sf, sq, sshare = c["surround"]
    return h * (rigid + c["breakup"] * modes + sshare * resonance(f, sf, sq))


def box(f, c):
    """The cone loaded by the air in the box and by the box's panels."""
    width, height, depth = c["box"]
    load = np.ones_like(f, dtype=complex)
    for length, share in zip((depth, width, height), c["coupling"]):
        for order in (1, 2):
            load += (share / order) * resonance(f, order * C / (2.0 * length), c["box_q"] * order ** 0.5)
    pf, pq, pshare = c["panel"]
    return load + pshare * resonance(f, pf, pq)


def beaming(f, radius, angle_deg):
    """The cone's top falling off the axis: a smooth second-order stand-in for the
    piston's main lobe, 1 on the axis."""
    s = np.sin(np.radians(min(abs(angle_deg), 89.0)))
    if s < 1e-3:
        return np.ones_like(f, dtype=complex)
    corner = 3.0 * C / (2.0 * np.pi * radius * s)      # k a sin(angle) = 3
    return lowpass2(f, corner, 0.55)


def microphone(f, c, distance, angle_deg):
    """Cardioid at `distance` from a source arriving `angle_deg` off its axis."""
    w = 2.0 * np.pi * np.maximum(f, 1e-3)
    near = np.hypot(distance, c["radius"])             # a big cone's near field, not a point's
    gradient = (1.0 + C / (1j * w * near)) * np.cos(np.radians(angle_deg))
    pattern = 0.5 + 0.5 * gradient
    pf, pq, pdb, top = c["capsule"]
    body = highpass2(f, 55.0, 0.7) * peaking(f, pf, pq, pdb) * lowpass2(f, top, 0.8)
    return pattern * body


def delay(f, metres):
    return np.exp(-2j * np.pi * f * metres / C)


def cabinet_response(f, c):
    """Complex response at the microphone: direct sound plus reflections. The
    direct sound's travel time is left out, so it starts at the first sample."""
    distance, offset, angle, _ = c["mic"]
    drive = speaker(f, c) * box(f, c)
    direct_path = np.hypot(distance, offset)
    total = drive * beaming(f, c["radius"], angle) * microphone(f, c, distance, angle)

    def path(length, source_angle, mic_angle, gain):
        # spherical spreading relative to the direct sound's near-field distance
        spread = np.hypot(distance, c["radius"]) / length
        return (gain * spread * beaming(f, c["radius"], source_angle)
                * microphone(f, c, length, mic_angle) * delay(f, length - direct_path))

    # the other speakers of the box: same drive, seen from far off their axes
    speakers = np.zeros_like(f, dtype=complex)
    for x, y in c["speakers"]:
        lateral = np.hypot(x, y)
        length = np.hypot(lateral, distance)
        a = np.degrees(np.arctan2(lateral, distance))
        speakers += path(length, a, a, 1.0)
    # the baffle's nearest edge re-radiates the cone's sound inverted, a little darker
    edge_len = c["edge"] + np.hypot(c["edge"], distance)
    edge = path(edge_len, 80.0, 70.0, -0.35) * lowpass2(f, 2500.0, 0.7)
    # the floor: the mirror image of the whole box's speaker below it
    floor_len = np.hypot(2.0 * c["height"], distance)
    floor_angle = np.degrees(np.arctan2(2.0 * c["height"], distance))
    floor = path(floor_len, floor_angle, floor_angle, 0.9) / (1.0 + 1j * f / c["floor_top"])
    # a side wall and the wall behind the microphone (off axis and at the back of the cardioid)
    side, back = c["walls"]
    side_len = np.hypot(2.0 * side, distance)
    walls = path(side_len, 85.0, 85.0, 0.7) + path(distance + 2.0 * back, 0.0, 180.0, 0.8)
    total = total + drive * (speakers + edge + floor + walls)
    if "open_back" in c:
        # an open back: the cone's rear sound, inverted, comes round the box (a
        # dipole: the bass cancels) and off the wall behind the cabinet
        around, wall = c["open_back"]
        rear = path(around + direct_path, 150.0, 20.0, -0.8) * lowpass2(f, C / (2.0 * around), 0.6)
        rear += path(2.0 * wall + around, 60.0, 10.0, -0.6) * lowpass2(f, 1500.0, 0.6)
        total = total + drive * rear
    return total


def impulse_response(c, rate=RATE, frames=FRAMES, fade_start=0.150):
    f = np.fft.rfftfreq(FFT_SIZE, 1.0 / rate)
    h = cabinet_response(f, c)
    h[0] = 0.0
    ir = np.fft.irfft(h, FFT_SIZE)
    # the direct sound's onset at the first sample: what comes before it is
    # below -70 dB and only the many low-passes' slow start
    start = int(np.argmax(np.abs(ir) > 10.0 ** (-70.0 / 20.0) * np.max(np.abs(ir))))
    ir = ir[start:start + frames]
    t = np.arange(frames) / rate
    end = (frames - 1) / rate
    ramp = np.clip((t - fade_start) / (end - fade_start), 0.0, 1.0)
    ir = ir * 0.5 * (1.0 + np.cos(np.pi * ramp))
    return ir / np.max(np.abs(ir)) * 0.5


make_ir = impulse_response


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


def plot(responses, rate, path):
    """Magnitude responses against their 800-1200 Hz level, as a PNG."""
    import matplotlib
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt
    fig, ax = plt.subplots(figsize=(11, 5.5))
    for name, ir in responses:
        spectrum = np.fft.rfft(ir, 1 << 16)
        f = np.fft.rfftfreq(1 << 16, 1.0 / rate)
        db = 20 * np.log10(np.abs(spectrum) + 1e-12)
        ref = db[(f > 800) & (f < 1200)].mean()
        ax.semilogx(f[1:], db[1:] - ref, label=name, linewidth=0.9)
    ax.set_xlim(30, 20000)
    ax.set_ylim(-60, 15)
    ax.grid(True, which="both", alpha=0.3)
    ax.set_xlabel("Hz")
    ax.set_ylabel("dB against 800-1200 Hz")
    ax.legend()
    fig.tight_layout()
    fig.savefig(path, dpi=90)


def main():
    responses = []
    for name, c in CABINETS.items():
        ir = impulse_response(c)
        blob = float_wav(ir, RATE, FILE_BYTES)
        assert len(blob) == FILE_BYTES
        with open(os.path.join(HERE, name), "wb") as out:
            out.write(blob)
        print(name, describe(ir, RATE), file=sys.stderr)
        responses.append((name, ir))
    if "--plot" in sys.argv:
        folder = sys.argv[sys.argv.index("--plot") + 1]
        plot(responses, RATE, os.path.join(folder, "cabinets.png"))


if __name__ == "__main__":
    main()
