#!/usr/bin/env bash
# Installs what is missing, builds the application and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/install-deps.sh
cmake -G Ninja -B build -DCMAKE_BUILD_TYPE=Release -DKD_BUILD_TESTS=OFF -DKD_BUILD_BENCH=OFF
cmake --build build

app="build/app/Orvix_artefacts/Release/Orvix"
if [[ ! -x "$app" ]]; then
    echo "The standalone application is not part of this build yet: the processor library and its tests are." >&2
    exit 1
fi
exec "$app" "$@"
