#!/usr/bin/python3
"""Builds KDH3_IR_v4_EQv3.wav, the spare impulse response of the model set.

    /usr/bin/python3 resources/ModelData/make_eq_ir.py

24-bit PCM, mono, 48000 Hz, 9608 frames, the direct sound at the first sample:
a smaller open-backed 1x12 combo (looser low end, flatter mids), made with the
physical model of the built-in cabinets (resources/BinaryData/make_cabinets.py):
the cone's rear sound comes round the open back inverted and thins the bass.
Deterministic.
"""
import os
import sys

sys.dont_write_bytecode = True  # keep the asset folders free of caches

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "BinaryData"))

import make_cabinets as cab  # noqa: E402

RATE = 48000
FRAMES = 9608
FILE_BYTES = 30580

# The keys are the built-in cabinets' (make_cabinets.py). A combo's pine box,
# open at the back, a medium paper cone, the microphone 4 cm out and a little
# off its centre; no other speakers.
VOICING = dict(
    fc=88.0, qtc=0.7, le=2200.0, decouple=3800.0, dq=2.2,
    f1=900.0, stiffening=1.3, cone_q=8.0, rocking=0.4, radius=0.118, breakup=2.2,
    mic=(0.04, 0.05, 10.0, 90.0), capsule=(5400.0, 1.7, 3.5, 12500.0),
    box=(0.56, 0.46, 0.24), box_q=3.0, coupling=(0.0, 0.1, 0.1), panel=(220.0, 2.5, 0.15),
    surround=(1400.0, 2.5, -0.2),
    speakers=[], height=0.25, edge=0.12,
    floor_top=7000.0, walls=(1.4, 2.0), open_back=(0.45, 0.5))


def main():
    ir = cab.impulse_response(VOICING, rate=RATE, frames=FRAMES, fade_start=0.120)
    blob = cab.pcm24_wav(ir, RATE, FILE_BYTES)
    assert len(blob) == FILE_BYTES
    with open(os.path.join(HERE, "KDH3_IR_v4_EQv3.wav"), "wb") as out:
        out.write(blob)
    print("KDH3_IR_v4_EQv3.wav", cab.describe(ir, RATE), file=sys.stderr)


if __name__ == "__main__":
    main()
