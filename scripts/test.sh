#!/usr/bin/env bash
# Set-up, build and the whole test suite (what CI runs), then the same suite built with
# AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
jobs=$(nproc)
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build build --parallel "$jobs"
# Editor and standalone tests need a display: give the whole run one virtual screen.
xvfb-run -a -s "-screen 0 1920x1200x24" \
    ctest --test-dir build --output-on-failure --parallel "$jobs" --timeout 600
bash scripts/sanitize.sh asan
