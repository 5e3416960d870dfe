#!/usr/bin/env bash
# Installs what is missing, builds the application, adds it to the desktop's
# application menu for this user and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/install-deps.sh
cmake -G Ninja -B build -DCMAKE_BUILD_TYPE=Release -DKD_BUILD_TESTS=OFF -DKD_BUILD_BENCH=OFF
cmake --build build

app="$PWD/build/app/Orvix_artefacts/Release/Orvix"
if [[ ! -x "$app" ]]; then
    echo "The build did not produce $app" >&2
    exit 1
fi

# Desktop entry and icon in the user's own folders, pointing at this build.
data_home="${XDG_DATA_HOME:-$HOME/.local/share}"
mkdir -p "$data_home/applications" "$data_home/icons/hicolor/512x512/apps"
install -m 644 resources/BinaryData/Icon_OSX_512.png "$data_home/icons/hicolor/512x512/apps/orvix.png"
sed "s|^Exec=.*|Exec=\"$app\"|" app/linux/orvix.desktop > "$data_home/applications/orvix.desktop"

exec "$app" "$@"
