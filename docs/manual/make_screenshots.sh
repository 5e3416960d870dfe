#!/usr/bin/env bash
# Renders the manual's pictures of the settings, gate and menu windows with the
# editor framework's picture tests on a private Xvfb (the Input / Output page
# with a JACK dummy server of 256-sample periods, which the test starts), and
# the amplifier's face through the real editor (face_contact_sheet), into
# docs/manual/images.
# Usage: docs/manual/make_screenshots.sh [build folder]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="${1:-$here/../../build}"
tests="$build/tests/editor_framework/editor_framework_tests"
faces="$build/tests/product_editor/face_contact_sheet"
[[ -x "$tests" ]] || { echo "build $tests first" >&2; exit 1; }
[[ -x "$faces" ]] || { echo "build $faces first" >&2; exit 1; }

# A plain home folder, so that the pictures show a path a user would see.
home=/home/guitarist
[[ -e "$home" ]] && home="$(mktemp -d)"
display=:$((100 + RANDOM % 400))
Xvfb "$display" -screen 0 1920x1080x24 -nolisten tcp -noreset >/dev/null 2>&1 &
xvfb=$!
shots="$(mktemp -d)"
trap 'kill $xvfb 2>/dev/null; rm -rf "$home" "$shots"' EXIT
sleep 1
# The window-manager atoms a desktop has, which JUCE only looks up: without them
# a window of the face sheet asks for an atom 0 and Xlib ends the program.
for atom in WM_PROTOCOLS WM_DELETE_WINDOW WM_TAKE_FOCUS _NET_WM_PING WM_CHANGE_STATE WM_STATE \
    _NET_WM_WINDOW_TYPE _NET_WM_WINDOW_TYPE_NORMAL _NET_WM_STATE _NET_WM_STATE_HIDDEN _NET_FRAME_EXTENTS \
    _MOTIF_WM_HINTS _NET_WM_ALLOWED_ACTIONS _NET_WM_ACTION_RESIZE _NET_WM_ACTION_MINIMIZE _NET_WM_ACTION_CLOSE; do
  DISPLAY="$display" xprop -root -f _KD_ATOM 32a -set _KD_ATOM "$atom"
done
DISPLAY="$display" xprop -root -remove _KD_ATOM

HOME="$home" DISPLAY="$display" KD_MANUAL_IMAGES="$here/images" \
    "$tests" --gtest_filter='Widths/EditorScreenshots.*/0:StandaloneSettings.SecondInput*' > /dev/null
# The face at its usual width, power and pedal on, the first cabinet.
HOME="$home" DISPLAY="$display" "$faces" "$shots" 1000 > /dev/null
cp "$shots/face_1000_on.png" "$here/images/face.png"
ls -1 "$here/images"
