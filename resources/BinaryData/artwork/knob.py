#!/usr/bin/python3
"""The gain knob's film strip: DialWithRef0000.png .. DialWithRef0126.png (600 x 600 RGBA).

A black knurled skirt with a brushed-aluminium cap and a red pointer line, on a
fixed scale of cream tick marks (the reference marks; the numbers are printed on
the face background). The light comes from the upper left and stays put: only the
skirt's ridges and the pointer turn. Frame i shows the pointer at
START_DEG + i / 126 * SWEEP_DEG, measured clockwise from 12 o'clock.
Rendered at 2x and box-filtered down.
"""
import math

import numpy as np

import common as C

SIZE = 600
SS = 2
FRAMES = 127
START_DEG = -150.0
SWEEP_DEG = 300.0

# radii in final pixels
R_TICK_IN, R_TICK_OUT, R_TICK_MINOR = 252.0, 284.0, 270.0
R_SKIRT = 232.0
R_CHAMFER = 172.0
R_CAP = 162.0
POINTER_FROM, POINTER_TO, POINTER_HALF_WIDTH = 34.0, 150.0, 7.0
RIDGES = 60

LIGHT = np.array([-0.45, -0.62, 0.64])
LIGHT = LIGHT / np.linalg.norm(LIGHT)
HALF = LIGHT + np.array([0.0, 0.0, 1.0])
HALF = HALF / np.linalg.norm(HALF)


def pointer_angle(i):
    return START_DEG + SWEEP_DEG * i / (FRAMES - 1)


def smooth_edge(d, width):
    """1 inside (d < 0), 0 outside, linear ramp of the given width around 0."""
    return np.clip(0.5 - d / width, 0.0, 1.0)


def over(dst, col, alpha):
    """Composites a colour (HxWx3 or 3) with coverage alpha (HxW) over a straight RGBA array."""
    a = alpha[..., None]
    da = dst[..., 3:4]
    out_a = a + da * (1 - a)
    col = np.broadcast_to(col, dst[..., :3].shape)
    out_c = np.where(out_a > 0, (col * a + dst[..., :3] * da * (1 - a)) / np.maximum(out_a, 1e-9), 0)
    dst[..., :3] = out_c
    dst[..., 3:4] = out_a


