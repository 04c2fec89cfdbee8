#!/usr/bin/env bash
# scripts/install-user.sh puts both bundles and the VST3 factory presets where the hosts look,
# complete, replaces an older install, removes them again without touching a preset the user saved
# beside them, and installs nothing from an unbuilt tree.
# usage: install-user-check.sh SOURCE_DIR BUILD_DIR
set -uo pipefail

source_dir=$1 build=$2
uri="https://tandrelaudio.com/plugins/brakkor"
artefacts="$build/shells/Brakkor_artefacts/Release"
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
install() { HOME="$home" bash "$source_dir/scripts/install-user.sh" "$@"; }

[ -d "$artefacts/VST3/Brakkor.vst3" ] && [ -d "$artefacts/LV2/Brakkor.lv2" ] \
    || { echo "FAIL: build the VST3 and LV2 bundles first"; exit 1; }

presets="$home/.vst3/presets/Tandrel Audio/Brakkor"

# An older install with a stray file is replaced, not merged; a preset the user saved stays.
mkdir -p "$home/.lv2/Brakkor.lv2" && touch "$home/.lv2/Brakkor.lv2/stale.ttl"
mkdir -p "$presets" && echo "saved by a host" >"$presets/Mine.vstpreset"
install "$build" >/dev/null || fail "install-user.sh failed"
install "$build" >/dev/null || fail "installing again fails"
diff -r "$artefacts/VST3/Brakkor.vst3" "$home/.vst3/Brakkor.vst3" >/dev/null || fail "~/.vst3/Brakkor.vst3 is not the built bundle"
diff -r "$artefacts/LV2/Brakkor.lv2" "$home/.lv2/Brakkor.lv2" >/dev/null || fail "~/.lv2/Brakkor.lv2 is not the built bundle"
[ "$(LV2_PATH="$home/.lv2" lv2ls)" = "$uri" ] || fail "LV2 hosts do not find $uri in ~/.lv2"
[ -z "$(find "$home/.vst3" "$home/.lv2" -maxdepth 1 -name '.*.*')" ] || fail "staging folders are left behind"
diff <(cd "$build/vst3-presets" && ls) <(cd "$presets" && ls | grep -vxF Mine.vstpreset) >/dev/null \
    || fail "the presets folder holds $(cd "$presets" && ls | tr '\n' ';'), not the built presets and Mine.vstpreset"
for f in "$build"/vst3-presets/*.vstpreset; do
    cmp -s "$f" "$presets/$(basename "$f")" || fail "$(basename "$f") is not the built file"
done
[ "$(cat "$presets/Mine.vstpreset")" = "saved by a host" ] || fail "the user's preset was replaced"

install --uninstall >/dev/null || fail "install-user.sh --uninstall failed"
[ ! -e "$home/.vst3/Brakkor.vst3" ] && [ ! -e "$home/.lv2/Brakkor.lv2" ] || fail "--uninstall leaves a bundle"
[ "$(cd "$presets" && ls -A)" = Mine.vstpreset ] || fail "--uninstall leaves $(cd "$presets" && ls -A | tr '\n' ';')"

# A tree without bundles installs nothing at all.
rm -rf "$home/.vst3/presets"
mkdir -p "$home/empty-build"
if install "$home/empty-build" >/dev/null 2>&1; then fail "installing from an unbuilt tree succeeds"; fi
[ ! -e "$home/.vst3/Brakkor.vst3" ] && [ ! -e "$home/.lv2/Brakkor.lv2" ] && [ ! -e "$home/.vst3/presets" ] \
    || fail "an unbuilt tree installed something"

[ "$failures" -eq 0 ] || exit 1
echo "passed: install-user"
