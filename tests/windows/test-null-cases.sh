#!/usr/bin/env bash
# Under Wine: brakkor-render.exe against the Linux brakkor-render on the same bass line. On a
# processor with AVX2 and FMA the outputs must be identical (the engine's own forms of the maths
# library's functions run on both platforms); elsewhere the platforms' libraries round a few
# single-precision functions differently and the null criterion judges (wav-compare --null: per
# channel, the RMS of the difference at most -70 dB of the Linux output's RMS or -100 dBFS,
# whichever is larger, and no sample 2e-3 apart).
#
# Settings: the defaults, every factory preset, and every effect on with the pump driven by the
# sidechain. Each runs in stereo at 48 kHz in blocks of 4096 and in mono at 44.1 kHz in blocks of
# 1; the defaults also in the two other pairings.
#
#   test-null-cases.sh RENDER.exe HOST.exe LINUX_RENDER WAV_COMPARE
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
render=$(realpath "$1") host=$(realpath "$2") linux_render=$(realpath "$3") compare=$(realpath "$4")
source "$here/wine-common.sh"

wine_start
work="$wine_tmp/work"
mkdir -p "$work" && cd "$work"

# Plucked bass notes with harmonics, a little chord and noise (the test host's generator).
for rate in 48000 44100; do
  wine_generate "$host" "stereo$rate.wav" --seconds 3 --channels 2 --rate $rate
  wine_generate "$host" "mono$rate.wav" --seconds 3 --channels 1 --rate $rate
  wine_generate "$host" "sc$rate.wav" --seconds 3 --channels 1 --rate $rate
done

settings=("defaults|")
while read -r index name; do
  settings+=("preset $index \"$name\"|--preset $index")
done < <("$linux_render" --list-presets)
settings+=("every effect, sidechain pump|--sidechain sc{rate}.wav --set scext=on --set pump=80 --set scatk=2 --set screl=120 --set griton=on --set gritdrv=60 --set filton=on --set fmode=BP --set fcutoff=900 --set freso=55 --set fenv=40 --set octon=on --set octup=50 --set octsub=40 --set choron=on --set chormix=45 --set phason=on --set phasmix=35")

layouts=("stereo 48000 4096" "mono 44100 1")
failed=0 n=0
check() { # NAME LAYOUT RATE BLOCK OPTIONS
  local name=$1 layout=$2 rate=$3 block=$4 options=${5//\{rate\}/$3}
  local -a opts
  read -r -a opts <<<"$options"
  local label="$name, $layout $rate Hz, block $block"
  n=$((n + 1))
  local rc=0
  wine_run 300 "$render" --block "$block" "${opts[@]}" "$layout$rate.wav" "win-$n.wav" >/dev/null 2>"win-$n.err" || rc=$?
  if [ "$rc" -ne 0 ]; then
    echo "FAIL $label: brakkor-render.exe $(wine_status "$rc" "win-$n.err")"
    failed=1
    return
  fi
  cat "win-$n.err" >&2
  "$linux_render" --block "$block" "${opts[@]}" "$layout$rate.wav" "linux-$n.wav" >/dev/null
  "$compare" "${platform_compare[@]}" --name "$label" "win-$n.wav" "linux-$n.wav" || failed=1
}

for entry in "${settings[@]}"; do
  for layout in "${layouts[@]}"; do
    read -r l r b <<<"$layout"
    check "${entry%%|*}" "$l" "$r" "$b" "${entry#*|}"
  done
done
check defaults stereo 44100 1 ""
check defaults mono 48000 4096 ""

echo "$n cases"
exit $failed
