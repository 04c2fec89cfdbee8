#!/usr/bin/env bash
# Ardour 7 as a user's DAW: ardour7-lua on the "None (Dummy)" backend, a private HOME and private
# copies of both bundles. Every process started here is stopped by its id when the check ends.
#
#   ardour-checks.sh CASE VST3_MODULE LV2_BUNDLE DAW_HELPER BRAKKOR_RENDER WAV_COMPARE VST3_SCANNER VST3_PRESETS
#                    LV2_WINDOW_DRIVER DIRTY_MARKS VST3_WINDOW_DRIVER
#
# CASE: discovery | stereo-FORMAT | sidechain-FORMAT | wahpunk-FORMAT | reopen-FORMAT | mono-FORMAT
#       (FORMAT: VST3, LV2) | preset-LV2 | automation-LV2 | legacy-LV2 | presets-VST3 | quality-LV2
#       | render-state-VST3 | window-quality-LV2 | window-quality-VST3 | recall-window-VST3
set -euo pipefail
check=$1
if [ -n "${BRAKKOR_DAW_SKIP:-}" ]; then
    echo "SKIP $check: $BRAKKOR_DAW_SKIP"
    exit 77
fi

# Headless Ardour 7.3's export corrupts its own heap now and then, and the host crashes when it
# frees the export's objects (a garbage collection, a session saved or closed). It does so with no
# plug-in at all: a session step that loads a session, exports, saves and closes crashed in 33 of
# 120 runs under load, in none of 80 that left the export out or set it up without running it.
# So a case whose host died by a signal runs again in a new work folder, up to five times in all
# (a step with two exports crashed in a quarter of its runs under load). Any other failure fails
# the case at once.
host_crashed=3
if [ -z "${BRAKKOR_DAW_ATTEMPT:-}" ]; then
    for attempt in 1 2 3 4 5; do
        status=0
        BRAKKOR_DAW_ATTEMPT=$attempt bash "$0" "$@" || status=$?
        [ "$status" -eq "$host_crashed" ] || break
        [ "$attempt" -eq 5 ] || echo "note $check: the host crashed; the case runs again" >&2
    done
    exit "$status"
fi
vst3_bundle=$(cd "$(dirname "$2")/../.." && pwd) lv2_bundle=$(cd "$3" && pwd)
helper=$4 render=$5 compare=$6 scanner=$7 factory_presets=$8 window_driver=${9:-} dirty_marks=${10:-}
vst3_window_driver=${11:-}
here=$(cd "$(dirname "$0")" && pwd)

work=$(mktemp -d "${TMPDIR:-/tmp}/brakkor-daw.XXXXXX")
pids=()
# A case that fails (not by a crash of the host) keeps its work folder, so that a rare failure
# leaves its exports, sessions and logs to look at.
cleanup() {
    local status=$? pid
    for pid in "${pids[@]}"; do kill -9 "$pid" 2>/dev/null || true; done
    if [ "$status" -eq 1 ]; then
        echo "note $check: the work folder stays: $work" >&2
    elif [ -z "${BRAKKOR_DAW_KEEP:-}" ]; then
        rm -rf "$work"
    fi
}
trap cleanup EXIT

die() { echo "FAIL $check: $*" >&2; exit 1; }

# run_bounded SECONDS LOG PROGRAM ARGS...: runs one program in the background, waits for it at
# most SECONDS and stops it by its id if it overruns; its output goes to LOG.
run_bounded() {
    local limit=$1 log=$2
    shift 2
    "$@" >"$log" 2>&1 &
    local pid=$! waited=0
    pids+=("$pid")
    while kill -0 "$pid" 2>/dev/null; do
        if [ "$waited" -ge $((limit * 10)) ]; then
            kill -9 "$pid" 2>/dev/null || true
            wait "$pid" 2>/dev/null || true
            echo "--- $log" >&2; tail -20 "$log" >&2
            die "$1 ran longer than $limit s"
        fi
        sleep 0.1
        waited=$((waited + 1))
    done
    local status=0
    wait "$pid" || status=$?
    return $status
}

