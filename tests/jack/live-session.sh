#!/usr/bin/env bash
# The standalone program live on a real JACK server (dummy driver: no sound card needed).
#
# Run 1 starts from a settings file that selects JACK, unmutes the input and holds a saved
# state with only "dirt" = 33. A metronome feeds both inputs, jack_rec records the metronome
# and both outputs into recording.wav, then the window is closed as a window manager would.
# Run 2 starts from the file that run 1 wrote, must open JACK again and is closed the same way.
# The settings after each run are kept for the checks that follow this session. The program
# runs on an X display of this test's own and its settings live in a HOME of its own.
#
# usage: live-session.sh BRAKKOR JACK_PROBE JACK_CLOSE_WINDOW OUT_DIR
set -u
out=$4
here=$(cd "$(dirname "$0")" && pwd)
source "$here/jack-common.sh" "$@"

rm -rf "$out"
mkdir -p "$out"
begin_session live "$out/xvfb.log"
start_jack "$out/jackd.log"

state=$("$probe" seed dirt=33) || fail "could not make the seed state"
write_settings "$settings" "$state"
cp "$settings" "$out/seed.settings"

# Run 1: live audio.
t0=$EPOCHREALTIME
launch app_pid "$out/run1.log" "$app"
wait_window "$app_pid" "$out/run1.log"
wait_ports Brakkor:in_1 Brakkor:in_2 Brakkor:out_1 Brakkor:out_2
echo "run 1: window and JACK ports after $(since "$t0") s"

# A 110 Hz tone burst of 150 ms, five times a second, on both inputs and nothing else.
launch metro_pid "$out/metro.log" jack_metro -n tone -b 300 -f 110 -A 0.5 -D 150
wait_ports tone:300_bpm
for ch in 1 2; do
    jack_disconnect system:capture_$ch Brakkor:in_$ch 2>/dev/null
    jack_connect tone:300_bpm Brakkor:in_$ch || fail "could not connect the tone to Brakkor:in_$ch"
done
jack_lsp -c Brakkor >"$out/connections.txt"

launch rec_pid "$out/rec.log" \
    jack_rec -f "$out/recording.wav" -d 2 -b 32 tone:300_bpm Brakkor:out_1 Brakkor:out_2
wait_exit "$rec_pid" 20 || fail "jack_rec did not finish a 2 s recording within 20 s"
[ "$exit_status" -eq 0 ] || { cat "$out/rec.log"; fail "jack_rec failed"; }
[ -s "$out/recording.wav" ] || fail "jack_rec wrote no recording"

running "$app_pid" || { cat "$out/run1.log"; fail "the program ended while playing"; }
quit_app "$app_pid" "$window" "$out/run1.log"
cp "$settings" "$out/after-first-run.settings"
stop "$metro_pid"

# Run 2: the window position is written again on every quit, so without it in the file a
# rewritten file shows that run 2 saved its own state rather than leaving run 1's in place.
sed -i '/<VALUE name="windowX"/d; /<VALUE name="windowY"/d' "$settings"
cp "$settings" "$out/before-second-run.settings"
t0=$EPOCHREALTIME
launch app_pid "$out/run2.log" "$app"
wait_window "$app_pid" "$out/run2.log"
wait_ports Brakkor:in_1 Brakkor:in_2 Brakkor:out_1 Brakkor:out_2
echo "run 2: window and JACK ports after $(since "$t0") s"
quit_app "$app_pid" "$window" "$out/run2.log"
cp "$settings" "$out/after-second-run.settings"

echo "session done: recording and settings in $out"
