#!/usr/bin/env bash
# The standalone program played from a MIDI controller on a JACK MIDI port (dummy driver).
#
# The settings listen to channel 2, hold two learned controllers (CC 11 moves "mix", CC 64 the
# chorus switch) and name the JACK MIDI source that the player ticked in the settings dialog,
# which the program connects when it appears. That source sends a program change, the two
# controllers and then
# broken messages, each of which would change a setting if it were read wrongly (a running
# status carried into the next event, a cut message joined to the next event, the inside of a
# system-exclusive message, the wrong channel). The state the program saves on quit shows what
# it did; the learned controllers and the channel are still in its settings.
#
# usage: midi-session.sh BRAKKOR JACK_PROBE JACK_CLOSE_WINDOW
set -u
here=$(cd "$(dirname "$0")" && pwd)
source "$here/jack-common.sh" "$@"

begin_session midi
export BRAKKOR_PRESET_FOLDER=$work/presets
start_jack "$work/jackd.log"

write_settings "$settings" "$("$probe" seed)"
sed -i 's|</PROPERTIES>|  <VALUE name="midiChannel" val="2"/>\
  <VALUE name="midiLearn">\
    <MIDILEARN><CC number="11" parameter="mix"/><CC number="64" parameter="choron"/></MIDILEARN>\
  </VALUE>\
  <VALUE name="jackMidiInputs" val="brakkor-midi-probe:out"/>\
</PROPERTIES>|' "$settings"

launch app_pid "$work/app.log" "$app"
wait_window "$app_pid" "$work/app.log"
wait_ports "Brakkor MIDI:in" Brakkor:out_1

"$probe" send-midi --wait-connected "Brakkor MIDI:in" \
    "c1 03 f0 06 05 f7" "07" "c0 05" \
    "b1 0b 40" "b1 40 7f" \
    "b1 0b" "00" "c1" "05" "b1 0c 7f" "91 3c 64" "f8" \
    || { cat "$work/app.log"; fail "the MIDI events did not go out"; }
sleep 1

running "$app_pid" || { cat "$work/app.log"; fail "the program ended while taking MIDI"; }
quit_app "$app_pid" "$window" "$work/app.log"

# Program 3 on channel 2 is the fourth factory preset, "The Brakkor"; then CC 11 = 64 and
# CC 64 = 127 on top of it. Nothing after them changed anything.
"$probe" check-settings "$settings" --device-type JACK --setting midiChannel=2 \
    dirt=95 blend=44 bassdrv=90 sub=64 bassgrowl=78 gtrfuzz=85 bite=80 griton=1 gritdrv=55 gritchar=70 \
    mix=50.4 choron=1 \
    || { cat "$settings"; fail "the settings after the MIDI session are not as expected"; }
grep -q 'name="jackMidiInputs" val="brakkor-midi-probe:out"' "$settings" \
    || { cat "$settings"; fail "the remembered JACK MIDI source is no longer in the settings"; }
grep -q '<CC number="11" parameter="mix"/>' "$settings" && grep -q '<CC number="64" parameter="choron"/>' "$settings" \
    || { cat "$settings"; fail "the learned controllers are no longer in the settings"; }
echo "program change, learned controllers and broken messages over JACK MIDI as expected"