# The user's folders: Ardour's configuration, caches and export formats stay in the work folder.
export HOME="$work/home"
plugins="$work/plugins"
mkdir -p "$HOME/.config/ardour7/export" "$plugins/vst3" "$plugins/lv2"
cp -r "$vst3_bundle" "$plugins/vst3/"
cp -r "$lv2_bundle" "$plugins/lv2/"
# The scanner stamps its cache with whole seconds and Ardour drops a cache older than the module:
# a copy made within the same second would not be found.
find "$plugins" -exec touch -d '1 minute ago' {} +
export LV2_PATH="$plugins/lv2"
cat >"$HOME/.config/ardour7/config" <<XML
<?xml version="1.0" encoding="UTF-8"?>
<Ardour>
  <Config>
    <Option name="plugin-path-vst3" value="$plugins/vst3"/>
  </Config>
</Ardour>
XML
cp "$here/float.format" "$here/float.preset" "$HOME/.config/ardour7/export/"

lua() { # STEP ARGS...: one session step in its own ardour7-lua process
    local log="$work/lua-$1.log" status=0
    run_bounded 120 "$log" ardour7-lua "$here/session.lua" "$@" || status=$?
    [ "$status" -ne 0 ] || return 0
    echo "--- ardour7-lua $1" >&2; tail -30 "$log" >&2
    if [ "$status" -gt 128 ]; then
        echo "FAIL $check: ardour7-lua $1 crashed (signal $((status - 128)))" >&2
        exit "$host_crashed"
    fi
    die "ardour7-lua $1 failed"
}

# Headless Ardour reads only its scanner's cache, which is keyed by the bundle's path as given.
scan() {
    LD_LIBRARY_PATH=/usr/lib/ardour7${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH} \
        run_bounded 60 "$work/scan.log" "$scanner" -f -v "$plugins/vst3/Brakkor.vst3" \
        || { cat "$work/scan.log" >&2; die "the VST3 scanner refuses the bundle"; }
}

rate=48000
seconds=1.5
length=$((rate * 3 / 2))

# A session with the clip on "Bass" (and the key on "Key"), the clip's samples in its sources.
make_session() { # MAIN_CHANNELS KEY_CHANNELS [CLIP_KIND]
    session="$work/session"
    run_bounded 30 "$work/clip.log" "$helper" clip "$work/main.wav" "$1" "$seconds" "$rate" "${3:-plucks}"
    [ "$2" -eq 0 ] || run_bounded 30 "$work/key.log" "$helper" clip "$work/key.wav" "$2" "$seconds" "$rate" bursts
    lua create "$session" bass "$rate" "$length" "$1" "$2"
    local track channel path
    while read -r track channel path; do
        local clip="$work/main.wav"
        [ "$track" = Key ] && clip="$work/key.wav"
        run_bounded 30 "$work/fill.log" "$helper" fill "$path" "$clip" "$channel" || { cat "$work/fill.log" >&2; die "cannot fill $path"; }
    done <"$session/sources.txt"
}

compare() { # wav-compare ARGS..., its report on stderr
    local status=0
    run_bounded 30 "$work/compare.log" "$compare" "$@" || status=$?
    cat "$work/compare.log" >&2
    return $status
}

# The window cases' X server, of their own: the VST3 ones move the pointer, which nothing else
# may share, and none depends on a display given from outside.
own_display() {
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$work/display" >"$work/xvfb.log" 2>&1 &
    pids+=("$!")
    disown "$!" # stopped by its id at the end, without the shell's notice
    for _ in $(seq 1 100); do
        grep -q '^[0-9][0-9]*$' "$work/display" && break
        sleep 0.1
    done
    grep -q '^[0-9][0-9]*$' "$work/display" || die "Xvfb did not start: $(cat "$work/xvfb.log")"
    export DISPLAY=":$(head -n 1 "$work/display")"
}

