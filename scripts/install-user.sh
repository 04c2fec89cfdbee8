#!/usr/bin/env bash
# Installs the built plug-in bundles for the current user: Brakkor.vst3 into ~/.vst3 and
# Brakkor.lv2 into ~/.lv2, the folders VST3 and LV2 hosts on Linux search by default.
#
# usage: scripts/install-user.sh [--uninstall] [BUILD_DIR]
#   BUILD_DIR defaults to build; CONFIG (default Release) picks the artefact folder.
#   VST3_DIR and LV2_DIR override the target folders.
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
