#!/usr/bin/env bash
# Speed and memory of brakkor-render on long stereo 48 kHz files, beside the engine benchmark.
#   bash tools/brakkor-render/measure.sh [BUILD_DIR]     (default: build)
# Prints, for a 1-minute and a 10-minute file at --oversample 1, 2, 4 and 8 with each filter
# choice: wall and CPU time, realtime factor and peak memory; then the engine's own realtime
# factor for the default sound and the renderer's share of it at --oversample 1, and the
# plug-in's path at each factor and filter choice (engine_bench PlugInPath: 48 kHz stereo, the
# default sound, one core). The renderer should reach at least 80 % of the engine's factor, with
# the same peak memory for both lengths at each factor.
set -euo pipefail
cd "$(dirname "$0")/../.."
build="${1:-build}"
render="$build/tools/brakkor-render/brakkor-render"
clip="$build/tools/make-demo-clip/make-demo-clip"
bench="$build/bench/engine_bench"
for program in "$render" "$clip" "$bench"; do
    [ -x "$program" ] || { echo "measure.sh: $program is missing; build $build first" >&2; exit 2; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# seconds of audio per second of CPU time, as the benchmark counts it
engine=$("$bench" --benchmark_filter='^Engine/DefaultSound$' --benchmark_repetitions=3 \
                  --benchmark_report_aggregates_only=true 2>/dev/null \
         | awk '!found && /DefaultSound_median:/ { for (i = 1; i < NF; i++) if ($(i + 1) == "x") { print $i; found = 1 } }')

plugin=$("$bench" --benchmark_filter='^PlugInPath/' --benchmark_repetitions=3 \
                  --benchmark_report_aggregates_only=true 2>/dev/null \
         | awk '/^  PlugInPath.*_median:/ { for (i = 1; i < NF; i++) if ($(i + 1) == "x") { sub(/^PlugInPath\//, "", $1); sub(/_median:$/, "", $1); printf "  %-16s %7.1f x realtime\n", $1, $i } }')

printf '%-4s %-13s %-8s %9s %9s %11s %11s %10s\n' N filters length wall_s cpu_s x_rt_wall x_rt_cpu peak_MiB
for minutes in 1 10; do
    seconds=$((minutes * 60))
    "$clip" --seconds "$seconds" --channels 2 --rate 48000 "$work/in.wav"
    for run in "1 linear-phase" "2 linear-phase" "4 linear-phase" "8 linear-phase" \
               "2 low-latency" "4 low-latency" "8 low-latency"; do
        read -r factor filters <<< "$run"
        /usr/bin/time -v -o "$work/time.txt" "$render" --oversample "$factor" --oversample-filters "$filters" \
            "$work/in.wav" "$work/out.wav"
        wall=$(awk -F': ' '/Elapsed \(wall clock\)/ { n = split($2, t, ":"); s = 0; for (i = 1; i <= n; i++) s = s * 60 + t[i]; print s }' "$work/time.txt")
        cpu=$(awk -F': ' '/User time|System time/ { s += $2 } END { print s }' "$work/time.txt")
        rss=$(awk -F': ' '/Maximum resident set size/ { print $2 / 1024 }' "$work/time.txt")
        awk -v n="$factor" -v f="$filters" -v m="$minutes" -v s="$seconds" -v w="$wall" -v c="$cpu" -v r="$rss" \
            'BEGIN { printf "%-4s %-13s %-8s %9.2f %9.2f %11.1f %11.1f %10.1f\n", n, f, m " min", w, c, s / w, s / c, r }'
        [ "$minutes" = 10 ] && [ "$factor" = 1 ] && cpu10="$cpu"
        rm -f "$work/out.wav"
    done
    rm -f "$work/in.wav"
done

awk -v e="$engine" -v c="$cpu10" 'BEGIN {
    printf "\nengine benchmark (DefaultSound, median of 3): %.1f x realtime per CPU second\n", e
    printf "renderer, 10 min, N = 1, per CPU second:     %.1f x realtime = %.0f %% of the engine\n", 600 / c, 100 * (600 / c) / e
}'
printf '\nthe plug-in path (engine_bench PlugInPath, median of 3):\n%s\n' "$plugin"
