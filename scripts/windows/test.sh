#!/usr/bin/env bash
# Builds the Windows deliverables (scripts/windows/build.sh) and runs their tests under Wine:
# the files themselves, the VST3 module in the test host, brakkor-render.exe (null tests against
# the Linux brakkor-render, replacing files, user presets in %APPDATA%, names outside ASCII), the
# standalone program's window, the installer that scripts/package.sh makes from this build (installed, used and
# uninstalled silently in a fresh prefix); then the package installer's wait for apt and a
# second clean build that must give the same bytes, installer included. Runs after the Linux
# build: it reuses that build's brakkor-render (and factory presets, for the installer).
#
#   bash scripts/windows/test.sh [BUILD_DIR [DEPS_DIR]]     (default: build-win, build-win-deps)
#
# Environment:
#   BRAKKOR_LINUX_RENDER=PATH   Linux brakkor-render to compare with (default: the one in build/,
#                               else one built in DEPS_DIR/linux-render from the same tree)
#   BRAKKOR_SCREENSHOT=PATH     where the standalone screenshot goes
#                               (default BUILD_DIR/windows-standalone.png)
#   BRAKKOR_REPRODUCIBLE=0      leave out the second build
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(realpath -m "${1:-$root/build-win}")
deps=$(realpath -m "${2:-$root/build-win-deps}")
shot=${BRAKKOR_SCREENSHOT:-$build/windows-standalone.png}
jobs=${BRAKKOR_JOBS:-$(nproc)}
start=$(date +%s)

bash "$root/scripts/windows/build.sh" "$build" "$deps" || exit 1

# Small native helpers of the tests.
mkdir -p "$build/native"
g++ -O2 -std=c++17 -o "$build/native/wav-compare" "$root/tests/support/wav-compare.cpp" || exit 1
g++ -O2 -std=c++17 -o "$build/native/version-info" "$root/tests/windows/version-info.cpp" || exit 1

linux_render=${BRAKKOR_LINUX_RENDER:-}
if [ -z "$linux_render" ] && [ -x "$root/build/tools/brakkor-render/brakkor-render" ]; then
  linux_render="$root/build/tools/brakkor-render/brakkor-render"
elif [ -z "$linux_render" ]; then
  ref="$deps/linux-render"
  [ "${BRAKKOR_SKIP_SETUP:-0}" = 1 ] || bash "$root/scripts/setup.sh" || exit 1
  cmake -S "$root" -B "$ref" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DBRAKKOR_BUILD_TESTS=OFF -DBRAKKOR_BUILD_BENCH=OFF >"$ref.configure.log" 2>&1 ||
    { cat "$ref.configure.log" >&2; exit 1; }
  cmake --build "$ref" --parallel "$jobs" --target brakkor-render || exit 1
  linux_render="$ref/tools/brakkor-render/brakkor-render"
fi
echo "Linux renderer to compare with: $linux_render"
built=$(date +%s)

art="$build/shells/Brakkor_artefacts/Release"
host="$build/tests/windows/brakkor-vst3-host_artefacts/Release/brakkor-vst3-host.exe"
render="$build/tools/brakkor-render/brakkor-render.exe"
compare="$build/native/wav-compare"
t="$root/tests/windows"

passed=0 failed=0 failures=() times=()
run() {
  local name=$1 t0=$SECONDS; shift
  echo
  echo "=== $name"
  if "$@"; then passed=$((passed + 1)); else failed=$((failed + 1)); failures+=("$name"); fi
  times+=("$name $((SECONDS - t0)) s")
}

run "windows files" bash "$t/check-binaries.sh" "$build" "$build/native/version-info"
run "VST3 module in the test host" bash "$t/test-vst3-host.sh" "$host" "$art/VST3/Brakkor.vst3" "$linux_render" "$compare"
run "brakkor-render.exe" bash "$t/test-render-exe.sh" "$render" "$host" "$art/VST3/Brakkor.vst3" "$linux_render" "$compare"
run "null tests against Linux" bash "$t/test-null-cases.sh" "$render" "$host" "$linux_render" "$compare"
run "standalone window" bash "$t/test-standalone.sh" "$art/Standalone/Brakkor.exe" "$shot"
# The installer made from this very build: the Windows tree is not built again for it.
installer_check() {
  local version setup
  version=$(sed -n 's/^project(Brakkor VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")
  setup="$build/dist/Brakkor-$version-windows-x64-setup.exe"
  BRAKKOR_PACKAGE_BUILD=0 BRAKKOR_WINDOWS_BUILD="$build" BRAKKOR_LINUX_BUILD="$root/build" BRAKKOR_DIST="$build/dist" \
    bash "$root/scripts/package.sh" windows >"$build/package.log" 2>&1 || { cat "$build/package.log"; return 1; }
  bash "$t/test-installer.sh" "$setup" "$host" "$art/VST3/Brakkor.vst3" "$linux_render" "$compare" "$root/build/vst3-presets"
}
run "installer" installer_check
run "package installer waits for apt" bash "$t/check-package-installer.sh" "$root"
if [ "${BRAKKOR_REPRODUCIBLE:-1}" = 0 ]; then
  echo; echo "=== reproducible build: left out (BRAKKOR_REPRODUCIBLE=0)"
elif [ -n "$(git -C "$root" status --porcelain --untracked-files=no 2>/dev/null)" ] || ! git -C "$root" rev-parse -q HEAD >/dev/null 2>&1; then
  echo; echo "=== reproducible build: left out (not a clean git checkout)"
else
  run "reproducible build" env BRAKKOR_SKIP_SETUP=1 bash "$root/scripts/windows/check-reproducible.sh" "$build" "$deps"
fi

end=$(date +%s)
echo
printf '%s\n' "${times[@]}"
echo "build $((built - start)) s, tests $((end - built)) s"
[ $failed -eq 0 ] || echo "failed: ${failures[*]}"
echo "$passed passed, $failed failed"
[ $failed -eq 0 ]
