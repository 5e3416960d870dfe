#!/usr/bin/python3
"""Logos, application icons and the remaining small pictures: the popup logo,
the menu icons, the drop-down and popup-menu backgrounds and the app icons
(macOS PNGs with a rounded tile, Windows/Linux JPEGs full-bleed; the same picture).
Needs the knob frames (the icon shows the gain knob), so it runs after knob.py.
"""
import math

import numpy as np
from PIL import Image

import common as C
import icons

CREAM_HEX = "#b2a691"


def settings_logo():
    """The popup logo, stretched to 1 : 1.088 in every popup's top-left corner."""
    w, h = 940, 1023.0
    vw, vh = 100.0, 108.8
    body = f'<path d="{C.text_svg_path("KD", 50, 55, 34, "bold", tracking=0.02)}" fill="{CREAM_HEX}"/>\n'
    body += f'<rect x="27" y="62" width="46" height="1.4" fill="{CREAM_HEX}" opacity="0.7"/>\n'
    body += f'<path d="{C.text_svg_path("ONE", 50, 72.5, 7.2, "bold", tracking=0.45)}" fill="{CREAM_HEX}"/>\n'
    body += f'<path d="{C.text_svg_path("HUNDRED", 50, 82, 7.2, "bold", tracking=0.22)}" fill="{CREAM_HEX}"/>\n'
    text = icons.svg(vw, vh, body)
    icons.rasterise_svg_text(text, "Settings_Logo.png", w, int(h))


def lets_rock():
    body = ('<path d="M50 94 C36 80 8 48 8 26 C8 12 28 6 50 6 C72 6 92 12 92 26 C92 48 64 80 50 94 Z" '
            'fill="#e43131" stroke="#7f0000" stroke-width="2.5"/>\n')
    lets = C.text_svg_path("LET\u2019S", 50, 38, 15, "bold", tracking=0.08)
    body += f'<path d="{lets}" fill="#f4efe6"/>\n'
    body += f'<path d="{C.text_svg_path("ROCK", 50, 58, 18.5, "bold", tracking=0.06)}" fill="#f4efe6"/>\n'
    icons.rasterise_svg_text(icons.svg(100, 100, body), "Lets_Rock.png", 512, 512)


def main_menu_icon():
    c = icons.LIT
    body = (f'<rect x="10" y="22" width="80" height="56" rx="7" {icons.stroke(c, 6)}/>\n'
            f'<path d="M10 44 L90 44" {icons.stroke(c, 4)}/>\n')
    for x in (30, 50, 70):
        body += f'<circle cx="{x}" cy="61" r="6" fill="{c}"/>\n'
    body += f'<circle cx="24" cy="33" r="4" fill="{icons.ACCENT}"/>\n'
    icons.rasterise_svg_text(icons.svg(100, 100, body), "MainMenu_Icon.png", 128, 128)


def flat_backgrounds():
    s, ctx = C.surface(600, 200)
    C.rounded_rect(ctx, 1, 1, 598, 198, 18)
    ctx.set_source(C.linear(0, 0, 0, 200, [(0, (0.17, 0.17, 0.18, 1)), (1, (0.13, 0.13, 0.14, 1))]))
    ctx.fill_preserve()
    ctx.set_line_width(2)
    ctx.set_source_rgba(*C.rgb((80, 80, 80)))
    ctx.stroke()
    C.save_png(s, "mic_dropdown_bg.png")

    s, ctx = C.surface(1024, 512)
    ctx.rectangle(0, 0, 1024, 512)
    ctx.set_source(C.linear(0, 0, 0, 512, [(0, C.rgb((44, 45, 48))), (1, C.rgb((33, 34, 37)))]))
    ctx.fill()
    ctx.rectangle(0, 0, 1024, 512)
    ctx.set_source(C.radial(512, 180, 40, 700, [(0, (1, 1, 1, 0.035)), (1, (1, 1, 1, 0))]))
    ctx.fill()
    C.save_png(s, "popup_background.png", opaque=True)


