#!/usr/bin/env bash
# Installs everything the build, the tests and the tools need from Debian's packages.
set -euo pipefail
pkgs=(
  build-essential cmake ninja-build pkg-config
  juce-modules-source
  libasound2-dev libfreetype-dev libfontconfig1-dev libx11-dev libxext-dev libxinerama-dev libxtst-dev
  libxrandr-dev libxcursor-dev libxcomposite-dev libgl-dev libjpeg-dev libpng-dev zlib1g-dev
  libjack-jackd2-dev jackd2
  libgtest-dev libgmock-dev libbenchmark-dev time
  lilv-utils jalv liblilv-dev libsndfile1-dev sox lv2-dev sordi
  ardour
  x42-plugins
  xvfb xauth x11-utils xdotool imagemagick fonts-dejavu-core
  desktop-file-utils
  # The plug-in checkers of the suite (pluginval's framework build reads ladspa.h).
  ladspa-sdk
  # The linker of the sanitizer builds.
  lld
)
bash "$(dirname "$0")/install-packages.sh" "${pkgs[@]}"
