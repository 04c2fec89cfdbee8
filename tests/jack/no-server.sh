#!/usr/bin/env bash
# The standalone program set up for JACK still starts, runs and quits cleanly when no JACK
# server is running, and keeps the user's choice of JACK for the next start.
#
# usage: no-server.sh BRAKKOR JACK_PROBE JACK_CLOSE_WINDOW
set -u
here=$(cd "$(dirname "$0")" && pwd)
source "$here/jack-common.sh" "$@"

# No server is started: the session's server name is one that nobody runs.
begin_session absent

write_settings "$settings" "$("$probe" seed dirt=33)"

t0=$EPOCHREALTIME
launch app_pid "$work/app.log" "$app"
wait_window "$app_pid" "$work/app.log"
echo "window after $(since "$t0") s"
sleep 2
running "$app_pid" || { cat "$work/app.log"; fail "the program ended without a JACK server"; }
quit_app "$app_pid" "$window" "$work/app.log"

"$probe" check-settings "$settings" --device-type JACK --setting shouldMuteInput=0 dirt=33 \
    || fail "the settings written without a JACK server are not as expected"
echo "started, ran and quit without a JACK server"
