#!/usr/bin/env bash
# The whole tree built and tested against JUCE 8 as well: the framework source in ../shared/juce8
# (or JUCE8_SOURCE) is configured and installed into build-juce8/juce, the tree is built against
# it in build-juce8/tree, and the whole suite runs there. The main build stays on Debian's JUCE.
#
# usage: scripts/juce8/test.sh [BUILD_DIR]   (default build-juce8)
set -euo pipefail
cd "$(dirname "$0")/../.."
source_dir=$(realpath "${JUCE8_SOURCE:-../shared/juce8}")
out=$(realpath -m "${1:-build-juce8}")
jobs=$(nproc)

[ -f "$source_dir/CMakeLists.txt" ] || { echo "no JUCE 8 source at $source_dir" >&2; exit 2; }
bash scripts/setup.sh

# The framework's own configure step builds its code generator; installing adds the manifest
# helpers the plug-in targets run after linking.
cmake -S "$source_dir" -B "$out/juce-build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$out/juce"
cmake --build "$out/juce-build" --target install --parallel "$jobs"
config=$(ls -d "$out"/juce/lib/cmake/JUCE-8.* | head -n 1)

cmake -S . -B "$out/tree" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBRAKKOR_CHECK_BUILD=ON -DJUCE_DIR="$config"
cmake --build "$out/tree" --parallel "$jobs"
xvfb-run -a -s "-screen 0 1920x1200x24" \
    ctest --test-dir "$out/tree" --output-on-failure --parallel "$jobs" --timeout 600
