#!/usr/bin/python3
"""The amplifier face: background.jpg, background_LED_On.jpg, the channel lamps,
the pedal lamp, the power and pedal switches and the fader handles.

The face is a combo amplifier seen from the front: a black tolex top band with a
vent window (valve glow shows through its louvres when the LED band is faded in),
a dark control panel with cream lettering, a strip of grille cloth and the black
bottom bar that carries the meters, faders and tool buttons.
"""
import math

import numpy as np
from PIL import Image, ImageFilter

import common as C
import layout as L

W, H = L.DESIGN_W, L.DESIGN_H
BAND_H = L.LED_BAND[3]          # 447
PANEL_BOTTOM = 1395
GRILLE_BOTTOM = 1606

KNOB_C = L.centre(L.GAIN_KNOB)
SWITCH_C = L.centre(L.SWITCH1)
POWER_C = L.centre(L.POWER_SWITCH)
LAMP_Y = 958.0
LAMP_XS = (1034.0, 1152.0, 1270.0)
LAMP_COLOURS = ((120, 235, 140), (255, 176, 60), (255, 70, 50))
LAMP_R = 33.0
PEDAL_LED = (SWITCH_C[0], 688.0)
JACK_C = (330.0, 958.0)

VENT = (110.0, 72.0, W - 220.0, 300.0)
SLOTS = 9
GLOW_XS = np.linspace(300, W - 300, 6)


# ---------------------------------------------------------------- textures

