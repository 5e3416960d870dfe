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
Xvfb "$display" -screen 0 1920x1080x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
shots="$(mktemp -d)"
trap 'kill $xvfb 2>/dev/null; rm -rf "$home" "$shots"' EXIT
sleep 1

HOME="$home" DISPLAY="$display" KD_MANUAL_IMAGES="$here/images" \
    "$tests" --gtest_filter='Widths/EditorScreenshots.*/0:StandaloneSettings.SecondInput*' > /dev/null
# The face at its usual width, power and pedal on, the first cabinet.
HOME="$home" DISPLAY="$display" "$faces" "$shots" 1000 > /dev/null
cp "$shots/face_1000_on.png" "$here/images/face.png"
ls -1 "$here/images"
