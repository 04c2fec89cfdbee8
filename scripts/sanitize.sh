#!/usr/bin/env bash
# Sanitizer builds and runs, each in its own build folder:
#   scripts/sanitize.sh asan    AddressSanitizer + UndefinedBehaviorSanitizer (GCC), whole suite
#   scripts/sanitize.sh tsan    ThreadSanitizer (GCC), the reliability programs (concurrency harness)
#   scripts/sanitize.sh rtsan   RealtimeSanitizer (clang 22), the audio-path programs
#   scripts/sanitize.sh all     the three in turn
# BRAKKOR_JOBS sets the build parallelism (default: all cores). Release builds (the sanitizer
# flags add -g1): some tests look for the bundles in the Release artefact folder.
set -euo pipefail
cd "$(dirname "$0")/.."

jobs=${BRAKKOR_JOBS:-$(nproc)}
what=${1:-asan}

bash scripts/setup.sh
# ASan and TSan use the GCC of the normal build; only the real-time sanitizer needs clang 22.
case "$what" in rtsan|all) bash scripts/reliability-setup.sh ;; esac

# Every report stops the program, so the test that triggered it fails.
export ASAN_OPTIONS="abort_on_error=1:detect_leaks=1:detect_stack_use_after_return=1:check_initialization_order=1:strict_init_order=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1"
export RTSAN_OPTIONS="halt_on_error=1"
export ASAN_SYMBOLIZER_PATH=/usr/lib/llvm-14/bin/llvm-symbolizer

configure () { # dir, extra cmake arguments...
  local dir=$1; shift
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBRAKKOR_BUILD_BENCH=OFF "$@" >/dev/null
}

timed () { # label, command...
  local label=$1; shift
  local t0=$SECONDS
  "$@"
  echo "== $label: $((SECONDS - t0)) s"
}

run_asan () {
  timed "asan configure+build" bash -c "$(declare -f configure); configure build-asan -DBRAKKOR_SANITIZERS=address,undefined && cmake --build build-asan --parallel $jobs"
  # lv2_jalv, the ardour_ cases and the VST3 checkers load the instrumented plug-in into hosts
  # which have no sanitizer runtime; the standalone smoke test clicks by screen timing, which the slowed program can miss (it runs
  # in the normal suite); the package check packs and installs what users get, which is no
  # instrumented build.
  timed "asan tests" xvfb-run -a -s "-screen 0 1920x1200x24" \
    ctest --test-dir build-asan --output-on-failure --parallel "$jobs" --timeout 1800 \
      -E '^(lv2_jalv|ardour_.*|vst3_checker_.*|standalone_starts_and_quits|linux_package)$'
}

run_tsan () {
  timed "tsan configure+build" bash -c "$(declare -f configure); configure build-tsan -DBRAKKOR_SANITIZERS=thread && cmake --build build-tsan --parallel $jobs --target reliability_tests processor_tests"
  export BRAKKOR_CONCURRENCY_SECONDS=${BRAKKOR_CONCURRENCY_SECONDS:-5}
  timed "tsan tests" bash -c "build-tsan/tests/reliability/reliability_tests && build-tsan/tests/processor/processor_tests"
}

run_rtsan () {
  timed "rtsan configure+build" bash -c "$(declare -f configure); CC=clang-22 CXX=clang++-22 configure build-rtsan -DBRAKKOR_SANITIZERS=realtime && cmake --build build-rtsan --parallel $jobs --target reliability_realtime_tests reliability_tests engine_golden_tests"
  export RTSAN_OPTIONS="$RTSAN_OPTIONS:external_symbolizer_path=/usr/lib/llvm-22/bin/llvm-symbolizer"
  timed "rtsan tests" bash -c "build-rtsan/tests/reliability/reliability_realtime_tests && build-rtsan/tests/reliability/reliability_tests && build-rtsan/tests/engine/engine_golden_tests"
}

case "$what" in
  asan) run_asan ;;
  tsan) run_tsan ;;
  rtsan) run_rtsan ;;
  all) run_asan; run_tsan; run_rtsan ;;
  *) echo "usage: $0 asan|tsan|rtsan|all" >&2; exit 2 ;;
esac
