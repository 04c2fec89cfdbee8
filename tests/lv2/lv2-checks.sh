#!/usr/bin/env bash
# Checks of the LV2 bundle through LV2 hosts: Debian's lilv tools (lv2ls, lv2info), the jalv
# host on a dummy JACK server, and lv2-file-host (lilv) for offline renders that are nulled
# against brakkor-render on the same file and settings.
#
# usage: lv2-checks.sh CHECK LV2_FILE_HOST WAV_COMPARE [BRAKKOR_RENDER]
#   CHECK: identity | parameters | validate | presets | render | state | jalv
# LV2_PATH must name the folder that holds Brakkor.lv2 (and nothing else is searched).
set -uo pipefail

check=$1 host=$2 wavcompare=$3 render=${4:-}
uri="https://tandrelaudio.com/plugins/brakkor"
bundle="${LV2_PATH:?LV2_PATH must name the LV2 folder of the build}/Brakkor.lv2"
tolerance=1e-6

work=$(mktemp -d)
started=()
cleanup() {
    local i
    # Clients first, the server last.
    for (( i = ${#started[@]} - 1; i >= 0; i-- )); do
        kill -TERM "${started[i]}" 2>/dev/null
        wait "${started[i]}" 2>/dev/null
    done
    rm -rf "$work"
}
trap cleanup EXIT

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
die() { echo "FAIL: $*"; exit 1; }

[ -f "$bundle/manifest.ttl" ] && [ -f "$bundle/dsp.ttl" ] || die "no built bundle at $bundle"

# The 46 settings as hosts see them, as control ports in host order: symbol, name, minimum,
# maximum, default, kind, and the labels of the scale points of choices.
expected_parameters() {
    cat <<'EOF'
dirt|Dirt|0|100|70|float
blend|Blend|0|100|35|float
mix|Mix|0|100|100|float
bassdrv|Bass Drive|0|100|75|float
sub|Sub|0|100|60|float
bassgrowl|Bass Growl|0|100|30|float
bcomp|Bass Comp|0|100|50|float
gtrfuzz|Guitar Fuzz|0|100|60|float
gtroct|Octave|0|100|50|float
bite|Bite|0|100|50|float
pump|Pump|0|100|0|float
drive|Drive Trim|0.25|4|1|float
comp|Comp Trim|0.25|4|1|float
cross|Crossover Hz|60|500|420|float
cab|Cab Trim|0.25|4|1|float
body|Body dB|-6|6|0|float
pres|Presence dB|-6|6|0|float
scatk|SC Attack ms|0.5|50|8|float
screl|SC Release ms|20|400|180|float
out|Output dB|-12|12|0|float
scext|External Sidechain|0|1|0|toggled
div|Pump Rate|0|3|2|enumeration|1/1,1/2,1/4,1/8
monolow|Mono Low|0|1|1|toggled
fcutoff|Filter Cutoff|30|8000|1200|float
freso|Filter Reso|0|100|20|float
fenv|Filter Env|-100|100|0|float
fmode|Filter Mode|0|2|0|enumeration|LP,BP,HP
filton|Filter|0|1|0|toggled
gritdrv|Grit Drive|0|100|0|float
gritchar|Grit Char|0|100|50|float
gritmix|Grit Mix|0|100|100|float
griton|Grit|0|1|0|toggled
octsub|Octave Sub|0|100|0|float
octup|Octave Up|0|100|0|float
octon|Octave|0|1|0|toggled
chordep|Chorus Depth|0|100|50|float
chorrate|Chorus Rate|0|100|30|float
chormix|Chorus Mix|0|100|0|float
choron|Chorus|0|1|0|toggled
phasrate|Phaser Rate|0|100|30|float
phasdep|Phaser Depth|0|100|50|float
phasmix|Phaser Mix|0|100|0|float
phason|Phaser|0|1|0|toggled
input|Input dB|-24|24|0|float
gatethr|Gate Threshold dB|-80|-10|-80|float
gaterel|Gate Release ms|10|1000|100|float
EOF
}

# A setting's port symbol is its parameter id.
symbol_prefix=""

# Test signals: a plucked stereo bass line, its length not a multiple of the block sizes used.
make_input() { # FILE RATE
    sox -n -r "$2" -c 2 -b 32 -e floating-point "$1" synth 0.75 pluck 55 pluck 82.4 \
        gain -3 fade 0 0.75 0.05 || die "sox could not make $1"
}
make_sidechain() { # FILE CHANNELS
    sox -n -r 48000 -c "$2" -b 32 -e floating-point "$1" synth 0.75 square 6 gain -4 \
        || die "sox could not make $1"
}

# within A B TOL: no sample of A further from B than TOL (wav-compare's lines shown when not).
within() {
    local report
    report=$("$wavcompare" --tolerance "$3" "$1" "$2") && return 0
    sed 's/^/    /' <<<"$report"
    return 1
}
# apart A B MIN: some sample of A further from B than MIN (files of the same shape).
apart() {
    local rc=0
    "$wavcompare" --tolerance "$3" "$1" "$2" >/dev/null || rc=$?
    [ $rc -eq 1 ]
}

# lv2_args "id=value ..." -> -c SYMBOL VALUE pairs; render_args -> --set id=value.
lv2_args() { local s; for s in $1; do printf -- '-c\n%s%s\n%s\n' "$symbol_prefix" "${s%%=*}" "${s#*=}"; done; }
render_args() { local s; for s in $1; do printf -- '--set\n%s\n' "$s"; done; }

run_lv2() { # OUT INPUT BLOCK "SETTINGS" [more host options...]
    local out=$1 in=$2 block=$3 settings=$4
    shift 4
    local -a args
    mapfile -t args < <(lv2_args "$settings")
    "$host" "${args[@]}" --block "$block" "$@" "$uri" "$in" "$out" || die "lv2-file-host failed on: $settings"
}
run_render() { # OUT INPUT BLOCK "SETTINGS" [more render options...]
    local out=$1 in=$2 block=$3 settings=$4
    shift 4
    local -a args
    mapfile -t args < <(render_args "$settings")
    # lv2-file-host starts straight after instantiation.
    "$render" "${args[@]}" --block "$block" --preroll 0 "$@" "$in" "$out" >/dev/null || die "brakkor-render failed on: $settings"
}

need_render() { [ -n "$render" ] && [ -x "$render" ] || die "brakkor-render is needed for this check"; }

check_identity() {
    # Found by its URI wherever the bundle lies: the URI must not be relative to the bundle.
    [ "$(lv2ls)" = "$uri" ] || fail "lv2ls lists '$(lv2ls | tr '\n' ' ')' instead of $uri"
    mkdir -p "$work/elsewhere" && cp -r "$bundle" "$work/elsewhere/"
    local moved
    moved=$(LV2_PATH="$work/elsewhere" lv2ls)
    [ "$moved" = "$uri" ] || fail "a moved bundle lists '$moved' instead of $uri"

    local info
    info=$(lv2info "$uri") || die "lv2info does not find $uri"
    local field value
    while IFS='|' read -r field value; do
        grep -qxF "$(printf '\t%-19s%s' "$field:" "$value")" <<<"$info" \
            || fail "lv2info: expected '$field: $value'"
    done <<'EOF'
Name|Brakkor
Class|Plugin
Author|Tandrel Audio
Has latency|yes, reported by port 8
Extension Data|http://lv2plug.in/ns/ext/state#interface
EOF
    grep -qxF "$(printf '\t\t%s:UI' "$uri")" <<<"$info" || fail "lv2info lists no UI $uri:UI"
    grep -qxF "$(printf '\t\t\tClass:  http://lv2plug.in/ns/extensions/ui#X11UI')" <<<"$info" || fail "the UI is not an X11 UI"
    # Required features: the URID map alone; block lengths and options are used when offered.
    local features
    features=$(awk '/Required Features:/ { on = 1; print $NF; next }
                    on && /^\t +http/ { print $1; next } { on = 0 }' <<<"$info" | sort | tr '\n' ' ')
    [ "$features" = "http://lv2plug.in/ns/ext/urid#map " ] \
        || fail "required features: $features"

    # No empty author IRIs: lv2info would show the file's own URI as e-mail and homepage.
    grep -q 'Author \(Email\|Homepage\):.*dsp\.ttl' <<<"$info" && fail "an author IRI is empty: $(grep 'Author ' <<<"$info" | tr '\t' ' ')"

    # Ports: index|symbol|name|kind|direction|group|optional|sidechain. Hosts must connect the
    # sidechain ports too, and find them marked as sidechain to route one there.
    local ports
    ports=$(awk '
        function flush() { if (idx != "") printf "%s|%s|%s|%s|%s|%s|%s|%s\n", idx, sym, name, kind, dir, group, opt, sc }
        /^\tPort [0-9]+:$/ { flush(); idx = $2; sub(":", "", idx); sym = name = kind = dir = group = sc = ""; opt = "required" }
        /#isSideChain$/ { sc = "sidechain" }
        /AudioPort$/ { kind = "audio" } /ControlPort$/ { kind = "control" } /AtomPort$/ { kind = "atom" }
        /#InputPort$/ { dir = "input" } /#OutputPort$/ { dir = "output" }
        /^\t\tSymbol:/ { sym = $2 }
        /^\t\tName:/ { name = $0; sub(/^\t\tName: +/, "", name) }
        /^\t\tGroup:/ { group = $2; sub(/.*:/, "", group) }
        /connectionOptional/ { opt = "optional" }
        END { flush() }' <<<"$info")
    local expected_ports
    expected_ports=$(cat <<'EOF'
0|audio_in_1|Audio In 1|audio|input|input_group_1|required|
1|audio_in_2|Audio In 2|audio|input|input_group_1|required|
2|audio_in_3|Audio In 3|audio|input|input_group_2|required|sidechain
3|audio_in_4|Audio In 4|audio|input|input_group_2|required|sidechain
4|audio_out_1|Audio Out 1|audio|output|output_group_1|required|
5|audio_out_2|Audio Out 2|audio|output|output_group_1|required|
6|events_in|Events In|atom|input||required|
7|events_out|Events Out|atom|output||required|
8|latency|Latency|control|output||optional|
9|freeWheeling|Free Wheeling|control|input||optional|
10|enabled|Enabled|control|input||optional|
EOF
expected_parameters | awk -F'|' '{ printf "%d|%s|%s|control|input||required|\n", NR + 10, $1, $2 }'
)
    [ "$ports" = "$expected_ports" ] || fail "ports differ:$(echo; diff <(echo "$expected_ports") <(echo "$ports") | sed 's/^/  /')"

    # The groups carry the bus names, as lv2:name and as the rdfs:label hosts show; the release
    # carries the version.
    local dsp="$bundle/dsp.ttl"
    local group name property
    while IFS='|' read -r group name; do
        for property in lv2:name rdfs:label; do
            awk -v g="plug:$group" -v n="$property \"$name\" ;" '$1 == g { on = 1 } on && index($0, n) { found = 1 } /\.$/ { on = 0 }
                END { exit !found }' "$dsp" || fail "group $group has no $property \"$name\""
        done
    done <<'EOF'
input_group_1|Input
input_group_2|Sidechain
output_group_1|Output
EOF
    grep -q 'doap:revision "1.0.0"' "$dsp" || fail "dsp.ttl carries no release 1.0.0"
    grep -q 'lv2:minorVersion 0 ;' "$dsp" && grep -q 'lv2:microVersion 0 ;' "$dsp" \
        || fail "dsp.ttl does not give lv2 version 0.0 for 1.0.0"
    grep -q 'a lv2:InstrumentPlugin' "$dsp" && fail "the plug-in is described as an instrument"
    grep -q 'midi:MidiEvent' "$dsp" && fail "the plug-in's atom ports offer MIDI"
}

check_parameters() {
    local actual expected
    actual=$("$host" --list-parameters "$uri" | sort) || die "lv2-file-host could not list the parameters"
    expected=$(expected_parameters | sed "s/^/$symbol_prefix/" | sort)
    [ "$(wc -l <<<"$actual")" -eq 46 ] || fail "hosts see $(wc -l <<<"$actual") parameters, not 46"
    [ "$actual" = "$expected" ] || fail "parameters differ (expected <, hosts see >):$(echo; diff <(echo "$expected") <(echo "$actual") | sed 's/^/  /')"

    # Units whose render format gives hosts the window's text: the value at the precision of
    # its steps, then the unit.
    local id unit
    while read -r id unit; do
        awk -v s="lv2:symbol \"$id\" ;" -v u="units:render \"$unit\"" '/^\t\] , \[$/ { on = 0 } index($0, s) { on = 1 }
            on && index($0, u) { found = 1 } END { exit !found }' "$bundle/dsp.ttl" || fail "$id has no unit rendered as $unit"
    done <<'EOF'
cross %.0f Hz
body %.1f dB
pres %.1f dB
scatk %.1f ms
screl %.0f ms
out %.1f dB
input %.1f dB
gatethr %.1f dB
gaterel %.0f ms
dirt %g %%
fenv %.0f %%
drive %.2fx
fcutoff %.0f Hz
EOF
}

check_validate() {
    # Debian's validator over the bundle and the LV2 vocabularies it refers to.
    command -v lv2_validate >/dev/null && command -v sord_validate >/dev/null || die "lv2_validate and sord_validate are needed"
    local report
    report=$(lv2_validate "$bundle"/*.ttl 2>&1)
    grep -q '^Found 0 errors' <<<"$report" || fail "lv2_validate: $(grep -E '^(error|Found)' <<<"$report" | sort | uniq -c | tr '\n' ';')"
}

# The factory presets, in the plug-in's menu order.
expected_presets() {
    printf '%s\n' "Init" "Clean Sub" "SVT Growl" "The Brakkor" "Royal" "Dance-Punk Wall" "Wah Punk" "Synth Bass" "Fizz Riot"
}

check_presets() {
    # Hosts list the nine factory presets and no other.
    local listed expected
    listed=$(lv2info "$uri" | awk '/^\tPresets:/ { on = 1; next } on && /^\t         / { sub(/^\t +/, ""); print; next } { on = 0 }' | sort)
    expected=$(expected_presets | sort)
    [ "$listed" = "$expected" ] || fail "lv2info lists the presets:$(echo; diff <(echo "$expected") <(echo "$listed") | sed 's/^/  /')"

    # Loading one gives the sound of the same preset in the plug-in's own menu (the renderer's
    # --preset applies it the same way).
    need_render
    make_input "$work/in.wav" 48000
    local name slug
    while read -r name; do
        slug=$(tr 'A-Z' 'a-z' <<<"$name" | sed 's/[^a-z0-9][^a-z0-9]*/-/g')
        "$host" --preset "$uri/presets/$slug" --block 512 "$uri" "$work/in.wav" "$work/lv2.wav" >/dev/null \
            || { fail "lv2-file-host cannot load the preset $uri/presets/$slug"; continue; }
        "$render" --preset "$name" --block 512 --preroll 0 "$work/in.wav" "$work/render.wav" >/dev/null || die "brakkor-render --preset $name failed"
        within "$work/lv2.wav" "$work/render.wav" "$tolerance" || fail "preset $name: the bundle and brakkor-render differ"
    done < <(expected_presets)
}

# Settings cases: name|block|rate|settings. Each renders through the bundle and through
# brakkor-render; the two must null, and every non-default case must change the sound.
render_cases() {
    cat <<'EOF'
defaults|512|48000|
dirt|512|48000|dirt=20
output level|512|48000|out=-6
blend and voices|512|48000|blend=80 bassdrv=30 gtrfuzz=90 gtroct=10 sub=0
trims|512|48000|drive=0.5 comp=2.5 cab=1.4
filter switch and mode|512|48000|filton=1 fmode=1 fcutoff=700 freso=72 fenv=55
pump rate choice|512|48000|pump=70 div=0
effects|512|48000|griton=1 gritdrv=55 octon=1 octup=55 choron=1 chormix=40 phason=1 phasmix=50
mono low off|512|48000|monolow=0 cross=200
small blocks|64|48000|dirt=20 mix=60
uneven blocks|300|48000|dirt=20 mix=60
other rate|512|44100|dirt=20 mix=60
EOF
}

check_render() {
    need_render
    local name block rate settings
    make_input "$work/in48.wav" 48000
    make_input "$work/in44.wav" 44100
    run_lv2 "$work/default48.wav" "$work/in48.wav" 512 ""
    run_lv2 "$work/default44.wav" "$work/in44.wav" 512 ""

    while IFS='|' read -r name block rate settings; do
        local before=$failures
        local in="$work/in${rate:0:2}.wav" a="$work/lv2.wav" b="$work/render.wav"
        run_lv2 "$a" "$in" "$block" "$settings"
        run_render "$b" "$in" "$block" "$settings"
        within "$a" "$b" "$tolerance" || fail "$name: the bundle and brakkor-render differ"
        if [ -n "$settings" ]; then
            apart "$a" "$work/default${rate:0:2}.wav" 1e-4 || fail "$name: setting $settings through the LV2 parameters changes nothing"
        else
            apart "$a" "$in" 1e-4 || fail "defaults: the bundle passes the input through unchanged"
        fi
        [ "$failures" -eq "$before" ] && echo "ok: $name"
    done < <(render_cases)

    # The sidechain ports feed the external sidechain, in the stereo layout the bundle always has;
    # a mono file goes to both ports, where brakkor-render opens a mono sidechain bus.
    local channels
    run_lv2 "$work/no-sc.wav" "$work/in48.wav" 512 "scext=1 pump=80"
    for channels in 2 1; do
        local before=$failures
        make_sidechain "$work/sc$channels.wav" "$channels"
        run_lv2 "$work/lv2-sc.wav" "$work/in48.wav" 512 "scext=1 pump=80" --sidechain "$work/sc$channels.wav"
        run_render "$work/render-sc.wav" "$work/in48.wav" 512 "scext=1 pump=80" --sidechain "$work/sc$channels.wav"
        within "$work/lv2-sc.wav" "$work/render-sc.wav" "$tolerance" || fail "sidechain ($channels ch): the bundle and brakkor-render differ"
        apart "$work/lv2-sc.wav" "$work/no-sc.wav" 1e-4 || fail "sidechain ($channels ch): the sidechain ports change nothing"
        [ "$failures" -eq "$before" ] && echo "ok: sidechain from a $channels-channel file"
    done

    # The host's enabled port is the processor's bypass: disabled from the start, the output is the input.
    run_lv2 "$work/bypassed.wav" "$work/in48.wav" 512 "" -c enabled 0
    within "$work/bypassed.wav" "$work/in48.wav" 0 || fail "with the enabled port at 0 the output is not the input"
}

check_state() {
    need_render
    make_input "$work/in.wav" 48000
    local saved="dirt=20 div=1 filton=1 fmode=2 cab=1.4 phason=1 phasmix=50"

    run_lv2 "$work/a.wav" "$work/in.wav" 512 "$saved" --save-state "$work/state"
    [ -f "$work/state/state.ttl" ] || die "no state saved"
    grep -qF "<$uri:StateString>" "$work/state/state.ttl" \
        || fail "the saved state holds no $uri:StateString property"

    # A fresh instance restored through the state interface sounds as the saved one did,
    # and as the processor with the same settings.
    run_lv2 "$work/b.wav" "$work/in.wav" 512 "" --state "$work/state"
    run_render "$work/c.wav" "$work/in.wav" 512 "$saved"
    run_render "$work/defaults.wav" "$work/in.wav" 512 ""
    within "$work/b.wav" "$work/a.wav" 0 || fail "the restored instance differs from the saved one"
    within "$work/b.wav" "$work/c.wav" "$tolerance" || fail "the restored instance differs from brakkor-render with $saved"
    apart "$work/b.wav" "$work/defaults.wav" 1e-4 || fail "restoring the state changes nothing"

    # Settings after a restore act on top of it.
    run_lv2 "$work/e.wav" "$work/in.wav" 512 "dirt=90" --state "$work/state"
    run_render "$work/f.wav" "$work/in.wav" 512 "$saved dirt=90"
    within "$work/e.wav" "$work/f.wav" "$tolerance" || fail "a setting after the restore is not applied on top of it"

    # A state saved by earlier bundles (the framework's wrapper: the saved block and no setting
    # ports), made with the same settings, restores them.
    local fixture
    fixture="$(cd "$(dirname "$0")" && pwd)/framework-wrapper-state"
    run_lv2 "$work/h.wav" "$work/in.wav" 512 "" --state "$fixture"
    within "$work/h.wav" "$work/c.wav" "$tolerance" || fail "the state saved by the framework's wrapper does not restore $saved"

    # A block that does not decode is refused. A state of this bundle still carries the settings
    # on its ports, which the host sets; one of earlier bundles then leaves the defaults.
    local spoilt
    for spoilt in '12.thisIsNotAState' '99999999999.AAAA'; do
        local from
        for from in "$work/state" "$fixture"; do
            rm -rf "$work/broken" && mkdir -p "$work/broken"
            sed "s/\\(StateString> *\\)\"[^\"]*\"/\\1\"$spoilt\"/" "$from/state.ttl" >"$work/broken/state.ttl"
            cp "$from/manifest.ttl" "$work/broken/"
            grep -qF "$spoilt" "$work/broken/state.ttl" || die "could not spoil the state"
            run_lv2 "$work/g.wav" "$work/in.wav" 512 "" --state "$work/broken"
            local want="$work/c.wav"
            [ "$from" = "$fixture" ] && want="$work/defaults.wav"
            within "$work/g.wav" "$want" "$tolerance" || fail "a state whose block is $spoilt (from $from) changes other settings"
        done
    done
}

check_jalv() {
    # jalv runs the plug-in live on a private dummy JACK server, restoring a state that
    # lv2-file-host saved, and shows the parameters as controls under the expected symbols.
    make_input "$work/in.wav" 48000
    run_lv2 "$work/a.wav" "$work/in.wav" 512 "dirt=20 filton=1" --save-state "$work/state"

    export JACK_DEFAULT_SERVER="brakkor-lv2-$$"
    export JACK_NO_AUDIO_RESERVATION=1
    jackd --no-realtime -n "$JACK_DEFAULT_SERVER" -d dummy -r 48000 -p 256 >"$work/jackd.log" 2>&1 &
    started+=("$!")
    jack_wait -w -t 20 >/dev/null || die "the dummy JACK server did not start: $(cat "$work/jackd.log")"

    # Commands arrive after a second of running; the end of input ends jalv.
    { sleep 1; printf 'controls\n'; sleep 0.5; } \
        | jalv -x -n brakkor-lv2-check -l "$work/state" -c "${symbol_prefix}mix=60" "$uri" >"$work/jalv.log" 2>&1 &
    local jalv_pid=$!
    started+=("$jalv_pid")

    # jalv registers its ports one by one: wait for the last one, the second output.
    local ports="" _
    for _ in $(seq 1 50); do
        ports=$(jack_lsp 2>/dev/null | grep '^brakkor-lv2-check:' | sort | tr '\n' ' ')
        [[ "$ports" == *audio_out_2* ]] && break
        sleep 0.1
    done
    local status=0
    wait "$jalv_pid" || status=$?
    [ "$status" -eq 0 ] || fail "jalv exited with $status: $(cat "$work/jalv.log")"

    [ "$ports" = "brakkor-lv2-check:audio_in_1 brakkor-lv2-check:audio_in_2 brakkor-lv2-check:audio_in_3 brakkor-lv2-check:audio_in_4 brakkor-lv2-check:audio_out_1 brakkor-lv2-check:audio_out_2 " ] \
        || fail "jalv's JACK ports: '$ports'"
    grep -q "^${symbol_prefix}mix = 60" "$work/jalv.log" || fail "jalv did not take ${symbol_prefix}mix=60"

    local controls expected
    controls=$(grep -o "${symbol_prefix}[a-z]* = " "$work/jalv.log" | sed "s/^$symbol_prefix//; s/ = //" | sort -u)
    expected=$(expected_parameters | cut -d'|' -f1 | sort)
    [ "$controls" = "$expected" ] || fail "jalv's controls differ:$(echo; diff <(echo "$expected") <(echo "$controls") | sed 's/^/  /')"
    if grep -i 'error\|fail' "$work/jalv.log" | grep -qv 'invalid command'; then
        fail "jalv reported: $(cat "$work/jalv.log")"
    fi
}

case "$check" in
    identity) check_identity ;;
    parameters) check_parameters ;;
    validate) check_validate ;;
    presets) check_presets ;;
    render) check_render ;;
    state) check_state ;;
    jalv) check_jalv ;;
    *) die "unknown check $check" ;;
esac

[ "$failures" -eq 0 ] || exit 1
echo "passed: $check"
