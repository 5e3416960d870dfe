#!/usr/bin/python3
"""Composes the face pictures onto the background at their design rectangles and
writes a review sheet (not embedded): preview_face.png at 1200 px, and one full size
with the LED band lit. A check by eye of the artwork alone; the widgets are not involved."""
import sys

from PIL import Image

import common as C
import layout as L


def compose(lit, knob_frame=40, lamp=1, power_on=True, pedal_on=True, pedal_lamp=True):
    bg = Image.open(C.out_path("background.jpg")).convert("RGBA")
    if lit:
        band = Image.open(C.out_path("background_LED_On.jpg")).convert("RGBA")
        bg.paste(band, (0, 0))

    def put(name, rect):
        im = Image.open(C.out_path(name)).convert("RGBA")
        bg.alpha_composite(im, (int(round(rect[0])), int(round(rect[1]))))

    put("DialWithRef%04d.png" % knob_frame, L.GAIN_KNOB)
    put("PowerSwitchOn.png" if power_on else "PowerSwitchOff.png", L.POWER_SWITCH)
    put("Switch1_Up.png" if pedal_on else "Switch1_Down.png", L.SWITCH1)
    if lit:
        put("Lamp_%04d.png" % lamp, L.CHANNEL_LAMP_SCALE1)
    if pedal_lamp and lit:
        put("PedalLampOn.png", L.PEDAL_LAMP)
    for x0, w in L.meter_columns():
        fx, fy, fw, fh = L.fader_rect(x0)
        h = Image.open(C.out_path("FaderHandle.png")).convert("RGBA").resize((int(fh), int(fh)), Image.LANCZOS)
        bg.alpha_composite(h, (int(fx + (fw - fh) * 0.7), int(fy)))
    return bg


if __name__ == "__main__":
    out = sys.argv[1] if len(sys.argv) > 1 else "/tmp"
    on = compose(True)
    on.resize((1200, int(1200 * L.DESIGN_H / L.DESIGN_W)), Image.LANCZOS).save(out + "/preview_face_on.png")
    off = compose(False, knob_frame=20, power_on=False, pedal_on=False)
    off.resize((1200, int(1200 * L.DESIGN_H / L.DESIGN_W)), Image.LANCZOS).save(out + "/preview_face_off.png")
    on.save(out + "/preview_face_full.png")
