#!/usr/bin/env bash
# Screenshots of the editor for docs/: runs the standalone program on a virtual screen, clicks
# through its views and saves the front view, its top bar at twice the size, the console view, the collapsed console view, the
# open preset menu (with a few user presets), the console view in a window of another shape than the board's, the front
# view at its smallest size, and the effects view (as it opens, at its smallest size, and with a
# few effects and the built-in cabinet switched on, then collapsed), as PNG files.
#
#     bash scripts/screenshots.sh [build-dir]      (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."

source tests/support/standalone-x.sh

build_dir=${1:-build}
app="$build_dir/shells/Brakkor_artefacts/Release/Standalone/Brakkor"
out=docs
[ -x "$app" ] || { echo "no standalone program at $app (build first)" >&2; exit 1; }
mkdir -p "$out"

# A few user presets of the project's own (one in a sub-folder), so that the preset menu shows
# them as a player's would.
renderer="$build_dir/tools/brakkor-render/brakkor-render"
presets="$build_dir/screenshot-presets"
rm -rf "$presets" && mkdir -p "$presets/Live"
export BRAKKOR_PRESET_FOLDER=$(realpath "$presets")
"$renderer" --preset "The Brakkor" --set sub=70 --save-preset "Verse Grind"
"$renderer" --preset "Royal" --set mix=80 --save-preset "Chorus Octaves"
"$renderer" --preset "Clean Sub" --save-preset "Solo"
mv "$presets/Solo.brakkorpreset" "$presets/Live/"

# A fresh settings folder, so that the program starts in its default state.
start_standalone "$app"
sleep 1.5
place_window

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

# The top bar at twice the size, after a step to the next preset (an undo step, so undo is lit)
# and with the B slot taken: its two rows as a player meets them.
resize_editor 840 852
click_board 420 426 403 32         # next preset: Init
click_board 420 426 40 32          # B
xdotool mousemove 0 0
sleep 0.6
eval "$(xdotool getwindowgeometry --shell "$window")"
locate_editor
import -window "$window" -crop "${ew}x$(( eh * 50 / 426 ))+$(( ex - X ))+$(( ey - Y ))" +repage "$out/editor-topbar.png"
echo "$out/editor-topbar.png"
click_board 420 426 18 32          # back to A
resize_editor 420 426

click_board 420 426 41 13          # CONSOLE
shoot editor-console.png

click_board 600 532 300 13         # - (collapse)
shoot editor-console-collapsed.png

click_board 600 492 559 13         # PRESETS
# The menu is a window of its own: take the screen around the program's window.
eval "$(xdotool getwindowgeometry --shell "$window")"
import -window root -crop "$(( WIDTH + 120 ))x${HEIGHT}+${X}+${Y}" +repage "$out/editor-presets.png"
echo "$out/editor-presets.png"
xdotool key Escape
sleep 0.5

click_board 600 492 300 13         # + (expand)
resize_editor 960 600              # wider than the board: scale 600 / 532, centred
shoot editor-console-wide.png

click_board 600 532 41 13          # FRONT
resize_editor 100 100              # as small as it goes: scale 0.6
shoot editor-front-smallest.png

click_board 420 426 108 13         # EFFECTS, from the smallest front view
shoot editor-effects-smallest.png

resize_editor 800 668              # back to scale 1
shoot editor-effects.png

click_board 800 668 44 345         # FILTER on
click_board 800 668 630 345        # OCTAVE on
click_board 800 668 44 457         # CHORUS on
click_board 800 668 555 256        # CABINET: BUILT-IN
shoot editor-effects-on.png

click_board 800 668 400 13         # - (collapse), with those effects on
shoot editor-effects-collapsed.png
