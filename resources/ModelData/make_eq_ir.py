#!/usr/bin/python3
"""Builds KDH3_IR_v4_EQv3.wav, the spare impulse response of the model set.

    /usr/bin/python3 resources/ModelData/make_eq_ir.py

24-bit PCM, mono, 48000 Hz, 9608 frames, minimum phase: a smaller open-backed
cabinet voicing (looser low end, flatter mids) drawn with the same tools as the
built-in cabinets (resources/BinaryData/make_cabinets.py). Deterministic.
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

VOICING = dict(
    hp=90.0, hp_q=0.7, bump=(120.0, 1.2, 2.0), body=(220.0, 0.9, 1.0),
    scoop=(800.0, 0.8, -1.0), presence=(2200.0, 1.0, 3.0),
    lp=6200.0, lp_order=5, comb=[(8200.0, 5.0, -10.0)],
    modes=[(150.0, 6.0, 1.5), (420.0, 8.0, 1.0)],
    ripple=1.5, seed=3)


def main():
    ir = cab.make_ir(VOICING, rate=RATE, frames=FRAMES, fade_start=0.120)
    blob = cab.pcm24_wav(ir, RATE, FILE_BYTES)
    assert len(blob) == FILE_BYTES
    with open(os.path.join(HERE, "KDH3_IR_v4_EQv3.wav"), "wb") as out:
        out.write(blob)
    print("KDH3_IR_v4_EQv3.wav", cab.describe(ir, RATE), file=sys.stderr)


if __name__ == "__main__":
    main()
