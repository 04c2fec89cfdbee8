#!/usr/bin/env bash
# Builds what it needs and writes the release packages into dist/:
#   Brakkor-VERSION-linux-x86_64.tar.gz      the plug-ins, the programs, install.sh, a README
#   Brakkor-VERSION-windows-x64-setup.exe    the installer (Debian's makensis)
#   SHA256SUMS                               the checksums of the packages in dist/
# Two runs on the same commit give the same bytes: every date in the packages is the last
# commit's (SOURCE_DATE_EPOCH), names are sorted, owners and modes fixed.
#
#   bash scripts/package.sh [linux] [windows]     (default: both)
#
# Environment:
#   BRAKKOR_DIST=DIR            where the packages go (default dist)
#   BRAKKOR_LINUX_BUILD=DIR     the Linux build folder (default build)
#   BRAKKOR_WINDOWS_BUILD=DIR   the Windows build folder (default build-win)
#   BRAKKOR_PACKAGE_BUILD=0     package what those folders hold, without building (CI reuses
#                               the builds its tests ran on)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(linux windows)
for t in "${targets[@]}"; do
    case "$t" in linux|windows) ;; *) echo "package: unknown package '$t' (linux, windows)" >&2; exit 2 ;; esac
done

version=$(sed -n 's/^project(Brakkor VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
dist=$(realpath -m "${BRAKKOR_DIST:-$root/dist}")
linux_build=$(realpath -m "${BRAKKOR_LINUX_BUILD:-$root/build}")
windows_build=$(realpath -m "${BRAKKOR_WINDOWS_BUILD:-$root/build-win}")
build=${BRAKKOR_PACKAGE_BUILD:-1}
jobs=${BRAKKOR_JOBS:-$(nproc)}
if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
    SOURCE_DATE_EPOCH=$(git -C "$root" log -1 --format=%ct 2>/dev/null || echo 1704067200)
fi
export SOURCE_DATE_EPOCH

work=$(mktemp -d "${TMPDIR:-/tmp}/brakkor-package.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$dist"

# The factory presets as VST3 preset files, which a native build makes into vst3-presets/.
preset_files() { # BUILD_DIR
    [ -d "$1/vst3-presets" ] || return 0
    find "$1/vst3-presets" -maxdepth 1 -name '*.vstpreset' -type f | LC_ALL=C sort
}

# Every file dated to the commit, modes fixed: nothing of this machine or this run in the bytes.
normalise() { # DIR EXECUTABLES...
    local dir=$1; shift
    chmod -R u=rwX,go=rX "$dir"
    local f
    for f in "$@"; do chmod 755 "$dir/$f"; done
    find "$dir" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +
}

package_linux() {
    if [ "$build" = 1 ]; then
        bash scripts/setup.sh
        cmake -S "$root" -B "$linux_build" -G Ninja -DCMAKE_BUILD_TYPE=Release
        local wanted=(Brakkor_VST3 Brakkor_LV2 Brakkor_Standalone brakkor-render)
        if cmake --build "$linux_build" --target help | grep '^vst3-presets:' >/dev/null; then wanted+=(vst3-presets); fi
        cmake --build "$linux_build" --parallel "$jobs" --target "${wanted[@]}"
    fi
    local art="$linux_build/shells/Brakkor_artefacts/Release"
    local name="Brakkor-$version-linux-x86_64"
    local stage="$work/linux/$name"
    mkdir -p "$stage"

    cp -R "$art/VST3/Brakkor.vst3" "$art/LV2/Brakkor.lv2" "$art/Standalone/Brakkor" \
          "$linux_build/tools/brakkor-render/brakkor-render" "$stage/"
    # Symbols are for debugging; users get a third of the size.
    strip --strip-unneeded "$stage/Brakkor" "$stage/brakkor-render" \
          "$stage/Brakkor.vst3/Contents/x86_64-linux/Brakkor.so" "$stage/Brakkor.lv2/"*.so
    cp packaging/linux/install.sh packaging/linux/README.txt LICENSE THIRD-PARTY-NOTICES "$stage/"
    mkdir -p "$stage/share/applications"
    cp packaging/linux/com.tandrelaudio.Brakkor.desktop "$stage/share/applications/"
    local size
    for size in 16 32 48 64 128 256; do
        mkdir -p "$stage/share/icons/hicolor/${size}x${size}/apps"
        cp "assets/icon/brakkor-$size.png" "$stage/share/icons/hicolor/${size}x${size}/apps/com.tandrelaudio.Brakkor.png"
    done
    local presets
    mapfile -t presets < <(preset_files "$linux_build")
    if [ ${#presets[@]} -gt 0 ]; then
        mkdir -p "$stage/presets/Tandrel Audio/Brakkor"
        cp "${presets[@]}" "$stage/presets/Tandrel Audio/Brakkor/"
    fi
    normalise "$stage" Brakkor brakkor-render install.sh

    tar --sort=name --format=gnu --owner=0 --group=0 --numeric-owner --mtime="@$SOURCE_DATE_EPOCH" \
        -C "$work/linux" -cf - "$name" | gzip -9 -n >"$dist/$name.tar.gz"
    echo "package: $dist/$name.tar.gz"
}

# Text files for Windows readers: CRLF line ends.
crlf() { sed 's/\r*$/\r/' "$1" >"$2"; }

package_windows() {
    if [ "$build" = 1 ]; then
        BRAKKOR_JOBS=$jobs bash scripts/windows/build.sh "$windows_build"
    fi
    local art="$windows_build/shells/Brakkor_artefacts/Release"
    local stage="$work/windows"
    mkdir -p "$stage/presets"

    cp -R "$art/VST3/Brakkor.vst3" "$art/Standalone/Brakkor.exe" "$windows_build/tools/brakkor-render/brakkor-render.exe" "$stage/"
    cp assets/icon/brakkor.ico "$stage/"
    crlf LICENSE "$stage/LICENSE.txt"
    crlf THIRD-PARTY-NOTICES "$stage/THIRD-PARTY-NOTICES.txt"

    # The presets are the same bytes on every platform: the Linux build's, when it made them.
    local presets p base
    mapfile -t presets < <(preset_files "$windows_build"; preset_files "$linux_build")
    {
        echo '!macro InstallPresets'
        if [ ${#presets[@]} -gt 0 ]; then echo '    SetOutPath "${PRESET_DIR}"'; fi
        for p in "${presets[@]}"; do
            base=$(basename "$p")
            [ -e "$stage/presets/$base" ] && continue
            cp "$p" "$stage/presets/$base"
            echo "    File \"\${STAGE}\\presets\\$base\""
        done
        echo '!macroend'
        echo '!macro RemovePresets'
        for p in "$stage/presets/"*.vstpreset; do
            [ -e "$p" ] && echo "    Delete \"\${PRESET_DIR}\\$(basename "$p")\""
        done
        echo '!macroend'
    } >"$stage/presets.nsh"
    normalise "$stage"

    # What the files take once installed, for the Apps list.
    local size_kb
    size_kb=$(du -sk --apparent-size "$stage/Brakkor.vst3" "$stage"/*.exe "$stage"/*.txt "$stage"/*.ico "$stage/presets" |
              awk '{ s += $1 } END { print s }')
    command -v makensis >/dev/null || { echo "package: makensis is missing (bash scripts/windows/setup.sh)" >&2; exit 1; }
    local out="$dist/Brakkor-$version-windows-x64-setup.exe"
    makensis -V2 -INPUTCHARSET UTF8 -DVERSION="$version" -DSTAGE="$stage" -DOUTFILE="$out" \
        -DSIZE_KB="$size_kb" packaging/windows/brakkor.nsi
    echo "package: $out"
}

for t in "${targets[@]}"; do "package_$t"; done

(
    cd "$dist"
    packages=()
    for f in "Brakkor-$version-linux-x86_64.tar.gz" "Brakkor-$version-windows-x64-setup.exe"; do
        if [ -f "$f" ]; then packages+=("$f"); fi
    done
    sha256sum "${packages[@]}" >SHA256SUMS
)
echo "package: $dist/SHA256SUMS"
cat "$dist/SHA256SUMS"
