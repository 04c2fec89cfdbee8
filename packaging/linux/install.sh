#!/usr/bin/env bash
# Installs Brakkor from this folder where Linux hosts and desktops look for it.
#
#   ./install.sh                 for you: plug-ins in ~/.vst3 and ~/.lv2, programs in
#                                ~/.local/bin, a menu entry and icon in ~/.local/share
#   sudo ./install.sh --system   for every user: /usr/local/lib/vst3, /usr/local/lib/lv2,
#                                /usr/local/bin, /usr/local/share (--prefix DIR for another
#                                place than /usr/local)
#   ./install.sh --uninstall     removes exactly what the install put there (with --system for
#                                the system install)
#
# Installing again, over an older or the same version, first removes what the last install put
# there. What an install puts where is listed in brakkor/installed-files under the data folder
# (~/.local/share or PREFIX/share).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
app_id=com.tandrelaudio.Brakkor

system=0 uninstall=0 prefix=/usr/local
while [ $# -gt 0 ]; do
    case "$1" in
        --system) system=1 ;;
        --uninstall) uninstall=1 ;;
        --prefix) [ $# -ge 2 ] || { echo "install.sh: --prefix needs a folder" >&2; exit 2; }
                  prefix=$2; shift ;;
        --prefix=*) prefix=${1#--prefix=} ;;
        -h|--help) sed -n '2,14p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
        *) echo "install.sh: unknown option $1 (see --help)" >&2; exit 2 ;;
    esac
    shift
done

if [ "$system" = 1 ]; then
    case "$prefix" in /*) ;; *) echo "install.sh: --prefix needs an absolute folder" >&2; exit 2 ;; esac
    vst3_dir=$prefix/lib/vst3
    lv2_dir=$prefix/lib/lv2
    bin_dir=$prefix/bin
    data_dir=$prefix/share
    preset_dir=$prefix/share/vst3/presets
else
    [ -n "${HOME:-}" ] && [ -d "$HOME" ] || { echo "install.sh: HOME is not a folder" >&2; exit 1; }
    vst3_dir=$HOME/.vst3
    lv2_dir=$HOME/.lv2
    bin_dir=$HOME/.local/bin
    data_dir=${XDG_DATA_HOME:-$HOME/.local/share}
    preset_dir=$HOME/.vst3/presets
fi
manifest_dir=$data_dir/brakkor
manifest=$manifest_dir/installed-files

# Removes what a manifest lists: files and bundles, then the folders the install made, deepest
# first and only when empty (so nothing of the user's that was put there since goes).
remove_installed() {
    [ -f "$manifest" ] || return 0
    local lines line kind path
    mapfile -t lines <"$manifest"
    rm -f -- "$manifest"
    for line in "${lines[@]}"; do
        kind=${line%% *} path=${line#* }
        case "$kind" in
            file) rm -f -- "$path" ;;
            tree) case "$path" in */Brakkor.vst3|*/Brakkor.lv2) rm -rf -- "$path" ;; esac ;;
        esac
    done
    while IFS= read -r path; do
        rmdir -- "$path" 2>/dev/null || true
    done < <(printf '%s\n' "${lines[@]}" | sed -n 's/^dir //p' | sort -r)
}

if [ "$uninstall" = 1 ]; then
    if [ ! -f "$manifest" ]; then
        echo "install.sh: nothing to remove (no $manifest)"
        exit 0
    fi
    remove_installed
    echo "Brakkor removed"
    exit 0
fi

# Everything must be here before anything is touched.
for f in Brakkor brakkor-render Brakkor.vst3/Contents/x86_64-linux/Brakkor.so Brakkor.lv2/manifest.ttl \
         share/applications/$app_id.desktop share/icons/hicolor/256x256/apps/$app_id.png; do
    [ -e "$here/$f" ] || { echo "install.sh: $here/$f is missing; unpack the whole archive" >&2; exit 1; }
done

remove_installed

entries=()
# Makes a folder and its missing parents, noting the ones this install made.
make_dir() {
    local dir=$1 missing=()
    while [ ! -d "$dir" ]; do
        missing+=("$dir")
        dir=$(dirname "$dir")
    done
    local i
    for (( i = ${#missing[@]} - 1; i >= 0; i-- )); do
        mkdir -- "${missing[$i]}"
        entries+=("dir ${missing[$i]}")
    done
}

# Copies beside the target, then renames: a host scanning meanwhile never sees half a bundle.
put() { # SOURCE TARGET_FOLDER [NAME] [MODE]
    local source=$1 target=$2 name=${3:-$(basename "$1")} mode=${4:-}
    make_dir "$target"
    rm -rf -- "${target:?}/$name"
    local staging
    staging=$(mktemp -d "$target/.$name.XXXXXX")
    cp -R -- "$source" "$staging/$name"
    [ -z "$mode" ] || chmod "$mode" "$staging/$name"
    mv -- "$staging/$name" "$target/$name"
    rmdir -- "$staging"
    if [ -d "$target/$name" ]; then entries+=("tree $target/$name"); else entries+=("file $target/$name"); fi
}

put "$here/Brakkor.vst3" "$vst3_dir"
put "$here/Brakkor.lv2" "$lv2_dir"
put "$here/Brakkor" "$bin_dir" Brakkor 755
put "$here/brakkor-render" "$bin_dir" brakkor-render 755
# Preset files one by one: hosts save their users' own presets into the same folder.
for preset in "$here/presets/Tandrel Audio/Brakkor"/*.vstpreset; do
    if [ -f "$preset" ]; then put "$preset" "$preset_dir/Tandrel Audio/Brakkor"; fi
done
for icon in "$here"/share/icons/hicolor/*/apps/$app_id.png; do
    size=$(basename "$(dirname "$(dirname "$icon")")")
    put "$icon" "$data_dir/icons/hicolor/$size/apps"
done

# The menu entry starts the program by its full path: ~/.local/bin may not be on the PATH yet.
desktop=$(mktemp)
sed "s|@BINDIR@|$bin_dir|g" "$here/share/applications/$app_id.desktop" >"$desktop"
put "$desktop" "$data_dir/applications" "$app_id.desktop" 644
rm -f -- "$desktop"

make_dir "$manifest_dir"
printf '%s\n' "${entries[@]}" >"$manifest"

echo "Brakkor installed:"
echo "  VST3 plug-in   $vst3_dir/Brakkor.vst3"
echo "  LV2 plug-in    $lv2_dir/Brakkor.lv2"
echo "  programs       $bin_dir/Brakkor, $bin_dir/brakkor-render"
echo "  menu entry     $data_dir/applications/$app_id.desktop"
case ":$PATH:" in
    *":$bin_dir:"*) ;;
    *) echo "$bin_dir is not on your PATH yet: log in again, or call the programs by their full path" ;;
esac
# The hint repeats the options this install was given, so that it removes what this one put in.
undo="./install.sh --uninstall"
if [ "$system" = 1 ]; then
    undo="$undo --system"
    [ "$prefix" = /usr/local ] || undo="$undo --prefix $(printf '%q' "$prefix")"
fi
echo "Let your host rescan its plug-ins. $undo removes Brakkor again."
