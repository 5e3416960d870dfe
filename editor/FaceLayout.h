#pragma once

// Where the amplifier face puts its controls. The face pictures are drawn for a
// design space of 2430 x 1733 pixels; each control sits on a rectangle of that
// space, and the bottom row is placed by fractions of the editor size. The
// artwork generator (resources/BinaryData/artwork/layout.py) draws the
// background around the same numbers; a test keeps the two tables equal.

namespace kd::face
{
struct DesignRect
{
    float x, y, w, h;
};

inline constexpr int designWidth = 2430;
inline constexpr int designHeight = 1733;
inline constexpr float aspectRatio = 0.713f; // editor height / width

// Editor widths the window accepts (pixels); heights follow the aspect ratio.
inline constexpr int minWidth = 500, minHeight = 356;
inline constexpr int maxWidth = 5000, maxHeight = 3565;
inline constexpr int defaultWidth = 1000;

// Face elements, design pixels.
inline constexpr DesignRect powerSwitch { 626, 779, 312, 360 };
inline constexpr DesignRect channelLampScale1 { 781, 665, 749, 674 };
inline constexpr DesignRect channelLampHiDpi { 774, 654, 749, 674 };
inline constexpr DesignRect pedalLamp { 796, 507, 737, 656 };
inline constexpr DesignRect switch1 { 1374, 741, 166, 234 };
inline constexpr DesignRect ledBand { 0, 0, 2430, 447 };
inline constexpr DesignRect gainKnob { 1653, 635, 600, 600 };
inline constexpr float powerSwitchImageScale = 1.005f; // the switch picture is drawn slightly larger

// Bottom row, fractions of the editor width (X) or height (Y).
inline constexpr float toolbarCentreY = 0.965f;
inline constexpr float meterRowY = 0.97f;
inline constexpr float inputFaderX = 0.075f;
inline constexpr float outputFaderX = 0.328f;
inline constexpr float meterWidth = 0.179f;
inline constexpr float meterHeight = 0.0032f;
inline constexpr float faderHeight = 0.035f;
inline constexpr float cabButtonCentreX = 0.905f;
inline constexpr float menuButtonCentreX = 0.957f;
} // namespace kd::face
