#!/usr/bin/python3
"""Drawings (SVG) of the tool buttons, cabinet menu and metronome popup, and the PNG
twins rasterised from them with rsvg-convert.

One line style throughout: rounded 6-unit strokes on a 100-unit grid, grey at rest,
near-white with a red accent under the mouse or when active. The SVGs keep to what
JUCE's parser draws: paths, basic shapes, fills, strokes, opacity and transforms;
lettering is outlines from the embedded Montserrat.
"""
import math
import os
import subprocess
import tempfile

import common as C

REST = "#8c8c8c"       # 140 grey
LIT = "#e6e6e6"        # 230 grey
ACCENT = "#e43131"     # 228, 49, 49
DIM_RED = "#782d2d"    # 120, 45, 45
CIRCLE = "#3c3c3c"
CIRCLE_RING = "#5a5a5a"


def svg(width, height, body):
    w = ("%.2f" % width).rstrip("0").rstrip(".")
    h = ("%.2f" % height).rstrip("0").rstrip(".")
    return ('<?xml version="1.0" encoding="UTF-8"?>\n'
            f'<svg xmlns="http://www.w3.org/2000/svg" width="{w}" height="{h}" viewBox="0 0 {w} {h}">\n'
            f'{body}</svg>\n')


def stroke(colour, width=6):
    return f'fill="none" stroke="{colour}" stroke-width="{width}" stroke-linecap="round" stroke-linejoin="round"'


def f2(v):
    return ("%.2f" % v).rstrip("0").rstrip(".")


# ---------------------------------------------------------------- tool buttons

def rec(hover):
    w = 270.9
    pill = f'<rect x="4" y="14" width="{f2(w - 8)}" height="72" rx="36" {stroke(LIT if hover else REST, 5)}/>\n'
    dot = f'<circle cx="50" cy="50" r="22.15" fill="{ACCENT if hover else DIM_RED}"/>\n'
    text = f'<path d="{C.text_svg_path("REC", 165, 64, 40, "bold", tracking=0.18)}" fill="{LIT if hover else REST}"/>\n'
    return svg(w, 100, pill + dot + text)


def rec_circle():
    return svg(100, 100, f'<circle cx="50" cy="50" r="48" fill="{ACCENT}" opacity="0.35"/>\n'
                         f'<circle cx="50" cy="50" r="40" fill="#f44336"/>\n'
                         '<circle cx="38" cy="36" r="12" fill="#ffffff" opacity="0.35"/>\n')


def folder(hover):
    c = LIT if hover else REST
    body = (f'<path d="M12 24 Q12 16 20 16 L48 16 L58 27 L110 27 Q118 27 118 35 L118 78 Q118 86 110 86 L20 86 Q12 86 12 78 Z" {stroke(c)}/>\n'
            f'<path d="M12 40 L118 40" {stroke(c, 5)}/>\n')
    if hover:
        body += f'<path d="M65 50 L65 74 M54 63 L65 74 L76 63" {stroke(ACCENT, 6)}/>\n'
    return svg(130.7, 100, body)


def metronome(state):
    """state: 'off' (rest), 'left' (lit, swung left) or 'right' (lit, swung right)."""
    lit = state != "off"
    c = LIT if lit else REST
    body = (f'<path d="M30 8 L55 8 L76 92 L9 92 Z" {stroke(c)}/>\n'
            f'<path d="M16 72 L69 72" {stroke(c, 5)}/>\n')
    angle = {"off": 0, "left": -24, "right": 24}[state]
    px, py, length = 42.5, 72, 58
    tx = px + length * math.sin(math.radians(angle))
    ty = py - length * math.cos(math.radians(angle))
    wx = px + 0.62 * length * math.sin(math.radians(angle))
    wy = py - 0.62 * length * math.cos(math.radians(angle))
    body += f'<path d="M{f2(px)} {f2(py)} L{f2(tx)} {f2(ty)}" {stroke(c, 5)}/>\n'
    body += f'<rect x="{f2(wx - 8)}" y="{f2(wy - 6)}" width="16" height="12" rx="3" fill="{ACCENT if lit else c}" transform="rotate({angle} {f2(wx)} {f2(wy)})"/>\n'
    return svg(85, 100, body)


