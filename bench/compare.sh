#!/usr/bin/env bash
# Compares the whole processor's cost in two builds as a ratio: runs the two
# builds' bench_profile alternately, round after round, and prints for each
# round and as the median the new build's share of one core over the old
# one's, for the standard case (48 kHz, stereo, blocks of 256) at "High" and
# at "Normal". Alternating in one script lets both builds meet the same load
# on a shared machine; two absolute figures taken at different moments do not.
# With --callgrind it also prints callgrind's instruction count per second of
# audio of the standard case for both builds (the same on every machine).
#
# Usage: bench/compare.sh [--callgrind] [--rounds N] [--seconds S] [--env NAME=VALUE ...] OLD NEW
#   OLD and NEW are build folders, or git:REF to build REF's bench_profile in
#   a temporary folder first (for example git:main), from the repository this
#   script belongs to. Each --env sets a variable for both builds' runs, such
#   as KD_LSTM_KERNEL=avx2 (the AVX2 kernel on a machine with AVX-512) or
#   KD_LSTM_PAIR=always or never (stereo steps through one copy of the
#   weights, or apart, instead of the way a trial at start chooses); a build
#   that does not know the variable ignores it. Callgrind counts the stereo
#   steps paired unless KD_LSTM_PAIR says otherwise, so that its counts do not
#   depend on a trial timed under valgrind.
set -euo pipefail

rounds=5
seconds=3
callgrind=0
forced=()
while [ $# -gt 2 ]; do
    case "$1" in
        --callgrind) callgrind=1; shift ;;
        --rounds) rounds=$2; shift 2 ;;
        --seconds) seconds=$2; shift 2 ;;
        --env) export "${2?--env takes NAME=VALUE}"; forced+=("$2"); shift 2 ;;
        *) echo "unknown option $1" >&2; exit 2 ;;
    esac
done
[ $# -eq 2 ] || { sed -n '2,20p' "$0"; exit 2; }

repo=$(cd "$(dirname "$0")/.." && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# A build folder holding bench/bench_profile for OLD or NEW.
build_for() {
    local spec=$1
    if [[ $spec == git:* ]]; then
        local ref=${spec#git:} dir="$scratch/${spec//[^A-Za-z0-9]/_}"
        mkdir -p "$dir/src"
        git -C "$repo" archive "$ref" | tar -x -C "$dir/src"
        cmake -S "$dir/src" -B "$dir/build" -G Ninja -DCMAKE_BUILD_TYPE=Release > "$dir/configure.log"
        nice cmake --build "$dir/build" -j3 --target bench_profile > "$dir/build.log"
        echo "$dir/build"
    else
        (cd "$spec" && pwd)
    fi
}

old=$(build_for "$1")
new=$(build_for "$2")
for b in "$old" "$new"; do
    [ -x "$b/bench/bench_profile" ] || { echo "no bench/bench_profile in $b" >&2; exit 1; }
done

# % of one core of the standard case at the given quality, from a full profile run.
share() { awk -v q="$1" '$1 == q && $2 == 48000 && $3 == "stereo" && $4 == 256 { print $6 }' "$2"; }

echo "share of one core, 48 kHz stereo, blocks of 256 ($seconds s of noise per case, rounds alternate old/new)"
[ ${#forced[@]} -eq 0 ] || echo "both builds run with ${forced[*]}"
printf "%-6s %10s %10s %8s %10s %10s %8s\n" round "High old" "High new" ratio "Norm. old" "Norm. new" ratio
high_ratios=()
normal_ratios=()
for r in $(seq 1 "$rounds"); do
    # alternate which build goes first, so neither always meets the start of a load change
    if [ $((r % 2)) -eq 1 ]; then order="old new"; else order="new old"; fi
    for which in $order; do
        if [ "$which" = old ]; then "$old/bench/bench_profile" "$seconds" > "$scratch/old.txt"
        else "$new/bench/bench_profile" "$seconds" > "$scratch/new.txt"; fi
    done
    if [ "$r" -eq 1 ]; then
        for which in old new; do
            kernel=$(grep -m1 '^LSTM kernel' "$scratch/$which.txt" || true)
            [ -z "$kernel" ] || echo "$which: $kernel"
        done
    fi
    ho=$(share High "$scratch/old.txt"); hn=$(share High "$scratch/new.txt")
    no=$(share Normal "$scratch/old.txt"); nn=$(share Normal "$scratch/new.txt")
    hr=$(awk -v a="$hn" -v b="$ho" 'BEGIN { printf "%.3f", a / b }')
    nr=$(awk -v a="$nn" -v b="$no" 'BEGIN { printf "%.3f", a / b }')
    high_ratios+=("$hr")
    normal_ratios+=("$nr")
    printf "%-6s %10s %10s %8s %10s %10s %8s\n" "$r" "$ho" "$hn" "$hr" "$no" "$nn" "$nr"
done

median() { printf "%s\n" "$@" | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
echo "median ratio new/old: High $(median "${high_ratios[@]}"), Normal $(median "${normal_ratios[@]}")"

if [ "$callgrind" -eq 1 ]; then
    if ! command -v valgrind > /dev/null; then
        echo "callgrind: valgrind is not installed"
        exit 0
    fi
    for which in old new; do
        b=$old; [ "$which" = new ] && b=$new
        KD_LSTM_PAIR="${KD_LSTM_PAIR:-always}" valgrind --tool=callgrind --callgrind-out-file="$scratch/$which.cg" --collect-atstart=no \
            --toggle-collect='*renderForCallgrind*' "$b/bench/bench_profile" --callgrind > /dev/null 2>&1
        # the program renders exactly two seconds of audio inside the counted function
        awk -v w="$which" '/^(summary|totals):/ { printf "instructions per second of audio, standard case, %s: %.1f million\n", w, $2 / 2e6; exit }' "$scratch/$which.cg"
    done
fi
