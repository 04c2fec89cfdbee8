#!/usr/bin/env bash
# The long soak run (an hour of 48 kHz stereo audio by default, plus excursions to other rates
# and layouts) in a Release build of its own; prints its figures and fails on any fault.
#   scripts/reliability-soak.sh [minutes]
set -euo pipefail
cd "$(dirname "$0")/.."
minutes=${1:-60}
bash scripts/setup.sh
cmake -S . -B build-soak -G Ninja -DCMAKE_BUILD_TYPE=Release -DBRAKKOR_BUILD_BENCH=OFF >/dev/null
cmake --build build-soak --parallel "${BRAKKOR_JOBS:-$(nproc)}" --target reliability_soak
time build-soak/tests/reliability/reliability_soak --minutes "$minutes"
