#!/usr/bin/python3
"""The tuner window's pictures: its background (JPEG and a smaller PNG), the 21 lamp
sprites of the deviation arc (four frames each: dark, then three brightness levels),
the twelve note names, the in-tune arrow, the mute switch, the reference-pitch
arrows and the small close, drop-down and up-down arrows.

The background is drawn around the tuner window's layout (all positions are
fractions of the window width), so the lamps, the note and the controls land on
their recesses.
"""
import math

import numpy as np
from PIL import Image

import common as C

# window geometry in units of the tuner component's width
COMP_H = 0.30169299
BG_W = 0.9776728
BG_H = 0.27228808 * BG_W
BG_X = 0.5 - 0.5 * BG_W
BG_Y = 0.083 * COMP_H
DISPLAY = (BG_X + 0.011, BG_Y + 0.037 * COMP_H, BG_W - 0.022, BG_H - 0.074 * COMP_H)

LAMPS = [  # fx, fy, fw, fh of the 21 lamps within the display area
    (0.093, 0.614, 0.043, 0.114), (0.129, 0.580, 0.046, 0.107), (0.168, 0.550, 0.047, 0.105),
    (0.207, 0.526, 0.047, 0.101), (0.246, 0.507, 0.046, 0.098), (0.285, 0.489, 0.046, 0.097),
    (0.324, 0.477, 0.046, 0.094), (0.364, 0.468, 0.044, 0.091), (0.403, 0.462, 0.045, 0.088),
    (0.442, 0.459, 0.045, 0.086), (0.481, 0.459, 0.044, 0.083), (0.520, 0.459, 0.045, 0.086),
    (0.559, 0.462, 0.044, 0.088), (0.598, 0.468, 0.045, 0.091), (0.637, 0.477, 0.045, 0.094),
    (0.675, 0.489, 0.046, 0.097), (0.714, 0.507, 0.046, 0.098), (0.753, 0.526, 0.045, 0.101),
    (0.791, 0.550, 0.046, 0.105), (0.830, 0.580, 0.046, 0.107), (0.870, 0.611, 0.043, 0.114),
]
# sprite file name and frame size of lamp i (0 = lowest, 10 = centre, 20 = highest)
SPRITES = [
    ("n10", 100, 77), ("n9", 107, 72), ("n8", 110, 71), ("n7", 110, 68), ("n6", 108, 66), ("n5", 108, 65),
    ("n4", 108, 63), ("n3", 104, 61), ("n2", 105, 59), ("n1", 105, 58), ("0", 104, 56), ("1", 105, 58),
    ("2", 104, 59), ("3", 105, 61), ("4", 105, 63), ("5", 108, 65), ("6", 108, 66), ("7", 105, 68),
    ("8", 109, 71), ("9", 109, 72), ("10", 100, 77),
]
NOTES = ["E", "F", "Fsharp", "G", "Gsharp", "A", "Asharp", "B", "C", "Csharp", "D", "Dsharp"]


def lamp_rect(i):
    dx, dy, dw, dh = DISPLAY
    fx, fy, fw, fh = LAMPS[i]
    return dx + fx * dw, dy + fy * dh, fw * dw, fh * dh


def lamp_centre(i):
    x, y, w, h = lamp_rect(i)
    return x + w / 2, y + h / 2


def lamp_angle(i):
    """Direction of the arc at lamp i (radians, screen coordinates)."""
    a, b = lamp_centre(max(0, i - 1)), lamp_centre(min(20, i + 1))
    return math.atan2(b[1] - a[1], b[0] - a[0])


def lamp_colour(i):
    d = abs(i - 10)
    if d <= 1:
        return (60, 230, 140)
    if d <= 4:
        return (255, 176, 50)
    return (250, 72, 52)


# ---------------------------------------------------------------- background

