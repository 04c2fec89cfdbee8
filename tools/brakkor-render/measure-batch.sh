#!/usr/bin/env bash
# Throughput of brakkor-render's batches at -j 1, 2, 4 and 8 against one render at a time.
#   bash tools/brakkor-render/measure-batch.sh [BUILD_DIR]      (default: build)
# Renders FILES (default 16) stereo 48 kHz takes of SECONDS (default 60) each with the default
# sound into a scratch folder, once per -j, and prints wall time, seconds of audio per wall
# second and the speed-up over -j 1 beside N (the aim: at least 0.8 x N up to 8). The machine's
# load is printed first: on a shared machine the other processes take cores too, so the last
# column gives the speed-up of N single-file renders run side by side as separate processes
# (xargs -P N), which no lock of the batch can slow: the batch should match it.
set -euo pipefail
cd "$(dirname "$0")/../.."
build="${1:-build}"
files="${FILES:-16}"
seconds="${SECONDS_EACH:-60}"
render="$build/tools/brakkor-render/brakkor-render"
clip="$build/tools/make-demo-clip/make-demo-clip"
for program in "$render" "$clip"; do
    [ -x "$program" ] || { echo "measure-batch.sh: $program is missing; build $build first" >&2; exit 2; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$clip" --seconds "$seconds" --channels 2 --rate 48000 "$work/take.wav"
inputs=()
for i in $(seq -w 1 "$files"); do
    cp "$work/take.wav" "$work/take$i.wav"
    inputs+=("$work/take$i.wav")
done

echo "load before: $(uptime)"
echo "$files takes of $seconds s, stereo 48 kHz, the default sound; $(nproc) cores"
printf '%-4s %9s %13s %9s %9s %15s\n' jobs wall_s x_realtime speedup per_job processes_speedup
single="" processes=""
for jobs in 1 2 4 8; do
    rm -rf "$work/out" && mkdir "$work/out"
    start=$(date +%s.%N)
    "$render" -j "$jobs" --out-dir "$work/out" "${inputs[@]}"
    middle=$(date +%s.%N)
    printf '%s\n' "${inputs[@]}" | xargs -P "$jobs" -I '{}' sh -c '"$1" "$2" "$3/$(basename "$2")"' sh "$render" '{}' "$work/out"
    end=$(date +%s.%N)
    read -r rate others < <(awk -v s="$start" -v m="$middle" -v e="$end" -v n="$files" -v len="$seconds" \
        'BEGIN { print n * len / (m - s), n * len / (e - m) }')
    [ -n "$single" ] || { single=$rate; processes=$others; }
    awk -v j="$jobs" -v s="$start" -v m="$middle" -v r="$rate" -v o="$others" -v one="$single" -v p="$processes" 'BEGIN {
        printf "%-4s %9.2f %13.1f %9.2f %9.2f %15.2f\n", j, m - s, r, r / one, r / one / j, o / p }'
done
echo "load after:  $(uptime)"
