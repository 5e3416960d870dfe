#!/usr/bin/env bash
# Renders the manual's pictures of the settings, gate and menu windows with the
# editor framework's picture tests on a private Xvfb (the Input / Output page
# with a JACK dummy server, which the test starts), into docs/manual/images.
# Usage: docs/manual/make_screenshots.sh [build folder]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="${1:-$here/../../build}"
tests="$build/tests/editor_framework/editor_framework_tests"
[[ -x "$tests" ]] || { echo "build $tests first" >&2; exit 1; }

# A plain home folder, so that the pictures show a path a user would see.
home=/home/guitarist
[[ -e "$home" ]] && home="$(mktemp -d)"
display=:$((100 + RANDOM % 400))
Xvfb "$display" -screen 0 1920x1080x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
trap 'kill $xvfb 2>/dev/null; rm -rf "$home"' EXIT
sleep 1

HOME="$home" DISPLAY="$display" KD_MANUAL_IMAGES="$here/images" \
    "$tests" --gtest_filter='Widths/EditorScreenshots.*/0:StandaloneSettings.SecondInput*' > /dev/null
ls -1 "$here/images"
