#!/usr/bin/env bash
# A contact sheet of the amplifier face rendered through the real editor at 500,
# 1200 and 2430 px wide (power on, power off, another cabinet, the layout guide
# over the face), for review by eye; nothing is compared. Needs a build with the
# tests (build/tests/product_editor/face_contact_sheet), Xvfb and ImageMagick.
#
#   resources/BinaryData/artwork/contact_sheet.sh [BUILD_DIR] [OUT_DIR]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../../.." && pwd)"
build="${1:-$root/build}"
out="${2:-$root/build/face_contact_sheet}"
program="$build/tests/product_editor/face_contact_sheet"
[[ -x "$program" ]] || { echo "no $program: build with the tests first" >&2; exit 1; }
mkdir -p "$out"

# A screen tall enough that the editor's display cap (0.9 x the height) keeps 2430 px.
fd_file="$(mktemp)"
setsid Xvfb -displayfd 3 -screen 0 3000x2200x24 -nolisten tcp 3>"$fd_file" </dev/null >/dev/null 2>&1 &
xvfb=$!
trap 'kill $xvfb 2>/dev/null || true; rm -f "$fd_file"' EXIT
for _ in $(seq 1 100); do [[ -s "$fd_file" ]] && break; sleep 0.05; done
display=":$(tr -dc '0-9' < "$fd_file")"

DISPLAY="$display" "$program" "$out" 500 1200 2430

magick=/usr/bin/convert
for w in 500 1200 2430; do
  "$magick" "$out/face_${w}_on.png" "$out/face_${w}_off.png" "$out/face_${w}_lead_ir.png" "$out/face_${w}_guide.png" \
    -resize 1200x -background '#202020' -splice 0x24 -gravity north +append "$out/row_$w.png"
done
"$magick" "$out/row_500.png" "$out/row_1200.png" "$out/row_2430.png" -background '#202020' -append \
  -gravity northwest -fill '#dddddd' -pointsize 18 -annotate +8+2 '500 / 1200 / 2430 px: on, off, other cabinet, layout guide' \
  "$out/contact_sheet.png"
echo "$out/contact_sheet.png"
