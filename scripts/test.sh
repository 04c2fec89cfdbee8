#!/usr/bin/env bash
# Set-up, build and the whole test suite (what CI runs): the Linux build and its suite, the same
# suite built with AddressSanitizer and UndefinedBehaviorSanitizer, the tree on JUCE 8 when its
# source sits beside the checkout (../shared/juce8), and the Windows build with its Wine tests.
set -euo pipefail
cd "$(dirname "$0")/.."
# The framework stamps its compile time into the files (__DATE__, __TIME__): dated to the last
# commit, the same commit builds the same bytes, as scripts/package.sh packs them.
export SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct 2>/dev/null || echo 1704067200)}
start=$SECONDS
part () { # label, command...
  local label=$1 t=$SECONDS; shift
  "$@"
  echo "== $label: $((SECONDS - t)) s (all so far: $((SECONDS - start)) s)"
}

linux () {
  bash scripts/setup.sh
  local jobs; jobs=$(nproc)
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release
  cmake --build build --parallel "$jobs"
  # The checkers that hosts' makers use, built once beside the other builds (never inside
  # ../shared, which CI mounts read-only); without them their two tests report as skipped.
  if [ -f ../shared/plugin-checkers/build.sh ]; then
    part "plug-in checkers build" env JOBS="$jobs" bash ../shared/plugin-checkers/build.sh build-checkers
  fi
  # Editor and standalone tests need a display: give the whole run one virtual screen.
  xvfb-run -a -s "-screen 0 1920x1200x24" \
      ctest --test-dir build --output-on-failure --parallel "$jobs" --timeout 600
}

part "Linux build and suite" linux
part "sanitizer build and suite" bash scripts/sanitize.sh asan
if [ -d ../shared/juce8 ]; then part "JUCE 8 build and suite" bash scripts/juce8/test.sh; fi
# Reuses the Linux brakkor-render built above, times its own parts and ends with its
# "N passed, N failed" line.
bash scripts/windows/test.sh
