#!/usr/bin/env bash
# Starts the standalone program on a display of its own, waits for its window titled
# "Brakkor", presses its close button and expects a clean exit that saves the state.
set -u
app=$1

source "$(dirname "$0")/../support/standalone-x.sh"

# A private display: clicks of this test cannot land on another test's window.
start_standalone "$app"
echo "window $window titled: $(xdotool getwindowname "$window")"

# The window draws its own title bar: the close button sits at its top-right corner.
# On a busy machine the window can be mapped before the program takes clicks, so a click that
# changed nothing is repeated, a few seconds apart.
width=$(xdotool getwindowgeometry --shell "$window" | sed -n 's/^WIDTH=//p')
for i in $(seq 1 300); do
    if [ $((i % 50)) -eq 1 ] && [ "$i" -lt 200 ]; then
        xdotool mousemove --window "$window" $((width - 12)) 12 click 1 2>/dev/null || true
    fi
    if ! kill -0 "$app_pid" 2>/dev/null; then
        wait "$app_pid"
        status=$?
        app_pid=""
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
