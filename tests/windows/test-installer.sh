#!/usr/bin/env bash
# Under Wine, in a fresh prefix: the installer in silent mode puts every file where it belongs
# and registers its uninstaller under Apps; the test host loads the installed module from the
# Common Files folder and its renders null against the Linux brakkor-render; brakkor-render.exe
# runs from the install folder; installing again replaces the install cleanly; the uninstaller
# in silent mode leaves no file, folder or uninstall entry behind.
#
#   test-installer.sh SETUP.exe HOST.exe BUNDLE.vst3 LINUX_RENDER WAV_COMPARE [PRESETS]
#     BUNDLE.vst3: the build's bundle, which the installed one must equal
#     PRESETS: the folder of the factory presets' .vstpreset files the installer must put in
#              ProgramData\VST3 Presets (the Linux build's vst3-presets), when it exists
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
setup=$(realpath "$1") host=$(realpath "$2") bundle=$(realpath "$3")
linux_render=$(realpath "$4") compare=$(realpath "$5") presets=${6:+$(realpath -m "$6")}
source "$here/wine-common.sh"
source "$here/render-cases.sh"

wine_start
work="$wine_tmp/work"
mkdir -p "$work" && cd "$work"
c="$WINEPREFIX/drive_c"
key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Brakkor'
vst3_dir="$c/Program Files/Common Files/VST3"
app_dir="$c/Program Files/Tandrel Audio/Brakkor"
module='C:\Program Files\Common Files\VST3\Brakkor.vst3\Contents\x86_64-win\Brakkor.vst3'
render_exe='C:\Program Files\Tandrel Audio\Brakkor\brakkor-render.exe'

failed=0
fail() { echo "FAIL $*"; failed=1; }
ok() { echo "ok   $*"; }

# What the prefix holds outside Windows' own folder and the temporary folders.
listing() { (cd "$c" && find . -path ./windows -prune -o -print | grep -iv '/temp\b' | sort); }

# Files of the bundle, relative, with their checksums.
bundle_sums() { (cd "$1" && find . -type f -print0 | sort -z | xargs -0 sha256sum); }

check_installed() { # LABEL
    local label=$1 f
    for f in "$app_dir/Brakkor.exe" "$app_dir/brakkor-render.exe" "$app_dir/Uninstall.exe" \
             "$app_dir/LICENSE.txt" "$app_dir/THIRD-PARTY-NOTICES.txt" "$app_dir/brakkor.ico" \
             "$c/ProgramData/Microsoft/Windows/Start Menu/Programs/Brakkor.lnk"; do
        [ -f "$f" ] || fail "$label: no ${f#$c/}"
    done
    if [ -n "$presets" ] && [ -d "$presets" ]; then
        local p n=0
        for p in "$presets"/*.vstpreset; do
            cmp -s "$p" "$c/ProgramData/VST3 Presets/Tandrel Audio/Brakkor/$(basename "$p")" ||
                fail "$label: $(basename "$p") is not in ProgramData\VST3 Presets\Tandrel Audio\Brakkor"
            n=$((n + 1))
        done
        ok "$label: $n factory presets in ProgramData\VST3 Presets\Tandrel Audio\Brakkor"
    fi
    if [ "$(bundle_sums "$vst3_dir/Brakkor.vst3")" = "$(bundle_sums "$bundle")" ]; then
        ok "$label: Brakkor.vst3 in Common Files\\VST3 equals the build's"
    else
        fail "$label: the installed Brakkor.vst3 differs from the build's"
    fi
    local entry
    entry=$(wine reg query "$key" 2>/dev/null | tr -d '\r' || true)
    local want
    for want in 'DisplayName +REG_SZ +Brakkor$' 'Publisher +REG_SZ +Tandrel Audio$' \
                'DisplayVersion +REG_SZ +1\.0\.0$' 'DisplayIcon +REG_SZ +C:\\Program Files\\Tandrel Audio\\Brakkor\\brakkor\.ico$' \
                'EstimatedSize +REG_DWORD +0x[0-9a-f]+' 'UninstallString +REG_SZ +"C:\\Program Files\\Tandrel Audio\\Brakkor\\Uninstall\.exe"$' \
                'QuietUninstallString +REG_SZ +.*Uninstall\.exe" /S$'; do
        grep -Eq "^ +$want" <<<"$entry" || fail "$label: the uninstall entry lacks $want"
    done
    [ $failed = 1 ] || ok "$label: files in place, uninstall entry registered"
}

wine_generate "$host" stereo.wav --seconds 3 --channels 2
wine_generate "$host" sc.wav --seconds 2 --channels 1
before=$(listing)

echo "== silent install"
wine_run 300 "$setup" /S || fail "the installer exits non-zero"
check_installed "install"

echo "== the installed module in the test host, brakkor-render.exe from the install folder"
wine_run 120 "$host" --check "$module" >check.log 2>&1 || { cat check.log; fail "the test host does not accept the installed module"; }
for case in "${render_cases[@]}"; do
    read -r name input options <<<"$case"
    case "$name" in defaults|sidechain) ;; *) continue ;; esac
    read -r -a opts <<<"${options:-}"
    wine_run 300 "$host" "$module" "${opts[@]}" "$input" "host-$name.wav" >/dev/null || { fail "$name: the host could not render"; continue; }
    "$linux_render" --preroll 0 "${opts[@]}" "$input" "linux-$name.wav"
    "$compare" "${platform_compare[@]}" --name "$name, installed module against Linux" "host-$name.wav" "linux-$name.wav" || failed=1
    wine_run 300 "$render_exe" --preroll 0 "${opts[@]}" "$input" "exe-$name.wav" || { fail "$name: the installed brakkor-render.exe"; continue; }
    "$compare" --name "$name, installed brakkor-render.exe against the module" "exe-$name.wav" "host-$name.wav" || failed=1
done

echo "== installing again over the same version"
echo stray >"$vst3_dir/Brakkor.vst3/Contents/stray.txt"
wine_run 300 "$setup" /S || fail "installing again exits non-zero"
[ ! -e "$vst3_dir/Brakkor.vst3/Contents/stray.txt" ] || fail "installing again keeps a file of the earlier bundle"
check_installed "installed again"

echo "== silent uninstall"
# The uninstaller runs from a copy of itself in the temporary folder: wait for that copy.
wine_run 300 "$app_dir/Uninstall.exe" /S || fail "the uninstaller exits non-zero"
wine_wait_programs 300 || fail "the uninstaller's copy of itself did not end"
if wine reg query "$key" >/dev/null 2>&1; then fail "the uninstall entry is left behind"; else ok "uninstall entry removed"; fi
after=$(listing)
if [ "$before" = "$after" ]; then
    ok "the uninstaller leaves no file or folder behind"
else
    fail "left behind or removed by the install and uninstall:"
    diff <(echo "$before") <(echo "$after") || true
fi

exit $failed
