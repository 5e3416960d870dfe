#!/usr/bin/env bash
# Runs one harness over every input of its committed corpus, then for a bounded
# number of mutated inputs. New inputs go to a scratch folder, never into the corpus.
# Usage: run-fuzzer.sh <harness> <corpus folder> <runs> [more libFuzzer flags]
set -euo pipefail
harness=$1 corpus=$2 runs=$3
shift 3

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/new"

# Leaks are checked: an input whose allocations outnumber its frees has the leak
# checker look for memory nothing holds any more (what JUCE keeps to the end of
# the process is held, and cmake/lsan.supp names what is not).
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:allocator_may_return_null=1}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/cmake/lsan.supp}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}

set +e
# Every corpus input whole first: the mutated run below reads at most
# -max_len bytes of each, and the real amp models are longer than that.
"$harness" -timeout=20 -rss_limit_mb=3072 -artifact_prefix="$scratch/" "$@" "$corpus"/* > "$scratch/log" 2>&1
status=$?
if [[ $status -eq 0 ]]; then
    "$harness" -runs="$runs" -seed=1 -max_len=16384 -timeout=20 -rss_limit_mb=3072 \
        -artifact_prefix="$scratch/" -print_final_stats=1 "$@" "$scratch/new" "$corpus" >> "$scratch/log" 2>&1
    status=$?
fi
set -e
# the progress lines are noise; the summary, the statistics and any report are not
grep -v '^#[0-9]*[[:space:]]*\(NEW\|REDUCE\|pulse\)\|^Running: \|^Executed ' "$scratch/log" | tail -n 60

for artifact in "$scratch"/crash-* "$scratch"/timeout-* "$scratch"/oom-* "$scratch"/leak-*; do
    [[ -e "$artifact" ]] || continue
    mkdir -p "${KD_FUZZ_ARTIFACTS:-/tmp/kd-fuzz-artifacts}"
    cp "$artifact" "${KD_FUZZ_ARTIFACTS:-/tmp/kd-fuzz-artifacts}/"
    echo "input that failed kept as ${KD_FUZZ_ARTIFACTS:-/tmp/kd-fuzz-artifacts}/$(basename "$artifact")"
done

exit "$status"