def tolex(h, w, seed):
    """Black vinyl with a pebbled grain."""
    r = C.rng(seed)
    n = r.normal(0, 1, (h // 3 + 2, w // 3 + 2))
    img = Image.fromarray(np.uint8(np.clip(128 + n * 40, 0, 255)), "L").resize((w + 6, h + 6), Image.BICUBIC)
    g = np.asarray(img, dtype=np.float64)[3:h + 3, 3:w + 3] / 255.0 - 0.5
    fine = r.normal(0, 1, (h, w)) * 0.006
    v = 0.055 + g * 0.035 + fine
    # light from above: the grain's upper edges catch it
    v += np.clip(np.diff(g, axis=0, prepend=g[:1]), -1, 1) * -0.05
    return np.clip(v, 0, 1)


def powder(h, w, seed):
    """Dark powder-coated steel with a faint horizontal brushing."""
    r = C.rng(seed)
    rows = np.convolve(r.normal(0, 1, h + 40), np.ones(5) / 5, mode="same")[20:20 + h]
    streak = r.normal(0, 1, (h, w // 8 + 1))
    streak = np.asarray(Image.fromarray(np.uint8(np.clip(128 + streak * 30, 0, 255)), "L").resize((w, h), Image.BILINEAR),
                        dtype=np.float64) / 255.0 - 0.5
    v = 0.158 + rows[:, None] * 0.004 + streak * 0.012 + r.normal(0, 1, (h, w)) * 0.004
    return np.clip(v, 0, 1)


def grille(h, w):
    """Basket-weave grille cloth, dark with a warm fleck."""
    y, x = np.mgrid[0:h, 0:w].astype(np.float64)
    p = 14.0
    u, v = (x + y) / p, (x - y) / p
    warp = np.abs(np.sin(u * math.pi)) ** 0.6
    weft = np.abs(np.sin(v * math.pi)) ** 0.6
    sel = (np.floor(u) + np.floor(v)) % 2
    t = np.where(sel > 0, warp, weft)
    base = 0.07 + 0.09 * t
    col = np.stack([base * 1.10, base * 1.02, base * 0.92], axis=-1)
    return col


# ---------------------------------------------------------------- pieces

def cream_text(ctx, text, x, y, size, key="bold", tracking=0.12, alpha=1.0):
    C.text_path(ctx, text, x, y, size, key, tracking=tracking)
    ctx.set_source_rgba(*C.rgb(C.CREAM, alpha))
    ctx.fill()


def screw(ctx, x, y, r=11):
    ctx.arc(x, y, r, 0, 2 * math.pi)
    ctx.set_source(C.radial(x - r * 0.3, y - r * 0.4, 0, r * 1.3, [(0, (0.85, 0.85, 0.86, 1)), (0.6, (0.45, 0.45, 0.47, 1)), (1, (0.2, 0.2, 0.21, 1))]))
    ctx.fill()
    ctx.set_line_width(2.6)
    ctx.set_source_rgba(0.12, 0.12, 0.12, 0.9)
    ctx.move_to(x - r * 0.7, y + r * 0.35)
    ctx.line_to(x + r * 0.7, y - r * 0.35)
    ctx.stroke()


def chrome_rule(ctx, y, x0=0, x1=W, h=6):
    ctx.rectangle(x0, y, x1 - x0, h)
    ctx.set_source(C.linear(0, y, 0, y + h, [(0, (0.25, 0.25, 0.26, 1)), (0.35, (0.86, 0.86, 0.87, 1)),
                                             (0.6, (0.55, 0.55, 0.57, 1)), (1, (0.12, 0.12, 0.12, 1))]))
    ctx.fill()


def bezel(ctx, x, y, r_out, r_in):
    ctx.arc(x, y, r_out, 0, 2 * math.pi)
    ctx.set_source(C.linear(x - r_out, y - r_out, x + r_out, y + r_out,
                            [(0, (0.92, 0.92, 0.93, 1)), (0.45, (0.48, 0.48, 0.5, 1)), (1, (0.16, 0.16, 0.17, 1))]))
    ctx.fill()
    ctx.arc(x, y, r_in + 3, 0, 2 * math.pi)
    ctx.set_source(C.linear(x - r_in, y - r_in, x + r_in, y + r_in,
                            [(0, (0.1, 0.1, 0.1, 1)), (1, (0.7, 0.7, 0.72, 1))]))
    ctx.fill()


def dark_jewel(ctx, x, y, r, colour):
    c = [v / 255.0 for v in colour]
    ctx.arc(x, y, r, 0, 2 * math.pi)
    ctx.set_source(C.radial(x, y, 0, r, [(0, (c[0] * 0.32, c[1] * 0.32, c[2] * 0.32, 1)), (0.8, (c[0] * 0.14, c[1] * 0.14, c[2] * 0.14, 1)),
                                         (1, (0.02, 0.02, 0.02, 1))]))
    ctx.fill()
    facets(ctx, x, y, r, 0.10)
    ctx.arc(x - r * 0.35, y - r * 0.38, r * 0.22, 0, 2 * math.pi)
    ctx.set_source(C.radial(x - r * 0.35, y - r * 0.38, 0, r * 0.22, [(0, (1, 1, 1, 0.55)), (1, (1, 1, 1, 0))]))
    ctx.fill()


def facets(ctx, x, y, r, alpha):
    for k in range(8):
        a0 = k * math.pi / 4
        ctx.move_to(x, y)
        ctx.arc(x, y, r * 0.96, a0, a0 + math.pi / 8)
        ctx.close_path()
        ctx.set_source_rgba(1, 1, 1, alpha)
        ctx.fill()


def lit_jewel(ctx, x, y, r, colour):
    c = [v / 255.0 for v in colour]
    ctx.arc(x, y, r * 4.2, 0, 2 * math.pi)
    ctx.set_source(C.radial(x, y, r * 0.8, r * 4.2, [(0, (c[0], c[1], c[2], 0.55)), (0.35, (c[0], c[1], c[2], 0.16)), (1, (c[0], c[1], c[2], 0))]))
    ctx.fill()
    ctx.arc(x, y, r, 0, 2 * math.pi)
    ctx.set_source(C.radial(x, y, 0, r, [(0, (1, 1, 0.95, 1)), (0.35, (min(1, c[0] * 1.1 + 0.2), min(1, c[1] * 1.1 + 0.2), min(1, c[2] + 0.2), 1)),
                                         (0.85, (c[0], c[1], c[2], 1)), (1, (c[0] * 0.6, c[1] * 0.6, c[2] * 0.6, 1))]))
    ctx.fill()
    facets(ctx, x, y, r, 0.12)
    ctx.arc(x - r * 0.35, y - r * 0.38, r * 0.22, 0, 2 * math.pi)
    ctx.set_source(C.radial(x - r * 0.35, y - r * 0.38, 0, r * 0.22, [(0, (1, 1, 1, 0.8)), (1, (1, 1, 1, 0))]))
    ctx.fill()


def vent_frame(ctx):
    x, y, w, h = VENT
    C.rounded_rect(ctx, x - 14, y - 14, w + 28, h + 28, 30)
    ctx.set_source(C.linear(0, y - 14, 0, y + h + 14, [(0, (0.75, 0.75, 0.77, 1)), (0.5, (0.33, 0.33, 0.35, 1)), (1, (0.12, 0.12, 0.12, 1))]))
    ctx.fill()
    C.rounded_rect(ctx, x, y, w, h, 18)
    ctx.set_source_rgb(0.02, 0.02, 0.02)
    ctx.fill()


def louvres(ctx, lit):
    """The slots of the vent; behind them either darkness or the valve glow."""
    x, y, w, h = VENT
    slot_h = h / SLOTS
    for k in range(SLOTS):
        sy = y + k * slot_h
        # the louvre blade: a bevelled bar across the window
        ctx.rectangle(x + 6, sy + slot_h * 0.56, w - 12, slot_h * 0.44)
        ctx.set_source(C.linear(0, sy + slot_h * 0.56, 0, sy + slot_h, [(0, (0.36, 0.36, 0.38, 1)), (0.25, (0.22, 0.22, 0.23, 1)), (1, (0.07, 0.07, 0.07, 1))]))
        ctx.fill()


def glow_layer(h, w):
    """Warm light of the valves behind the vent (straight RGBA)."""
    y, x = np.mgrid[0:h, 0:w].astype(np.float64)
    vx, vy, vw, vh = VENT
    acc = np.zeros((h, w))
    for gx in GLOW_XS:
        d2 = ((x - gx) / 210.0) ** 2 + ((y - (vy + vh * 0.55)) / 150.0) ** 2
        acc += np.exp(-d2)
    acc += 0.25 * np.exp(-((y - (vy + vh * 0.6)) / 120.0) ** 2)
    acc = np.clip(acc, 0, 1.4)
    t = np.clip(acc, 0, 1)
    col = np.stack([np.clip(0.55 + 0.45 * t, 0, 1), 0.13 + 0.5 * t ** 1.6, 0.03 + 0.18 * t ** 3], axis=-1)
    return col, np.clip(acc, 0, 1)


def badge(ctx):
    cx = W / 2.0
    bw, bh = 560.0, 170.0
    x, y = cx - bw / 2, VENT[1] + VENT[3] / 2 - bh / 2
    C.rounded_rect(ctx, x - 6, y - 6, bw + 12, bh + 12, 26)
    ctx.set_source(C.linear(0, y, 0, y + bh, [(0, (0.85, 0.85, 0.86, 1)), (0.5, (0.4, 0.4, 0.42, 1)), (1, (0.15, 0.15, 0.16, 1))]))
    ctx.fill()
    C.rounded_rect(ctx, x, y, bw, bh, 20)
    ctx.set_source(C.linear(0, y, 0, y + bh, [(0, (0.11, 0.11, 0.12, 1)), (1, (0.05, 0.05, 0.05, 1))]))
    ctx.fill()
    C.text_path(ctx, "KD", cx - 120, y + 118, 118, "bold", tracking=0.02)
    ctx.set_source(C.linear(0, y + 30, 0, y + 120, [(0, (0.95, 0.92, 0.85, 1)), (0.55, C.rgb(C.CREAM)), (1, (0.45, 0.41, 0.35, 1))]))
    ctx.fill()
    ctx.rectangle(cx - 26, y + 36, 3, bh - 72)
    ctx.set_source_rgba(*C.rgb(C.CREAM, 0.6))
    ctx.fill()
    cream_text(ctx, "ONE", cx + 110, y + 78, 40, "bold", tracking=0.3)
    cream_text(ctx, "HUNDRED", cx + 110, y + 126, 40, "bold", tracking=0.16)
    for sx in (x + 22, x + bw - 22):
        screw(ctx, sx, y + bh / 2, 9)


def knob_scale(ctx):
    cx, cy = KNOB_C
    for k in range(11):
        a = math.radians(L.KNOB_START_DEG + L.KNOB_SWEEP_DEG * k / 10.0)
        tx, ty = cx + 332 * math.sin(a), cy - 332 * math.cos(a)
        size = 46
        C.text_path(ctx, str(k), tx, ty + C.cap_height(size) / 2, size, "bold")
        ctx.set_source_rgba(*C.rgb(C.CREAM))
        ctx.fill()


def input_jack(ctx):
    x, y = JACK_C
    # hex nut
    ctx.save()
    ctx.translate(x, y)
    ctx.move_to(74, 0)
    for k in range(1, 6):
        a = k * math.pi / 3
        ctx.line_to(74 * math.cos(a), 74 * math.sin(a))
    ctx.close_path()
    ctx.restore()
    ctx.set_source(C.linear(x - 74, y - 74, x + 74, y + 74, [(0, (0.9, 0.9, 0.91, 1)), (0.5, (0.5, 0.5, 0.52, 1)), (1, (0.18, 0.18, 0.19, 1))]))
    ctx.fill()
    bezel(ctx, x, y, 52, 34)
    ctx.arc(x, y, 30, 0, 2 * math.pi)
    ctx.set_source(C.radial(x, y, 0, 30, [(0, (0, 0, 0, 1)), (0.7, (0.03, 0.03, 0.03, 1)), (1, (0.2, 0.2, 0.2, 1))]))
    ctx.fill()
    cream_text(ctx, "INPUT", x, y - 120, 38)


def panel_lettering(ctx):
    cream_text(ctx, "POWER", POWER_C[0], L.POWER_SWITCH[1] + L.POWER_SWITCH[3] + 62, 38)
    cream_text(ctx, "CHANNEL", LAMP_XS[1], LAMP_Y - 98, 38)
    for x, name in zip(LAMP_XS, ("CLEAN", "CRUNCH", "LEAD")):
        cream_text(ctx, name, x, LAMP_Y + 90, 21, tracking=0.06)
    cream_text(ctx, "PEDAL", SWITCH_C[0], L.SWITCH1[1] + L.SWITCH1[3] + 62, 38)
    cream_text(ctx, "GAIN", KNOB_C[0], L.GAIN_KNOB[1] + L.GAIN_KNOB[3] + 70, 44)
    # hairline frame around the channel section
    ctx.set_line_width(2.5)
    ctx.set_source_rgba(*C.rgb(C.CREAM, 0.35))
    C.rounded_rect(ctx, LAMP_XS[0] - 72, LAMP_Y - 150, LAMP_XS[2] - LAMP_XS[0] + 144, 290, 16)
    ctx.stroke()


def bottom_bar(ctx):
    ctx.rectangle(0, GRILLE_BOTTOM, W, H - GRILLE_BOTTOM)
    ctx.set_source(C.linear(0, GRILLE_BOTTOM, 0, H, [(0, (0.075, 0.075, 0.08, 1)), (1, (0.035, 0.035, 0.04, 1))]))
    ctx.fill()
    chrome_rule(ctx, GRILLE_BOTTOM - 3, h=7)
    m = L.METER_ROW_Y * H
    a = L.METER_HEIGHT * H
    for x0, mw in L.meter_columns():
        # recessed slot for the stereo meter pair
        top, bot = m - 1.195 * a - 7, m + 1.53 * a + 7
        C.rounded_rect(ctx, x0 - 10, top, mw + 20, bot - top, (bot - top) / 2)
        ctx.set_source(C.linear(0, top, 0, bot, [(0, (0.0, 0.0, 0.0, 1)), (1, (0.16, 0.16, 0.17, 1))]))
        ctx.fill()
        C.rounded_rect(ctx, x0 - 7, top + 3, mw + 14, bot - top - 5, (bot - top) / 2)
        ctx.set_source_rgb(0.03, 0.03, 0.035)
        ctx.fill()
        # fader travel marks above the slot
        fx, fy, fw, fh = L.fader_rect(x0)
        for k in range(11):
            tx = fx + fh / 2 + (fw - fh) * k / 10.0
            ctx.rectangle(tx - 1.5, top - (16 if k % 5 == 0 else 10), 3, (16 if k % 5 == 0 else 10) - 4)
            ctx.set_source_rgba(*C.rgb(C.CREAM, 0.55))
            ctx.fill()


def draw_background(lit):
    s, ctx = C.surface(W, H)
    arr = np.zeros((H, W, 4))
    arr[..., 3] = 1
    arr[:BAND_H, :, :3] = tolex(BAND_H, W, 11)[..., None] * np.array([1.0, 1.0, 1.04])
    arr[BAND_H:PANEL_BOTTOM, :, :3] = powder(PANEL_BOTTOM - BAND_H, W, 12)[..., None] * np.array([1.0, 1.01, 1.07])
    arr[PANEL_BOTTOM:GRILLE_BOTTOM, :, :3] = grille(GRILLE_BOTTOM - PANEL_BOTTOM, W)
    s = C.rgba_to_surface(arr)
    ctx = __import__("cairo").Context(s)

    # top band: vent window with louvres
    vent_frame(ctx)
    if lit:
        col, a = glow_layer(BAND_H, W)
        glow = np.concatenate([col, a[..., None] * 0.95], axis=-1)
        vx, vy, vw, vh = VENT
        mask = np.zeros((BAND_H, W))
        mask[int(vy):int(vy + vh), int(vx):int(vx + vw)] = 1
        glow[..., 3] *= mask
        gs = C.rgba_to_surface(glow)
        ctx.set_source_surface(gs, 0, 0)
        C.rounded_rect(ctx, *VENT, 18)
        ctx.fill()
    louvres(ctx, lit)
    badge(ctx)
    for sx in (60, W - 60):
        for sy in (60, BAND_H - 70):
            screw(ctx, sx, sy)
    chrome_rule(ctx, BAND_H - 4, h=8)
    chrome_rule(ctx, PANEL_BOTTOM - 4, h=8)

    # control panel
    for sx in (60, W - 60):
        for sy in (BAND_H + 50, PANEL_BOTTOM - 50):
            screw(ctx, sx, sy, 10)
    input_jack(ctx)
    knob_scale(ctx)
    panel_lettering(ctx)
    for x, col in zip(LAMP_XS, LAMP_COLOURS):
        bezel(ctx, x, LAMP_Y, LAMP_R + 13, LAMP_R)
        dark_jewel(ctx, x, LAMP_Y, LAMP_R, col)
    bezel(ctx, PEDAL_LED[0], PEDAL_LED[1], 24, 15)
    dark_jewel(ctx, PEDAL_LED[0], PEDAL_LED[1], 15, (255, 60, 40))
    # shallow recess around the knob
    cx, cy = KNOB_C
    ctx.arc(cx, cy, 300, 0, 2 * math.pi)
    ctx.set_source(C.radial(cx, cy, 250, 300, [(0, (0, 0, 0, 0.0)), (0.8, (0, 0, 0, 0.18)), (1, (0, 0, 0, 0))]))
    ctx.fill()

    bottom_bar(ctx)
    return C.surface_to_rgba(s)


# ---------------------------------------------------------------- pictures on rectangles

def lamp_images():
    x0, y0, w, h = L.CHANNEL_LAMP
    for i, (x, col) in enumerate(zip(LAMP_XS, LAMP_COLOURS)):
        s, ctx = C.surface(w, h)
        lit_jewel(ctx, x - x0, LAMP_Y - y0, LAMP_R, col)
        C.save_png(s, "Lamp_%04d.png" % i)
    x0, y0, w, h = L.PEDAL_LAMP
    s, ctx = C.surface(w, h)
    lit_jewel(ctx, PEDAL_LED[0] - x0, PEDAL_LED[1] - y0, 15, (255, 60, 40))
    C.save_png(s, "PedalLampOn.png")


def toggle_switch(w, h, up, scale):
    """A chrome bat toggle on a dark plate with ON/OFF marks; up means on."""
    ss = 2
    s, ctx = C.surface(w * ss, h * ss)
    ctx.scale(ss, ss)
    cx, cy = w / 2.0, h / 2.0
    pw, ph = w - 8, h - 8
    # plate
    C.rounded_rect(ctx, 4, 6, pw, ph, 18 * scale)
    ctx.set_source_rgba(0, 0, 0, 0.45)
    ctx.fill()
    C.rounded_rect(ctx, 4, 2, pw, ph, 18 * scale)
    ctx.set_source(C.linear(0, 2, 0, 2 + ph, [(0, (0.2, 0.2, 0.21, 1)), (1, (0.09, 0.09, 0.1, 1))]))
    ctx.fill()
    C.rounded_rect(ctx, 7, 5, pw - 6, ph - 6, 15 * scale)
    ctx.set_line_width(2 * scale)
    ctx.set_source_rgba(1, 1, 1, 0.08)
    ctx.stroke()
    size = 21 * scale
    C.text_path(ctx, "ON", cx, 10 + size * 1.0, size, "bold", tracking=0.12)
    ctx.set_source_rgba(*C.rgb(C.CREAM, 1.0 if up else 0.55))
    ctx.fill()
    C.text_path(ctx, "OFF", cx, h - 16, size, "bold", tracking=0.12)
    ctx.set_source_rgba(*C.rgb(C.CREAM, 0.55 if up else 1.0))
    ctx.fill()
    # mounting: hex nut and threaded bushing
    r = 46 * scale
    ctx.save()
    ctx.translate(cx, cy)
    ctx.move_to(r, 0)
    for k in range(1, 6):
        a = k * math.pi / 3
        ctx.line_to(r * math.cos(a), r * math.sin(a))
    ctx.close_path()
    ctx.restore()
    ctx.set_source(C.linear(cx - r, cy - r, cx + r, cy + r, [(0, (0.92, 0.92, 0.93, 1)), (0.5, (0.5, 0.5, 0.52, 1)), (1, (0.2, 0.2, 0.21, 1))]))
    ctx.fill()
    ctx.arc(cx, cy, r * 0.62, 0, 2 * math.pi)
    ctx.set_source(C.radial(cx, cy, 0, r * 0.62, [(0, (0.3, 0.3, 0.31, 1)), (0.7, (0.62, 0.62, 0.64, 1)), (1, (0.25, 0.25, 0.26, 1))]))
    ctx.fill()
    # the bat: tapered chrome lever with a rounded tip
    d = -1 if up else 1
    tip_y = cy + d * 0.245 * h
    base_w, tip_w = 19 * scale, 12 * scale
    ctx.move_to(cx - base_w, cy)
    ctx.line_to(cx - tip_w, tip_y)
    ctx.line_to(cx + tip_w, tip_y)
    ctx.line_to(cx + base_w, cy)
    ctx.close_path()
    ctx.set_source(C.linear(cx - base_w, 0, cx + base_w, 0, [(0, (0.3, 0.3, 0.32, 1)), (0.3, (0.97, 0.97, 0.98, 1)), (0.55, (0.6, 0.6, 0.62, 1)), (1, (0.18, 0.18, 0.19, 1))]))
    ctx.fill()
    ctx.arc(cx, tip_y, tip_w * 1.45, 0, 2 * math.pi)
    ctx.set_source(C.radial(cx, tip_y, 0, tip_w * 1.45, [(0, (0.98, 0.98, 0.99, 1)), (0.6, (0.62, 0.62, 0.64, 1)), (1, (0.22, 0.22, 0.23, 1))],
                            fx=cx - tip_w * 0.5, fy=tip_y - tip_w * 0.5))
    ctx.fill()
    arr = C.downscale(C.surface_to_rgba(s), ss)
    return arr


def switch_images():
    on = toggle_switch(310, 358, True, 1.6)
    off = toggle_switch(310, 358, False, 1.6)
    C.save_png(on, "PowerSwitchOn.png")
    C.save_png(off, "PowerSwitchOff.png")
    # the transition pictures hold the same content as their partners
    C.save_png(on, "PowerSwitchOnOff.png")
    C.save_png(off, "PowerSwitchOffOn.png")
    C.save_png(toggle_switch(166, 234, True, 0.95), "Switch1_Up.png")
    C.save_png(toggle_switch(166, 234, False, 0.95), "Switch1_Down.png")


def fader_handle(size, hover):
    """Pointer under the meter row with a hairline through it."""
    s, ctx = C.surface(size, size)
    col = (1, 1, 1) if hover else tuple(v / 255.0 for v in C.CREAM)
    ctx.rectangle(size * 0.5 - size * 0.02, size * 0.1, size * 0.04, size * 0.52)
    ctx.set_source_rgba(*col, 0.9)
    ctx.fill()
    ctx.move_to(size * 0.5, size * 0.58)
    ctx.line_to(size * 0.78, size * 0.94)
    ctx.line_to(size * 0.22, size * 0.94)
    ctx.close_path()
    ctx.set_source_rgba(0, 0, 0, 0.5)
    ctx.set_line_width(size * 0.05)
    ctx.set_line_join(1)
    ctx.stroke_preserve()
    ctx.set_source(C.linear(0, size * 0.58, 0, size * 0.94, [(0, (*col, 1)), (1, (col[0] * 0.75, col[1] * 0.75, col[2] * 0.75, 1))]))
    ctx.fill()
    if hover:
        ctx.arc(size * 0.5, size * 0.82, size * 0.06, 0, 2 * math.pi)
        ctx.set_source_rgba(*C.rgb(C.RED))
        ctx.fill()
    return s


def metronome_handle(size, hover):
    s, ctx = C.surface(size, size)
    cx, cy, r = size * 0.5, size * 0.35, size * 0.3
    ctx.arc(cx, cy + size * 0.03, r, 0, 2 * math.pi)
    ctx.set_source_rgba(0, 0, 0, 0.45)
    ctx.fill()
    top = 1.0 if hover else 200 / 255.0
    ctx.arc(cx, cy, r, 0, 2 * math.pi)
    ctx.set_source(C.radial(cx, cy, 0, r, [(0, (top, top, top, 1)), (0.8, (top * 0.85, top * 0.85, top * 0.85, 1)), (1, (top * 0.6, top * 0.6, top * 0.6, 1))],
                            fx=cx - r * 0.3, fy=cy - r * 0.4))
    ctx.fill()
    ctx.arc(cx, cy, r * 0.28, 0, 2 * math.pi)
    ctx.set_source_rgba(*C.rgb(C.RED if hover else (90, 90, 90)))
    ctx.fill()
    return s


def main():
    off = draw_background(False)
    on = draw_background(True)
    C.save_jpg(off, "background.jpg", quality=90)
    C.save_jpg(on[:BAND_H], "background_LED_On.jpg", quality=90)
    lamp_images()
    switch_images()
    C.save_png(fader_handle(128, False), "FaderHandle.png")
    C.save_png(fader_handle(128, True), "FaderHandle_hover.png")
    C.save_png(metronome_handle(128, False), "FaderHandle_metronome.png")
    C.save_png(metronome_handle(128, True), "FaderHandle_metronome_hover.png")
    print("face done")


if __name__ == "__main__":
    main()
