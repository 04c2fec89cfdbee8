#!/usr/bin/env bash
# The Linux archive as a user meets it: made twice from the same build (the same bytes both
# times), unpacked into a scratch folder and installed by its install.sh into a scratch HOME.
# There LV2 hosts (lv2ls, lv2info) and the VST3 host tests find the plug-ins, the menu entry
# validates, its program starts under Xvfb and opens its window; installing again replaces the
# install; --uninstall leaves that HOME as it was. The same for --system into a scratch prefix.
#
#   linux-package-check.sh SOURCE_DIR BUILD_DIR VST3_HOST_TESTS
set -euo pipefail
source_dir=$(realpath "$1") build=$(realpath "$2") vst3_tests=$(realpath "$3")
uri=https://tandrelaudio.com/plugins/brakkor
app_id=com.tandrelaudio.Brakkor

work=$(mktemp -d "${TMPDIR:-/tmp}/brakkor-package-check.XXXXXX")
trap 'rm -rf "$work"' EXIT
failed=0
fail() { echo "FAIL $*"; failed=1; }
ok() { echo "ok   $*"; }

package() { # DIST
    BRAKKOR_PACKAGE_BUILD=0 BRAKKOR_LINUX_BUILD="$build" BRAKKOR_DIST="$1" \
        bash "$source_dir/scripts/package.sh" linux >"$1.log" 2>&1 || { cat "$1.log"; exit 1; }
}
package "$work/dist-1"
package "$work/dist-2"
archive=$(ls "$work/dist-1"/Brakkor-*-linux-x86_64.tar.gz)
name=$(basename "$archive" .tar.gz)
if cmp -s "$archive" "$work/dist-2/$name.tar.gz" && cmp -s "$work/dist-1/SHA256SUMS" "$work/dist-2/SHA256SUMS"; then
    ok "two runs give the same bytes: $(cut -d' ' -f1 "$work/dist-1/SHA256SUMS")"
else
    fail "two runs on the same build give different archives"
fi
(cd "$work/dist-1" && sha256sum -c --quiet SHA256SUMS) || fail "SHA256SUMS does not match the archive"

# Every member under one folder, owned by root, dated alike.
members=$(tar -tvzf "$archive")
outside=$(grep -Ev "^[-d][-rwx]{9} 0/0 .* $name/" <<<"$members" || true)
if [ -n "$outside" ]; then
    head -n 3 <<<"$outside"
    fail "archive members outside $name/, not owned by 0/0 or not plain files and folders"
fi
[ "$(awk '{ print $4, $5 }' <<<"$members" | sort -u | wc -l)" = 1 ] || fail "archive members carry different dates"

mkdir -p "$work/unpacked"
tar -xzf "$archive" -C "$work/unpacked"
pkg="$work/unpacked/$name"
for f in README.txt LICENSE THIRD-PARTY-NOTICES install.sh Brakkor brakkor-render \
         Brakkor.vst3/Contents/x86_64-linux/Brakkor.so Brakkor.lv2/manifest.ttl; do
    [ -e "$pkg/$f" ] || fail "the archive has no $f"
done

presets=()
if [ -d "$pkg/presets/Tandrel Audio/Brakkor" ]; then
    mapfile -t presets < <(cd "$pkg/presets/Tandrel Audio/Brakkor" && ls)