def background(width):
    scale = width / BG_W
    height = int(round(BG_H * scale))

    def px(x, y):
        return (x - BG_X) * scale, (y - BG_Y) * scale

    ss = 1
    s, ctx = C.surface(width, height)
    # panel: dark brushed plate with a soft vignette
    ctx.rectangle(0, 0, width, height)
    ctx.set_source(C.linear(0, 0, 0, height, [(0, (0.17, 0.17, 0.185, 1)), (1, (0.12, 0.12, 0.13, 1))]))
    ctx.fill()
    # display glass over the lamp arc
    x0, y0 = px(lamp_rect(0)[0] - 0.03, lamp_rect(10)[1] - 0.045)
    x1, y1 = px(lamp_rect(20)[0] + lamp_rect(20)[2] + 0.03, lamp_rect(0)[1] + lamp_rect(0)[3] + 0.012)
    C.rounded_rect(ctx, x0 - 6, y0 - 6, x1 - x0 + 12, y1 - y0 + 12, 0.012 * scale)
    ctx.set_source(C.linear(0, y0, 0, y1, [(0, (0.3, 0.3, 0.32, 1)), (1, (0.08, 0.08, 0.08, 1))]))
    ctx.fill()
    C.rounded_rect(ctx, x0, y0, x1 - x0, y1 - y0, 0.010 * scale)
    ctx.set_source(C.linear(0, y0, 0, y1, [(0, (0.035, 0.035, 0.04, 1)), (1, (0.015, 0.015, 0.02, 1))]))
    ctx.fill()
    # faint reflection across the glass
    C.rounded_rect(ctx, x0, y0, x1 - x0, (y1 - y0) * 0.42, 0.010 * scale)
    ctx.set_source(C.linear(0, y0, 0, y0 + (y1 - y0) * 0.42, [(0, (1, 1, 1, 0.05)), (1, (1, 1, 1, 0.0))]))
    ctx.fill()
    # scale marks above the arc: cents from -50 to +50
    cream = C.rgb(C.CREAM)
    for i in (0, 5, 10, 15, 20):
        cx, cy = px(*lamp_centre(i))
        top = px(0, lamp_rect(i)[1])[1]
        label = {0: "-50", 5: "-25", 10: "0", 15: "+25", 20: "+50"}[i]
        size = 0.0085 * scale
        C.text_path(ctx, label, cx, top - 0.008 * scale, size, "bold", tracking=0.05)
        ctx.set_source_rgba(*cream[:3], 0.8)
        ctx.fill()
    # flat and sharp signs at the ends of the arc
    for i, glyph in ((0, "\u266d"), (20, "\u266f")):
        cx, cy = px(*lamp_centre(i))
        off = -0.028 if i == 0 else 0.028
        C.text_path(ctx, glyph, cx + off * scale, cy + 0.006 * scale, 0.022 * scale, "music")
        ctx.set_source_rgba(*cream)
        ctx.fill()
    # note window
    nh = 0.155 * COMP_H
    nw = 1.481 * nh
    nx, ny = px(0.5 - 0.3 * nw, 0.755 * COMP_H - 0.5 * nh)
    pad = 0.006 * scale
    C.rounded_rect(ctx, nx - pad - 0.01 * scale, ny - pad, nw * scale + 2 * pad + 0.01 * scale, nh * scale + 2 * pad, 0.008 * scale)
    ctx.set_source(C.linear(0, ny, 0, ny + nh * scale, [(0, (0.02, 0.02, 0.025, 1)), (1, (0.06, 0.06, 0.065, 1))]))
    ctx.fill()
    # reference pitch recess and caption
    sh = 0.078 * COMP_H
    fx, fy = px(0.13, 0.805 * COMP_H)
    C.rounded_rect(ctx, fx - 0.004 * scale, fy - 0.003 * scale, 3.8 * sh * scale + 0.008 * scale, sh * scale + 0.006 * scale, 0.005 * scale)
    ctx.set_source_rgb(0.03, 0.03, 0.035)
    ctx.fill()
    C.text_path(ctx, "REF A", fx - 0.012 * scale, fy + sh * scale * 0.68, 0.0105 * scale, "bold", align="right", tracking=0.12)
    ctx.set_source_rgba(*cream)
    ctx.fill()
    C.text_path(ctx, "TUNER", px(0.035, 0)[0], px(0, 0.052)[1], 0.0125 * scale, "bold", align="left", tracking=0.3)
    ctx.set_source_rgba(*cream)
    ctx.fill()
    # mute caption
    mh = 0.11 * COMP_H
    mx, my = px(1 - 0.12475 - 2.57 * mh, 0.789 * COMP_H)
    C.text_path(ctx, "WHILE TUNING", mx - 0.012 * scale, my + mh * scale * 0.62, 0.0085 * scale, "bold", align="right", tracking=0.12)
    ctx.set_source_rgba(*cream[:3], 0.8)
    ctx.fill()
    return C.surface_to_rgba(s)


