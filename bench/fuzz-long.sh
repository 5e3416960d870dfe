#!/usr/bin/env bash
# The long fuzz run: every harness for a million inputs (or as many as asked),
# starting from its committed corpus, growing a corpus of its own in a scratch
# folder. Prints per harness how many inputs ran, how fast, and what it found;
# inputs that failed are kept (their paths are printed) to be added to
# fuzz/corpus/<harness>/ once the fault is mended.
#
# Build first:  CC=clang CXX=clang++ cmake -G Ninja -B build-fuzz -DKD_FUZZ=ON && cmake --build build-fuzz
# Usage: bench/fuzz-long.sh [fuzz build folder] [inputs per harness] [harnesses at once] [harness names...]
# KD_FUZZ_FLAGS adds libFuzzer flags (e.g. -max_total_time=3600 to bound the time).
# KD_FUZZ_WORKERS=N shares each harness's inputs among N processes that grow one
# corpus together (a slow harness reaches its count N times sooner on N cores).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-fuzz}
runs=${2:-1000000}
parallel=${3:-2}
shift $(( $# < 3 ? $# : 3 ))
harnesses=("$@")
if (( ${#harnesses[@]} == 0 )); then
    harnesses=(state module_state graph_xml impulse_response amp_model saturation_network settings properties_file startup)
fi

work=${KD_FUZZ_WORK:-$(mktemp -d /tmp/kd-fuzz-long.XXXXXX)}
echo "work folder: $work"
# Leaks are checked: an input whose allocations outnumber its frees has the leak
# checker look for memory nothing holds any more (what JUCE keeps to the end of
# the process is held, and cmake/lsan.supp names what is not).
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:allocator_may_return_null=1}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$PWD/cmake/lsan.supp}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}

workers=${KD_FUZZ_WORKERS:-1}

# The dictionary each harness is given, as in fuzz/CMakeLists.txt.
dictionary_flag() {
    case $1 in
        impulse_response) echo "-dict=fuzz/dict/wav.dict" ;;
        amp_model|saturation_network) echo "-dict=fuzz/dict/json.dict" ;;
        *) echo "-dict=fuzz/dict/xml.dict" ;;
    esac
}

run_one() {
    local name=$1 dir="$work/$1"
    mkdir -p "$dir/corpus"
    local start=$SECONDS status=0 w pids=()
    for (( w = 1; w <= workers; ++w )); do
        "$build/fuzz/fuzz_$name" -runs="$(( (runs + workers - 1) / workers ))" -max_len=16384 -timeout=20 -rss_limit_mb=3072 \
            -artifact_prefix="$dir/" -print_final_stats=1 $(dictionary_flag "$name") ${KD_FUZZ_FLAGS:-} "$dir/corpus" "fuzz/corpus/$name" > "$dir/log.$w" 2>&1 &
        pids+=($!)
    done
    for w in "${pids[@]}"; do wait "$w" || status=$?; done
    echo "$status $((SECONDS - start))" > "$dir/result"
}

pids=()
for name in "${harnesses[@]}"; do
    while (( $(jobs -rp | wc -l) >= parallel )); do sleep 5; done
    run_one "$name" &
    pids+=($!)
done
wait

printf '\n%-20s %12s %9s %10s %9s  %s\n' harness inputs seconds "inputs/s" "corpus" findings
failed=0
for name in "${harnesses[@]}"; do
    dir="$work/$name"
    read -r status seconds < "$dir/result"
    inputs=$(cat "$dir"/log.* | sed -n 's/^stat::number_of_executed_units: *//p' | awk '{ n += $1 } END { print n + 0 }')
    corpus=$(find "$dir/corpus" -type f | wc -l)
    findings=$(find "$dir" -maxdepth 1 -type f \( -name 'crash-*' -o -name 'timeout-*' -o -name 'oom-*' -o -name 'leak-*' \) | sort)
    if [[ $status -ne 0 || -n "$findings" ]]; then failed=1; fi
    printf '%-20s %12s %9s %10s %9s  %s\n' "$name" "${inputs:-?}" "$seconds" \
        "$(( ${inputs:-0} / (seconds > 0 ? seconds : 1) ))" "$corpus" \
        "$( [[ -n "$findings" ]] && echo "$findings" | tr '\n' ' ' || { [[ $status -eq 0 ]] && echo none || echo "exit $status, see $dir/log.*"; } )"
done
exit $failed
