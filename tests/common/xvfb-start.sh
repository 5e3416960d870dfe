#!/usr/bin/env bash
# Starts a private Xvfb for the tests that need a display. It takes a free
# display number itself (-displayfd) and writes ":N" to DIR/display and its pid
# to DIR/pid; xvfb-stop.sh DIR stops it. Usage: xvfb-start.sh DIR
set -euo pipefail
dir=${1:?usage: xvfb-start.sh DIR}
mkdir -p "$dir"

# A server left over from an interrupted run of this build goes first.
if [[ -f "$dir/pid" ]]; then
  old=$(cat "$dir/pid")
  if [[ -n "$old" ]] && kill -0 "$old" 2>/dev/null && grep -q Xvfb "/proc/$old/cmdline" 2>/dev/null; then
    kill "$old" || true
  fi
  rm -f "$dir/pid" "$dir/display"
fi

: > "$dir/display.fd"
# Its own session and no inherited output, so ctest does not wait for it.
setsid Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset \
  3>"$dir/display.fd" </dev/null >"$dir/xvfb.log" 2>&1 &
pid=$!
echo "$pid" > "$dir/pid"

for _ in $(seq 1 200); do
  number=$(tr -dc '0-9' < "$dir/display.fd")
  if [[ -n "$number" ]]; then
    echo ":$number" > "$dir/display"
    # A bare Xvfb has no window manager, so the window-manager atoms that JUCE
    # looks up "if they exist" are missing and it sends requests with atom 0,
    # which Xlib reports as fatal BadAtom errors. Interning them avoids that.
    for atom in WM_PROTOCOLS WM_TAKE_FOCUS WM_DELETE_WINDOW WM_CHANGE_STATE WM_STATE _NET_WM_PING \
                _NET_WM_WINDOW_TYPE _NET_WM_WINDOW_TYPE_NORMAL _NET_WM_WINDOW_TYPE_COMBO _NET_WM_STATE \
                _NET_WM_STATE_HIDDEN _NET_WM_STATE_SKIP_TASKBAR _NET_WM_STATE_FULLSCREEN _NET_WM_ALLOWED_ACTIONS \
                _NET_WM_ACTION_CLOSE _NET_WM_ACTION_FULLSCREEN _NET_WM_ACTION_MINIMIZE _NET_WM_ACTION_RESIZE _MOTIF_WM_HINTS; do
      DISPLAY=":$number" xprop -root -f KD_WM_ATOM 32a -set KD_WM_ATOM "$atom" \
        || echo "could not intern $atom" >&2
    done
    DISPLAY=":$number" xprop -root -remove KD_WM_ATOM || true
    echo "Xvfb $pid on :$number"
    exit 0
  fi
  if ! kill -0 "$pid" 2>/dev/null; then
    echo "Xvfb failed to start:" >&2
    cat "$dir/xvfb.log" >&2
    exit 1
  fi
  sleep 0.05
done
echo "Xvfb did not report a display within 10 s" >&2
kill "$pid" 2>/dev/null || true
exit 1