def tuner(on):
    c = LIT if on else REST
    cx, cy, r = 50, 66, 40
    body = f'<path d="M{cx - r} {cy} A{r} {r} 0 0 1 {cx + r} {cy}" {stroke(c)}/>\n'
    for k in range(-3, 4):
        a = math.radians(k * 25)
        r0 = r - (12 if k == 0 else 8)
        body += (f'<path d="M{f2(cx + r0 * math.sin(a))} {f2(cy - r0 * math.cos(a))} L{f2(cx + (r - 3) * math.sin(a))} '
                 f'{f2(cy - (r - 3) * math.cos(a))}" {stroke(c, 4)}/>\n')
    a = math.radians(-12 if not on else 0)
    body += (f'<path d="M{cx} {cy} L{f2(cx + 30 * math.sin(a))} {f2(cy - 30 * math.cos(a))}" '
             f'{stroke(ACCENT if on else c, 5)}/>\n')
    body += f'<circle cx="{cx}" cy="{cy}" r="6" fill="{c}"/>\n'
    body += f'<path d="M18 86 L82 86" {stroke(c, 5)}/>\n'
    return svg(100, 100, body)


def gear(hover):
    c = LIT if hover else REST
    cx, cy = 53.66, 50
    teeth, r_out, r_in = 8, 38, 29
    pts = []
    for k in range(teeth):
        a0 = 2 * math.pi * k / teeth
        for da, rr in ((-0.17, r_in), (-0.1, r_out), (0.1, r_out), (0.17, r_in)):
            pts.append((cx + rr * math.cos(a0 + da), cy + rr * math.sin(a0 + da)))
    for k in range(teeth):
        pass
    d = "M" + " L".join(f"{f2(x)} {f2(y)}" for x, y in pts) + " Z"
    body = f'<path d="{d}" {stroke(c, 5.5)}/>\n<circle cx="{cx}" cy="{cy}" r="12" {stroke(ACCENT if hover else c, 5.5)}/>\n'
    return svg(107.32, 100, body)


def info():
    return svg(100, 100, f'<circle cx="50" cy="50" r="44" {stroke(LIT)}/>\n'
                         f'<circle cx="50" cy="29" r="5.5" fill="{LIT}"/>\n'
                         f'<path d="M42 45 L51 45 L51 74 M42 74 L60 74" {stroke(LIT)}/>\n')


# ---------------------------------------------------------------- cabinets

def cabinet(kind, hover, width):
    c = LIT if hover else REST
    dust = ACCENT if hover else c
    ox = (width - 100) / 2.0
    body = f'<rect x="{f2(ox + 12)}" y="12" width="76" height="76" rx="7" {stroke(c)}/>\n'

    def speaker(x, y, r):
        return (f'<circle cx="{f2(ox + x)}" cy="{f2(y)}" r="{f2(r)}" {stroke(c, 4.5)}/>\n'
                f'<circle cx="{f2(ox + x)}" cy="{f2(y)}" r="{f2(r * 0.3)}" fill="{dust}"/>\n')

    if kind == "1":
        for x in (35, 65):
            for y in (35, 65):
                body += speaker(x, y, 11)
    elif kind == "2":
        body += f'<rect x="{f2(ox + 19)}" y="19" width="62" height="62" rx="3" {stroke(c, 2.5)}/>\n'
        body += speaker(50, 50, 22)
    elif kind == "off":
        body += speaker(50, 50, 20).replace(f'stroke="{c}"', f'stroke="{c}" opacity="0.5"')
        body += f'<path d="M{f2(ox + 18)} 82 L{f2(ox + 82)} 18" {stroke(ACCENT if hover else c, 6)}/>\n'
    elif kind == "IR":
        pts = [(22, 50), (34, 50), (38, 22), (43, 74), (48, 36), (53, 62), (58, 44), (63, 56), (68, 48), (73, 52), (78, 50)]
        d = "M" + " L".join(f"{f2(ox + x)} {y}" for x, y in pts)
        body += f'<path d="{d}" {stroke(ACCENT if hover else c, 4.5)}/>\n'
    else:
        body += speaker(50, 50, 24)
    return svg(width, 100, body)


# ---------------------------------------------------------------- metronome popup

def circle_button(icon, active):
    ring = ACCENT if active else CIRCLE_RING
    return svg(100, 100, f'<circle cx="50" cy="50" r="46" fill="{CIRCLE}" stroke="{ring}" stroke-width="4"/>\n' + icon)


