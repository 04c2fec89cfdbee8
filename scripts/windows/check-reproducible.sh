#!/usr/bin/env bash
# Checks that the README's build command gives the same bytes every time: puts the current commit
# into a fresh folder, runs `bash scripts/windows/build.sh` there as a user would (no settings of
# its own), and compares the deliverables byte for byte with a second such build, or with
# BUILD_DIR when given (a build by the same command from a clean checkout of this commit, as the
# CI run makes; DEPS_DIR is its codec folder, whose fetched sources are reused). The installer
# that scripts/package.sh makes from each build is compared too (when makensis is there), with
# the factory presets of the one Linux build beside this checkout, if any, in both.
#
#   bash scripts/windows/check-reproducible.sh [BUILD_DIR [DEPS_DIR]]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
commit=$(git -C "$root" rev-parse HEAD)
against=${1:+$(realpath "$1")}
seed=$(realpath -m "${2:-$root/build-win-deps}")
work=$(mktemp -d "${TMPDIR:-/tmp}/brakkor-repro.XXXXXX")
keep=0
trap '[ $keep = 1 ] || rm -rf "$work"' EXIT

deliverables() { # BUILD_DIR -> sums of the files users get
  (cd "$1" && find shells/Brakkor_artefacts/Release tools/brakkor-render -type f \
     \( -name '*.exe' -o -name '*.vst3' \) -print0 | sort -z | xargs -0 sha256sum)
}

installer() { # BUILD_DIR TREE N -> sum of the installer that TREE's package.sh makes from BUILD_DIR
  command -v makensis >/dev/null || return 0
  BRAKKOR_PACKAGE_BUILD=0 BRAKKOR_WINDOWS_BUILD="$1" BRAKKOR_LINUX_BUILD="$root/build" BRAKKOR_DIST="$work/dist-$3" \
    bash "$2/scripts/package.sh" windows >"$work/package-$3.log" 2>&1 || { tail -n 30 "$work/package-$3.log"; exit 1; }
  (cd "$work/dist-$3" && sha256sum Brakkor-*-windows-x64-setup.exe)
}

[ "${BRAKKOR_SKIP_SETUP:-0}" = 1 ] || bash "$root/scripts/windows/setup.sh"

first=1 origin=$root
if [ -n "$against" ]; then
  if [ -n "$(git -C "$root" status --porcelain --untracked-files=no)" ]; then
    echo "check-reproducible: the tree has changes, so $against may not be a build of $commit" >&2
    exit 2
  fi
  [ -d "$against/shells/Brakkor_artefacts/Release" ] || { echo "check-reproducible: no build in $against" >&2; exit 2; }
  { deliverables "$against"; installer "$against" "$root" 1; } >"$work/sums-1"
  first=2
fi

for n in $(seq $first 2); do
  # A different path each time: nothing of the folders may reach the files.
  tree="$work/tree-$n-$RANDOM"
  git init -q "$tree"
  git -C "$tree" fetch -q "$origin" HEAD
  git -C "$tree" checkout -q FETCH_HEAD
  if [ "$(git -C "$tree" rev-parse HEAD)" != "$commit" ]; then
    echo "check-reproducible: HEAD moved away from $commit during the check" >&2
    exit 2
  fi
  origin=$tree # later trees come from this one, whatever happens to the checkout meanwhile
  # Fetched codec sources are a download cache; the codecs themselves are built anew.
  if [ -d "$seed/src" ]; then
    mkdir -p "$tree/build-win-deps"
    cp -r "$seed/src" "$seed/apt" "$tree/build-win-deps/"
  fi
  echo "== build $n: bash scripts/windows/build.sh in $tree"
  (cd "$tree" && env -u SOURCE_DATE_EPOCH BRAKKOR_SKIP_SETUP=1 bash scripts/windows/build.sh) >"$work/build-$n.log" 2>&1 ||
    { tail -n 30 "$work/build-$n.log"; exit 1; }
  { deliverables "$tree/build-win"; installer "$tree/build-win" "$tree" "$n"; } >"$work/sums-$n"
  seed="$tree/build-win-deps"
done

cat "$work/sums-1"
if diff -u "$work/sums-1" "$work/sums-2"; then
  echo "reproducible: $(wc -l <"$work/sums-1") files identical in both builds"
else
  keep=1
  echo "NOT reproducible: the builds differ (above); both are kept in $work"
  exit 1
fi