def icon_art(size):
    """The app icon picture (opaque square): the vent glow above the gain knob."""
    k = size / 1024.0
    s, ctx = C.surface(size, size)
    ctx.rectangle(0, 0, size, size)
    ctx.set_source(C.linear(0, 0, 0, size, [(0, (0.16, 0.16, 0.17, 1)), (1, (0.07, 0.07, 0.075, 1))]))
    ctx.fill()
    # vent window with the valve glow
    vx, vy, vw, vh = 150 * k, 120 * k, 724 * k, 190 * k
    C.rounded_rect(ctx, vx - 10 * k, vy - 10 * k, vw + 20 * k, vh + 20 * k, 26 * k)
    ctx.set_source(C.linear(0, vy, 0, vy + vh, [(0, (0.78, 0.78, 0.8, 1)), (1, (0.2, 0.2, 0.21, 1))]))
    ctx.fill()
    C.rounded_rect(ctx, vx, vy, vw, vh, 18 * k)
    ctx.set_source(C.radial(vx + vw / 2, vy + vh * 0.55, 10 * k, vw * 0.55, [(0, (1.0, 0.72, 0.3, 1)), (0.5, (0.9, 0.35, 0.08, 1)), (1, (0.35, 0.06, 0.02, 1))]))
    ctx.fill()
    slots = 5
    for i in range(slots):
        y = vy + vh * (i + 0.58) / slots
        ctx.rectangle(vx, y, vw, vh / slots * 0.42)
        ctx.set_source(C.linear(0, y, 0, y + vh / slots * 0.42, [(0, (0.35, 0.35, 0.37, 1)), (1, (0.06, 0.06, 0.06, 1))]))
        ctx.fill()
    arr = C.surface_to_rgba(s)
    knob = Image.open(C.out_path("DialWithRef0090.png")).convert("RGBA").resize((int(600 * k), int(600 * k)), Image.LANCZOS)
    base = Image.fromarray(C.to_uint8(arr), "RGBA")
    base.alpha_composite(knob, (int(212 * k), int(355 * k)))
    return np.asarray(base, dtype=np.float64) / 255.0


def app_icons():
    art = icon_art(1024)
    C.save_jpg(art, "Icon_Win_1024.jpg", quality=92)
    small = Image.fromarray(C.to_uint8(art[..., :3]), "RGB").resize((128, 128), Image.LANCZOS)
    C.save_jpg(np.asarray(small, dtype=np.float64) / 255.0, "Icon_Win_128.jpg", quality=92)

    # macOS: the same picture on a rounded tile with a soft shadow, transparent around it
    s, ctx = C.surface(1024, 1024)
    inset, r = 100, 185
    for k in range(12):
        C.rounded_rect(ctx, inset - k * 2, inset + 12 - k * 2 + 8, 824 + k * 4, 824 + k * 4, r + k * 2)
        ctx.set_source_rgba(0, 0, 0, 0.03)
        ctx.fill()
    tile = Image.fromarray(C.to_uint8(art), "RGBA").resize((824, 824), Image.LANCZOS)
    ts = C.rgba_to_surface(np.asarray(tile, dtype=np.float64) / 255.0)
    C.rounded_rect(ctx, inset, inset, 824, 824, r)
    ctx.save()
    ctx.clip()
    ctx.set_source_surface(ts, inset, inset)
    ctx.paint()
    ctx.restore()
    C.rounded_rect(ctx, inset + 1, inset + 1, 822, 822, r)
    ctx.set_line_width(2)
    ctx.set_source_rgba(1, 1, 1, 0.12)
    ctx.stroke()
    mac = C.surface_to_rgba(s)
    C.save_png(mac, "Icon_OSX_1024.png")
    half = Image.fromarray(C.to_uint8(mac), "RGBA").resize((512, 512), Image.LANCZOS)
    C.save_png(np.asarray(half, dtype=np.float64) / 255.0, "Icon_OSX_512.png")


def main():
    settings_logo()
    lets_rock()
    main_menu_icon()
    flat_backgrounds()
    app_icons()
    print("misc done")


if __name__ == "__main__":
    main()
