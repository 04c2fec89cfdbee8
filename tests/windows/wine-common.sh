# Sourced by the Wine tests. `wine_start` gives the test its own Wine prefix in a temporary
# folder, its own virtual X screen and one wineserver that serves every program of the test, and
# arranges for `wine_stop` to run on exit: every process the test started is stopped by its id,
# then the prefix's wineserver, then the screen.
#
#   wine_run SECONDS PROGRAM ARGS...   runs a Windows program to its end (killed after SECONDS)
#   wine_spawn PROGRAM ARGS...          starts one in the background; its id is in $wine_last_pid
#   wine_path UNIX_PATH                 the same file as a Windows path (Z:\...)
#   wine_generate HOST OUT.wav ARGS...  the test host's bass line into OUT.wav; a failure ends the test
#   wine_status STATUS STDERR_FILE      how a program ended, for a failure line
#   wine_wait_programs SECONDS          waits until no program of the test's own runs in the prefix

wine_tmp=""
wine_pids=()
wine_xvfb_pid=""

# How a Windows render compares with the Linux one: on a processor with AVX2 and FMA both take the
# engine's own forms of the maths library's functions on the audio path and must give the same
# samples; elsewhere the Windows library's rounding shows, and the null criterion judges.
if grep -qw avx2 /proc/cpuinfo && grep -qw fma /proc/cpuinfo; then
  platform_compare=(--tolerance 0)
else
  platform_compare=(--null)
fi

wine_stop() {
  local pid
  for pid in "${wine_pids[@]}"; do
    kill "$pid" 2>/dev/null || true
  done
  if [ -n "${WINEPREFIX:-}" ] && [ -d "$WINEPREFIX" ]; then
    wineserver -k 2>/dev/null || true
    timeout 30 wineserver -w 2>/dev/null || true
  fi
  for pid in "${wine_pids[@]}"; do
    wait "$pid" 2>/dev/null || true
  done
  wine_pids=()
  if [ -n "$wine_xvfb_pid" ]; then
    kill "$wine_xvfb_pid" 2>/dev/null || true
    wait "$wine_xvfb_pid" 2>/dev/null || true
    wine_xvfb_pid=""
  fi
  if [ -n "$wine_tmp" ] && [ "${BRAKKOR_KEEP_WINE_PREFIX:-0}" != 1 ]; then
    rm -rf "$wine_tmp"
  fi
}

wine_start() {
  wine_tmp=$(mktemp -d "${TMPDIR:-/tmp}/brakkor-wine.XXXXXX")
  trap wine_stop EXIT
  trap 'exit 130' INT TERM

  export WINEPREFIX="$wine_tmp/prefix" WINEARCH=win64 WINEDEBUG=-all
  # Wine turns the Unix command line into Windows text by the locale: file names are UTF-8.
  export LC_ALL=C.UTF-8
  # No Mono or Gecko installers: nothing here needs .NET or a browser engine.
  export WINEDLLOVERRIDES="mscoree,mshtml="

  # A screen of the test's own; Xvfb picks a free display number.
  Xvfb -displayfd 3 -screen 0 "${WINE_SCREEN:-1024x768x24}" -nolisten tcp 3>"$wine_tmp/display" 2>"$wine_tmp/xvfb.log" &
  wine_xvfb_pid=$!
  local i
  for i in $(seq 1 100); do
    [ -s "$wine_tmp/display" ] && break
    kill -0 "$wine_xvfb_pid" 2>/dev/null || { cat "$wine_tmp/xvfb.log" >&2; return 1; }
    sleep 0.1
  done
  [ -s "$wine_tmp/display" ] || { echo "Xvfb did not start" >&2; return 1; }
  export DISPLAY=":$(head -n1 "$wine_tmp/display")"

  # wineboot returns while the new prefix's services are still starting and writing the
  # registry: wait until every process of the prefix and its wineserver have ended (the registry
  # is on disk then).
  local rc=0
  wine_run 300 wineboot -i || rc=$?
  [ $rc -eq 0 ] || { echo "wineboot -i: $(wine_status $rc /dev/null)" >&2; return 1; }
  timeout 300 wineserver -w || { echo "the new prefix's wineserver did not end within 300 s" >&2; return 1; }
  # Then one wineserver for the whole test. Debian's wineserver ends as soon as no program runs
  # (-p0), about 1.5 s after the last one: a program started while it shuts down (when the test's
  # Linux side takes that long between two) waits for it to go and for a new one to start the
  # prefix's services again, seconds on a loaded machine, and was seen killed at its start
  # (status 143). A persistent server (-p, ended by wine_stop) serves every program of the test.
  wineserver -p || { echo "wineserver -p exits with $?" >&2; return 1; }
}

wine_run() {
  local limit=$1; shift
  timeout "$limit" wine "$@" &
  local pid=$!
  wine_pids+=("$pid")
  local rc=0
  wait "$pid" || rc=$?
  return $rc
}

wine_spawn() {
  wine "$@" &
  wine_last_pid=$!
  wine_pids+=("$wine_last_pid")
}

wine_path() {
  winepath -w "$1" 2>/dev/null
}

wine_generate() {
  local host=$1 out=$2 rc=0
  shift 2
  wine_run 60 "$host" --generate "$out" "$@" 2>"$out.err" || rc=$?
  [ "$rc" -eq 0 ] && return 0
  echo "FAIL the test host cannot make $out: it $(wine_status "$rc" "$out.err")"
  exit 1
}

wine_status() {
  local rc=$1 text
  if [ "$rc" -eq 124 ]; then
    text="killed at its time limit"
  elif [ "$rc" -gt 128 ]; then
    text="killed by signal $((rc - 128)) (status $rc)"
  else
    text="exits with $rc"
  fi
  if [ -s "$2" ]; then
    text+="; stderr: $(tail -n 5 "$2" | tr -d '\r' | paste -sd '|')"
  fi
  printf '%s\n' "$text"
}

# The prefix's own services run from C:\windows\system32 and stay; any other Windows program
# of the prefix (an uninstaller's copy of itself in the temporary folder, say) is the test's.
wine_wait_programs() {
  local limit=$1 t0=$SECONDS env proc cmd busy
  while :; do
    busy=""
    for env in $(grep -lszxF "WINEPREFIX=$WINEPREFIX" /proc/[0-9]*/environ); do
      proc=${env%/environ}
      case $(readlink "$proc/exe" 2>/dev/null) in
        */wine64 | */wine | */wine64-preloader | */wine-preloader) ;;
        *) continue ;;
      esac
      cmd=$({ tr '\0' ' ' <"$proc/cmdline"; } 2>/dev/null)
      case ${cmd,,} in
        '' | 'c:\windows\system32\'*) ;;
        *) busy+=" ${cmd%% *}" ;;
      esac
    done
    [ -z "$busy" ] && return 0
    if [ $((SECONDS - t0)) -ge "$limit" ]; then
      echo "still running after $limit s:$busy" >&2
      return 1
    fi
    sleep 0.5
  done
}
