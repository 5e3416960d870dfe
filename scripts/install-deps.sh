#!/usr/bin/env bash
# Installs everything needed to build, run and test on Debian 12 (run as root).
# Idempotent: when every package is already present it returns in a second.
set -euo pipefail

packages=(
  # toolchain
  cmake ninja-build pkg-config g++ ccache
  # JUCE from Debian and what its modules need
  juce-modules-source
  libasound2-dev libjack-jackd2-dev libfreetype-dev libfontconfig1-dev
  libx11-dev libxext-dev libxrandr-dev libxinerama-dev libxcursor-dev
  libvorbis-dev libflac-dev libogg-dev libpng-dev libjpeg-dev zlib1g-dev
  libfftw3-dev nlohmann-json3-dev libgtest-dev fonts-dejavu-core
  # the amp bench's yardstick LSTM (bench/EigenLstmAnchor.cpp; the bench
  # builds without it and says so)
  libeigen3-dev
  # running and testing without hardware (python3 runs the end-to-end test)
  xvfb x11-utils imagemagick jackd2 jack-tools sox python3 xdotool openbox fluxbox icewm
  # fonts with Chinese letters and emoji, for the messages' stand-in fonts (tests/ui)
  fonts-wqy-microhei fonts-symbola
  # the user manual's PDF
  pandoc weasyprint
  # the fuzz harnesses: clang with its libFuzzer and sanitizer runtimes (the
  # runtimes are only a recommendation of clang's), and llvm-symbolizer, so
  # that a sanitizer's report names files and lines
  clang libclang-rt-14-dev llvm
)

if [[ "${1:-}" == "--with-asset-tools" ]]; then
  # only for regenerating the embedded assets (sounds, artwork, fonts)
  packages+=(python3-numpy python3-scipy python3-torch
             python3-cairo python3-pil python3-fonttools librsvg2-bin
             fonts-dseg fonts-noto-core npm
             libopenblas0 fluidsynth fluid-soundfont-gm python3-matplotlib
             valgrind)  # bench/profile.sh: callgrind's instruction count
  # a machine whose Node.js did not come from Debian already has its own npm,
  # and Debian's npm conflicts with that nodejs
  if command -v npm >/dev/null; then
    packages=("${packages[@]/npm}")
  fi
fi

missing=()
for p in "${packages[@]}"; do
  [[ -n "$p" ]] || continue
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if ((${#missing[@]})); then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  # jackd2 asks about realtime priorities; the default answer is fine
  echo "jackd2 jackd/tweak_rt_limits boolean false" | debconf-set-selections
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
