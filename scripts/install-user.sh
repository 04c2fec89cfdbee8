#!/usr/bin/env bash
# Installs the built plug-in bundles for the current user: Brakkor.vst3 into ~/.vst3 and
# Brakkor.lv2 into ~/.lv2, the folders VST3 and LV2 hosts on Linux search by default, and the
# factory presets as VST3 preset files into ~/.vst3/presets/Tandrel Audio/Brakkor.
#
# usage: scripts/install-user.sh [--uninstall] [BUILD_DIR]
#   BUILD_DIR defaults to build; CONFIG (default Release) picks the artefact folder.
#   VST3_DIR, LV2_DIR and VST3_PRESET_DIR override the target folders.
set -euo pipefail

uninstall=0
build=""
for arg in "$@"; do
    case "$arg" in
        --uninstall) uninstall=1 ;;
        -h|--help) sed -n '2,8p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
        -*) echo "install-user: unknown option $arg" >&2; exit 2 ;;
        *) build=$arg ;;
    esac
done

root=$(cd "$(dirname "$0")/.." && pwd)
build=${build:-$root/build}
artefacts="$build/shells/Brakkor_artefacts/${CONFIG:-Release}"
vst3_dir=${VST3_DIR:-$HOME/.vst3}
lv2_dir=${LV2_DIR:-$HOME/.lv2}
presets="$build/vst3-presets"
preset_dir=${VST3_PRESET_DIR:-$HOME/.vst3/presets/Tandrel Audio/Brakkor}
# The folder is shared with the presets a host saves there, so only the files this script
# installed, as listed here, are ever replaced or removed.
preset_list="$preset_dir/.brakkor-factory-presets"

# name|source bundle|target folder|files a complete bundle has
bundles=(
    "Brakkor.vst3|$artefacts/VST3/Brakkor.vst3|$vst3_dir|Contents/x86_64-linux/Brakkor.so"
    "Brakkor.lv2|$artefacts/LV2/Brakkor.lv2|$lv2_dir|manifest.ttl dsp.ttl libBrakkor.so"
)

if [ "$uninstall" -eq 1 ]; then
    for entry in "${bundles[@]}"; do
        IFS='|' read -r name _ target _ <<<"$entry"
        if [ -e "$target/$name" ]; then
            rm -rf "${target:?}/$name"
            echo "removed $target/$name"
        fi
    done
    if [ -f "$preset_list" ]; then
        while IFS= read -r file; do
            [ -n "$file" ] && rm -f "$preset_dir/$file"
        done <"$preset_list"
        rm -f "$preset_list"
        rmdir "$preset_dir" "$(dirname "$preset_dir")" 2>/dev/null || true
        echo "removed the factory presets from $preset_dir"
    fi
    exit 0
fi

# Check every bundle before touching any, so that a half-built tree installs nothing.
for entry in "${bundles[@]}"; do
    IFS='|' read -r name source _ files <<<"$entry"
    for f in $files; do
        if [ ! -f "$source/$f" ]; then
            echo "install-user: $source/$f is missing; build first (cmake --build $build)" >&2
            exit 1
        fi
    done
done
shopt -s nullglob
preset_files=("$presets"/*.vstpreset)
shopt -u nullglob
if [ ${#preset_files[@]} -eq 0 ]; then
    echo "install-user: no VST3 presets in $presets; build first (cmake --build $build)" >&2
    exit 1
fi

for entry in "${bundles[@]}"; do
    IFS='|' read -r name source target _ <<<"$entry"
    mkdir -p "$target"
    # Copy beside the old bundle, then swap, so a host scanning meanwhile never sees half a bundle.
    staging=$(mktemp -d "$target/.$name.XXXXXX")
    cp -R "$source" "$staging/$name"
    rm -rf "${target:?}/$name"
    mv "$staging/$name" "$target/$name"
    rmdir "$staging"
    echo "installed $target/$name"
done

mkdir -p "$preset_dir"
if [ -f "$preset_list" ]; then
    while IFS= read -r file; do
        [ -n "$file" ] && [ ! -f "$presets/$file" ] && rm -f "$preset_dir/$file"
    done <"$preset_list"
fi
: >"$preset_list.new"
for file in "${preset_files[@]}"; do
    name=$(basename "$file")
    cp "$file" "$preset_dir/.$name.new"
    mv "$preset_dir/.$name.new" "$preset_dir/$name"
    echo "$name" >>"$preset_list.new"
done
mv "$preset_list.new" "$preset_list"
echo "installed ${#preset_files[@]} factory presets into $preset_dir"
