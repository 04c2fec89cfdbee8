#!/usr/bin/env bash
# Starts the standalone program on a display of its own, waits for its window titled
# "Brakkor", presses its close button and expects a clean exit that saves the state.
set -u
app=$1

home=$(mktemp -d)
pid=""
xvfb=""
cleanup() {
    [ -n "$pid" ] && kill -9 "$pid" 2>/dev/null
    [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null
    rm -rf "$home"
}
trap cleanup EXIT INT TERM

# A private display: clicks of this test cannot land on another test's window.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$home/display" >"$home/xvfb.log" 2>&1 &
xvfb=$!
for _ in $(seq 1 100); do
    grep -q '^[0-9][0-9]*$' "$home/display" && break
    sleep 0.1
done
grep -q '^[0-9][0-9]*$' "$home/display" || { echo "Xvfb did not start"; cat "$home/xvfb.log"; exit 1; }
export DISPLAY=:$(head -n 1 "$home/display")

HOME=$home XDG_CONFIG_HOME=$home/.config "$app" >"$home/out.log" 2>&1 &
pid=$!

window=""
for _ in $(seq 1 100); do
    window=$(xdotool search --all --pid "$pid" --name '^Brakkor$' 2>/dev/null | head -n 1)
    [ -n "$window" ] && break
    kill -0 "$pid" 2>/dev/null || { echo "program exited early"; cat "$home/out.log"; exit 1; }
    sleep 0.2
done
[ -n "$window" ] || { echo "no window titled Brakkor appeared"; exit 1; }
echo "window $window titled: $(xdotool getwindowname "$window")"

# The window draws its own title bar: the close button sits at its top-right corner.
width=$(xdotool getwindowgeometry --shell "$window" | sed -n 's/^WIDTH=//p')
xdotool mousemove --window "$window" $((width - 12)) 12 click 1
for _ in $(seq 1 100); do
    if ! kill -0 "$pid" 2>/dev/null; then
        wait "$pid"
        status=$?
        pid=""
        [ "$status" -eq 0 ] || { echo "exit status $status"; cat "$home/out.log"; exit 1; }
        # A clean quit writes the settings file with the saved state.
        settings=$(find "$home" -name 'Brakkor.settings' | head -n 1)
        [ -n "$settings" ] || { echo "no settings file written"; exit 1; }
        grep -q 'filterState' "$settings" || { echo "settings file lacks the state"; exit 1; }
        echo "quit cleanly; settings in ${settings#$home/}"
        exit 0
    fi
    sleep 0.1
done
echo "program did not quit after its window was closed"
exit 1