def note_head(x, y, fill=LIT):
    return f'<ellipse cx="{f2(x)}" cy="{f2(y)}" rx="8" ry="5.8" fill="{fill}" transform="rotate(-22 {f2(x)} {f2(y)})"/>\n'


def stem(x, y0, y1):
    return f'<path d="M{f2(x)} {f2(y0)} L{f2(x)} {f2(y1)}" {stroke(LIT, 3.2)}/>\n'


def notes(kind):
    if kind == "quarter":
        return note_head(45, 66) + stem(52.5, 64, 28)
    if kind == "eight":
        return (note_head(43, 66) + stem(50.5, 64, 28)
                + f'<path d="M50.5 28 Q52 40 63 46 Q66 50 62 58" {stroke(LIT, 3.2)}/>\n')
    if kind == "sixteenth":
        body = note_head(34, 68) + stem(41.5, 66, 32) + note_head(60, 68) + stem(67.5, 66, 32)
        body += '<path d="M41.5 32 L67.5 32 L67.5 37.5 L41.5 37.5 Z" fill="%s"/>\n' % LIT
        body += '<path d="M41.5 42 L67.5 42 L67.5 47.5 L41.5 47.5 Z" fill="%s"/>\n' % LIT
        return body
    # triplet: three beamed eighths with a 3 above
    body = ""
    for x in (28, 47, 66):
        body += note_head(x, 70) + stem(x + 7.5, 68, 38)
    body += '<path d="M35.5 38 L73.5 38 L73.5 43.5 L35.5 43.5 Z" fill="%s"/>\n' % LIT
    body += f'<path d="{C.text_svg_path("3", 54.5, 31, 20, "bold")}" fill="{LIT}"/>\n'
    return body


def sound(n):
    body = f'<path d="{C.text_svg_path(str(n), 50, 64, 44, "bold")}" fill="{LIT}"/>\n'
    body += f'<path d="M20 40 Q14 50 20 60 M80 40 Q86 50 80 60" {stroke(REST, 3.5)}/>\n'
    return body


def speed_trainer(on):
    c = LIT
    body = f'<path d="M22 64 A30 30 0 1 1 78 64" {stroke(c, 5)}/>\n'
    for k in range(-2, 3):
        a = math.radians(k * 45)
        body += f'<path d="M{f2(50 + 22 * math.sin(a))} {f2(54 - 22 * math.cos(a))} L{f2(50 + 27 * math.sin(a))} {f2(54 - 27 * math.cos(a))}" {stroke(c, 3)}/>\n'
    body += f'<path d="M50 54 L66 38" {stroke(ACCENT if on else c, 5)}/>\n<circle cx="50" cy="54" r="5" fill="{c}"/>\n'
    body += f'<path d="M40 76 L60 76" {stroke(c, 4)}/>\n'
    return body


def volume(on):
    c = LIT
    body = f'<path d="M24 42 L34 42 L48 30 L48 70 L34 58 L24 58 Z" fill="{c}" stroke="{c}" stroke-width="3" stroke-linejoin="round"/>\n'
    body += f'<path d="M57 41 Q63 50 57 59" {stroke(ACCENT if on else c, 4.5)}/>\n'
    body += f'<path d="M64 33 Q76 50 64 67" {stroke(ACCENT if on else c, 4.5)}/>\n'
    return body


def button_hover():
    return svg(100, 100, '<circle cx="50" cy="50" r="48" fill="#ffffff" opacity="0.12"/>\n')


# ---------------------------------------------------------------- misc drawings

def copy_icon():
    return svg(500, 500, f'<rect x="150" y="60" width="270" height="320" rx="36" {stroke(LIT, 30)}/>\n'
                         f'<path d="M100 140 L100 404 Q100 440 136 440 L330 440" {stroke(LIT, 30)}/>\n')


def done_icon():
    return svg(500, 500, f'<path d="M90 260 L200 370 L420 140" {stroke(LIT, 44)}/>\n')


def paste_icon():
    return svg(500, 500, f'<rect x="90" y="80" width="320" height="370" rx="36" {stroke(LIT, 30)}/>\n'
                         f'<rect x="180" y="40" width="140" height="80" rx="24" fill="{CIRCLE}" stroke="{LIT}" stroke-width="30" stroke-linejoin="round"/>\n'
                         f'<path d="M170 230 L330 230 M170 310 L290 310" {stroke(REST, 30)}/>\n')


