#!/usr/bin/env bash
# Set-up and build of every deliverable.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build build --parallel "$(nproc)"
echo "Standalone program: $PWD/build/shells/Brakkor_artefacts/Release/Standalone/Brakkor"
echo "VST3 bundle:        $PWD/build/shells/Brakkor_artefacts/Release/VST3/Brakkor.vst3"
