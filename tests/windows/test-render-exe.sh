#!/usr/bin/env bash
# Under Wine: brakkor-render.exe renders the cases of render-cases.sh; each output must null
# against the Linux brakkor-render (wav-compare --null) and equal the test host's render through
# the VST3 module (same platform and maths library).
#
#   test-render-exe.sh RENDER.exe HOST.exe BUNDLE.vst3 LINUX_RENDER WAV_COMPARE
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
render=$(realpath "$1") host=$(realpath "$2") bundle=$(realpath "$3")
linux_render=$(realpath "$4") compare=$(realpath "$5")
source "$here/wine-common.sh"
source "$here/render-cases.sh"

wine_start
work="$wine_tmp/work"
mkdir -p "$work" && cd "$work"
module="$bundle/Contents/x86_64-win/Brakkor.vst3"

failed=0
echo "== brakkor-render.exe --help"
rc=0; wine_run 60 "$render" --help >help.txt 2>help.err || rc=$?
[ "$rc" -eq 0 ] || { echo "FAIL --help: brakkor-render.exe $(wine_status "$rc" help.err)"; failed=1; }
grep -q '^usage: brakkor-render' help.txt || { echo "FAIL --help prints no usage"; failed=1; }

wine_generate "$host" stereo.wav --seconds 3 --channels 2
wine_generate "$host" mono.wav --seconds 3 --channels 1 --rate 44100
wine_generate "$host" sc.wav --seconds 2 --channels 1

for case in "${render_cases[@]}"; do
  read -r name input options <<<"$case"
  read -r -a opts <<<"${options:-}"
  echo "== $name: ${options:-(defaults)}"
  # Without the silent lead-in, as the test host starts straight after preparation.
  rc=0
  wine_run 300 "$render" --preroll 0 "${opts[@]}" "$input" "win-$name.wav" 2>"win-$name.err" || rc=$?
  if [ "$rc" -ne 0 ]; then
    echo "FAIL $name: brakkor-render.exe $(wine_status "$rc" "win-$name.err")"
    failed=1
    continue
  fi
  cat "win-$name.err" >&2
  "$linux_render" --preroll 0 "${opts[@]}" "$input" "linux-$name.wav"
  "$compare" "${platform_compare[@]}" --name "$name against Linux" "win-$name.wav" "linux-$name.wav" || failed=1
  wine_run 300 "$host" "$(wine_path "$module")" "${opts[@]}" "$input" "host-$name.wav" >/dev/null
  "$compare" --name "$name against the VST3 module" "win-$name.wav" "host-$name.wav" || failed=1
done

# A bad command line is refused with status 2 and leaves the output alone.
echo "== errors"
echo keep >untouched.wav
rc=0; wine_run 60 "$render" --set nosuch=1 stereo.wav untouched.wav 2>err.txt || rc=$?
if [ "$rc" -ne 2 ] || [ "$(cat untouched.wav)" != keep ]; then
  echo "FAIL unknown parameter: status $rc, output $(head -c 20 untouched.wav | tr -d '\0')"
  failed=1
else
  echo "ok   unknown parameter refused with status 2: $(tr -d '\r' <err.txt)"
fi

# OUTPUT naming INPUT in another case is the same file on Windows; a name other than .wav is
# refused too. Both leave every file alone.
cp stereo.wav take.wav
for args in "take.wav TAKE.WAV" "take.wav .\\Take.Wav" "take.wav take.mp3"; do
  rc=0; wine_run 60 "$render" $args 2>err.txt || rc=$?
  if [ "$rc" -ne 2 ] || ! cmp -s take.wav stereo.wav || [ -e take.mp3 ]; then
    echo "FAIL $args: status $rc, INPUT $(cmp -s take.wav stereo.wav && echo kept || echo changed)"
    failed=1
  else
    echo "ok   $args refused with status 2: $(tr -d '\r' <err.txt)"
  fi
done

# A second run replaces what the first wrote, as on Linux: Windows' rename refuses an existing
# target.
echo "== files replaced"
echo earlier >again.wav
echo earlier >again.state
if wine_run 300 "$render" --set dirt=20 --save-state again.state stereo.wav again.wav &&
   wine_run 300 "$render" --set dirt=20 stereo.wav fresh.wav &&
   wine_run 300 "$render" --state again.state stereo.wav from-state.wav; then
  "$compare" --name "over an existing OUTPUT" again.wav fresh.wav || failed=1
  "$compare" --name "from a replaced saved state" from-state.wav fresh.wav || failed=1
else
  echo "FAIL an existing OUTPUT or saved state is not replaced"
  failed=1
fi

# A user preset saved under Windows lands in %APPDATA% (saved a second time, over the first),
# renders there as its settings do, and the same file in the Linux renderer's folder (a
# bandmate's copy) gives the same sound.
echo "== user presets"
unset BRAKKOR_PRESET_FOLDER
if wine_run 60 "$render" --preset Royal --set dirt=33 --save-preset Bandmate &&
   wine_run 60 "$render" --preset Royal --set dirt=34 --save-preset Bandmate &&
   wine_run 300 "$render" --preroll 0 --preset Bandmate stereo.wav win-preset.wav &&
   wine_run 300 "$render" --preroll 0 --preset Royal --set dirt=34 stereo.wav win-direct.wav; then
  preset=$(find "$WINEPREFIX/drive_c/users" -path '*/AppData/Roaming/Tandrel Audio/Brakkor/Presets/Bandmate.brakkorpreset' | head -n 1)
  if [ -z "$preset" ]; then
    echo "FAIL no Bandmate.brakkorpreset under AppData\\Roaming\\Tandrel Audio\\Brakkor\\Presets"
    failed=1
  else
    "$compare" --name "a saved preset against its settings" win-preset.wav win-direct.wav || failed=1
    BRAKKOR_PRESET_FOLDER=$(dirname "$preset") "$linux_render" --preroll 0 --preset Bandmate stereo.wav linux-preset.wav
    "$compare" "${platform_compare[@]}" --name "the Windows preset on Linux" win-preset.wav linux-preset.wav || failed=1
  fi
else
  echo "FAIL a user preset cannot be saved or rendered"
  failed=1
fi

# File names outside ASCII reach the program as typed, whatever the ANSI code page.
echo "== names outside ASCII"
cp stereo.wav bäss.wav
if wine_run 300 "$render" --set dirt=20 --save-state zustand-ü.state bäss.wav ausgabe-ß.wav &&
   wine_run 300 "$render" --state zustand-ü.state bäss.wav ausgabe-ß-2.wav; then
  "$compare" --name "bäss.wav to ausgabe-ß.wav" ausgabe-ß.wav fresh.wav || failed=1
  "$compare" --name "from zustand-ü.state" ausgabe-ß-2.wav fresh.wav || failed=1
else
  echo "FAIL names outside ASCII are refused"
  failed=1
fi

exit $failed
