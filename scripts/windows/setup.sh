#!/usr/bin/env bash
# Installs what the Windows cross build and its Wine tests need, from Debian's packages.
set -euo pipefail
pkgs=(
  cmake ninja-build pkg-config dpkg-dev
  juce-modules-source
  g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
  libz-mingw-w64-dev
  wine wine64 xvfb xauth xdotool imagemagick icoutils
  nsis
)
bash "$(dirname "$0")/../install-packages.sh" "${pkgs[@]}"