# The test module in front of the shipped one in the bundle's copy (tests/daw/vst3_window_driver.cpp).
put_vst3_window_driver() {
    local module_dir="$plugins/vst3/Brakkor.vst3/Contents/x86_64-linux"
    mv "$module_dir/Brakkor.so" "$module_dir/Brakkor-shipped.so"
    cp "$vst3_window_driver" "$module_dir/Brakkor.so"
    find "$plugins" -exec touch -d '1 minute ago' {} +
}

export_folder() { mkdir -p "$work/export-$1" && echo "$work/export-$1"; }
exported() { # NAME TARGET: the one file Ardour exported into the folder NAME
    local files=("$work/export-$1"/*.wav)
    [ ${#files[@]} -eq 1 ] && [ -f "${files[0]}" ] || die "Ardour exported ${files[*]} instead of one file"
    mv "${files[0]}" "$2"
}

# The settings of every audio case: a factory preset and a few changes, as --set takes them (a
# float, a switch, a choice). The chorus and phaser stay off: their sweeps run free from the moment
# the plug-in starts, which an export does not share with a render.
settings=(--preset "The Brakkor" --set blend=60 --set out=-3 --set cross=180 --set filton=on --set fmode=HP
          --set fcutoff=150)

null_against_render() { # ARDOUR.wav INPUT.wav RENDER_ARGS...: the export equals brakkor-render's output
    local exported=$1 input=$2
    shift 2
    run_bounded 60 "$work/render.log" "$render" "${settings[@]}" "$@" "$input" "$work/render.wav" \
        || { cat "$work/render.log" >&2; die "brakkor-render failed"; }
    compare --name "$check" "$exported" "$work/render.wav" || die "the Ardour export and brakkor-render differ"
}

case $check in
discovery)
    scan
    info=$(cat "$HOME"/.cache/ardour7/vst/*.v3i)
    for attribute in 'name="Brakkor"' 'vendor="Tandrel Audio"' 'category="Fx"' 'n_inputs="2"' 'n_outputs="2"' \
                     'n_aux_inputs="2"' 'n_aux_outputs="0"' 'n_midi_inputs="0"' 'n_midi_outputs="0"'; do
        grep -qF "$attribute" <<<"$info" || die "the scanner's entry lacks $attribute: $info"
    done
    lua list "$work/session" list
    listed=$(cut -d'|' -f1-3 "$work/session.plugins")
    [ "$listed" = $'LV2|Brakkor|Tandrel Audio\nVST3|Brakkor|Tandrel Audio' ] \
        || die "Ardour lists: $(tr '\n' ';' <"$work/session.plugins")"
    grep -qxF 'LV2|Brakkor|Tandrel Audio|https://tandrelaudio.com/plugins/brakkor' "$work/session.plugins" \
        || die "the LV2 plug-in is not listed under its URI"
    ;;
presets-VST3)
    # The factory presets where install-user.sh puts them; Ardour lists them beside its own.
    presets="$HOME/.vst3/presets/Tandrel Audio/Brakkor"
    mkdir -p "$presets"
    cp "$factory_presets"/*.vstpreset "$presets/"
    scan
    make_session 2 0
    run_bounded 30 "$work/values.log" "$helper" values VST3 "${settings[@]}" \
        || { cat "$work/values.log" >&2; die "daw-helper values failed"; }
    cp "$work/values.log" "$work/wanted.txt"
    factory="Wah Punk"
    printf '%s\n' "Init" "Clean Sub" "SVT Growl" "The Brakkor" "Royal" "Dance-Punk Wall" "Wah Punk" "Synth Bass" \
        "Fizz Riot" >"$work/menu.txt"
    { cat "$work/menu.txt"; echo "Mine"; echo "Bon Jour"; } >"$work/labels.txt"
    lua presets "$session" bass "$work/wanted.txt" "$factory" "$(export_folder user)" "$(export_folder factory)" \
        "$work/labels.txt"
    # Ardour lists the nine files by the names of the plug-in's menu, and then the user's own.
    uri="VST3-S:ABCDEF019182FAEB5464726C42726B72"
    diff <(sed "s/.*/&|$uri:&/" "$work/menu.txt") "$session/presets.txt" >"$work/presets.diff" \
        || die "Ardour lists other presets than the factory ones:$(echo; cat "$work/presets.diff")"
    diff <(sed "s/.*/&|$uri:&/" "$work/menu.txt"; echo "Mine|$uri:Mine") "$session/presets-saved.txt" >"$work/presets.diff" \
        || die "after saving, Ardour lists:$(echo; cat "$work/presets.diff")"
    # A saved preset recalls every value and the sound it was saved with.
    diff <(sort "$work/wanted.txt") "$session/recalled.txt" >"$work/recalled.diff" \
        || die "the recalled preset gives other values:$(echo; cat "$work/recalled.diff")"
    exported user "$work/user.wav"
    null_against_render "$work/user.wav" "$work/main.wav" --block 1024
    # A factory preset recalled through Ardour is the plug-in's own menu entry.
    run_bounded 30 "$work/factory.log" "$helper" values VST3 --preset "$factory" \
        || { cat "$work/factory.log" >&2; die "daw-helper values failed"; }
    diff <(sort "$work/factory.log") "$session/factory.txt" >"$work/factory.diff" \
        || die "the factory preset $factory gives other values:$(echo; cat "$work/factory.diff")"
    exported factory "$work/factory.wav"
    settings=(--preset "$factory")
    null_against_render "$work/factory.wav" "$work/main.wav" --block 1024
    ;;
render-state-VST3)
    # A state brakkor-render saved, loaded into the plug-in from a preset file, saved as an
    # Ardour preset and recalled after every control was reset: the values and the sound are
    # the state's, to the bit, though none of them came through Ardour's controls.
    # Every float setting off its grid (the pump left out: it follows the host's transport).
    settings+=(--set dirt=45.237955 --set blend=55.977239 --set mix=92.421058 --set bassdrv=46.565007 --set sub=50.784127
               --set bassgrowl=58.738483 --set bcomp=18.466034 --set gtrfuzz=51.190864 --set gtroct=62.988272
               --set bite=79.297687 --set drive=1.387755 --set comp=0.590015 --set cross=416.243595 --set cab=2.850394
               --set body=-5.497436 --set pres=5.786321 --set scatk=48.255510 --set screl=268.490563 --set out=2.773505
               --set fcutoff=1285.227938 --set freso=1.500074 --set fenv=5.676253 --set gritdrv=5.955111
               --set gritchar=19.020826 --set gritmix=24.194301 --set octsub=3.008259 --set octup=46.393446
               --set gaterel=446.125805 --set griton=on --set octon=on)
    run_bounded 60 "$work/state.log" "$render" "${settings[@]}" --save-state "$work/state.bin" \
        || { cat "$work/state.log" >&2; die "brakkor-render --save-state failed"; }
    presets="$HOME/.vst3/presets/Tandrel Audio/Brakkor"
    mkdir -p "$presets"
    run_bounded 30 "$work/vstpreset.log" "$helper" vstpreset "$work/state.bin" "$factory_presets/Init.vstpreset" \
        "$presets/From Render.vstpreset" || { cat "$work/vstpreset.log" >&2; die "daw-helper vstpreset failed"; }
    scan
    make_session 2 0
    run_bounded 30 "$work/values.log" "$helper" values VST3 --state "$work/state.bin" \
        || { cat "$work/values.log" >&2; die "daw-helper values failed"; }
    lua recall "$session" bass "From Render" "$(export_folder recalled)"
    diff <(sort "$work/values.log") "$session/loaded.txt" >"$work/loaded.diff" \
        || die "the loaded state gives other values:$(echo; cat "$work/loaded.diff")"
    diff <(sort "$work/values.log") "$session/recalled.txt" >"$work/recalled.diff" \
        || die "the recalled preset gives other values:$(echo; cat "$work/recalled.diff")"
    exported recalled "$work/recalled.wav"
    settings=(--state "$work/state.bin")
    null_against_render "$work/recalled.wav" "$work/main.wav" --block 1024
    ;;
stereo-* | sidechain-* | wahpunk-* | reopen-* | mono-* | preset-LV2 | automation-LV2)
    format=${check#*-}
    [ "$format" = VST3 ] || [ "$format" = LV2 ] || die "unknown format $format"
    [ "$format" = VST3 ] && scan
    channels=2 key=0 strict=strict keyed=plain
    key_settings=() render_input="$work/main.wav" render_extra=()
    case $check in
    sidechain-*)
        # A stereo key on its own track, routed by Ardour into the plug-in's sidechain.
        key=2 keyed=keyed key_settings=(--set scext=on --set pump=90 --set scatk=2)
        render_extra=(--sidechain "$work/key.wav")
        ;;
    wahpunk-*)
        # The filter's envelope and the pump both follow the key.
        key=2 keyed=keyed settings=(--preset "Wah Punk") key_settings=(--set scext=on --set pump=70)
        render_extra=(--sidechain "$work/key.wav")
        ;;
    mono-*) channels=1 strict=loose ;;
    esac
    make_session "$channels" "$key"
    if [ "$channels" -eq 1 ]; then
        # Without strict I/O Ardour gives the plug-in its two inputs, both fed by the mono track.
        run_bounded 30 "$work/widen.log" "$helper" widen "$work/main.wav" "$work/main-both.wav"
        render_input="$work/main-both.wav"
    fi
    settings+=("${key_settings[@]}")
    run_bounded 30 "$work/values.log" "$helper" values "$format" "${settings[@]}" \
        || { cat "$work/values.log" >&2; die "daw-helper values failed"; }
    cp "$work/values.log" "$work/wanted.txt"
    lua insert "$session" bass "$format" "$work/wanted.txt" "$(export_folder first)" "$strict" "$keyed"
    exported first "$work/ardour.wav"
    # On insertion Ardour shows the plug-in's defaults (the VST3 controller's values, the LV2
    # ports' defaults).
    run_bounded 30 "$work/defaults.log" "$helper" values "$format"
    diff <(sort "$work/defaults.log") "$session/inserted.txt" >"$work/inserted.diff" \
        || die "on insertion Ardour shows other values than the defaults:$(echo; cat "$work/inserted.diff")"
    # Ardour reports the values it was given.
    diff <(sort "$work/wanted.txt") "$session/values.txt" >"$work/values.diff" \
        || die "Ardour reports other values than it was given:$(echo; cat "$work/values.diff")"
    # Ardour's export block is its engine's period, 1024 samples on the dummy backend; the plug-in
    # has run long before the export starts, so the render starts settled (the default preroll).
    null_against_render "$work/ardour.wav" "$render_input" --block 1024 "${render_extra[@]}"
    if [ "$keyed" = keyed ]; then
        # The key must be heard: without it the same settings sound otherwise.
        run_bounded 60 "$work/unkeyed.log" "$render" "${settings[@]}" --block 1024 "$render_input" "$work/unkeyed.wav" \
            || { cat "$work/unkeyed.log" >&2; die "brakkor-render failed"; }
        run_bounded 30 "$work/keyed.log" "$compare" --tolerance 0.01 "$work/unkeyed.wav" "$work/render.wav" \
            && die "the key changes the render by less than 0.01"
    fi

    if [ "$check" = preset-LV2 ]; then
        # Ardour lists the nine factory presets; loading one gives its values and its sound.
        lua preset "$session" bass "Wah Punk" "$(export_folder preset)"
        exported preset "$work/preset.wav"
        expected=$(printf '%s\n' "Init" "Clean Sub" "SVT Growl" "The Brakkor" "Royal" "Dance-Punk Wall" "Wah Punk" \
                   "Synth Bass" "Fizz Riot" | LC_ALL=C sort)
        [ "$(LC_ALL=C sort "$session/presets.txt")" = "$expected" ] \
            || die "Ardour lists the presets: $(tr '\n' ';' <"$session/presets.txt")"
        run_bounded 30 "$work/preset-wanted.log" "$helper" values LV2 --preset "Wah Punk"
        diff <(sort "$work/preset-wanted.log") "$session/preset-values.txt" >"$work/preset.diff" \
            || die "after loading Wah Punk Ardour shows:$(echo; cat "$work/preset.diff")"
        run_bounded 60 "$work/render.log" "$render" --preset "Wah Punk" --block 1024 "$render_input" "$work/render-preset.wav" \
            || { cat "$work/render.log" >&2; die "brakkor-render failed"; }
        compare --name "$check" "$work/preset.wav" "$work/render-preset.wav" || die "the preset loaded in Ardour sounds otherwise"
    fi

    if [ "$check" = automation-LV2 ]; then
        # "Mix" (port 13) automated from 100 to 40 at a sample inside an export block: the export
        # leaves the unautomated sound exactly there.
        at=40000
        lua automate "$session" bass 13 100 40 "$at" "$(export_folder automated)"
        exported automated "$work/automated.wav"
        first=$("$helper" first-difference "$work/automated.wav" "$work/render.wav")
        [ "$first" = "$at" ] || die "the automated change lands at sample $first instead of $at"
    fi

    if [ "${check%%-*}" = reopen ]; then
        lua reopen "$session" bass "$format" "$(export_folder again)"
        exported again "$work/reopened.wav"
        compare --name "$check (reopened)" "$work/reopened.wav" "$work/ardour.wav" \
            || die "the reopened session exports another sound"
        diff "$session/values.txt" "$session/reopened.txt" >"$work/reopened.diff" \
            || die "after reopening, Ardour reports other values:$(echo; cat "$work/reopened.diff")"
        if [ "$format" = LV2 ]; then
            # The plug-in's own state, which Ardour keeps beside the session, holds them too.
            states=("$session"/plugins/*/state*/state.ttl)
            [ ${#states[@]} -eq 1 ] && [ -f "${states[0]}" ] || die "Ardour saved ${states[*]} as the plug-in's state"
            run_bounded 30 "$work/state.log" "$helper" state-values "${states[0]}" \
                || { cat "$work/state.log" >&2; die "daw-helper cannot read the saved state"; }
            diff <(sort "$work/wanted.txt") <(sort "$work/state.log") >"$work/state.diff" \
                || die "the saved state holds other values:$(echo; cat "$work/state.diff")"
        fi
    fi
    ;;
quality-LV2)
    # The aliasing test tone through "Fizz Riot", exported as saved (1x), then with the saved
    # state asking for 4x offline: Ardour's export runs the plug-in offline, compensates the
    # latency it reports, and the two exports line up to the sample while the oversampled one
    # puts at least 15 dB less of the tone's energy off its harmonics.
    seconds=2.5 length=$((rate * 5 / 2))
    make_session 2 0 tone
    settings=(--preset "Fizz Riot")
    run_bounded 30 "$work/values.log" "$helper" values LV2 "${settings[@]}" \
        || { cat "$work/values.log" >&2; die "daw-helper values failed"; }
    cp "$work/values.log" "$work/wanted.txt"
    lua insert "$session" bass LV2 "$work/wanted.txt" "$(export_folder plain)" strict plain
    exported plain "$work/plain.wav"
    states=("$session"/plugins/*/state*/state.ttl)
    [ ${#states[@]} -eq 1 ] && [ -f "${states[0]}" ] || die "Ardour saved ${states[*]} as the plug-in's state"
    run_bounded 30 "$work/quality.log" "$helper" set-quality "${states[0]}" 1 4 linear-phase \
        || { cat "$work/quality.log" >&2; die "daw-helper set-quality failed"; }
    lua reopen "$session" bass LV2 "$(export_folder oversampled)"
    exported oversampled "$work/oversampled.wav"
    run_bounded 30 "$work/aliasing.log" "$helper" aliasing "$work/plain.wav" "$work/oversampled.wav" \
        || { cat "$work/aliasing.log" >&2; die "daw-helper aliasing failed"; }
    read -r lag plain_db oversampled_db <"$work/aliasing.log"
    echo "lag $lag, off the harmonics: $plain_db dB at 1x, $oversampled_db dB at 4x offline" >&2
    [ "$lag" = 0 ] || die "the 4x export lies $lag samples away from the 1x export"
    awk -v p="$plain_db" -v o="$oversampled_db" 'BEGIN { exit !(o <= p - 15) }' \
        || die "the 4x export aliases only $(awk -v p="$plain_db" -v o="$oversampled_db" 'BEGIN { print p - o }') dB less"
    ;;
window-quality-LV2)
    # QUALITY changed in the plug-in's window is saved with the session and there when it is
    # reopened. Headless Ardour opens no window: the bundle's module is the test build whose
    # player opens the plug-in's own UI on the instance and clicks the board
    # (tests/daw/lv2_window_driver.cpp). Ardour 7.3 reads the plug-in's state:StateChanged only
    # while a window of its own shows the plug-in, which headless Ardour never has: whether it
    # marks the session modified is left to the VST3 case; the notice itself is checked by
    # tests/lv2/lv2_ui_check.cpp.
    [ -n "$window_driver" ] || die "needs the LV2 window driver"
    own_display
    cp "$window_driver" "$plugins/lv2/$(basename "$lv2_bundle")/libBrakkor.so"
    make_session 2 0
    echo 2 >"$work/order"
    BRAKKOR_DAW_WINDOW_CLICK="$work/click" lua window "$session" bass LV2 "$work/click" "$work/marks" "$work/order"
    grep -qx "done 2" "$session/window.txt" || die "the click in the window did not set 2x: $(cat "$session/window.txt")"
    lua reopen "$session" bass LV2 - save
    states=("$session"/plugins/*/state*/state.ttl)
    state=$(ls -t "${states[@]}" | head -1)
    run_bounded 30 "$work/quality.log" "$helper" state-quality "$state" \
        || { cat "$work/quality.log" >&2; die "daw-helper cannot read the saved state"; }
    [ "$(cat "$work/quality.log")" = "2 0 linear-phase" ] || die "the reopened session holds $(cat "$work/quality.log")"
    ;;
recall-window-VST3)
    # The window's bar follows what Ardour recalls through its preset list: a factory preset's
    # name, a host preset's state with the preset it came from and its mark of changes, a state
    # with no preset nothing, never the name shown before. The window is open throughout, through
    # the test module in front of the shipped one (tests/daw/vst3_window_driver.cpp), which takes
    # a picture after each step; the pictures' name areas are compared.
    [ -n "$vst3_window_driver" ] || die "needs the VST3 window driver"
    own_display
    presets="$HOME/.vst3/presets/Tandrel Audio/Brakkor"
    mkdir -p "$presets"
    cp "$factory_presets"/*.vstpreset "$presets/"
    put_vst3_window_driver
    scan
    make_session 2 0
    mkdir -p "$work/shots"
    BRAKKOR_DAW_WINDOW_CLICK="$work/click" lua recall-window "$session" bass "$work/click" "$work/shots"
    read -r nx ny nw nh < <("$helper" name-area)
    same() { "$helper" same-area "$work/shots/$1.ppm" "$work/shots/$2.ppm" "$nx" "$ny" "$nw" "$nh" >/dev/null; }
    same 0 1 && die "loading Wah Punk leaves the name as it was"
    same 1 2 && die "moving Dirt does not mark the name"
    same 1 3 && die "loading Royal leaves Wah Punk's name"
    same 2 4 || die "Mine (saved as Wah Punk with Dirt moved) does not show as Wah Punk with the mark"
    same 1 5 || die "Wah Punk recalled does not show as Wah Punk did"
    same 0 6 || die "a preset saved with no preset current shows a name"
    ;;
window-quality-VST3)
    # QUALITY changed in the plug-in's window: Ardour marks the session modified (the plug-in's
    # setDirty), and the saved session reopens with the change. Headless Ardour opens no window:
    # the bundle's module is a test module in front of the shipped one whose player opens the
    # editor through the host's own call and clicks EFFECTS, then the board's 2x, through the X
    # server (tests/daw/vst3_window_driver.cpp), where daw-helper window-spots says the window
    # has them; a preloaded library counts Ardour's marks of a modified session
    # (tests/daw/dirty_marks.cpp). The pointer moves on an X server of the case's own.
    [ -n "$vst3_window_driver" ] && [ -n "$dirty_marks" ] || die "needs the VST3 window driver and the dirty marks library"
    own_display
    put_vst3_window_driver
    scan
    make_session 2 0
    run_bounded 30 "$work/spots.log" "$helper" window-spots 2 || { cat "$work/spots.log" >&2; die "daw-helper window-spots failed"; }
    BRAKKOR_DAW_WINDOW_CLICK="$work/click" BRAKKOR_DAW_DIRTY_MARKS="$work/marks" LD_PRELOAD="$dirty_marks" \
        lua window "$session" bass VST3 "$work/click" "$work/marks" "$work/spots.log"
    cat "$session/window.txt" >&2
    grep -qx "done clicked 2" "$session/window.txt" || die "the player did not click the window"
    grep -qx "idle 0" "$session/window.txt" || die "Ardour marked the session modified while nothing happened"
    grep -qx "clicked 0" "$session/window.txt" && die "after QUALITY was changed in the window Ardour does not count the session as modified"
    lua reopen "$session" bass VST3 - save
    # Ardour keeps the VST3's state in the session file, base-64 in the plug-in's "chunk".
    run_bounded 30 "$work/quality.log" "$helper" session-quality "$session/bass.ardour" \
        || { cat "$work/quality.log" >&2; die "daw-helper cannot read the session's state"; }
    [ "$(cat "$work/quality.log")" = "2 0 linear-phase" ] || die "the reopened session holds $(cat "$work/quality.log")"
    ;;
legacy-LV2)
    # A session saved by an earlier bundle (the framework's wrapper, whose settings were LV2
    # parameters: tests/daw/framework-wrapper-session) with the stereo case's settings opens
    # with its sound, and the plug-in holds its settings.
    make_session 2 0
    cp "$here/framework-wrapper-session/bass.ardour" "$session/"
    cp -r "$here/framework-wrapper-session/plugins" "$session/"
    run_bounded 30 "$work/values.log" "$helper" values LV2 "${settings[@]}" \
        || { cat "$work/values.log" >&2; die "daw-helper values failed"; }
    lua reopen "$session" bass LV2 "$(export_folder legacy)" save
    exported legacy "$work/legacy.wav"
    null_against_render "$work/legacy.wav" "$work/main.wav" --block 1024
    states=("$session"/plugins/*/state*/state.ttl)
    state=$(ls -t "${states[@]}" | head -1)
    run_bounded 30 "$work/state.log" "$helper" state-values "$state" \
        || { cat "$work/state.log" >&2; die "daw-helper cannot read the saved state"; }
    diff <(sort "$work/values.log") <(sort "$work/state.log") >"$work/state.diff" \
        || die "the plug-in holds other values than the session had:$(echo; cat "$work/state.diff")"
    ;;
*)
    die "unknown case $check"
    ;;
esac
echo "PASS $check"
