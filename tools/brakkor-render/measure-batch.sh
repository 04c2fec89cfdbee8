#!/usr/bin/env bash
# Throughput of brakkor-render's batches at -j 1, 2, 4 and 8 against one render at a time.
#   bash tools/brakkor-render/measure-batch.sh [BUILD_DIR]      (default: build)
# Renders FILES (default 16) stereo 48 kHz takes of SECONDS_EACH (default 60) each with the
# default sound into a scratch folder, once per -j, on the cores CORES (default 0-7; a fixed set,
# so that runs compare), REPEAT times (default 3) with the runs interleaved, keeping each one's
# best. Prints wall time, seconds of audio per wall second, the speed-up over -j 1 and its share
# of N (the aim: at least 0.8 up to 8), the CPU seconds the batch took and how many cores that
# kept busy, and the CPU time per file against -j 1 (above 1 when the renders slow each other
# down: memory bandwidth, a shared cache, a lower clock with more cores busy), and per file the
# times a render thread waited (a lock, the disk) or was put aside for another process (the
# machine's load). The last column is
# the speed-up of N single-file renders run side by side as separate processes (xargs -P N),
# which no lock of the batch can slow: on a loaded machine it shows what the other processes
# leave, and the batch should match it. The machine's load is printed before and after.
set -euo pipefail
cd "$(dirname "$0")/../.."
build="${1:-build}"
files="${FILES:-16}"
seconds="${SECONDS_EACH:-60}"
cores="${CORES:-0-7}"
repeat="${REPEAT:-3}"
render="$build/tools/brakkor-render/brakkor-render"
clip="$build/tools/make-demo-clip/make-demo-clip"
for program in "$render" "$clip" /usr/bin/time; do
    [ -x "$program" ] || { echo "measure-batch.sh: $program is missing; build $build first" >&2; exit 2; }
done
taskset -c "$cores" true 2>/dev/null || { echo "measure-batch.sh: cannot run on cores $cores (CORES)" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$clip" --seconds "$seconds" --channels 2 --rate 48000 "$work/take.wav"
inputs=()
for i in $(seq -w 1 "$files"); do
    cp "$work/take.wav" "$work/take$i.wav"
    inputs+=("$work/take$i.wav")
done

printf '%s\n' "${inputs[@]}" > "$work/inputs.txt"
# One render of its own of the INPUT given, into the scratch folder.
printf '"%s" "$1" "%s/out/$(basename "$1")"\n' "$render" "$work" > "$work/one.sh"

# Runs the rest of the line on the cores, timed: prints "wall cpu waits preempted" (seconds, and
# the voluntary and involuntary context switches).
timed() {
    rm -rf "$work/out" && mkdir "$work/out"
    local start end
    start=$(date +%s.%N)
    taskset -c "$cores" /usr/bin/time -f '%U %S %w %c' -o "$work/time.txt" "$@"
    end=$(date +%s.%N)
    awk -v s="$start" -v e="$end" '{ print e - s, $1 + $2, $3, $4 }' "$work/time.txt"
}

echo "load before: $(uptime)"
echo "$files takes of $seconds s, stereo 48 kHz, the default sound; cores $cores" \
     "($(taskset -c "$cores" nproc) of them), best of $repeat"
declare -A wall cpu waits preempted others
for ((r = 0; r < repeat; r++)); do
    for jobs in 1 2 4 8; do
        read -r w c v i < <(timed "$render" -j "$jobs" --out-dir "$work/out" "${inputs[@]}")
        read -r o _ < <(timed xargs -P "$jobs" -n 1 sh "$work/one.sh" < "$work/inputs.txt")
        if [ -z "${wall[$jobs]:-}" ] || awk -v a="$w" -v b="${wall[$jobs]}" 'BEGIN { exit !(a < b) }'; then
            wall[$jobs]=$w
            cpu[$jobs]=$c
            waits[$jobs]=$v
            preempted[$jobs]=$i
        fi
        if [ -z "${others[$jobs]:-}" ] || awk -v a="$o" -v b="${others[$jobs]}" 'BEGIN { exit !(a < b) }'; then
            others[$jobs]=$o
        fi
    done
done

printf '%-4s %8s %11s %8s %9s %7s %10s %12s %12s %14s %17s\n' jobs wall_s x_realtime speedup speedup/N cpu_s cores_busy \
       cpu_per_file waits/file preempted/file processes_speedup
for jobs in 1 2 4 8; do
    awk -v j="$jobs" -v w="${wall[$jobs]}" -v c="${cpu[$jobs]}" -v o="${others[$jobs]}" -v w1="${wall[1]}" \
        -v c1="${cpu[1]}" -v o1="${others[1]}" -v n="$files" -v len="$seconds" -v v="${waits[$jobs]}" \
        -v i="${preempted[$jobs]}" 'BEGIN {
        printf "%-4s %8.2f %11.1f %8.2f %9.2f %7.2f %10.2f %12.2f %12.1f %14.1f %17.2f\n",
               j, w, n * len / w, w1 / w, w1 / w / j, c, c / w, c / c1, v / n, i / n, o1 / o }'
done
echo "load after:  $(uptime)"
