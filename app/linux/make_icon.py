#!/usr/bin/env python3
"""Draws the application icon (256 x 256 RGBA PNG): a dark amplifier face with a
cream gain knob and a red power lamp. Standard library only.

usage: make_icon.py OUTPUT.png
"""

import math
import struct
import sys
import zlib

SIZE = 256


def coverage(distance):
    """Anti-aliased edge: 1 inside, 0 outside, linear over one pixel."""
    return max(0.0, min(1.0, 0.5 - distance))


def blend(dst, colour, alpha):
    return tuple(d * (1 - alpha) + c * alpha for d, c in zip(dst, colour))


def rounded_box_distance(x, y, cx, cy, half, radius):
    qx, qy = abs(x - cx) - (half - radius), abs(y - cy) - (half - radius)
    outside = math.hypot(max(qx, 0), max(qy, 0))
    return outside + min(max(qx, qy), 0) - radius


def pixel(x, y):
    px, py = x + 0.5, y + 0.5
    rgba = (0.0, 0.0, 0.0, 0.0)

    # body: dark rounded square with a slight vertical shade
    body = coverage(rounded_box_distance(px, py, 128, 128, 120, 36))
    if body > 0:
        shade = 1.0 - 0.25 * py / SIZE
        rgba = (34 * shade, 36 * shade, 40 * shade, 255 * body)

    def paint(colour, alpha):
        nonlocal rgba
        rgb = blend(rgba[:3], colour, alpha)
        rgba = (*rgb, max(rgba[3], 255 * alpha))

    # grille stripe
    stripe = coverage(max(abs(py - 196) - 14, abs(px - 128) - 88))
    if stripe > 0:
        paint((70, 60, 48), stripe)

    # knob: cream disc with a dark pointer at about "7"
    d = math.hypot(px - 128, py - 112)
    knob = coverage(d - 58)
    if knob > 0:
        paint((236, 224, 196), knob)
        ring = coverage(abs(d - 52) - 2)
        paint((180, 160, 120), ring * knob)
        angle = math.radians(-135 + 270 * 0.7)
        ux, uy = math.sin(angle), -math.cos(angle)
        t = max(0.0, min(44.0, (px - 128) * ux + (py - 112) * uy))
        pointer = coverage(math.hypot(px - 128 - t * ux, py - 112 - t * uy) - 5)
        paint((40, 36, 32), pointer * knob)

    # power lamp
    lamp = coverage(math.hypot(px - 206, py - 52) - 11)
    if lamp > 0:
        paint((230, 40, 30), lamp)

    return tuple(int(round(max(0, min(255, v)))) for v in rgba)


def write_png(path):
    rows = []
    for y in range(SIZE):
        row = bytearray([0])
        for x in range(SIZE):
            row.extend(pixel(x, y))
        rows.append(bytes(row))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    png = b"\x89PNG\r\n\x1a\n"
    png += chunk(b"IHDR", struct.pack(">IIBBBBB", SIZE, SIZE, 8, 6, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(b"".join(rows), 9))
    png += chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(png)


if __name__ == "__main__":
    write_png(sys.argv[1])
