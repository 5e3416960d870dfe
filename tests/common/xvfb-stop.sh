#!/usr/bin/env bash
# Stops the Xvfb that xvfb-start.sh DIR started. Usage: xvfb-stop.sh DIR
set -uo pipefail
dir=${1:?usage: xvfb-stop.sh DIR}
if [[ -f "$dir/pid" ]]; then
  pid=$(cat "$dir/pid")
  if [[ -n "$pid" ]] && kill -0 "$pid" 2>/dev/null && grep -q Xvfb "/proc/$pid/cmdline" 2>/dev/null; then
    kill "$pid"
    for _ in $(seq 1 100); do
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.05
    done
    kill -9 "$pid" 2>/dev/null || true
  fi
fi
rm -f "$dir/pid" "$dir/display" "$dir/display.fd"
exit 0
