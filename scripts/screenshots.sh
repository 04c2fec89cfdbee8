#!/usr/bin/env bash
# Screenshots of the editor for docs/: runs the standalone program on a virtual screen, clicks
# through its views and saves the front view, the console view, the collapsed console view and
# the open preset menu as PNG files.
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

# The editor sits at the bottom of the window, inside its border, below the options bar.
# Sets ex, ey: the editor's top-left corner on the screen, for an editor of $1 x $2.
locate_editor() {
    local X Y WIDTH HEIGHT SCREEN WINDOW border
    eval "$(xdotool getwindowgeometry --shell "$window")"
    border=$(( (WIDTH - $1) / 2 ))
    ex=$(( X + border ))
    ey=$(( Y + HEIGHT - border - $2 ))
}

# Click a point of the board (unscaled pixels) of an editor of $1 x $2.
click_board() {
    locate_editor "$1" "$2"
    xdotool mousemove $(( ex + $3 )) $(( ey + $4 )) click 1
    sleep 0.8
}

# Save the window with the pointer parked off it, so that nothing shows a hover state.
shoot() {
    xdotool mousemove 0 0
    sleep 0.6
    import -window "$window" "$out/$1"
    echo "$out/$1"
}

sleep 1.5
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
