#!/usr/bin/env bash
# Installs what only the sanitizer and fuzzing jobs need, beside scripts/setup.sh: clang 14 with
# libFuzzer and its sanitizer runtimes, and clang 22 for the real-time sanitizer.
set -euo pipefail
pkgs=(clang-14 libclang-rt-14-dev llvm-14 clang-22 libclang-rt-22-dev llvm-22)
bash "$(dirname "$0")/install-packages.sh" "${pkgs[@]}"
