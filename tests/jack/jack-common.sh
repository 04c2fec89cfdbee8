# Shared by the live JACK tests: process bookkeeping, waiting, and the settings file the
# standalone program reads at start. Every process is started through `launch` and stopped by
# its id in `stop_all`, which the EXIT trap runs, so nothing outlives a failing test.
#
# usage: source jack-common.sh BRAKKOR JACK_PROBE JACK_CLOSE_WINDOW [...]: the standalone program,
# the probe and the window closer every test is given, as $app, $probe and $closer.
app=$1
probe=$2
closer=$3

started=()

# launch VAR LOG COMMAND...: starts COMMAND in the background, its pid in VAR.
launch() {
    local var=$1 log=$2
    shift 2
    "$@" >"$log" 2>&1 &
    printf -v "$var" '%s' "$!"
    started+=("$!")
}

running() { kill -0 "$1" 2>/dev/null; }

# stop PID: asks politely, then insists.
stop() {
    local pid=$1
    if running "$pid"; then
        kill -TERM "$pid" 2>/dev/null
        for _ in $(seq 1 50); do running "$pid" || break; sleep 0.1; done
        running "$pid" && kill -KILL "$pid" 2>/dev/null
    fi
    wait "$pid" 2>/dev/null
}

# Clients first, the server last: a server that loses an active client waits for it.
stop_all() {
    local i
    for (( i = ${#started[@]} - 1; i >= 0; i-- )); do
        stop "${started[i]}"
    done
    started=()
}

fail() {
    echo "FAIL: $*"
    exit 1
}

# wait_exit PID SECONDS: waits for PID to end; its exit status in $exit_status.
wait_exit() {
    local pid=$1 ticks=$(( $2 * 10 ))
    for _ in $(seq 1 "$ticks"); do
        if ! running "$pid"; then
            wait "$pid"
            exit_status=$?
            return 0
        fi
        sleep 0.1
    done
    return 1
}

# wait_window PID LOG: the id of the main window of PID in $window (xdotool search matches
# windows that meet any one condition unless told --all).
wait_window() {
    local pid=$1 log=$2
    window=""
    for _ in $(seq 1 300); do
        window=$(xdotool search --all --pid "$pid" --name '^Brakkor$' 2>/dev/null | head -n 1)
        [ -n "$window" ] && return 0
        running "$pid" || { cat "$log"; fail "the program exited before its window appeared"; }
        sleep 0.1
    done
    fail "no window titled \"Brakkor\" appeared within 30 s"
}

# wait_ports PORT...: until the JACK server lists every PORT.
wait_ports() {
    local port missing
    for _ in $(seq 1 300); do
        missing=""
        for port in "$@"; do
            [ -n "$(jack_lsp "$port" 2>/dev/null)" ] || missing+=" $port"
        done
        [ -z "$missing" ] && return 0
        sleep 0.1
    done
    fail "JACK ports did not appear within 30 s:$missing"
}

# quit_app PID WINDOW LOG: closes the window like a window manager and expects a clean exit.
# The program may replace its window soon after it first appears (seen on a loaded machine), so
# the window is looked up again before each try.
quit_app() {
    local pid=$1 win=$2 log=$3 tries
    for tries in 1 2 3; do
        wait_window "$pid" "$log"
        win=$window
        "$closer" "$win" && break
        [ "$tries" -lt 3 ] || fail "could not ask the window to close"
        sleep 1
    done
    wait_exit "$pid" 30 || fail "the program did not quit within 30 s of its window being closed"
    [ "$exit_status" -eq 0 ] || { cat "$log"; fail "the program exited with status $exit_status"; }
}

# write_settings FILE STATE: audio through JACK on the device "system" (the server's own ports),
# both channels each way, input not muted, and STATE as the saved parameter state.
write_settings() {
    mkdir -p "$(dirname "$1")"
    cat >"$1" <<EOF
<?xml version="1.0" encoding="UTF-8"?>

<PROPERTIES>
  <VALUE name="audioSetup">
    <DEVICESETUP deviceType="JACK" audioOutputDeviceName="system" audioInputDeviceName="system"
                 audioDeviceRate="48000.0" audioDeviceInChans="11" audioDeviceOutChans="11"/>
  </VALUE>
  <VALUE name="shouldMuteInput" val="0"/>
  <VALUE name="filterState" val="$2"/>
</PROPERTIES>
EOF
}

# since T0: seconds elapsed since $EPOCHREALTIME was T0.
since() { awk -v a="$1" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.1f", b - a }'; }

# start_display LOG: an X server of this test's own, so that no other test's windows, clicks or
# screenshots meet this program's window; DISPLAY points to it. It keeps the window-manager
# atoms that jack_close_window makes (-noreset), so the program's window accepts
# WM_DELETE_WINDOW.
start_display() {
    local number=$work/display-number
    : >"$number"
    Xvfb -displayfd 3 -screen 0 1920x1200x24 -nolisten tcp -noreset 3>"$number" >"$1" 2>&1 &
    xvfb_pid=$!
    started+=("$xvfb_pid")
    for _ in $(seq 1 100); do
        if grep -q '^[0-9][0-9]*$' "$number"; then
            export DISPLAY=:$(head -n 1 "$number")
            "$closer" --prepare || fail "could not prepare the display $DISPLAY"
            return 0
        fi
        running "$xvfb_pid" || { cat "$1"; fail "Xvfb did not start"; }
        sleep 0.1
    done
    fail "Xvfb did not start within 10 s"
}

# begin_session NAME [XVFB_LOG]: a work folder of the test's own in $work (removed on exit with
# every process started), an X display and a HOME of its own, and a JACK server name nobody else
# uses, never started on demand. The program's settings file is $settings.
begin_session() {
    work=$(mktemp -d "${TMPDIR:-/tmp}/brakkor-$1.XXXXXX")
    trap 'stop_all; rm -rf "$work"' EXIT
    trap 'exit 1' INT TERM HUP
    start_display "${2:-$work/xvfb.log}"
    export HOME=$work/home
    export XDG_CONFIG_HOME=$HOME/.config
    export JACK_DEFAULT_SERVER=brakkor-$1-$$-$RANDOM
    export JACK_NO_START_SERVER=1
    settings=$HOME/.config/Brakkor.settings
}

# start_jack LOG: the session's JACK server on the dummy driver (no sound card needed).
start_jack() {
    launch jackd_pid "$1" jackd -n "$JACK_DEFAULT_SERVER" --no-realtime -d dummy -r 48000 -p 1024
    jack_wait -w -t 10 >/dev/null 2>&1 || { cat "$1"; fail "the JACK server did not start"; }
}