# ---------------------------------------------------------------- sprites

def lamp_sprite(i):
    name, w, h = SPRITES[i]
    angle = lamp_angle(i)
    col = [v / 255.0 for v in lamp_colour(i)]
    ss = 4
    s, ctx = C.surface(w * ss, 4 * h * ss)
    ctx.scale(ss, ss)
    seg_l, seg_t = 62.0, 19.0
    for f in range(4):
        level = (0.0, 0.4, 0.7, 1.0)[f]
        cx, cy = w / 2.0, f * h + h / 2.0
        if level > 0:
            ctx.save()
            ctx.rectangle(0, f * h, w, h)
            ctx.clip()
            ctx.translate(cx, cy)
            ctx.rotate(angle)
            ctx.scale(1.0, 0.62)
            ctx.arc(0, 0, seg_l * 0.62, 0, 2 * math.pi)
            ctx.restore()
            ctx.save()
            ctx.rectangle(0, f * h, w, h)
            ctx.clip()
            ctx.set_source(C.radial(cx, cy, 0, seg_l * 0.62, [(0, (*col, 0.55 * level)), (0.6, (*col, 0.16 * level)), (1, (*col, 0))]))
            ctx.paint_with_alpha(1.0)
            ctx.restore()
        ctx.save()
        ctx.translate(cx, cy)
        ctx.rotate(angle)
        C.rounded_rect(ctx, -seg_l / 2 - 2, -seg_t / 2 - 2, seg_l + 4, seg_t + 4, 6)
        ctx.set_source_rgba(0, 0, 0, 0.85)
        ctx.fill()
        C.rounded_rect(ctx, -seg_l / 2, -seg_t / 2, seg_l, seg_t, 4.5)
        if level == 0:
            ctx.set_source(C.linear(0, -seg_t / 2, 0, seg_t / 2, [(0, (col[0] * 0.22, col[1] * 0.22, col[2] * 0.22, 1)),
                                                                  (1, (col[0] * 0.1, col[1] * 0.1, col[2] * 0.1, 1))]))
        else:
            hot = [min(1.0, c * (0.55 + 0.45 * level) + 0.35 * level * level) for c in col]
            ctx.set_source(C.linear(0, -seg_t / 2, 0, seg_t / 2, [(0, (*hot, 1)), (0.5, (*[c * (0.5 + 0.5 * level) for c in col], 1)),
                                                                  (1, (*[c * (0.35 + 0.4 * level) for c in col], 1))]))
        ctx.fill()
        # glass highlight
        C.rounded_rect(ctx, -seg_l / 2 + 3, -seg_t / 2 + 2, seg_l - 6, seg_t * 0.35, 3)
        ctx.set_source_rgba(1, 1, 1, 0.10 + 0.12 * level)
        ctx.fill()
        ctx.restore()
    arr = C.downscale(C.surface_to_rgba(s), ss)
    C.save_png(arr, f"Led_{name}_{w}x{h}px.png")


def note_picture(name):
    w, h = 160, 108
    ss = 2
    s, ctx = C.surface(w * ss, h * ss)
    ctx.scale(ss, ss)
    letter = name[0]
    size = 104.0
    base = h / 2 + C.cap_height(size) / 2
    C.text_path(ctx, letter, 0.3 * w, base, size, "bold")
    ctx.set_source_rgba(*C.rgb(C.CREAM))
    ctx.fill()
    if name.endswith("sharp"):
        lw = C.text_width(letter, size, "bold")
        C.text_path(ctx, "\u266f", 0.3 * w + lw / 2 + 20, base - C.cap_height(size) * 0.42, 62, "music")
        ctx.set_source_rgba(*C.rgb(C.CREAM))
        ctx.fill()
    C.save_png(C.downscale(C.surface_to_rgba(s), ss), f"{name}.png")