def tech_logo():
    w, h = 540, 200.1
    body = f'<circle cx="100" cy="100" r="70" {stroke(LIT, 9)}/>\n'
    pts = []
    for k in range(81):
        x = 42 + 116 * k / 80
        env = math.sin(math.pi * k / 80)
        y = 100 - 38 * env * math.sin(2 * math.pi * 2.5 * k / 80)
        pts.append(f"{f2(x)} {f2(y)}")
    body += f'<path d="M{" L".join(pts)}" {stroke(ACCENT, 8)}/>\n'
    body += f'<path d="{C.text_svg_path("NEURAL", 200, 100, 76, "bold", align="left", tracking=0.04)}" fill="{LIT}"/>\n'
    body += f'<path d="{C.text_svg_path("TECHNOLOGY", 203, 152, 31.5, "light", align="left", tracking=0.2)}" fill="{LIT}"/>\n'
    return svg(w, h, body)


# ---------------------------------------------------------------- output

def drawings():
    d = {
        "VEXA_technology_logo.svg": tech_logo(),
        "button_hover.svg": button_hover(),
        "icons8copy500.svg": copy_icon(),
        "icons8done500.svg": done_icon(),
        "icons8paste500.svg": paste_icon(),
        "info.svg": info(),
        "rec.svg": rec(False),
        "rec_hover.svg": rec(True),
        "rec_circle.svg": rec_circle(),
        "folder.svg": folder(False),
        "folder_hover.svg": folder(True),
        "metronome_button_off.svg": metronome("off"),
        "metronome_button_on.svg": metronome("left"),
        "metronome_active_right.svg": metronome("right"),
        "tuner_button_off.svg": tuner(False),
        "tuner_button_on.svg": tuner(True),
        "SettingsOff.svg": gear(False),
        "SettingsHover.svg": gear(True),
    }
    for kind in ("quarter", "eight", "sixteenth", "triplet"):
        d[f"note_{kind}.svg"] = circle_button(notes(kind), False)
    for n in (1, 2, 3):
        d[f"sound_{n}_button.svg"] = circle_button(sound(n), False)
    d["speed_trainer_button.svg"] = circle_button(speed_trainer(False), False)
    d["speed_trainer_button_on.svg"] = circle_button(speed_trainer(True), True)
    d["volume_button.svg"] = circle_button(volume(False), False)
    d["volume_button_on.svg"] = circle_button(volume(True), True)

    button_w, menu_w = 107.6, 107.32
    d["CAB.svg"] = cabinet("generic", False, button_w)
    d["CAB_hover.svg"] = cabinet("generic", True, button_w)
    d["CAB_menu.svg"] = cabinet("generic", False, menu_w)
    d["CAB_menu_hover.svg"] = cabinet("generic", True, menu_w)
    for kind in ("1", "2"):
        d[f"CAB_{kind}.svg"] = cabinet(kind, False, button_w)
        d[f"CAB_{kind}_hover.svg"] = cabinet(kind, True, button_w)
        d[f"CAB_{kind}_menu.svg"] = cabinet(kind, False, menu_w)
        d[f"CAB_{kind}_hover_menu.svg"] = cabinet(kind, True, menu_w)
    for kind in ("IR", "off"):
        d[f"CAB_{kind}.svg"] = cabinet(kind, False, button_w)
        d[f"CAB_{kind}_hover.svg"] = cabinet(kind, True, button_w)
        d[f"CAB_{kind}_menu.svg"] = cabinet(kind, False, menu_w)
        d[f"CAB_{kind}_menu_hover.svg"] = cabinet(kind, True, menu_w)
    return d


