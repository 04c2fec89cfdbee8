# Sourced by the scripts that drive the standalone program on an X server of their own, so that
# no other test's clicks, drags or windows can meet its window. Everything they start is
# stopped by its id on exit (the program, then the server) and the scratch folder removed.
#
#   start_standalone APP   DISPLAY on a 1280 x 1024 screen of this script's own; APP started
#                          there with $home, a scratch folder, as its home and settings folder
#                          (its id in $app_pid, its output in $home/out.log); the id of its
#                          window titled "Brakkor" in $window
#   place_window           the window at (20, 20), where larger shapes fit on the screen, and
#                          what it adds around the editor measured for locate_editor
#   locate_editor          the editor's top-left corner on the screen and its size: ex ey ew eh
#   click_board W H X Y    clicks the point (X, Y) of a board of W x H unscaled pixels

home=""
app_pid=""
xvfb_pid=""

# The program is killed outright: its settings go with the folder.
stop_standalone() {
    if [ -n "$app_pid" ]; then
        kill -KILL "$app_pid" 2>/dev/null || true
        wait "$app_pid" 2>/dev/null || true
        app_pid=""
    fi
    if [ -n "$xvfb_pid" ]; then
        kill "$xvfb_pid" 2>/dev/null || true
        wait "$xvfb_pid" 2>/dev/null || true
        xvfb_pid=""
    fi
    if [ -n "$home" ]; then
        rm -rf "$home"
        home=""
    fi
}

start_display() {
    home=$(mktemp -d)
    trap stop_standalone EXIT
    trap 'exit 130' INT TERM
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$home/display" >"$home/xvfb.log" 2>&1 &
    xvfb_pid=$!
    for _ in $(seq 1 100); do
        grep -q '^[0-9][0-9]*$' "$home/display" && break
        sleep 0.1
    done
    grep -q '^[0-9][0-9]*$' "$home/display" || { echo "Xvfb did not start"; cat "$home/xvfb.log"; exit 1; }
    export DISPLAY=:$(head -n 1 "$home/display")
}

# xdotool search matches windows that meet any one condition unless told --all.
start_standalone() {
    start_display
    HOME=$home XDG_CONFIG_HOME=$home/.config XDG_DATA_HOME=$home/.local/share "$1" >"$home/out.log" 2>&1 &
    app_pid=$!
    window=""
    for _ in $(seq 1 100); do
        window=$(xdotool search --all --pid "$app_pid" --name '^Brakkor$' 2>/dev/null | head -n 1 || true)
        [ -n "$window" ] && return 0
        kill -0 "$app_pid" 2>/dev/null || { echo "program exited early"; cat "$home/out.log"; exit 1; }
        sleep 0.2
    done
    echo "no window titled Brakkor appeared"
    exit 1
}

# The new editor is 420 x 426; the window adds its title bar, options bar and border to that,
# and what it adds stays the same at every size.
place_window() {
    local X Y WIDTH HEIGHT SCREEN WINDOW
    xdotool windowmove "$window" 20 20
    sleep 0.5
    eval "$(xdotool getwindowgeometry --shell "$window")"
    extra_w=$(( WIDTH - 420 ))
    extra_h=$(( HEIGHT - 426 ))
}

# The editor sits at the bottom of the window, inside its border.
locate_editor() {
    local X Y WIDTH HEIGHT SCREEN WINDOW
    eval "$(xdotool getwindowgeometry --shell "$window")"
    ew=$(( WIDTH - extra_w ))
    eh=$(( HEIGHT - extra_h ))
    ex=$(( X + extra_w / 2 ))
    ey=$(( Y + HEIGHT - extra_w / 2 - eh ))
}

# The board is scaled to fit the editor and centred in it.
click_board() {
    locate_editor
    local s1000 bx by
    s1000=$(( ew * 1000 / $1 < eh * 1000 / $2 ? ew * 1000 / $1 : eh * 1000 / $2 ))
    bx=$(( (ew - $1 * s1000 / 1000) / 2 ))
    by=$(( (eh - $2 * s1000 / 1000) / 2 ))
    xdotool mousemove $(( ex + bx + $3 * s1000 / 1000 )) $(( ey + by + $4 * s1000 / 1000 )) click 1
    sleep 0.8
}
