"""Shared helpers of the artwork generators: colours, output writers, lettering.

Everything is drawn with cairo (or numpy for textures), written with PIL as plain
8-bit PNG (no gamma or colour-profile chunks) or baseline JPEG. Lettering is taken
from the committed font files as outlines, so no system font is involved and every
run gives the same pixels.
"""
import io
import math
import os

import cairo
import numpy as np
from fontTools.pens.basePen import BasePen
from fontTools.pens.svgPathPen import SVGPathPen
from fontTools.pens.transformPen import TransformPen
from fontTools.ttLib import TTFont
from PIL import Image

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.normpath(os.path.join(HERE, ".."))

# Colours of the product palette (0..255 RGB)
PANEL = (39, 40, 43)
CREAM = (178, 166, 145)
RED = (228, 49, 49)
RED_DEEP = (162, 45, 40)
GREEN = (19, 200, 124)
AMBER = (255, 170, 40)
LIGHT = (230, 230, 230)
MID = (140, 140, 140)
DARK = (20, 20, 20)


def rgb(c, a=1.0):
    return (c[0] / 255.0, c[1] / 255.0, c[2] / 255.0, a)


def out_path(name):
    return os.path.join(OUT, name)


# ---------------------------------------------------------------- surfaces

def surface(w, h):
    s = cairo.ImageSurface(cairo.FORMAT_ARGB32, w, h)
    return s, cairo.Context(s)


def surface_to_rgba(s):
    """cairo ARGB32 (premultiplied, native endian) -> straight RGBA float array 0..1."""
    s.flush()
    w, h, stride = s.get_width(), s.get_height(), s.get_stride()
    buf = np.frombuffer(s.get_data(), dtype=np.uint8).reshape(h, stride)[:, : w * 4]
    bgra = buf.reshape(h, w, 4).astype(np.float64) / 255.0
    a = bgra[..., 3:4]
    rgb_ = np.where(a > 0, bgra[..., 2::-1] / np.maximum(a, 1e-9), 0.0)
    return np.concatenate([np.clip(rgb_, 0, 1), a], axis=2)


def rgba_to_surface(arr):
    """straight RGBA float array -> cairo surface (to draw onto with cairo again)."""
    h, w = arr.shape[:2]
    a = np.clip(arr[..., 3:4], 0, 1)
    pre = np.clip(arr[..., :3], 0, 1) * a
    bgra = np.concatenate([pre[..., ::-1], a], axis=2)
    data = np.ascontiguousarray(np.round(bgra * 255).astype(np.uint8))
    s = cairo.ImageSurface(cairo.FORMAT_ARGB32, w, h)
    stride = s.get_stride()
    dst = np.frombuffer(s.get_data(), dtype=np.uint8).reshape(h, stride)
    dst[:, : w * 4] = data.reshape(h, w * 4)
    s.mark_dirty()
    return s


def to_uint8(arr):
    return np.round(np.clip(arr, 0, 1) * 255).astype(np.uint8)


