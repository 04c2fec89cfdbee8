#!/usr/bin/env bash
# The standalone program's window, resized by dragging as a user would, stops at the editor's
# smallest size, the view at scale 0.6, and that limit follows the view (front, console, effects)
# and the collapsed title.
set -u
app=$1

source "$(dirname "$0")/../support/standalone-x.sh"

# A private display: the drags of this test cannot land on another test's window.
start_standalone "$app"
sleep 1
place_window

# Press at a point, move by (dx, dy) in steps, release.
drag() {
    xdotool mousemove "$1" "$2" mousedown 1
    sleep 0.2
    for step in 1 2 3 4; do
        xdotool mousemove $(( $1 + $3 * step / 4 )) $(( $2 + $4 * step / 4 ))
        sleep 0.1
    done
    xdotool mouseup 1
    sleep 0.6
}

# Drag the editor's resize corner by (dx, dy).
drag_corner() {
    locate_editor
    drag $(( ex + ew - 4 )) $(( ey + eh - 4 )) "$1" "$2"
}

failures=0
# A slowed program (as under a sanitizer) gets some seconds to catch up with the queued events.
expect_editor() {
    for _ in $(seq 1 50); do
        locate_editor
        [ "$ew" -eq "$2" ] && [ "$eh" -eq "$3" ] && break
        sleep 0.2
    done
    if [ "$ew" -eq "$2" ] && [ "$eh" -eq "$3" ]; then
        echo "ok: $1: editor ${ew} x ${eh}"
    else
        echo "FAIL: $1: editor ${ew} x ${eh}, expected $2 x $3"
        failures=$(( failures + 1 ))
    fi
}

expect_editor "new window" 420 426
drag_corner -400 -400
expect_editor "front view dragged small" 252 256
drag_corner 168 170
expect_editor "front view dragged back" 420 426

click_board 420 426 41 13       # CONSOLE
expect_editor "console view" 600 532
drag_corner -500 -500
expect_editor "console view dragged small" 360 319
click_board 600 532 300 13      # - (collapse)
expect_editor "collapsed console at the smallest scale" 360 295
drag_corner -200 -200
expect_editor "collapsed console dragged small" 360 295

# The window's own border goes through the same limits.
click_board 600 492 41 13       # FRONT
expect_editor "collapsed front at the smallest scale" 252 148
drag_corner 200 100
expect_editor "collapsed front dragged larger" 452 248
eval "$(xdotool getwindowgeometry --shell "$window")"
drag $(( X + WIDTH - 1 )) $(( Y + HEIGHT - 1 )) -300 -200
expect_editor "collapsed front, window border dragged small" 252 148

click_board 420 246 108 13      # EFFECTS
expect_editor "collapsed effects view at the smallest scale" 480 389
drag_corner -200 -200
expect_editor "collapsed effects view dragged small" 480 389
click_board 800 648 400 13      # + (expand)
expect_editor "effects view at the smallest scale" 480 401
drag_corner 320 267
expect_editor "effects view dragged back" 800 668

kill -0 "$app_pid" 2>/dev/null || { echo "FAIL: the program exited"; cat "$home/out.log"; exit 1; }
[ "$failures" -eq 0 ]
