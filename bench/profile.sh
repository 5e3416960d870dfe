#!/usr/bin/env bash
# Prints the whole performance profile: bench_profile's figures, then the
# instructions callgrind counts for one second of audio of the standard case
# (48 kHz, stereo, "High", blocks of 256), which compare across machines
# (the stereo steps paired unless KD_LSTM_PAIR says otherwise: a trial timed
# under valgrind would choose by valgrind's speeds, not a CPU's).
# Needs valgrind (scripts/install-deps.sh --with-asset-tools).
# Usage: bench/profile.sh [build folder] [seconds of audio per timed case]
set -euo pipefail
build=${1:-build}
seconds=${2:-10}
bench="$build/bench/bench_profile"

"$bench" "$seconds"

echo
if ! command -v valgrind > /dev/null; then
    echo "4. Instructions per second of audio: valgrind is not installed"
    exit 0
fi

out=$(mktemp)
trap 'rm -f "$out"' EXIT
KD_LSTM_PAIR="${KD_LSTM_PAIR:-always}" valgrind --tool=callgrind --callgrind-out-file="$out" --collect-atstart=no \
    --toggle-collect='*renderForCallgrind*' "$bench" --callgrind > /dev/null 2>&1
# the program renders exactly two seconds of audio inside the counted function
awk '/^(summary|totals):/ { printf "4. Instructions per second of audio, standard case (callgrind): %.0f (%.1f million)\n", $2 / 2, $2 / 2e6; exit }' "$out"
