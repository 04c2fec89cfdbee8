#!/usr/bin/env bash
# Engine benchmark: instructions per stereo frame of each case under callgrind (a count that other
# work on the machine does not disturb, and that a virtual machine without hardware counters for
# perf stat still gives), the plug-in's oversampled paths among them; then the timed runs on one
# pinned core, repeated with the cases interleaved, each realtime factor printed beside its
# instruction count, and each sound's speed against the plain per-sample chain.
#   scripts/bench.sh [benchmark options]     e.g. --benchmark_filter=DefaultSound
# BUILD (default build) is the build folder, CORE (default the last one) the core to pin to,
# REPETITIONS (default 5) the timed repetitions; BASELINE=1 measures the SSE2 code alone on a
# processor that has AVX2, EIGHT_WIDE=1 the AVX2 code without its sixteen-wide tanh on one that
# has AVX-512. Callgrind offers no AVX-512: its counts are those of the eight-wide tanh.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD:-build}
core=${CORE:-$(( $(nproc) - 1 ))}
repetitions=${REPETITIONS:-5}
baseline=()
[ "${BASELINE:-0}" = 1 ] && baseline=(--baseline)
[ "${EIGHT_WIDE:-0}" = 1 ] && baseline+=(--eight-wide)

bash scripts/install-packages.sh valgrind
bench="$build/bench/engine_bench"
if [ ! -x "$bench" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release
  cmake --build "$build" --target engine_bench
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for name in Engine/DefaultSound ScalarChain/DefaultSound Engine/EveryEffect ScalarChain/EveryEffect \
            Engine/CabinetFir1024 ScalarChain/CabinetFir1024 PlugInPath/1x \
            PlugInPath/2xLowLatency PlugInPath/4xLowLatency PlugInPath/8xLowLatency \
            PlugInPath/2xLinearPhase PlugInPath/4xLinearPhase PlugInPath/8xLinearPhase; do
  frames=$(taskset -c "$core" valgrind --tool=callgrind --toggle-collect='*countedBlocks*' \
             --callgrind-out-file="$work/callgrind.out" "$bench" "${baseline[@]}" --count "$name" 2>/dev/null | awk '{ print $1 }')
  instructions=$(awk '/^(summary|totals):/ { print $2; exit }' "$work/callgrind.out")
  awk -v n="$name" -v i="$instructions" -v f="$frames" 'BEGIN { printf "%s %.0f\n", n, i / f }' >> "$work/counts"
done

echo "load average: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores; pinned to core $core"
taskset -c "$core" "$bench" "${baseline[@]}" --instructions "$work/counts" --benchmark_repetitions="$repetitions" \
  --benchmark_enable_random_interleaving=true "$@"