def downscale(arr, factor):
    """Box-filter downscale of a straight RGBA array by an integer factor (alpha-weighted)."""
    if factor == 1:
        return arr
    h, w = arr.shape[:2]
    a = arr[..., 3:4]
    pre = np.concatenate([arr[..., :3] * a, a], axis=2)
    pre = pre.reshape(h // factor, factor, w // factor, factor, 4).mean(axis=(1, 3))
    a2 = pre[..., 3:4]
    col = np.where(a2 > 0, pre[..., :3] / np.maximum(a2, 1e-9), 0.0)
    return np.concatenate([col, a2], axis=2)


def save_png(arr_or_surface, name, opaque=False):
    arr = arr_or_surface if isinstance(arr_or_surface, np.ndarray) else surface_to_rgba(arr_or_surface)
    if opaque:
        img = Image.fromarray(to_uint8(arr[..., :3]), "RGB")
    else:
        data = to_uint8(arr)
        data[data[..., 3] == 0, :3] = 0  # fully transparent pixels carry no colour
        img = Image.fromarray(data, "RGBA")
    img.save(out_path(name), format="PNG", optimize=True)


def save_jpg(arr_or_surface, name, quality=90):
    arr = arr_or_surface if isinstance(arr_or_surface, np.ndarray) else surface_to_rgba(arr_or_surface)
    img = Image.fromarray(to_uint8(arr[..., :3]), "RGB")
    img.save(out_path(name), format="JPEG", quality=quality, progressive=False, optimize=True,
             subsampling=0 if quality >= 92 else 2)


# ---------------------------------------------------------------- lettering

FONT_FILES = {
    "bold": "Montserrat_Bold.ttf",
    "medium": "Montserrat_Medium.ttf",
    "regular": "Montserrat_Regular.ttf",
    "light": "Montserrat_Light.ttf",
    "music": "NotoMusic_Regular.ttf",
    "digital": "tuner_digital_font.ttf",
}
_fonts = {}


def font(key):
    if key not in _fonts:
        f = TTFont(out_path(FONT_FILES[key]))
        _fonts[key] = (f, f.getGlyphSet(), f.getBestCmap(), f["hmtx"], f["head"].unitsPerEm)
    return _fonts[key]


class _CairoPen(BasePen):
    def __init__(self, glyphset, ctx):
        super().__init__(glyphset)
        self.ctx = ctx

    def _moveTo(self, p):
        self.ctx.move_to(*p)

    def _lineTo(self, p):
        self.ctx.line_to(*p)

    def _curveToOne(self, p1, p2, p3):
        self.ctx.curve_to(*p1, *p2, *p3)

    def _closePath(self):
        self.ctx.close_path()


def text_width(text, size, key="bold", tracking=0.0):
    f, gs, cmap, hmtx, upem = font(key)
    adv = 0
    for i, ch in enumerate(text):
        g = cmap.get(ord(ch))
        adv += hmtx[g][0] if g else upem * 0.3
        if i < len(text) - 1:
            adv += tracking * upem
    return adv * size / upem


def _glyph_runs(text, size, key, tracking):
    f, gs, cmap, hmtx, upem = font(key)
    s = size / upem
    x = 0.0
    for ch in text:
        g = cmap.get(ord(ch))
        if g:
            yield g, x, s, gs
            x += hmtx[g][0] * s
        else:
            x += upem * 0.3 * s
        x += tracking * size


def text_path(ctx, text, x, y, size, key="bold", align="center", tracking=0.0):
    """Adds the outline of text to the cairo path; y is the baseline, size the em size in px."""
    w = text_width(text, size, key, tracking)
    x0 = x - (w / 2 if align == "center" else (w if align == "right" else 0))
    for g, gx, s, gs in _glyph_runs(text, size, key, tracking):
        ctx.save()
        ctx.translate(x0 + gx, y)
        ctx.scale(s, -s)
        gs[g].draw(_CairoPen(gs, ctx))
        ctx.restore()


def text_svg_path(text, x, y, size, key="bold", align="center", tracking=0.0):
    """SVG path data of text (y is the baseline) in user units."""
    w = text_width(text, size, key, tracking)
    x0 = x - (w / 2 if align == "center" else (w if align == "right" else 0))
    parts = []
    for g, gx, s, gs in _glyph_runs(text, size, key, tracking):
        pen = SVGPathPen(gs, ntos=lambda v: ("%.2f" % v).rstrip("0").rstrip("."))
        gs[g].draw(TransformPen(pen, (s, 0, 0, -s, x0 + gx, y)))
        parts.append(pen.getCommands())
    return " ".join(p for p in parts if p)


def cap_height(size, key="bold"):
    f = font(key)[0]
    os2 = f["OS/2"]
    ch = getattr(os2, "sCapHeight", 0) or int(0.7 * f["head"].unitsPerEm)
    return ch * size / f["head"].unitsPerEm


# ---------------------------------------------------------------- shapes

def rounded_rect(ctx, x, y, w, h, r):
    r = min(r, w / 2, h / 2)
    ctx.new_sub_path()
    ctx.arc(x + w - r, y + r, r, -math.pi / 2, 0)
    ctx.arc(x + w - r, y + h - r, r, 0, math.pi / 2)
    ctx.arc(x + r, y + h - r, r, math.pi / 2, math.pi)
    ctx.arc(x + r, y + r, r, math.pi, 3 * math.pi / 2)
    ctx.close_path()


def linear(x0, y0, x1, y1, stops):
    g = cairo.LinearGradient(x0, y0, x1, y1)
    for off, col in stops:
        g.add_color_stop_rgba(off, *col)
    return g


def radial(cx, cy, r0, r1, stops, fx=None, fy=None):
    g = cairo.RadialGradient(cx if fx is None else fx, cy if fy is None else fy, r0, cx, cy, r1)
    for off, col in stops:
        g.add_color_stop_rgba(off, *col)
    return g


def blur(arr, radius):
    """Separable gaussian blur of an HxWxC float array (edges clamped)."""
    if radius <= 0:
        return arr
    sigma = radius / 2.0
    n = int(math.ceil(sigma * 3))
    k = np.exp(-0.5 * (np.arange(-n, n + 1) / sigma) ** 2)
    k /= k.sum()
    out = arr
    for axis in (0, 1):
        pad = [(0, 0)] * out.ndim
        pad[axis] = (n, n)
        p = np.pad(out, pad, mode="edge")
        acc = np.zeros_like(out)
        for i, kv in enumerate(k):
            sl = [slice(None)] * out.ndim
            sl[axis] = slice(i, i + out.shape[axis])
            acc += kv * p[tuple(sl)]
        out = acc
    return out


def rng(seed):
    return np.random.default_rng(seed)