class Knob:
    def __init__(self):
        n = SIZE * SS
        c = (n - 1) / 2.0
        y, x = np.mgrid[0:n, 0:n].astype(np.float64)
        self.x = (x - c) / SS
        self.y = (y - c) / SS
        self.r = np.hypot(self.x, self.y)
        self.theta = np.arctan2(self.y, self.x)  # screen angle, 0 = right, clockwise
        self.aa = 1.0 / SS
        self.static = self._static_layers()
        self.cap = self._cap()

    def _static_layers(self):
        n = SIZE * SS
        img = np.zeros((n, n, 4))
        # soft drop shadow below and right of the knob
        sr = np.hypot(self.x - 7.0, self.y - 13.0)
        shadow = np.clip((R_SKIRT + 26.0 - sr) / 40.0, 0.0, 1.0) ** 1.6 * 0.72
        over(img, np.zeros(3), shadow)
        # scale ticks: 11 major (every 30 degrees), 10 minor between them
        ang = np.degrees(np.arctan2(self.x, -self.y))  # clockwise from 12 o'clock
        for k in range(21):
            a = START_DEG + SWEEP_DEG * k / 20.0
            major = k % 2 == 0
            rad = math.radians(a)
            dx, dy = math.sin(rad), -math.cos(rad)
            along = self.x * dx + self.y * dy
            across = np.abs(self.x * dy - self.y * dx)
            r_in = R_TICK_IN if major else R_TICK_IN + 4
            r_out = R_TICK_OUT if major else R_TICK_MINOR
            hw = 3.6 if major else 2.2
            cov = smooth_edge(across - hw, self.aa) * smooth_edge(r_in - along, self.aa) * smooth_edge(along - r_out, self.aa)
            over(img, np.array(C.CREAM) / 255.0, cov * (1.0 if major else 0.8))
        return img

    def _cap(self):
        """The aluminium cap and its chamfer: round, so the same in every frame."""
        r, th = self.r, self.theta
        # concentric brushing shows as a cone of light across the cap; fine ring
        # noise is left out, it would double the size of the frames
        brush = 0.0
        light_angle = math.atan2(LIGHT[1], LIGHT[0])
        aniso = np.abs(np.cos(th - light_angle)) ** 6
        dome = 1.0 - 0.25 * (r / R_CAP) ** 2
        v = (0.50 + 0.30 * aniso) * dome + brush
        cap = np.stack([v * 0.98, v * 0.99, v * 1.02], axis=-1)
        # chamfer ring between cap and skirt, lit as a 45 degree bevel
        nx, ny = np.cos(th) * 0.7071, np.sin(th) * 0.7071
        lam = np.clip(nx * LIGHT[0] + ny * LIGHT[1] + 0.7071 * LIGHT[2], 0, 1)
        bevel = 0.22 + 0.70 * lam ** 2
        ch = np.stack([bevel, bevel, bevel * 1.02], axis=-1)
        in_cap = smooth_edge(r - R_CAP, self.aa)
        col = ch * (1 - in_cap[..., None]) + cap * in_cap[..., None]
        # thin dark groove where the cap meets the chamfer
        groove = np.exp(-((r - R_CAP) / 1.2) ** 2) * 0.6
        col = col * (1 - groove[..., None])
        return np.clip(col, 0, 1)

    def frame(self, i):
        r, th = self.r, self.theta
        img = self.static.copy()
        alpha = np.radians(pointer_angle(i))
        rot = alpha  # the skirt turns with the pointer

        # knurled skirt: a cone sloping outward, ridges across it
        phase = ((th - rot) * RIDGES / (2 * math.pi)) % 1.0
        tangential = np.sin(2 * math.pi * phase) * 0.55
        slope = 0.42
        nx = np.cos(th) * slope - np.sin(th) * tangential
        ny = np.sin(th) * slope + np.cos(th) * tangential
        nz = np.ones_like(nx)
        norm = np.sqrt(nx * nx + ny * ny + nz * nz)
        nx, ny, nz = nx / norm, ny / norm, nz / norm
        diff = np.clip(nx * LIGHT[0] + ny * LIGHT[1] + nz * LIGHT[2], 0, 1)
        spec = np.clip(nx * HALF[0] + ny * HALF[1] + nz * HALF[2], 0, 1) ** 18
        v = 0.035 + 0.16 * diff + 0.42 * spec
        # the skirt's outer lip catches a little light, its foot darkens
        lip = np.exp(-((r - (R_SKIRT - 3)) / 2.5) ** 2) * 0.18 * np.clip(-np.sin(th + 0.6), 0, 1)
        v = v + lip
        skirt = np.stack([v, v, v * 1.05], axis=-1)
        # a cream marker on the skirt in line with the pointer
        dx, dy = math.sin(alpha), -math.cos(alpha)
        along = self.x * dx + self.y * dy
        across = np.abs(self.x * dy - self.y * dx)
        mark = smooth_edge(across - 4.0, self.aa) * smooth_edge(R_CHAMFER + 8 - along, self.aa) * smooth_edge(along - (R_SKIRT - 10), self.aa)
        skirt = skirt * (1 - mark[..., None]) + np.array(C.CREAM) / 255.0 * mark[..., None]
        over(img, skirt, smooth_edge(r - R_SKIRT, self.aa))

        # cap with chamfer
        over(img, self.cap, smooth_edge(r - R_CHAMFER, self.aa))

        # pointer: a red filled engraving on the cap
        seg = np.clip(along, POINTER_FROM, POINTER_TO)
        dist = np.hypot(along - seg, across)
        engr = smooth_edge(dist - (POINTER_HALF_WIDTH + 1.6), self.aa)
        over(img, np.array([0.06, 0.05, 0.05]), engr * 0.85)
        fill = smooth_edge(dist - POINTER_HALF_WIDTH, self.aa)
        red = np.array(C.RED) / 255.0
        shade = (1.0 - 0.25 * np.clip((along - POINTER_FROM) / (POINTER_TO - POINTER_FROM), 0, 1))[..., None]
        over(img, red * shade, fill)
        out = C.downscale(img, SS)
        # 7-bit colour keeps the strip small; the shading has no steps finer than that
        out[..., :3] = np.round(out[..., :3] * 127) / 127
        return out


def main():
    knob = Knob()
    for i in range(FRAMES):
        C.save_png(knob.frame(i), "DialWithRef%04d.png" % i)
    print("knob frames done")


if __name__ == "__main__":
    main()
