#!/usr/bin/env bash
# Installs what only the sanitizer and fuzzing jobs need, beside scripts/setup.sh: clang 14 with
# libFuzzer and its sanitizer runtimes, and clang 22 for the real-time sanitizer.
set -euo pipefail
pkgs=(clang-14 libclang-rt-14-dev llvm-14 clang-22 libclang-rt-22-dev llvm-22)
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""; [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
