#!/usr/bin/env bash
# Under Wine and a virtual screen: Brakkor.exe starts, shows its window titled "Brakkor" with the
# editor in it, and quits cleanly on Alt+F4, leaving its settings file with the saved state.
#
#   test-standalone.sh Brakkor.exe [SCREENSHOT.png]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
exe=$(realpath "$1")
shot=${2:+$(realpath -m "$2")}
source "$here/wine-common.sh"

wine_start
cd "$wine_tmp"

failed=0
fail() { echo "FAIL $*"; failed=1; }

# Wine's audio back-end reports the machine's missing sound devices on stderr: keep that in a log.
wine_spawn "$exe" 2>"$wine_tmp/standalone.log"
app=$wine_last_pid

window=""
for _ in $(seq 1 120); do
  window=$(xdotool search --onlyvisible --name '^Brakkor$' 2>/dev/null | head -n1 || true)
  [ -n "$window" ] && break
  kill -0 "$app" 2>/dev/null || break
  sleep 0.5
done
if [ -z "$window" ]; then
  fail "no visible window titled Brakkor appeared"
  tail -n 20 "$wine_tmp/standalone.log"
  exit 1
fi
echo "ok   window 'Brakkor' is up"

# Let the editor paint and its animation run a few frames.
sleep 4
eval "$(xdotool getwindowgeometry --shell "$window")"
echo "     window at ${X},${Y}, ${WIDTH} x ${HEIGHT}"
[ "$WIDTH" -ge 300 ] && [ "$HEIGHT" -ge 200 ] || fail "window is only ${WIDTH} x ${HEIGHT}"

import -window root "$wine_tmp/screen.png"
# The window area must show a picture, not a flat fill.
spread=$(convert "$wine_tmp/screen.png" -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage -colorspace Gray \
         -format '%[fx:standard_deviation]' info:)
colours=$(convert "$wine_tmp/screen.png" -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage -format '%k' info:)
echo "     window contents: ${colours} colours, grey spread ${spread}"
awk -v s="$spread" -v c="$colours" 'BEGIN { exit !(s > 0.02 && c > 50) }' || fail "the window looks empty"
if [ -n "$shot" ]; then
  mkdir -p "$(dirname "$shot")"
  convert "$wine_tmp/screen.png" -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$shot"
  echo "     screenshot: $shot"
fi

# Quit as a user does; the wrapper then saves its settings and state.
xdotool windowactivate --sync "$window" 2>/dev/null || xdotool windowfocus --sync "$window" || true
xdotool key --window "$window" alt+F4
quit=0
for _ in $(seq 1 60); do
  kill -0 "$app" 2>/dev/null || { quit=1; break; }
  sleep 0.5
done
if [ $quit = 1 ]; then
  rc=0; wait "$app" || rc=$?
  [ $rc -eq 0 ] && echo "ok   quits on Alt+F4 with status 0" || fail "quit with status $rc"
else
  fail "still running 30 s after Alt+F4"
fi

settings=$(find "$WINEPREFIX/drive_c/users" -iname 'Brakkor.settings' 2>/dev/null | head -n1 || true)
if [ -n "$settings" ] && grep -q 'filterState' "$settings"; then
  echo "ok   settings file ${settings#"$WINEPREFIX/"} holds the saved state"
else
  fail "no Brakkor.settings with a filterState entry under the user's application data"
fi

exit $failed
