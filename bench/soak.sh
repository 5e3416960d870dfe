#!/usr/bin/env bash
# The soak test on its own: audio (offline) through the whole processor with
# every control automated at random; prints how fast it ran. CI runs it for
# ten minutes of audio with seed 1; this runs longer or other sequences.
# Usage: bench/soak.sh [build folder] [seconds of audio] [seed]
set -euo pipefail
build=${1:-build}
export KD_SOAK_SECONDS=${2:-600}
export KD_SOAK_SEED=${3:-1}
exec "$build/tests/soak/soak_tests" --gtest_filter='Soak.*'
