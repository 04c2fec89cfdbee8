#!/usr/bin/env bash
# The standalone program's window, resized by dragging as a user would, stops at the editor's
# smallest size, the view at scale 0.6, and that limit follows the view and the collapsed title.
set -u
app=$1

home=$(mktemp -d)
pid=""
xvfb=""
cleanup() {
    [ -n "$pid" ] && { kill -9 "$pid"; wait "$pid"; } 2>/dev/null
    [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null
    rm -rf "$home"
}
trap cleanup EXIT INT TERM

# A private display: the drags of this test cannot land on another test's window.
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
sleep 1
xdotool windowmove "$window" 20 20
sleep 0.5

# The new editor is 420 x 426; the window adds its title bar, options bar and border to that.
eval "$(xdotool getwindowgeometry --shell "$window")"
extra_w=$(( WIDTH - 420 ))
extra_h=$(( HEIGHT - 426 ))

# Sets ex, ey, ew, eh: the editor's top-left corner on the screen and its size.
locate_editor() {
    local X Y WIDTH HEIGHT SCREEN WINDOW
    eval "$(xdotool getwindowgeometry --shell "$window")"
    ew=$(( WIDTH - extra_w ))
    eh=$(( HEIGHT - extra_h ))
    ex=$(( X + extra_w / 2 ))
    ey=$(( Y + HEIGHT - extra_w / 2 - eh ))
}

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

# Click the top bar's button at x on a board of width $1 and height $2, at the editor's scale.
click_top_bar() {
    locate_editor
    local s1000=$(( ew * 1000 / $1 < eh * 1000 / $2 ? ew * 1000 / $1 : eh * 1000 / $2 ))
    local bx=$(( (ew - $1 * s1000 / 1000) / 2 )) by=$(( (eh - $2 * s1000 / 1000) / 2 ))
    xdotool mousemove $(( ex + bx + $3 * s1000 / 1000 )) $(( ey + by + 23 * s1000 / 1000 )) click 1
    sleep 0.8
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

click_top_bar 420 426 54          # CONSOLE
expect_editor "console view" 600 532
drag_corner -500 -500
expect_editor "console view dragged small" 360 319
click_top_bar 600 532 300         # - (collapse)
expect_editor "collapsed console at the smallest scale" 360 295
drag_corner -200 -200
expect_editor "collapsed console dragged small" 360 295

# The window's own border goes through the same limits.
click_top_bar 600 492 54          # FRONT
expect_editor "collapsed front at the smallest scale" 252 148
drag_corner 200 100
expect_editor "collapsed front dragged larger" 452 248
eval "$(xdotool getwindowgeometry --shell "$window")"
drag $(( X + WIDTH - 1 )) $(( Y + HEIGHT - 1 )) -300 -200
expect_editor "collapsed front, window border dragged small" 252 148

kill -0 "$pid" 2>/dev/null || { echo "FAIL: the program exited"; cat "$home/out.log"; exit 1; }
[ "$failures" -eq 0 ]
