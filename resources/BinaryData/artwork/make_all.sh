#!/usr/bin/env bash
# Re-makes every picture, drawing and font of the BinaryData set in place.
# Needs the packages of scripts/install-deps.sh --with-asset-tools and the npm
# registry (for the fonts). Every step is deterministic: fixed package versions,
# fixed seeds, no time stamps.
set -euo pipefail
cd "$(dirname "$0")"
py=/usr/bin/python3   # Debian's python, which has the cairo, PIL, numpy and fontTools packages

$py fonts.py          # fonts first: the drawings letter with them
$py icons.py          # SVG drawings and their PNG twins
$py face.py           # background, LED band, lamps, switches, fader handles
$py tuner.py          # tuner background, lamp sprites, notes, small controls
$py knob.py           # 127 knob frames (about a minute)
$py misc.py           # logos, menu pictures, app icons (uses a knob frame)
$py guide.py          # layout guide for the editor's reference-image overlay (not embedded)
