#!/usr/bin/env bash
# Cross-builds the Windows x86-64 deliverables with Debian's MinGW-w64 compilers:
#   Brakkor.vst3 (bundle), Brakkor.exe (standalone), brakkor-render.exe and the test host.
#
#   bash scripts/windows/build.sh [BUILD_DIR [DEPS_DIR]]   (default: build-win, build-win-deps)
#
# Files are linked statically and need only Windows' own DLLs. Two clean builds of the same
# commit by this command give the same bytes (scripts/windows/check-reproducible.sh).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(realpath -m "${1:-$root/build-win}")
deps=$(realpath -m "${2:-$root/build-win-deps}")
jobs=${BRAKKOR_JOBS:-$(nproc)}

# Fixed time for whatever the compilers and build tools stamp (__DATE__, __TIME__, dates in
# version texts), set before anything is built: the last commit's, or a constant outside a git tree.
if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
  SOURCE_DATE_EPOCH=$(git -C "$root" log -1 --format=%ct 2>/dev/null || echo 1704067200)
fi
export SOURCE_DATE_EPOCH

[ "${BRAKKOR_SKIP_SETUP:-0}" = 1 ] || bash "$root/scripts/windows/setup.sh"
bash "$root/scripts/windows/build-codecs.sh" "$deps"

mkdir -p "$build"
juce_dir=$(dirname "$(ls -d /usr/lib/*/cmake/JUCE-7*/JUCEConfig.cmake | head -1)")
cmake -S "$root" -B "$build" -G Ninja \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" \
  -DCMAKE_BUILD_TYPE=Release \
  -DJUCE_DIR="$juce_dir" \
  -DBRAKKOR_WINDOWS_DEPS="$deps/prefix" \
  -DBRAKKOR_BUILD_TESTS=OFF -DBRAKKOR_BUILD_BENCH=OFF -DBRAKKOR_BUILD_WINDOWS_HOST=ON \
  >"$build/configure.log" 2>&1 || { cat "$build/configure.log" >&2; exit 1; }

targets=(Brakkor_VST3 Brakkor_Standalone)
known=$(cmake --build "$build" --target help)
for t in brakkor-render brakkor-vst3-host; do
  if grep -q "^$t:" <<<"$known"; then targets+=("$t"); fi
done
cmake --build "$build" --parallel "$jobs" --target "${targets[@]}"

art="$build/shells/Brakkor_artefacts/Release"
echo "VST3 bundle:        $art/VST3/Brakkor.vst3"
echo "Standalone program: $art/Standalone/Brakkor.exe"
[ -f "$build/tools/brakkor-render/brakkor-render.exe" ] &&
  echo "Offline renderer:   $build/tools/brakkor-render/brakkor-render.exe"
exit 0