# PNG twins: file -> (source drawing, width, height)
CAB_PNG = (216, 201)
TWINS = {
    "CAB.png": ("CAB.svg",) + CAB_PNG,
    "CAB_hover.png": ("CAB_hover.svg",) + CAB_PNG,
    "CAB_menu.png": ("CAB_menu.svg",) + CAB_PNG,
    "CAB_menu_hover.png": ("CAB_menu_hover.svg",) + CAB_PNG,
    "CAB_1.png": ("CAB_1.svg",) + CAB_PNG,
    "CAB_1_hover.png": ("CAB_1_hover.svg",) + CAB_PNG,
    "CAB_2.png": ("CAB_2.svg",) + CAB_PNG,
    "CAB_2_hover.png": ("CAB_2_hover.svg",) + CAB_PNG,
    "CAB_IR.png": ("CAB_IR.svg",) + CAB_PNG,
    "CAB_IR_hover.png": ("CAB_IR_hover.svg",) + CAB_PNG,
    "CAB_IR_menu.png": ("CAB_IR_menu.svg",) + CAB_PNG,
    "CAB_IR_menu_hover.png": ("CAB_IR_menu_hover.svg",) + CAB_PNG,
    "CAB_off.png": ("CAB_off.svg",) + CAB_PNG,
    "CAB_off_hover.png": ("CAB_off_hover.svg",) + CAB_PNG,
    "CAB_off_menu.png": ("CAB_off_menu.svg",) + CAB_PNG,
    "CAB_off_menu_hover.png": ("CAB_off_menu_hover.svg",) + CAB_PNG,
    "SettingsOff.png": ("SettingsOff.svg", 216, 201),
    "SettingsHover.png": ("SettingsHover.svg", 216, 201),
    "TunerIcon.png": ("tuner_button_off.svg", 192, 192),
    "TunerIcon_hover.png": ("tuner_button_on.svg", 192, 192),
    "TunerIcon_down.png": ("tuner_button_on.svg", 192, 192),
    "tuner_button_off.png": ("tuner_button_off.svg", 192, 192),
    "tuner_button_on.png": ("tuner_button_on.svg", 192, 192),
    "folder.png": ("folder.svg", 196, 150),
    "folder_hover.png": ("folder_hover.svg", 196, 150),
    "info.png": ("info.svg", 256, 256),
    "metronome.png": ("metronome_button_off.svg", 170, 200),
    "metronome_hover.png": ("metronome_button_on.svg", 170, 200),
    "metronome_active_left.png": ("metronome_button_on.svg", 170, 200),
    "metronome_active_right.png": ("metronome_active_right.svg", 170, 200),
    "metronome_button_off.png": ("metronome_button_off.svg", 170, 200),
    "metronome_button_on.png": ("metronome_button_on.svg", 170, 200),
    "rec.png": ("rec.svg", 325, 120),
    "rec_hover.png": ("rec_hover.svg", 325, 120),
    "rec_circle.png": ("rec_circle.svg", 64, 64),
    "Paste_Icon.png": ("icons8paste500.svg", 256, 256),
    "button_hover.png": ("button_hover.svg", 200, 200),
    "note_eight.png": ("note_eight.svg", 200, 200),
    "note_quarter.png": ("note_quarter.svg", 200, 200),
    "note_sixteenth.png": ("note_sixteenth.svg", 200, 200),
    "note_triplet.png": ("note_triplet.svg", 200, 200),
    "sound_1_button.png": ("sound_1_button.svg", 200, 200),
    "sound_2_button.png": ("sound_2_button.svg", 200, 200),
    "sound_3_button.png": ("sound_3_button.svg", 200, 200),
    "speed_trainer_button.png": ("speed_trainer_button.svg", 200, 200),
    "speed_trainer_button_on.png": ("speed_trainer_button_on.svg", 200, 200),
    "volume_button.png": ("volume_button.svg", 200, 200),
    "volume_button_on.png": ("volume_button_on.svg", 200, 200),
}


def rasterise_svg_text(text, name, width, height):
    """Renders SVG text into a PNG of the given size (stretched to fit)."""
    with tempfile.NamedTemporaryFile("w", suffix=".svg", delete=False) as f:
        f.write(text)
        src = f.name
    try:
        rasterise(src, name, width, height)
    finally:
        os.unlink(src)


def rasterise(src, name, width, height):
    tmp = C.out_path(name) + ".tmp.png"
    subprocess.run(["rsvg-convert", "--format=png", "-w", str(width), "-h", str(height),
                    "-o", tmp, src], check=True)
    from PIL import Image
    import numpy as np
    im = np.asarray(Image.open(tmp).convert("RGBA"), dtype=np.float64) / 255.0
    os.unlink(tmp)
    C.save_png(im, name)


def main():
    for name, text in drawings().items():
        with open(C.out_path(name), "w") as f:
            f.write(text)
    for name, (src, w, h) in TWINS.items():
        rasterise(C.out_path(src), name, w, h)
    print("drawings done")


if __name__ == "__main__":
    main()
