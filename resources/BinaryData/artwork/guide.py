#!/usr/bin/python3
"""Writes layout_guide.png (not embedded): the design space, 2430 x 1733 pixels,
transparent, with an outline and a name for every rectangle the editor places a
control on. The editor draws it over the face as its reference-image overlay
(KD_FACE_REFERENCE_IMAGE, or a test), so a reviewer sees at once whether every
control sits where the background draws it."""
import cairo

import common as C
import layout as L


def bottom_row():
    """The bottom row's rectangles at design size, by the editor's fractions."""
    W, H = float(L.DESIGN_W), float(L.DESIGN_H)
    r, m = L.TOOLBAR_CENTRE_Y * H, L.METER_ROW_Y * H
    rects = []
    cab_h = 0.0473 * H
    rects.append(("CAB", (0.905 * W - 1.076 * cab_h / 2, r - cab_h / 2, 1.076 * cab_h, cab_h)))
    menu_h = 0.053 * H
    rects.append(("MENU", (0.957 * W - 1.0732 * menu_h / 2, r - menu_h / 2, 1.0732 * menu_h, menu_h)))
    a = L.METER_HEIGHT * H
    p = 0.0285 * H
    for name, x0 in (("IN", L.INPUT_FADER_X * W), ("OUT", L.OUTPUT_FADER_X * W)):
        rects.append((name + " METER L", (x0, m - 1.195 * a, L.METER_WIDTH * W, a)))
        rects.append((name + " METER R", (x0, m + 0.53 * a, L.METER_WIDTH * W, a)))
        rects.append((name + " FADER", L.fader_rect(x0)))
        rects.append((name + " LABEL", (x0 - 3.25 * p, m - 0.5 * p, 3 * p, p)))
    # the framework's record, folder, metronome and tuner buttons
    bh = 0.0342 * H
    rects.append(("REC", (0.69 * W - 2.709 * bh / 2, r + 0.005 * H - bh / 2, 2.709 * bh, bh)))
    fh = 0.0336 * H
    rects.append(("FOLDER", (0.762 * W - 1.307 * fh / 2, r + 0.005 * H - fh / 2, 1.307 * fh, fh)))
    mh = 0.04763 * H
    rects.append(("METRONOME", (0.809 * W - 0.93 * mh / 2, r - mh / 2, 0.93 * mh, mh)))
    th = 0.04328 * H
    rects.append(("TUNER", (0.854 * W - th / 2, r - th / 2, th, th)))
    return rects


def main():
    s, ctx = C.surface(L.DESIGN_W, L.DESIGN_H)
    face = [
        ("LED BAND", L.LED_BAND, C.AMBER),
        ("POWER", L.POWER_SWITCH, C.GREEN),
        ("CHANNEL LAMP", L.CHANNEL_LAMP_SCALE1, C.AMBER),
        ("PEDAL LAMP", L.PEDAL_LAMP, C.RED),
        ("PEDAL", L.SWITCH1, C.GREEN),
        ("GAIN", L.GAIN_KNOB, C.GREEN),
    ]
    rows = [(n, r, c, False) for n, r, c in face] + [(n, r, (80, 170, 255), True) for n, r in bottom_row()]
    for name, rect, colour, small in rows:
        x, y, w, h = rect
        ctx.set_source_rgba(*C.rgb(colour, 0.9))
        ctx.set_line_width(4)
        ctx.rectangle(x + 2, y + 2, w - 4, h - 4)
        ctx.stroke()
        ctx.set_line_width(1.5)
        ctx.move_to(x, y + h / 2)
        ctx.line_to(x + w, y + h / 2)
        ctx.move_to(x + w / 2, y)
        ctx.line_to(x + w / 2, y + h)
        ctx.stroke()
        if small:  # the bottom row's names go above their boxes, in turns
            size = 13.0
            lift = 6 + (22 if name.endswith(("R", "LABEL", "FOLDER", "TUNER", "MENU")) else 0)
            C.text_path(ctx, name, x, y - lift, size, "bold", align="left")
        else:
            size = 34.0
            C.text_path(ctx, name, x + 8, y + 8 + C.cap_height(size, "bold"), size, "bold", align="left")
        ctx.fill()
    C.save_png(s, "artwork/layout_guide.png")


if __name__ == "__main__":
    main()
