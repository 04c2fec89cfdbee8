#!/usr/bin/env bash
# Under Wine: the test host loads Brakkor.vst3 through its factory, checks what it reports, and
# runs generated signals through it with the settings of render-cases.sh. Every output must null
# against the Linux brakkor-render on the same input and settings (wav-compare --null).
#
#   test-vst3-host.sh HOST.exe BUNDLE.vst3 LINUX_RENDER WAV_COMPARE
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
host=$(realpath "$1") bundle=$(realpath "$2") linux_render=$(realpath "$3") compare=$(realpath "$4")
source "$here/wine-common.sh"
source "$here/render-cases.sh"

wine_start
work="$wine_tmp/work"
mkdir -p "$work" && cd "$work"

# A host reaches the module file inside the bundle.
module="$bundle/Contents/x86_64-win/Brakkor.vst3"
[ -f "$module" ] || { echo "FAIL no module file at $module"; exit 1; }

failed=0
echo "== identity, parameters and buses as a host sees them"
wine_run 120 "$host" --check "$(wine_path "$module")" || failed=1

wine_generate "$host" stereo.wav --seconds 3 --channels 2
wine_generate "$host" mono.wav --seconds 3 --channels 1 --rate 44100
wine_generate "$host" sc.wav --seconds 2 --channels 1

for case in "${render_cases[@]}"; do
  read -r name input options <<<"$case"
  read -r -a opts <<<"${options:-}"
  echo "== $name: ${options:-(defaults)}"
  rc=0
  wine_run 300 "$host" "$(wine_path "$module")" "${opts[@]}" "$input" "host-$name.wav" 2>"host-$name.err" || rc=$?
  if [ "$rc" -ne 0 ]; then
    echo "FAIL $name: the host could not render: it $(wine_status "$rc" "host-$name.err")"
    failed=1
    continue
  fi
  cat "host-$name.err" >&2
  # The host starts straight after preparation.
  "$linux_render" --preroll 0 "${opts[@]}" "$input" "linux-$name.wav"
  "$compare" "${platform_compare[@]}" --name "$name" "host-$name.wav" "linux-$name.wav" || failed=1
  # The comparison means something only if the module did more than pass the signal on or
  # fall silent: the defaults already distort.
  if [ "$name" = defaults ] && "$compare" --tolerance 1e-3 "host-$name.wav" "$input" >/dev/null; then
    echo "note: the output equals the input (is the signal chain a placeholder?)"
  fi
done

exit $failed