fi
[ ${#presets[@]} -gt 0 ] || [ ! -d "$build/vst3-presets" ] || fail "the build made VST3 presets but the archive has none"

# Each check of an installed tree: VST3_DIR LV2_DIR BIN_DIR DATA_DIR PRESET_DIR LABEL [HOME for lv2ls]
check_install() {
    local vst3=$1 lv2=$2 bin=$3 data=$4 preset_dir=$5 label=$6 lv2home=${7:-}
    if [ -n "$lv2home" ]; then
        # lilv's default search path: ~/.lv2 of that HOME, then the system folders.
        if env -u LV2_PATH HOME="$lv2home" lv2ls | grep -x "$uri" >/dev/null &&
           env -u LV2_PATH HOME="$lv2home" lv2info "$uri" | grep "file://$lv2/Brakkor.lv2/" >/dev/null; then
            ok "$label: lv2ls finds $uri in $lv2"
        else
            fail "$label: lv2ls does not find the plug-in in $lv2"
        fi
    else
        if LV2_PATH="$lv2" lv2ls | grep -x "$uri" >/dev/null; then ok "$label: lv2ls finds $uri in $lv2"; else fail "$label: lv2ls in $lv2"; fi
    fi
    if BRAKKOR_VST3_BUNDLE="$vst3/Brakkor.vst3" "$vst3_tests" >"$work/vst3.log" 2>&1; then
        ok "$label: the VST3 host tests pass on $vst3/Brakkor.vst3"
    else
        tail -n 20 "$work/vst3.log"; fail "$label: the VST3 host tests on the installed bundle"
    fi
    local entry="$data/applications/$app_id.desktop"
    if desktop-file-validate "$entry"; then ok "$label: $entry validates"; else fail "$label: $entry does not validate"; fi
    local exec
    exec=$(sed -n 's/^Exec=//p' "$entry")
    [ "$exec" = "$bin/Brakkor" ] || fail "$label: the menu entry starts '$exec', not $bin/Brakkor"
    [ -f "$data/icons/hicolor/256x256/apps/$app_id.png" ] || fail "$label: no icon in $data/icons/hicolor"
    local p
    for p in "${presets[@]}"; do
        cmp -s "$pkg/presets/Tandrel Audio/Brakkor/$p" "$preset_dir/$p" || fail "$label: $p is not in $preset_dir"
    done
    [ ${#presets[@]} = 0 ] || ok "$label: ${#presets[@]} factory presets in $preset_dir"
    "$bin/brakkor-render" --version | grep '^brakkor-render (Brakkor ' >/dev/null || fail "$label: $bin/brakkor-render --version"
    # The program the menu entry starts opens its window (on a display of its own).
    if (source "$source_dir/tests/support/standalone-x.sh"; start_standalone "$exec" >/dev/null 2>&1); then
        ok "$label: $exec opens its window under Xvfb"
    else
        fail "$label: $exec does not open its window"
    fi
}

listing() { (cd "$1" && find . | sort); }

echo "== install.sh for a user"
home="$work/home"
mkdir -p "$home"
before=$(listing "$home")
run_install() { env -u XDG_DATA_HOME HOME="$home" bash "$pkg/install.sh" "$@"; }
run_install >"$work/install.log" || { cat "$work/install.log"; fail "install.sh fails"; }
check_install "$home/.vst3" "$home/.lv2" "$home/.local/bin" "$home/.local/share" \
    "$home/.vst3/presets/Tandrel Audio/Brakkor" "user install" "$home"

echo "== installing again"
touch "$home/.vst3/Brakkor.vst3/Contents/stray"
run_install >/dev/null || fail "installing again fails"
[ ! -e "$home/.vst3/Brakkor.vst3/Contents/stray" ] || fail "installing again keeps a file of the earlier bundle"
[ -f "$home/.vst3/Brakkor.vst3/Contents/x86_64-linux/Brakkor.so" ] || fail "installing again loses the bundle"
ok "installing again replaces the bundles"

echo "== --uninstall"
# Files of the user's own beside the plug-ins and presets (a host saves its presets into the
# factory presets' folder) stay, and so do their folders.
mine=("$home/.lv2/mine.txt" "$home/.vst3/presets/Tandrel Audio/Brakkor/Mine.vstpreset")
for f in "${mine[@]}"; do mkdir -p "$(dirname "$f")"; touch "$f"; done
run_install --uninstall >/dev/null || fail "--uninstall fails"
for f in "${mine[@]}"; do
    [ -f "$f" ] || fail "--uninstall removes $f, which it did not install"
    rm -f "$f"
done
for d in "$home/.lv2" "$home/.vst3/presets/Tandrel Audio/Brakkor" "$home/.vst3/presets/Tandrel Audio" "$home/.vst3/presets" "$home/.vst3"; do
    rmdir "$d" 2>/dev/null || fail "--uninstall leaves something in $d beside the user's files"
done
after=$(listing "$home")
if [ "$before" = "$after" ]; then ok "--uninstall leaves the HOME as it was"; else
    fail "--uninstall leaves behind:"; diff <(echo "$before") <(echo "$after") || true
fi

echo "== install.sh --system into a scratch prefix"
prefix="$work/prefix/usr/local"
mkdir -p "$prefix"
before=$(listing "$work/prefix")
bash "$pkg/install.sh" --system --prefix "$prefix" >"$work/system.log" || fail "install.sh --system fails"
if grep -qF -- "--uninstall --system --prefix $(printf '%q' "$prefix") removes" "$work/system.log"; then
    ok "the uninstall hint names the same prefix"
else
    cat "$work/system.log"; fail "the uninstall hint misses the prefix"
fi
check_install "$prefix/lib/vst3" "$prefix/lib/lv2" "$prefix/bin" "$prefix/share" \
    "$prefix/share/vst3/presets/Tandrel Audio/Brakkor" "system install"
bash "$pkg/install.sh" --system --prefix "$prefix" --uninstall >/dev/null || fail "--system --uninstall fails"
after=$(listing "$work/prefix")
if [ "$before" = "$after" ]; then ok "--system --uninstall leaves the prefix as it was"; else
    fail "--system --uninstall leaves behind:"; diff <(echo "$before") <(echo "$after") || true
fi

exit $failed
