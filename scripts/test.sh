#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test, then the
# fuzz harnesses: a second build with clang (libFuzzer, ASan, UBSan) in
# build-fuzz, where ctest runs each harness over its whole corpus and then for a
# short bounded run of mutated inputs (fuzz/CMakeLists.txt, fuzz/run-fuzzer.sh).
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/install-deps.sh
cmake -G Ninja -B build -DCMAKE_BUILD_TYPE=Release
cmake --build build
ctest --test-dir build --output-on-failure --timeout 900 -j "$(nproc)"

CC=clang CXX=clang++ cmake -G Ninja -B build-fuzz -DKD_FUZZ=ON
cmake --build build-fuzz
ctest --test-dir build-fuzz --output-on-failure --timeout 900 -j "$(nproc)"