def small_pictures():
    # in-tune arrow: points up at the centre lamp
    s, ctx = C.surface(56, 64)
    ctx.move_to(28, 6)
    ctx.line_to(52, 56)
    ctx.line_to(4, 56)
    ctx.close_path()
    ctx.set_line_join(1)
    ctx.set_line_width(6)
    ctx.set_source(C.linear(0, 6, 0, 58, [(0, (1.0, 0.42, 0.35, 1)), (1, (0.78, 0.16, 0.13, 1))]))
    ctx.stroke_preserve()
    ctx.fill()
    C.save_png(s, "Arrow_red_56x64.png")

    # close button
    s, ctx = C.surface(51, 51)
    ctx.arc(25.5, 25.5, 24, 0, 2 * math.pi)
    ctx.set_source_rgba(*C.rgb((229, 57, 53)))
    ctx.fill()
    ctx.set_line_width(3.2)
    ctx.set_line_cap(1)
    ctx.set_source_rgb(1, 1, 1)
    for a, b, c, d in ((16.5, 16.5, 34.5, 34.5), (16.5, 34.5, 34.5, 16.5)):
        ctx.move_to(a, b)
        ctx.line_to(c, d)
    ctx.stroke()
    C.save_png(s, "Delete_button_51x51.png")

    # drop-down and up-down arrows
    s, ctx = C.surface(24, 18)
    ctx.move_to(4, 5)
    ctx.line_to(12, 13)
    ctx.line_to(20, 5)
    ctx.set_line_width(3)
    ctx.set_line_cap(1)
    ctx.set_line_join(1)
    ctx.set_source_rgba(*C.rgb(C.CREAM))
    ctx.stroke()
    C.save_png(s, "Dropdown_arrow_24x18.png")
    s, ctx = C.surface(24, 18)
    for y0, y1 in ((7.5, 1.5), (10.5, 16.5)):
        ctx.move_to(6, y0)
        ctx.line_to(12, y1)
        ctx.line_to(18, y0)
        ctx.close_path()
    ctx.set_source_rgba(*C.rgb(C.CREAM))
    ctx.fill()
    C.save_png(s, "Updown_arrow_24x18.png")

    # mute switch: off above, on below
    ss = 2
    s, ctx = C.surface(198 * ss, 154 * ss)
    ctx.scale(ss, ss)
    for f, on in ((0, False), (1, True)):
        y = f * 77
        C.rounded_rect(ctx, 3, y + 5, 192, 69, 14)
        ctx.set_source_rgba(0, 0, 0, 0.6)
        ctx.fill()
        C.rounded_rect(ctx, 3, y + 3, 192, 67, 14)
        if on:
            ctx.set_source(C.linear(0, y, 0, y + 70, [(0, (0.80, 0.16, 0.16, 1)), (1, (0.58, 0.10, 0.11, 1))]))
        else:
            ctx.set_source(C.linear(0, y, 0, y + 70, [(0, (0.27, 0.27, 0.28, 1)), (1, (0.18, 0.18, 0.19, 1))]))
        ctx.fill()
        C.text_path(ctx, "MUTE", 99, y + 36.5 + C.cap_height(28) / 2, 28, "bold", tracking=0.2)
        ctx.set_source_rgba(*(C.rgb((250, 250, 250)) if on else C.rgb((154, 154, 154))))
        ctx.fill()
    C.save_png(C.downscale(C.surface_to_rgba(s), ss), "Mute_button_198x77px.png")

    # reference-pitch arrows
    shades = {"normal": C.CREAM, "hover": (235, 228, 214), "down": (120, 112, 98)}
    for direction in ("up", "down"):
        for state, col in shades.items():
            s, ctx = C.surface(96, 96)
            if direction == "up":
                pts = ((48, 18), (86, 78), (10, 78))
            else:
                pts = ((48, 78), (86, 18), (10, 18))
            ctx.move_to(*pts[0])
            for p in pts[1:]:
                ctx.line_to(*p)
            ctx.close_path()
            ctx.set_line_join(1)
            ctx.set_line_width(10)
            ctx.set_source_rgba(*C.rgb(col))
            ctx.stroke_preserve()
            ctx.fill()
            C.save_png(s, f"finetune_{direction}_{state}.png")


def main():
    big = background(4680)
    C.save_jpg(big, "tuner_bg.jpg", quality=88)
    small = Image.fromarray(C.to_uint8(big[..., :3]), "RGB").resize((1170, 319), Image.LANCZOS)
    small.save(C.out_path("tuner_bg.png"), format="PNG", optimize=True)
    for i in range(21):
        lamp_sprite(i)
    for n in NOTES:
        note_picture(n)
    small_pictures()
    print("tuner done")


if __name__ == "__main__":
    main()
