"""Face layout in the design space (2430 x 1733 pixels): the rectangles the editor
places its picture widgets on, and the bottom row fractions. The background is drawn
around these numbers; the pictures that sit on a rectangle have exactly its size."""

DESIGN_W, DESIGN_H = 2430, 1733

# (x, y, w, h) of the face elements
POWER_SWITCH = (626, 779, 312, 360)      # the picture is 310 x 358, drawn scaled by 1.005
CHANNEL_LAMP_SCALE1 = (781, 665, 749, 674)
CHANNEL_LAMP_HIDPI = (774, 654, 749, 674)
PEDAL_LAMP = (796, 507, 737, 656)
SWITCH1 = (1374, 741, 166, 234)
LED_BAND = (0, 0, 2430, 447)
GAIN_KNOB = (1653, 635, 600, 600)

# The channel lamp's two placements differ by (7, 11); the lamps are drawn halfway,
# so they sit within a few pixels of their bezels in either mode.
CHANNEL_LAMP = (777.5, 659.5, 749, 674)

# bottom row, as fractions of the editor size
TOOLBAR_CENTRE_Y = 0.965
METER_ROW_Y = 0.97
INPUT_FADER_X = 0.075
OUTPUT_FADER_X = 0.328
METER_WIDTH = 0.179
METER_HEIGHT = 0.0032
FADER_HEIGHT = 0.035

# knob scale
KNOB_START_DEG = -150.0
KNOB_SWEEP_DEG = 300.0


def centre(rect):
    x, y, w, h = rect
    return x + w / 2.0, y + h / 2.0


def meter_columns():
    """Left edge and width of the input and output meter columns, in design pixels."""
    w = METER_WIDTH * DESIGN_W
    return [(INPUT_FADER_X * DESIGN_W, w), (OUTPUT_FADER_X * DESIGN_W, w)]


def fader_rect(column_x):
    g = 0.92 * METER_WIDTH * DESIGN_W
    s = FADER_HEIGHT * DESIGN_H
    m = METER_ROW_Y * DESIGN_H
    return (column_x - 0.04 * g, m - 0.36 * s, 1.08 * g, s)
