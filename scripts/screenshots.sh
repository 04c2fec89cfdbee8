#!/usr/bin/env bash
# Screenshots of the editor for docs/: runs the standalone program on a virtual screen, clicks
# through its views and saves the front view, the console view, the collapsed console view, the
# open preset menu, the console view in a window of another shape than the board's, and the front
# view at its smallest size, as PNG files.
#
#     bash scripts/screenshots.sh [build-dir]      (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."

if [ -z "${BRAKKOR_SCREENSHOTS_ON_XVFB:-}" ]; then
    BRAKKOR_SCREENSHOTS_ON_XVFB=1 exec xvfb-run -a -s "-screen 0 1280x1024x24" bash "$0" "$@"
fi

build_dir=${1:-build}
app="$build_dir/shells/Brakkor_artefacts/Release/Standalone/Brakkor"
out=docs
[ -x "$app" ] || { echo "no standalone program at $app (build first)" >&2; exit 1; }
mkdir -p "$out"

# A fresh settings folder, so that the program starts in its default state.
home=$(mktemp -d)
HOME="$home" "$app" >/dev/null 2>&1 &
app_pid=$!
cleanup() { kill "$app_pid" 2>/dev/null || true; wait "$app_pid" 2>/dev/null || true; rm -rf "$home"; }
trap cleanup EXIT

window=""
for _ in $(seq 100); do
    window=$(xdotool search --pid "$app_pid" --name '^Brakkor$' 2>/dev/null | head -1 || true)
    [ -n "$window" ] && break
    sleep 0.1
done
[ -n "$window" ] || { echo "the standalone window did not appear" >&2; exit 1; }
sleep 1.5
# Room on the screen for the larger window shapes below.
xdotool windowmove "$window" 20 20
sleep 0.5

# The editor sits at the bottom of the window, inside its border, below the title and options
# bars. The new editor is 420 x 426; what the window adds to that stays the same.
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

# Click a point of the board, given in unscaled pixels of a board of $1 x $2 (the board is
# scaled to fit the editor and centred in it).
click_board() {
    locate_editor
    local s1000 bx by
    s1000=$(( ew * 1000 / $1 < eh * 1000 / $2 ? ew * 1000 / $1 : eh * 1000 / $2 ))
    bx=$(( (ew - $1 * s1000 / 1000) / 2 ))
    by=$(( (eh - $2 * s1000 / 1000) / 2 ))
    xdotool mousemove $(( ex + bx + $3 * s1000 / 1000 )) $(( ey + by + $4 * s1000 / 1000 )) click 1
    sleep 0.8
}

# Drag the editor's resize corner so that the editor becomes $1 x $2 (or as near as it allows).
resize_editor() {
    locate_editor
    local cx=$(( ex + ew - 4 )) cy=$(( ey + eh - 4 ))
    xdotool mousemove "$cx" "$cy" mousedown 1
    sleep 0.2
    xdotool mousemove $(( cx + ($1 - ew) / 2 )) $(( cy + ($2 - eh) / 2 ))
    sleep 0.2
    xdotool mousemove $(( cx + $1 - ew )) $(( cy + $2 - eh ))
    sleep 0.2
    xdotool mouseup 1
    sleep 0.8
}

# Save the window with the pointer parked off it, so that nothing shows a hover state.
shoot() {
    xdotool mousemove 0 0
    sleep 0.6
    import -window "$window" "$out/$1"
    locate_editor
    echo "$out/$1 (editor ${ew} x ${eh})"
}

shoot editor-front.png

click_board 420 426 54 23          # CONSOLE
shoot editor-console.png

click_board 600 532 300 23         # - (collapse)
shoot editor-console-collapsed.png

click_board 600 492 546 23         # PRESETS
# The menu is a window of its own: take the screen around the program's window.
eval "$(xdotool getwindowgeometry --shell "$window")"
import -window root -crop "$(( WIDTH + 120 ))x${HEIGHT}+${X}+${Y}" +repage "$out/editor-presets.png"
echo "$out/editor-presets.png"
xdotool key Escape
sleep 0.5

click_board 600 492 300 23         # + (expand)
resize_editor 960 600              # wider than the board: scale 600 / 532, centred
shoot editor-console-wide.png

click_board 600 532 54 23          # FRONT
resize_editor 100 100              # as small as it goes: scale 0.6
shoot editor-front-smallest.png
